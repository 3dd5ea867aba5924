// One basket, one change at a time, on the sample site: two calls on one basket at the same
// moment end as the same calls one after the other would. Each call runs on a thread of its own
// with a host of its own on the site, whose configuration holds it at one point before its
// commit (the application's sender address, read when the sequencing mails) until the other call
// has reached that point too, or for a few seconds. Without the basket's lock both calls decide
// on what they read before either committed; with it the second reads only once the first has
// committed, so the first waits out the few seconds alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <latch>
#include <mutex>
#include <thread>

#include "records/registration.h"
#include "records/requisition_utilities.h"
#include "suite/interfaces/configuration.h"
#include "suite/stand_ins.h"
#include "workflow_site.h"

namespace stovial::workflow {
namespace {

using namespace std::chrono_literals;
using testing::requiredError;

constexpr auto kMeetingWait = 3s;
constexpr const char* kSiteConfigurationProgId = "Test.SiteConfiguration";

// The point where the calls meet. The first call to reach it waits until the other has reached
// it too, or for kMeetingWait; from then on it lets every call through.
class MeetingPoint {
 public:
  void reach() {
    std::unique_lock lock(mutex_);
    if (open_) return;
    ++reached_;
    changed_.notify_all();
    changed_.wait_for(lock, kMeetingWait, [&] { return reached_ == 2; });
    open_ = true;
  }
  // Waits (at most kMeetingWait) until a call has reached the point.
  void awaitFirst() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kMeetingWait, [&] { return reached_ > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int reached_ = 0;
  bool open_ = false;
};

// The site's configuration, with the sender address read at the meeting point.
class MeetingConfiguration : public suite::IConfiguration {
 public:
  MeetingConfiguration(std::shared_ptr<suite::IConfiguration> site, std::shared_ptr<MeetingPoint> point)
      : site_(std::move(site)), point_(std::move(point)) {}
  void SelectApplication(const std::string& application, int32_t scope) override {
    site_->SelectApplication(application, scope);
  }
  void SelectScope(int32_t scope) override { site_->SelectScope(scope); }
  Variant GetValue(const std::string& section, const std::string& key) override {
    if (section == "GLOBAL" && key == "TandrelAppEmail") point_->reach();
    return site_->GetValue(section, key);
  }
  DictionaryPtr GetSites(const std::string& application) override { return site_->GetSites(application); }
  void LoadFile(const std::string& path) override { site_->LoadFile(path); }
  std::string GetBaseFolder() override { return site_->GetBaseFolder(); }

 private:
  std::shared_ptr<suite::IConfiguration> site_;
  std::shared_ptr<MeetingPoint> point_;
};

// A caller whose call runs in a transaction of its own.
class Caller : public Component {
 public:
  void run(const std::function<void()>& body) {
    return inCall(*this, [&] { body(); });
  }
};

class BasketLock : public testing::WorkflowSite {
 protected:
  // Runs each call on a thread of its own, on a host of its own on the site; `inTurn`: the
  // second starts once the first has reached the meeting point. Gives each call's failure, ""
  // when it succeeded.
  std::vector<std::string> atOnce(const std::vector<std::function<void()>>& calls, bool inTurn = false) {
    auto point = std::make_shared<MeetingPoint>();
    std::vector<std::string> failures(calls.size());
    std::latch ready(static_cast<std::ptrdiff_t>(calls.size()));
    std::latch go(1);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < calls.size(); ++i) {
      threads.emplace_back([&, i] {
        try {
          Host host;
          HostScope scope(host);
          records::registerClasses(host);
          suite::SitePtr site = suite::registerStandIns(host, site_->path());
          ComponentRegistry::Entry configuration = *host.registry().find(suite::kConfigurationProgId);
          host.registry().add(kSiteConfigurationProgId, configuration.attribute, configuration.factory);
          host.registry().add(suite::kConfigurationProgId, configuration.attribute, [point] {
            return std::make_shared<MeetingConfiguration>(
                CreateObjectAs<suite::IConfiguration>(kSiteConfigurationProgId), point);
          });
          auto entries = std::make_shared<std::vector<testing::LogEntry>>();
          host.registry().add(suite::kLogProgId, TransactionAttribute::None,
                              [entries] { return std::make_shared<testing::RecordingLog>(entries); });
          ready.count_down();
          go.wait();
          if (inTurn && i > 0) point->awaitFirst();
          calls[i]();
        } catch (const AutomationError& e) {
          failures[i] = e.description();
        }
      });
    }
    ready.wait();
    go.count_down();
    for (auto& thread : threads) thread.join();
    return failures;
  }

