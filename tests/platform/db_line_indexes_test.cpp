// The partial indexes of REQUISITIONLINE that keep an add's merge check and a close's selection
// to the rows they look for: made by the schema and, on a database made without them, by the upgrade
// script, which may run any number of times.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/provider.h"
#include "platform/db/schema.h"
#include "platform/variant.h"
#include "support/db_fixture.h"

namespace stovial::db {
namespace {

const std::vector<std::string> kLineIndexes = {"REQUISITIONLINE_OPEN_PRODUCTID_REQUISITIONID",
                                               "REQUISITIONLINE_SENT_REQUISITIONTYPE_DATESEND"};

class LineIndexes : public testing::DbTest {
 protected:
  bool sqlite() const { return GetParam() == testing::DbProvider::SQLite; }
  int32_t indexes() {
    std::string names;
    for (const auto& name : kLineIndexes) names += (names.empty() ? "'" : ", '") + name + "'";
    return db()
        .scalar(sqlite() ? "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN (" + names + ")"
                         : "SELECT COUNT(*) FROM pg_indexes WHERE schemaname = current_schema() AND upper(indexname) "
                           "IN (" +
                               names + ")")
        .toInt32();
  }
  void upgrade() {
    applySchema(db().connectionString(),
                providerScript(sqlite() ? ProviderKind::SQLite : ProviderKind::PostgreSQL, "requisition_upgrade"));
  }
  // The plan SQLite makes for `sql`, its steps joined by "; ".
  std::string plan(const std::string& sql) {
    std::string steps;
    for (const auto& row : db().rows("EXPLAIN QUERY PLAN " + sql))
      steps += (steps.empty() ? "" : "; ") + row[3].toText();
    return steps;
  }
};

TEST_P(LineIndexes, TheSchemaMakesThemAndTheUpgradeMakesThemAgainOnADatabaseWithout) {
  EXPECT_EQ(indexes(), 2);
  upgrade();
  EXPECT_EQ(indexes(), 2);
  for (const auto& name : kLineIndexes) db().execute("DROP INDEX " + name);
  EXPECT_EQ(indexes(), 0);
  upgrade();
  EXPECT_EQ(indexes(), 2);
  upgrade();
  EXPECT_EQ(indexes(), 2);
}

TEST_P(LineIndexes, TheMergeCheckAndTheCloseSelectionSearchByThem) {
  if (!sqlite()) GTEST_SKIP() << "PostgreSQL plans by the table's statistics";
  EXPECT_EQ(plan("SELECT LINEQUANTITY, REQUISITIONLINENUMBER FROM REQUISITIONLINE  WHERE REQUISITIONID=5 AND "
                 "PRODUCTID=200 AND LINESTATUS=21"),
            "SEARCH REQUISITIONLINE USING INDEX REQUISITIONLINE_OPEN_PRODUCTID_REQUISITIONID (PRODUCTID=? AND "
            "REQUISITIONID=?)");
  EXPECT_EQ(plan("SELECT L.REQUISITIONID, L.REQUISITIONLINENUMBER, L.REQUISITIONERPREFIX, L.PRODUCTID, "
                 "L.LINESTATUS, L.WHORDERNUMBER, L.WHORDERLINENUMBER, L.TQSID, L.UNITCODE FROM REQUISITIONLINE L JOIN "
                 "REQUISITIONHEADER H ON H.REQUISITIONID = L.REQUISITIONID WHERE H.USERID = 'alice' AND "
                 "L.REQUISITIONTYPE = 1 AND L.DATESEND <= '2026-12-30' AND L.LINESTATUS = 25"),
            "SEARCH L USING INDEX REQUISITIONLINE_SENT_REQUISITIONTYPE_DATESEND (REQUISITIONTYPE=? AND DATESEND<?); "
            "SEARCH H USING INTEGER PRIMARY KEY (rowid=?)");
  // Reads of a basket's lines in other states keep the primary key, and with it their order.
  for (const char* condition : {"", " AND LINESTATUS = 22", " AND LINESTATUS IN (21, 25)"}) {
    SCOPED_TRACE(condition);
    EXPECT_EQ(plan(std::string("SELECT * FROM REQUISITIONLINE WHERE REQUISITIONID = 4711") + condition),
              "SEARCH REQUISITIONLINE USING INDEX sqlite_autoindex_REQUISITIONLINE_1 (REQUISITIONID=?)");
  }
}

STOVIAL_DB_TEST_SUITE(LineIndexes);

}  // namespace
}  // namespace stovial::db
