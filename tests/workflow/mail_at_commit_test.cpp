// Mails of the sample site's operations leave with the work that sent them: an operation that
// fails after sending leaves the pickup folder empty, and an operation called inside a caller's
// transaction sends its mails when that transaction commits.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>

#include "platform/files.h"
#include "workflow_site.h"

namespace stovial::workflow {
namespace {

using testing::DbProvider;
using testing::errorNumber;

// A configured class whose operation runs a test's body.
class Call : public Component {
 public:
  void run(const std::function<void()>& body) {
    return inCall(*this, [&] { body(); });
  }
};

class MailAtCommit : public testing::WorkflowSite {
 protected:
  void SetUp() override {
    WorkflowSite::SetUp();
    if (IsSkipped()) return;
    site_->host().registry().add("Test.Caller", TransactionAttribute::Requires,
                                 [] { return std::make_shared<Call>(); });
  }
  // Every later insert of a log row of `state` fails. (The SQL helpers split statements at each
  // ";" outside quotes, which an SQLite trigger body has.)
  void failLogsOf(int32_t state) {
    std::string condition = "NEW.LOGSTATUS = " + std::to_string(state);
    if (GetParam() == DbProvider::SQLite) {
      std::string path = requisitionDb().substr(std::string("sqlite:").size());
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
      std::string trigger = "CREATE TRIGGER injected_failure BEFORE INSERT ON REQUISITIONLOG WHEN " + condition +
                            " BEGIN SELECT RAISE(ABORT, 'injected failure'); END";
      EXPECT_EQ(sqlite3_exec(db, trigger.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
      sqlite3_close(db);
    } else {
      execute("CREATE FUNCTION injected_failure() RETURNS trigger AS 'BEGIN IF " + condition +
              " THEN RAISE EXCEPTION ''injected failure''; END IF; RETURN NEW; END' LANGUAGE plpgsql");
      execute(
          "CREATE TRIGGER injected_failure BEFORE INSERT ON REQUISITIONLOG FOR EACH ROW EXECUTE FUNCTION "
          "injected_failure()");
    }
  }
  std::vector<std::string> pickupFiles() { return files::listFiles(site_->file("mail/pickup")); }

  // A basket of alice's in its second step: dmitri decides next.
  int32_t basketWithDmitriNext() {
    int32_t id = basket("alice", {100});
    submit("alice", {id});
    decide(id, "carla", 22);
    mails();
    return id;
  }
  // A decision through the public operation of an object made through the running call's
  // context, so that it joins the caller's transaction.
  void decideInCaller(int32_t id, const std::string& user, int32_t status) {
    int32_t approval = approvalId(id, user);
    std::string approver = user;
    auto t = std::dynamic_pointer_cast<records::RequisitionT>(
        GetObjectContext()->CreateInstance(records::kRequisitionTProgId));
    t->UpdateBasketApprovalEntryWH(id, "AL", approval, approver, static_cast<suite::ApprovalStatus>(status), "");
  }
  void inCaller(const std::function<void()>& body) { CreateObjectAs<Call>("Test.Caller")->run(body); }
};

TEST_P(MailAtCommit, ARejectThatFailsAfterItsMailsLeavesThePickupFolderEmpty) {
  int32_t id = basketWithDmitriNext();
  failLogsOf(24);  // the reject mails the requisitioner first, then logs the header's new state
  EXPECT_NE(errorNumber([&] { decide(id, "dmitri", 21); }), 0);
  EXPECT_EQ(headerStatus(id), 22);
  EXPECT_TRUE(pickupFiles().empty());
}

TEST_P(MailAtCommit, AnOperationInsideACallersTransactionSendsWhenItCommits) {
  int32_t id = basketWithDmitriNext();
  inCaller([&] {
    decideInCaller(id, "dmitri", 21);
    EXPECT_TRUE(mails().empty());
    EXPECT_FALSE(pickupFiles().empty());  // under temporary names
    GetObjectContext()->SetAbort();
  });
  EXPECT_EQ(headerStatus(id), 22);
  EXPECT_TRUE(pickupFiles().empty());
  inCaller([&] {
    decideInCaller(id, "dmitri", 21);
    EXPECT_TRUE(mails().empty());
  });
  EXPECT_EQ(headerStatus(id), 24);
  std::vector<std::string> to = recipients(mails());
  std::sort(to.begin(), to.end());
  EXPECT_EQ(to, (std::vector<std::string>{"alice@example.com", "carla@example.com"}));
}

STOVIAL_WORKFLOW_PROVIDERS(MailAtCommit);

}  // namespace
}  // namespace stovial::workflow
