/*
 * Runs business code against a test database by pointing the fake suite's configuration at it, and
 * adds requisition headers for tests to work on. The thread's caches are cleared before the suite
 * is registered and again before the database goes, so no test sees another's cached data.
 */
#include "support/business_db_fixture.h"

#include "platform/thread_cache.h"

namespace stovial::testing {

void BusinessDbTest::SetUp() {
  DbTest::SetUp();
  // A skip in the base SetUp does not end this function, and without a database there is no
  // connection string to take.
  if (IsSkipped()) return;
  clearThreadCaches();
  suite_->configuration["Tandrel/CONNECTIONS/TandrelConnection_ConnectionString"] = db().connectionString();
  registerFakeSuite(host_.host(), suite_);
}

void BusinessDbTest::TearDown() {
  // Has to come before the base TearDown, so that nothing cached still refers to the database when
  // it is taken down.
  clearThreadCaches();
  DbTest::TearDown();
}

// The values go into the SQL text as they are, so they must not contain quotes. The new id is read
// back as the largest one, which holds as long as ids grow and nobody else inserts in between.
int32_t BusinessDbTest::insertHeaderRow(const std::string& userId, const std::string& prefix, int32_t requisitionType,
                                        int32_t headerStatus) {
  db().execute(
      "INSERT INTO REQUISITIONHEADER (REQUISITIONERPREFIX, USERID, REQCREATEDBY, STATUS, REQUISITIONTYPE, "
      "HEADERSTATUS) VALUES ('" +
      prefix + "', '" + userId + "', '" + userId + "', 3, " + std::to_string(requisitionType) + ", " +
      std::to_string(headerStatus) + ")");
  return db().scalar("SELECT MAX(REQUISITIONID) FROM REQUISITIONHEADER").toInt32();
}

}  // namespace stovial::testing
