// The main road under injected faults: each statement, and separately each commit, of each step
// (the two adds, the submission, carla's and dmitri's decisions, the send of a basket whose lines
// go to the export folder and to the ERP, the close) fails in turn on a freshly loaded site. The
// failing call raises and leaves the databases and folders as they were, or, where the code traps
// the failure and goes on, succeeds with its work whole; the send, whose units commit one by one,
// leaves each line unsent or sent whole. The step run again without the fault then ends as the
// fault-free road does, once an operator has released the basket and resolved its open attempts.
//
// STOVIAL_FAULT_WALK_STRIDE=k walks every k-th statement (commits all the same) for a quick run;
// STOVIAL_FAULT_WALK_VERBOSE=1 prints how each faulty run ended and the error it raised.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "fulfilment/send_attempts.h"
#include "platform/db/injected_failures.h"
#include "platform/system.h"
#include "records/requisition_t.h"
#include "workflow/workflow_site.h"

namespace stovial::workflow {
namespace {

// What a run of a step left: how it ended and the statements and commits it ran.
struct StepRun {
  bool raised = false;
  AutomationError error{0, "", ""};
  int64_t statements = 0, commits = 0;
  bool fired = false;
};

class FaultWalk : public testing::WorkflowSite {
 protected:
  struct Step {
    const char* name;
    std::function<void()> call;
  };

  // The road's basket: product 100 (paper, exported) and 200 (gloves, ordered from the ERP).
  std::vector<Step> road() {
    return {
        {"the first add", [this] { add(100); }},
        {"the second add", [this] { add(200); }},
        {"the submission", [this] { submit("alice", {basketId_}); }},
        {"carla's decision", [this] { approveAs("carla"); }},
        {"dmitri's decision", [this] { approveAs("dmitri"); }},
        {"the send", [this] { send(); }},
        {"the close", [this] { close(); }},
    };
  }
  static constexpr size_t kSend = 5, kClose = 6;

  void add(int32_t product) {
    Variant key = writer()->invoke("AddToRequisitionWH", {Variant("alice"), Variant(product), Variant(2)});
    basketId_ = key.as<Dictionary>()->Item("REQUISITIONID").toInt32();
  }
  void approveAs(const std::string& user) { decide(basketId_, user, 22); }
  void send() {
    report_ = {};
    writer()->run(report_);
  }
  void close() {
    std::string date = sys::formatDateOnly(sys::today()), user = "alice";
    Variant keys;
    writer()->CloseRequisitionsWH(date, user, keys);
  }
  // What the ERP stand-in reports once the positions are delivered, before the close.
  void beforeStep(size_t step) {
    if (step == kClose) executeSuite("UPDATE ERPORDERPOSITION SET STATUS = 30");
  }

  StepRun runStep(size_t step, const db::FailurePlan& plan) {
    StepRun out;
    db::InjectFailures faults(plan);
    try {
      road()[step].call();
    } catch (const AutomationError& e) {
      out.raised = true;
      out.error = e;
    }
    out.statements = faults.statements();
    out.commits = faults.commits();
    out.fired = faults.fired();
    return out;
  }

  // A freshly loaded site with the road run up to (not including) `step`.
  void freshSiteBefore(size_t step) {
    site_.reset();
    site_ = std::make_unique<testing::SiteFixture>(GetParam());
    basketId_ = 0;
    for (size_t s = 0; s < step; ++s) {
      beforeStep(s);
      StepRun run = runStep(s, {});
      ASSERT_FALSE(run.raised) << road()[s].name << ": " << run.error.description();
    }
    beforeStep(step);
  }

  // ---- What the site holds ---------------------------------------------------------------------

