// The catalog connection only reads: inside a call it takes no write lock, so another writer's
// open transaction on the catalog neither stalls nor fails it.
#include <gtest/gtest.h>

#include "platform/db/provider.h"
#include "platform/db/recoverable_region.h"
#include "platform/host.h"
#include "records/common_utilities.h"
#include "records_fixture.h"

namespace stovial::records {
namespace {

class CatalogConnection : public testing::RecordsDbTest {};

TEST_P(CatalogConnection, AReadInsideACallWaitsForNoWriter) {
  db().execute("INSERT INTO PROPERTY VALUES (10, 'Size', 'M', 1, 1)");
  auto writer = db::openProvider(db().connectionString(), "", "");
  writer->run(writer->dialect().beginStatement());
  writer->run("UPDATE PROPERTY SET PROPERTYNAME = 'changed' WHERE PROPERTYID = 10");
  runInNewTransaction([&] {
    auto connection = GetCatalogConnection();
    EXPECT_EQ(
        connection->Execute("SELECT PROPERTYNAME FROM PROPERTY WHERE PROPERTYID = 10")->Fields()[0].Value().toText(),
        "Size");
    {
      db::RecoverableRegion refused;  // the call goes on to its commit
      EXPECT_THROW(connection->Execute("DELETE FROM PROPERTY"), AutomationError);
    }
    connection->Close();
  });
  writer->run("ROLLBACK");
  EXPECT_EQ(count("SELECT COUNT(*) FROM PROPERTY"), 1);
}

STOVIAL_DB_TEST_SUITE(CatalogConnection);

}  // namespace
}  // namespace stovial::records