  // A decision through the public operation on the calling thread's host.
  int32_t decideAs(int32_t id, int32_t approval, const std::string& user, int32_t status) {
    std::string approver = user;
    return static_cast<int32_t>(writer()->UpdateBasketApprovalEntryWH(id, "AL", approval, approver,
                                                                      static_cast<suite::ApprovalStatus>(status), ""));
  }
  // "user:status/progress/visibility" of every basket-level entry in sequence order.
  std::vector<std::string> entries(int32_t id) {
    std::vector<std::string> out;
    for (const auto& row :
         rows("SELECT USERID, APPROVALSTATUS, SEQUENCENUMBER, PROGRESS, VISIBILITY FROM APPROVALENTRY "
              "WHERE REQUISITIONID = " +
              std::to_string(id) + " ORDER BY SEQUENCENUMBER, USERID"))
      out.push_back(row[0].toText() + ":" + row[1].toText() + ":" + row[2].toText() + "/" +
                    (row[3].toBool() ? "1" : "0") + "/" + (row[4].toBool() ? "1" : "0"));
    return out;
  }
};

// dmitri and fatima, each under a rule of their own, are the last step: whoever decides second
// counts the first's approval and approves the basket.
TEST_P(BasketLock, TheLastStepsApproversDecidingAtOnceApproveTheBasket) {
  rule(10, 5, "", "fatima", "X1", 23, "Cost centre approval");
  int32_t id = basket("alice", {100});
  submit("alice", {id});
  ASSERT_EQ(decide(id, "carla", 22), 22);
  ASSERT_EQ(entries(id), (std::vector<std::string>{"carla:22:I1/1/1", "dmitri:23:X1/1/1", "fatima:23:X1/1/1"}));
  int32_t dmitri = approvalId(id, "dmitri"), fatima = approvalId(id, "fatima");
  mails();

  int32_t dmitrisState = 0, fatimasState = 0;
  auto failures = atOnce({[&] { dmitrisState = decideAs(id, dmitri, "dmitri", 22); },
                          [&] { fatimasState = decideAs(id, fatima, "fatima", 22); }});
  EXPECT_EQ(failures, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(std::min(dmitrisState, fatimasState), 22);
  EXPECT_EQ(std::max(dmitrisState, fatimasState), 23);
  EXPECT_EQ(headerStatus(id), 23);
  EXPECT_EQ(lineStatus(id, 1), 23);
  EXPECT_EQ(entries(id), (std::vector<std::string>{"carla:22:I1/1/1", "dmitri:22:X1/1/1", "fatima:22:X1/1/1"}));
  EXPECT_EQ(subjectsTo(mails(), "alice@example.com"), std::vector<std::string>{"Your requisition has been approved"});
}

// carla and fatima are alternatives under one rule: carla's approval hides fatima, whose
// rejection, made while carla's decision had not yet committed, then changes nothing.
TEST_P(BasketLock, AnAlternativeHiddenWhileItDecidesChangesNothing) {
  rule(10, 5, "", "fatima", "I1", 23, "Office approval");
  int32_t id = basket("alice", {100});
  submit("alice", {id});
  ASSERT_EQ(entries(id), (std::vector<std::string>{"carla:23:I1/1/1", "fatima:23:I1/1/1", "dmitri:23:X1/0/0"}));
  int32_t carla = approvalId(id, "carla"), fatima = approvalId(id, "fatima");
  mails();

  int32_t carlasState = 0, fatimasState = 0;
  auto failures = atOnce({[&] { carlasState = decideAs(id, carla, "carla", 22); },
                          [&] { fatimasState = decideAs(id, fatima, "fatima", 21); }},
                         true);
  EXPECT_EQ(failures, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(carlasState, 22);
  EXPECT_EQ(fatimasState, 0);
  EXPECT_EQ(headerStatus(id), 22);
  EXPECT_EQ(entries(id), (std::vector<std::string>{"carla:22:I1/1/1", "fatima:23:I1/1/0", "dmitri:23:X1/1/1"}));
  auto sent = mails();
  EXPECT_TRUE(subjectsTo(sent, "alice@example.com").empty());
  EXPECT_EQ(subjectsTo(sent, "dmitri@example.com"),
            std::vector<std::string>{"Approval request [Requisition : " + std::to_string(id) + " - AL]"});
}

// The second submission finds the basket being approved and does nothing: one set of entries,
// one request.
TEST_P(BasketLock, TwoSubmissionsOfOneBasketAtOnceSubmitItOnce) {
  int32_t id = basket("alice", {100});
  mails();

  auto failures = atOnce({[&] { submit("alice", {id}); }, [&] { submit("alice", {id}); }});
  EXPECT_EQ(failures, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(headerStatus(id), 22);
  EXPECT_EQ(lineStatus(id, 1), 22);
  EXPECT_EQ(entries(id), (std::vector<std::string>{"carla:23:I1/1/1", "dmitri:23:X1/0/0"}));
  EXPECT_EQ(logStates(id, 0), (std::vector<int32_t>{21, 22}));
  auto sent = mails();
  EXPECT_EQ(recipients(sent), std::vector<std::string>{"carla@example.com"});
}

// carla hands her entry to dmitri and to fatima at the same moment: the second hand-over finds the
// entry handed over already and does nothing, so there is one copy and one request.
TEST_P(BasketLock, TwoHandOversOfOneEntryAtOnceHandItOverOnce) {
  int32_t id = basket("alice", {100});
  submit("alice", {id});
  mails();

  auto failures = atOnce({[&] { writer()->TransferBasket("carla", id, "dmitri"); },
                          [&] { writer()->TransferBasket("carla", id, "fatima"); }});
  EXPECT_EQ(failures, (std::vector<std::string>{"", ""}));
  auto after = entries(id);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0], "carla:24:I1/1/1");
  EXPECT_TRUE(after[1] == "dmitri:23:I1/1/1" || after[1] == "fatima:23:I1/1/1") << after[1];
  EXPECT_EQ(after[2], "dmitri:23:X1/0/0");
  EXPECT_EQ(mails().size(), 1u);
}

// Holding a basket's lock is holding the database: a unit of work of its own fails at once
// instead of waiting for the lock (on SQLite the session that only read would otherwise be ended
// before the unit, letting the lock go). Outside any call the lock is no lock at all.
TEST_P(BasketLock, AUnitOfWorkAfterTakingABasketsLockFailsAtOnce) {
  int32_t id = basket("alice", {100});
  records::lockBasket(id);
  runInNewTransaction([&] { records::lockBasket(id); });

  site_->host().registry().add("Test.Caller", TransactionAttribute::Requires,
                               [] { return std::make_shared<Caller>(); });
  CreateObjectAs<Caller>("Test.Caller")->run([&] {
    records::lockBasket(id);
    AutomationError refused = requiredError([&] { runInNewTransaction([&] { records::lockBasket(id); }); });
    EXPECT_NE(refused.description().find("the calling transaction holds a lock on it until it ends"), std::string::npos)
        << refused.description();
    // The caller's own work goes on under the lock, an operation it calls taking it again.
    auto joined = std::dynamic_pointer_cast<records::RequisitionT>(
        GetObjectContext()->CreateInstance(records::kRequisitionTProgId));
    EXPECT_TRUE(joined->UpdateLineAddress(id));
  });
}

STOVIAL_WORKFLOW_PROVIDERS(BasketLock);

}  // namespace
}  // namespace stovial::workflow