  std::vector<std::string> tables(const std::string& connectionString) {
    bool sqlite = connectionString.rfind("sqlite:", 0) == 0;
    std::vector<std::string> names;
    for (const auto& row :
         site_->rows(connectionString, sqlite ? "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                                                "LIKE 'sqlite_%' ORDER BY name"
                                              : "SELECT table_name FROM information_schema.tables WHERE table_schema "
                                                "= current_schema() AND table_type = 'BASE TABLE' ORDER BY table_name"))
      names.push_back(upperCase(row[0].toText()));
    return names;
  }
  // Every row of every table, by table, each row as text, sorted.
  std::map<std::string, std::vector<std::string>> contents(const std::string& connectionString) {
    std::map<std::string, std::vector<std::string>> out;
    for (const std::string& table : tables(connectionString)) {
      std::vector<std::string>& rowsOfTable = out[table];
      for (const auto& row : site_->rows(connectionString, "SELECT * FROM " + table)) {
        std::string text;
        for (const Variant& v : row) text += "|" + (v.isNull() ? std::string("NULL") : v.toText());
        rowsOfTable.push_back(text);
      }
      std::sort(rowsOfTable.begin(), rowsOfTable.end());
    }
    return out;
  }
  // The files under a site folder, by relative path.
  std::vector<std::string> listing(const std::string& relative) {
    std::vector<std::string> out;
    std::filesystem::path root = site_->file(relative);
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file()) out.push_back(std::filesystem::relative(it->path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
  }

  struct Snapshot {
    std::map<std::string, std::vector<std::string>> requisition, suite;
    std::vector<std::string> pickup, exported, published;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot snapshot() {
    return {contents(requisitionDb()), contents(site_->suiteConnectionString()), listing("mail/pickup"),
            listing("export"), listing("publisher")};
  }
  // Where two snapshots differ: the tables and folders, each with a row or file of the difference.
  static std::string difference(const Snapshot& before, const Snapshot& after) {
    std::string out;
    auto tablesOf = [&](const char* db, const auto& a, const auto& b) {
      std::set<std::string> names;
      for (const auto& [name, r] : a) names.insert(name);
      for (const auto& [name, r] : b) names.insert(name);
      for (const std::string& name : names) {
        auto ia = a.find(name);
        auto ib = b.find(name);
        std::vector<std::string> ra = ia == a.end() ? std::vector<std::string>{} : ia->second;
        std::vector<std::string> rb = ib == b.end() ? std::vector<std::string>{} : ib->second;
        if (ra == rb) continue;
        out += std::string(db) + " " + name + ": " + std::to_string(ra.size()) + " rows, then " +
               std::to_string(rb.size());
        std::vector<std::string> gone, added;
        std::set_difference(ra.begin(), ra.end(), rb.begin(), rb.end(), std::back_inserter(gone));
        std::set_difference(rb.begin(), rb.end(), ra.begin(), ra.end(), std::back_inserter(added));
        if (!gone.empty()) out += "; was " + gone[0];
        if (!added.empty()) out += "; now " + added[0];
        out += "\n";
      }
    };
    tablesOf("requisition", before.requisition, after.requisition);
    tablesOf("suite", before.suite, after.suite);
    auto folder = [&](const char* name, const std::vector<std::string>& a, const std::vector<std::string>& b) {
      if (a != b)
        out += std::string(name) + ": " + std::to_string(a.size()) + " files, then " + std::to_string(b.size()) + "\n";
    };
    folder("pickup", before.pickup, after.pickup);
    folder("export", before.exported, after.exported);
    folder("publisher", before.published, after.published);
    return out;
  }

  // The road's state, as the fault-free road and a run after a fault must agree on it: the row
  // count of every table, the basket's states and order keys, and the files of each folder.
  std::vector<std::string> roadState() {
    std::vector<std::string> out;
    for (const std::string& db : {requisitionDb(), site_->suiteConnectionString()})
      for (const std::string& table : tables(db)) {
        // The attempts an operator resolved stay as the record of the fault.
        if (table == "SENDATTEMPT") continue;
        out.push_back(table + " " + site_->scalar(db, "SELECT COUNT(*) FROM " + table).toText());
      }
    for (const auto& row : rows("SELECT HEADERSTATUS, STATUS FROM REQUISITIONHEADER ORDER BY REQUISITIONID"))
      out.push_back("header " + row[0].toText() + "/" + row[1].toText());
    for (const auto& row :
         rows("SELECT REQUISITIONLINENUMBER, LINESTATUS, WHORDERNUMBER, WHORDERLINENUMBER, SENDPO, DOCUMENTID FROM "
              "REQUISITIONLINE ORDER BY REQUISITIONID, REQUISITIONLINENUMBER")) {
      std::string text = "line";
      for (const Variant& v : row) text += " " + (v.isNull() ? std::string("NULL") : v.toText());
      out.push_back(text);
    }
    out.push_back("open attempts " + scalar("SELECT COUNT(*) FROM SENDATTEMPT WHERE STATE = 'open'").toText());
    out.push_back(std::to_string(listing("mail/pickup").size()) + " mails");
    out.push_back(std::to_string(listing("export").size()) + " exported");
    out.push_back(std::to_string(listing("publisher").size()) + " published");
    return out;
  }

  // ---- The send's own checks -------------------------------------------------------------------

  std::vector<int32_t> openAttempts() {
    std::vector<int32_t> ids;
    for (const auto& row : rows("SELECT SENDATTEMPTID FROM SENDATTEMPT WHERE STATE = 'open' ORDER BY SENDATTEMPTID"))
      ids.push_back(row[0].toInt32());
    return ids;
  }
  // The ERP's orders that no line records.
  std::vector<std::string> unrecordedOrders() {
    std::set<std::string> recorded;
    for (const auto& row : rows("SELECT WHORDERNUMBER FROM REQUISITIONLINE WHERE WHORDERNUMBER IS NOT NULL"))
      recorded.insert(row[0].toText());
    std::vector<std::string> out;
    for (const auto& row : site_->rows(site_->suiteConnectionString(), "SELECT ORDERNUMBER FROM ERPORDER"))
      if (!recorded.count(row[0].toText())) out.push_back(row[0].toText());
    return out;
  }

  // A failed basket's outcome, its "The send failed" entry and the operator log carry the
  // provider's error; a send that failed before any basket raises it itself.
  void expectTheReportNamesTheFailure() {
    if (report_.baskets.empty()) return;
    ASSERT_EQ(report_.baskets.size(), 1u);
    const records::BasketSendOutcome& outcome = report_.baskets[0];
    EXPECT_EQ(outcome.kind, records::BasketSendOutcome::Kind::Failed);
    EXPECT_NE(outcome.text.find("Injected failure"), std::string::npos) << outcome.text;
    bool logged = false;
    for (const auto& entry : site_->logEntries())
      logged = logged || entry.message.find("Injected failure") != std::string::npos;
    EXPECT_TRUE(logged) << "the operator log names the failure";
    // Unless the entry itself could not be written, which the outcome says.
    if (outcome.text.find("not entered in the error log") != std::string::npos) return;
    bool entered = false;
    for (const auto& row : rows("SELECT ERRORTEXT FROM ERRORLOG")) {
      const std::string text = row[0].toText();
      entered =
          entered || (text.rfind("The send failed: ", 0) == 0 && text.find("Injected failure") != std::string::npos);
    }
    EXPECT_TRUE(entered) << "the basket's entry names the failure";
  }

  // After a failed send: each line is as it was (23) or sent whole, the basket moved on only with
  // every line, every document and order is recorded on its line or (orders) held by an open
  // attempt, and the records of the failure are the basket's type-2 entries.
  void expectEachLineUnsentOrSentWhole(const Snapshot& before) {
    // Apart from what a sent set or the failure's records change, nothing changed.
    Snapshot after = snapshot(), unchanged = before;
    for (Snapshot* snap : {&after, &unchanged}) {
      for (const char* table : {"REQUISITIONLINE", "REQUISITIONHEADER", "REQUISITIONLOG", "ERRORLOG", "SENDATTEMPT"})
        snap->requisition.erase(table);
      for (const char* table : {"ERPORDER", "ERPORDERPOSITION", "ERPORDERNUMBER"}) snap->suite.erase(table);
      snap->exported.clear();
    }
    EXPECT_EQ(difference(unchanged, after), "");

    int32_t sent = 0;
    for (const auto& row :
         rows("SELECT REQUISITIONLINENUMBER, LINESTATUS, SENDTOFILE, WHORDERNUMBER, DATESEND FROM REQUISITIONLINE")) {
      int32_t number = row[0].toInt32(), state = row[1].toInt32();
      SCOPED_TRACE("line " + std::to_string(number));
      if (state == 23) {
        EXPECT_TRUE(row[4].isNull()) << "an unsent line records no send";
        continue;
      }
      EXPECT_EQ(state, 25);
      ++sent;
      if (number == 1) {
        EXPECT_EQ(listing("export").size(), 1u) << "the exported line's document";
      } else {
        EXPECT_FALSE(row[3].isNull()) << "the ordered line's order";
      }
    }
    if (sent == 0 || lineStatus(basketId_, 1) == 23) {
      for (const std::string& name : listing("export")) ADD_FAILURE() << "a document of an unsent line: " << name;
    }
    // The header's move to 25 is a unit of its own: the next send makes it.
    if (sent < 2) {
      EXPECT_EQ(headerStatus(basketId_), 23);
    }
    if (!unrecordedOrders().empty()) {
      EXPECT_FALSE(openAttempts().empty()) << "an order nobody records";
    }
    for (const auto& row : rows("SELECT ERRORTEXT FROM ERRORLOG")) {
      std::string text = row[0].toText();
      EXPECT_TRUE(text.rfind("The send failed: ", 0) == 0 || text.rfind("Send attempt ", 0) == 0) << text;
    }
  }

  // An open attempt holds its basket back, its entries removed or not: a send sends nothing.
  void expectHeldBackUntilResolved() {
    ++heldBack_;
    execute("DELETE FROM ERRORLOG WHERE ERRORMESSAGEID = '" + std::to_string(basketId_) + "-AL'");
    // The run writes the attempt's entry again.
    auto withoutEntries = [](std::vector<std::string> state) {
      std::erase_if(state, [](const std::string& s) { return s.rfind("ERRORLOG ", 0) == 0; });
      return state;
    };
    std::vector<std::string> held = withoutEntries(roadState());
    StepRun again = runStep(kSend, {});
    EXPECT_FALSE(again.raised) << again.error.description();
    EXPECT_EQ(withoutEntries(roadState()), held) << "the open attempt holds the basket back";
  }

  // What an operator does after a failed send: removes the basket's entries, as a new
  // submission would, and resolves each open attempt by what the ERP holds.
  void releaseAndResolve() {
    execute("DELETE FROM ERRORLOG WHERE ERRORMESSAGEID = '" + std::to_string(basketId_) + "-AL'");
    std::vector<std::string> orders = unrecordedOrders();
    for (int32_t attempt : openAttempts()) {
      if (orders.empty()) {
        fulfilment::resolveNotDone(attempt);
      } else {
        fulfilment::resolveDone(attempt, {orders.front() + "/1"});
        orders.erase(orders.begin());
      }
    }
  }

  // ---- The walk --------------------------------------------------------------------------------

  void walk(size_t step, const std::vector<std::string>& reference, bool commits, int64_t n) {
    const char* kind = commits ? "commit " : "statement ";
    SCOPED_TRACE(std::string(road()[step].name) + ", " + kind + std::to_string(n));
    freshSiteBefore(step);
    if (HasFatalFailure()) return;
    Snapshot before = snapshot();
    db::FailurePlan plan;
    (commits ? plan.commit : plan.statement) = n;
    StepRun run = runStep(step, plan);
    ASSERT_TRUE(run.fired) << "the road ran " << run.statements << " statements and " << run.commits << " commits";
    ++(run.raised ? raised_ : wentOn_);
    if (std::getenv("STOVIAL_FAULT_WALK_VERBOSE"))
      std::printf("%s %s%lld: %s\n  %d | %s | %s\n", road()[step].name, kind, static_cast<long long>(n),
                  run.raised ? "raised" : "went on", run.error.number(), run.error.source().c_str(),
                  run.error.description().c_str());
    if (run.raised) {
      EXPECT_NE(run.error.number(), 0);
      EXPECT_FALSE(run.error.source().empty());
      EXPECT_FALSE(run.error.description().empty());
      // The send raises one error counting its failed baskets; every other error carries the
      // provider's own.
      if (step != kSend || report_.baskets.empty()) {
        EXPECT_NE(run.error.description().find("Injected failure"), std::string::npos) << run.error.description();
      }
      if (step == kSend && report_.baskets.empty()) {
        // The send failed before it took the basket.
        EXPECT_EQ(difference(before, snapshot()), "") << run.error.description();
      } else if (step == kSend) {
        expectTheReportNamesTheFailure();
        expectEachLineUnsentOrSentWhole(before);
        if (!openAttempts().empty()) expectHeldBackUntilResolved();
        releaseAndResolve();
      } else {
        EXPECT_EQ(difference(before, snapshot()), "") << run.error.description();
      }
    } else if (step == kClose) {
      // The line the ERP could not be asked about stays in 25; the rest closed.
      std::vector<std::string> now = roadState();
      if (now != reference) {
        EXPECT_EQ(lineStatus(basketId_, 1), 26) << "the exported line closes without the ERP";
        EXPECT_EQ(lineStatus(basketId_, 2), 25);
        EXPECT_EQ(headerStatus(basketId_), 25);
        EXPECT_EQ(listing("mail/pickup"), before.pickup);
      }
    } else {
      EXPECT_EQ(roadState(), reference) << "a failure the call went on from leaves its work whole";
      return;
    }
    StepRun again = runStep(step, {});
    EXPECT_FALSE(again.raised) << again.error.description();
    EXPECT_EQ(roadState(), reference);
  }

  // Counts the step's statements and commits on the fault-free road, then fails each in turn.
  void walkStep(size_t step) {
    freshSiteBefore(step);
    ASSERT_FALSE(HasFatalFailure());
    StepRun counted = runStep(step, {});
    ASSERT_FALSE(counted.raised) << road()[step].name << ": " << counted.error.description();
    if (step == kClose) {
      ASSERT_EQ(headerStatus(basketId_), 26) << "the road closes its basket";
    }
    std::vector<std::string> reference = roadState();

    auto started = std::chrono::steady_clock::now();
    int64_t stride = statementStride();
    for (int64_t n = 1; n <= counted.statements; n += stride) walk(step, reference, false, n);
    for (int64_t n = 1; n <= counted.commits; ++n) walk(step, reference, true, n);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::printf("%s: %lld statements, %lld commits; %d raised (%d leaving an open attempt), %d went on; %lld ms\n",
                road()[step].name, static_cast<long long>(counted.statements), static_cast<long long>(counted.commits),
                raised_, heldBack_, wentOn_, static_cast<long long>(ms.count()));
  }
  // A stride for the statements of a quick run; 1 by default.
  static int64_t statementStride() {
    const char* text = std::getenv("STOVIAL_FAULT_WALK_STRIDE");
    int64_t stride = text ? std::atoll(text) : 1;
    return stride > 0 ? stride : 1;
  }

  int32_t basketId_ = 0;
  records::SendReport report_;                      // of the last send
  int32_t raised_ = 0, wentOn_ = 0, heldBack_ = 0;  // of the step's faulty runs
};

TEST_P(FaultWalk, TheFirstAdd) { walkStep(0); }
TEST_P(FaultWalk, TheSecondAdd) { walkStep(1); }
TEST_P(FaultWalk, TheSubmission) { walkStep(2); }
TEST_P(FaultWalk, CarlasDecision) { walkStep(3); }
TEST_P(FaultWalk, DmitrisDecision) { walkStep(4); }
TEST_P(FaultWalk, TheSendOfABasketOfTwoSets) { walkStep(kSend); }
TEST_P(FaultWalk, TheClose) { walkStep(kClose); }

STOVIAL_WORKFLOW_PROVIDERS(FaultWalk);

}  // namespace
}  // namespace stovial::workflow
