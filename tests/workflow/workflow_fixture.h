// Workflow tests: a requisition database per provider and the suite fakes (whose user component
// records the mails it is asked to send).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/lib_sql.h"
#include "foundation/tandrel_utilities.h"
#include "records/requisition_utilities.h"
#include "suite/interfaces/user.h"
#include "support/db_fixture.h"
#include "support/fake_suite.h"
#include "support/test_host.h"

namespace stovial::testing {

class WorkflowDbTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped()) return;
    forgetCaches();
    suite_->configuration["Tandrel/CONNECTIONS/TandrelConnection_ConnectionString"] = db().connectionString();
    registerFakeSuite(host_.host(), suite_);
  }
  void TearDown() override {
    forgetCaches();
    DbTest::TearDown();
  }
  static void forgetCaches() {
    foundation::forgetKeptConnectionString();
    foundation::forgetTandrelUtilitiesCaches();
    records::forgetKeptRequisitioner();
  }

  // A header row; returns its id.
  int32_t insertHeader(const std::string& userId, int32_t requisitionType = 0, const std::string& prefix = "AL") {
    db().execute(
        "INSERT INTO REQUISITIONHEADER (REQUISITIONERPREFIX, USERID, REQCREATEDBY, STATUS, REQUISITIONTYPE, "
        "HEADERSTATUS) VALUES ('" +
        prefix + "', '" + userId + "', '" + userId + "', 3, " + std::to_string(requisitionType) + ", 22)");
    return db().scalar("SELECT MAX(REQUISITIONID) FROM REQUISITIONHEADER").toInt32();
  }
  // Translated texts: "label=text" for a locale.
  void texts(int32_t locale, const std::vector<std::pair<std::string, std::string>>& labelTexts) {
    for (const auto& [label, text] : labelTexts)
      db().execute("INSERT INTO I18NTEXT (LOCALEID, LABEL, TEXT) VALUES (" + std::to_string(locale) + ", '" + label +
                   "', '" + text + "')");
  }
  int32_t count(const std::string& sql) { return db().scalar(sql).toInt32(); }

  TestHost host_;
  FakeSuiteStatePtr suite_ = std::make_shared<FakeSuiteState>();
  std::vector<SentMail>* mails_ = &suite_->mails;  // the mails Vorlith.User was asked to send
};

}  // namespace stovial::testing
