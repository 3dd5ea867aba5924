// Records tests: a requisition and catalog database per provider, the classes in a host, and
// programmable suite fakes.
#pragma once

#include "support/business_db_fixture.h"

namespace stovial::testing {

class RecordsDbTest : public BusinessDbTest {
 protected:
  std::vector<std::string> schemaScripts() const override { return {"requisition", "catalog"}; }
  void SetUp() override {
    BusinessDbTest::SetUp();
    if (IsSkipped()) return;
    suite_->configuration["Orvhost/CONNECTIONS/FerrolConnection_ConnectionString"] = db().connectionString();
  }

  // A header row with the given owner; returns its id.
  int32_t insertHeader(const std::string& userId, const std::string& prefix = "AL") {
    return insertHeaderRow(userId, prefix, 1, 21);
  }
  void insertLine(int32_t requisitionId, int32_t line, const std::string& rush = "NULL") {
    db().execute(
        "INSERT INTO REQUISITIONLINE (REQUISITIONID, REQUISITIONLINENUMBER, REQUISITIONTYPE, LINESTATUS, "
        "RUSHREQUISITION, REQUISITIONERPREFIX) VALUES (" +
        std::to_string(requisitionId) + ", " + std::to_string(line) + ", 1, 21, " + rush + ", 'AL')");
  }
};

}  // namespace stovial::testing
