// Workflow tests: a requisition database per provider, the suite fakes, and a user component
// that records the mails it is asked to send.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/lib_sql.h"
#include "foundation/tandrel_utilities.h"
#include "records/requisition_utilities.h"
#include "support/db_fixture.h"
#include "support/fake_suite.h"
#include "support/test_host.h"
#include "suite/interfaces/user.h"

namespace stovial::testing {

struct SentMail {
  std::string recipient, sender, subject, body;
};

// Vorlith.User answering from the fake suite's user records and keeping every mail.
class MailingUser : public suite::IUser {
 public:
  MailingUser(FakeSuiteStatePtr s, std::shared_ptr<std::vector<SentMail>> mails)
      : s_(std::move(s)), mails_(std::move(mails)) {}
  std::string GetRequisitionerPrefix(const std::string& u) override { return s_->users[u].prefix; }
  int32_t GetBusinessPartnerID(const std::string& u) override { return s_->users[u].businessPartnerId; }
  std::string GetOffice(const std::string& u) override { return s_->users[u].office; }
  DictionaryPtr GetOfficeDetails(const std::string&) override { return Dictionary::create(); }
  int32_t GetPropertyGroupID(const std::string& u) override { return s_->users[u].propertyGroupId; }
  std::string GetShipToContact(const std::string& u) override { return s_->users[u].shipToContact; }
  std::string GetCostCenter(const std::string& u) override { return s_->users[u].costCenter; }
  std::string GetWarehouseCode(const Variant& u) override { return s_->users[u.toText()].warehouseCode; }
  std::string GetApproverID(const std::string& u) override { return u; }
  std::string GetGivenName(const std::string& u) override { return u; }
  std::string GetEmailAddress(const std::string& u) override { return s_->users[u].emailAddress; }
  int16_t GetNumberFormat(const std::string&) override { return 1; }
  DictionaryPtr GetWarehouses() override { return Dictionary::create(); }
  DictionaryPtr GetWarehouse(std::string&) override { return Dictionary::create(); }
  DictionaryPtr GetWorkCenter(std::string&) override { return Dictionary::create(); }
  bool IsOutOfOffice(const std::string&) override { return false; }
  std::string GetSubstitute(const std::string&) override { return ""; }
  Variant SubstituteNotice(const std::string&) override { return Variant(); }
  Variant SendMail(const std::string& recipient, const std::string& sender, const std::string& subject,
                   const std::string& body) override {
    mails_->push_back({recipient, sender, subject, body});
    return Variant();
  }

 private:
  FakeSuiteStatePtr s_;
  std::shared_ptr<std::vector<SentMail>> mails_;
};

class WorkflowDbTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped()) return;
    forgetCaches();
    suite_->configuration["Tandrel/CONNECTIONS/TandrelConnection_ConnectionString"] = db().connectionString();
    registerFakeSuite(host_.host(), suite_);
    host_.host().registry().add(suite::kUserProgId, TransactionAttribute::Supports,
                                [s = suite_, m = mails_] { return std::make_shared<MailingUser>(s, m); });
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
    db().execute("INSERT INTO REQUISITIONHEADER (REQUISITIONERPREFIX, USERID, REQCREATEDBY, STATUS, REQUISITIONTYPE, "
                 "HEADERSTATUS) VALUES ('" + prefix + "', '" + userId + "', '" + userId + "', 3, " +
                 std::to_string(requisitionType) + ", 22)");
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
  std::shared_ptr<std::vector<SentMail>> mails_ = std::make_shared<std::vector<SentMail>>();
};

}  // namespace stovial::testing
