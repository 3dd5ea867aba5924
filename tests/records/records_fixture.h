// Records tests: a requisition and catalog database per provider, the classes in a host, and
// programmable suite fakes.
#pragma once

#include "foundation/lib_sql.h"
#include "foundation/tandrel_utilities.h"
#include "records/common_utilities.h"
#include "records/requisition_utilities.h"
#include "support/db_fixture.h"
#include "support/fake_suite.h"
#include "support/test_host.h"

namespace stovial::testing {

class RecordsDbTest : public DbTest {
 protected:
  std::vector<std::string> schemaScripts() const override { return {"requisition", "catalog"}; }
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped()) return;
    foundation::forgetKeptConnectionString();
    records::forgetCatalogConnectionString();
    records::forgetKeptRequisitioner();
    foundation::forgetTandrelUtilitiesCaches();
    suite_->configuration["Tandrel/CONNECTIONS/TandrelConnection_ConnectionString"] = db().connectionString();
    suite_->configuration["Orvhost/CONNECTIONS/FerrolConnection_ConnectionString"] = db().connectionString();
    registerFakeSuite(host_.host(), suite_);
  }
  void TearDown() override {
    foundation::forgetTandrelUtilitiesCaches();
    foundation::forgetKeptConnectionString();
    records::forgetCatalogConnectionString();
    DbTest::TearDown();
  }

  // A header row with the given owner; returns its id.
  int32_t insertHeader(const std::string& userId, const std::string& prefix = "AL") {
    db().execute(
        "INSERT INTO REQUISITIONHEADER (REQUISITIONERPREFIX, USERID, REQCREATEDBY, STATUS, REQUISITIONTYPE, "
        "HEADERSTATUS) VALUES ('" +
        prefix + "', '" + userId + "', '" + userId + "', 3, 1, 21)");
    return db().scalar("SELECT MAX(REQUISITIONID) FROM REQUISITIONHEADER").toInt32();
  }
  void insertLine(int32_t requisitionId, int32_t line, const std::string& rush = "NULL") {
    db().execute(
        "INSERT INTO REQUISITIONLINE (REQUISITIONID, REQUISITIONLINENUMBER, REQUISITIONTYPE, LINESTATUS, "
        "RUSHREQUISITION, REQUISITIONERPREFIX) VALUES (" +
        std::to_string(requisitionId) + ", " + std::to_string(line) + ", 1, 21, " + rush + ", 'AL')");
  }
  int32_t count(const std::string& sql) { return db().scalar(sql).toInt32(); }

  TestHost host_;
  FakeSuiteStatePtr suite_ = std::make_shared<FakeSuiteState>();
};

}  // namespace stovial::testing
