// Each document and each ERP order once, whatever fails, dies or overlaps: a basket's sets in
// units of their own, send attempts left open and resolved by an operator, the write-back of the
// ERP's result rows, one send at a time, and no database lock held while the ERP answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "fulfilment/send_attempts.h"
#include "fulfilment/send_fixture.h"
#include "platform/db/process_lock.h"
#include "platform/files.h"
#include "platform/system.h"
#include "records/requisition_t.h"
#include "records/warehouse_utilities.h"
#include "suite/interfaces/error_log.h"
#include "support/errors.h"
#include "support/run_cli.h"

namespace stovial::fulfilment {
namespace {

using Kind = records::BasketSendOutcome::Kind;

// Adds to SendSite the views and shortcuts these tests share: a line as the send left it, an
// attempt's open lines, the command line, and ways to set up a missing attachment or an
// interrupted send.
class SendOnce : public SendSite {
 protected:
  struct Line {
    int32_t state = 0;
    std::string order, position, document;
  };
  // SQL NULL is returned as the text NULL, so a line never written back reads NULL/NULL for order
  // and position. A line that does not exist makes at(0) raise std::out_of_range.
  Line line(int32_t id, int32_t number) {
    auto r = rows(
                 "SELECT LINESTATUS, WHORDERNUMBER, WHORDERLINENUMBER, DOCUMENTID FROM REQUISITIONLINE WHERE "
                 "REQUISITIONID = " +
                 std::to_string(id) + " AND REQUISITIONLINENUMBER = " + std::to_string(number))
                 .at(0);
    auto text = [](const Variant& v) { return v.isNull() ? std::string("NULL") : v.toText(); };
    return {r[0].toInt32(), text(r[1]), text(r[2]), text(r[3])};
  }
  // The column holds the line numbers joined by commas without spaces, such as 1,2, unlike the 1,
  // 2 of messages and listings. A NULL reads as an empty text.
  std::string openLinesOf(int32_t attempt) {
    Variant v = scalar("SELECT OPENLINES FROM SENDATTEMPT WHERE SENDATTEMPTID = " + std::to_string(attempt));
    return v.isNull() ? "" : v.toText();
  }
  // SQL on a connection of another thread, apart from every transaction of this one.
  void executeElsewhere(const std::string& sql) {
    // The async policy forces a new thread, and get() waits for it and raises its exception here.
    // The caller is blocked meanwhile, so a database lock held by the caller's own transaction
    // cannot be released to let the write through; that is what makes this usable as a probe.
    std::async(std::launch::async, [&] { site_->execute(requisitionDb(), sql); }).get();
  }
  testing::CliRun cli(const std::string& arguments) {
    return testing::runCli("--site " + site_->path() + " " + arguments);
  }
  // Deletes by message id alone, so failure, refusal and open-attempt entries of the basket go
  // together. The SENDATTEMPT table is not touched.
  void release(int32_t id) { execute("DELETE FROM ERRORLOG WHERE ERRORMESSAGEID = '" + std::to_string(id) + "-AL'"); }
  // A line of the publisher's rule, with an attachment whose file the test writes or not.
  std::string publishedLineWithAttachment(int32_t id, int32_t lineNumber) {
    // Changing the commodity code and clearing the stored rule moves the line away from its
    // original document rule, so it forms a set apart from the basket's other lines.
    execute("UPDATE REQUISITIONLINE SET COMMODITYCODE = 'OFFICE', DOCUMENTRULEID = NULL WHERE REQUISITIONID = " +
            std::to_string(id) + " AND REQUISITIONLINENUMBER = " + std::to_string(lineNumber));
    execute(
        "INSERT INTO REQUISITIONATTACHEDFILE (REQUISITIONID, REQUISITIONERPREFIX, REQUISITIONLINENUMBER, "
        "REQUISITIONFILENAME, REQUISITIONFILEDESCRIPTION, INTERNALATTACHMENT) VALUES (" +
        std::to_string(id) + ", 'AL', " + std::to_string(lineNumber) + ", 'drawing.pdf', 'drawing', 0)");
    std::string folder = records::GetAttachmentFolderPath(id, "AL", lineNumber);
    // Just the folder is created. Until the test writes a file at the returned path, the send
    // finds an attachment record without its file.
    files::createFolders(folder);
    return folder + "\\drawing.pdf";
  }
  // What a send killed between its attempt's commit and the ERP call leaves: the open attempt
  // and nothing else.
  int32_t killedBeforeTheOrder(int32_t id) {
    // The scripted failure at AddKeyFields stops the send after the attempt is recorded and before
    // the order is created. Unlike a killed process, this run still writes its failure entry and
    // log lines, so both are deleted afterwards. The wrapper stays registered, which is why
    // failing has to be cleared before the test runs another send.
    auto script = scriptErp();
    script->failing = "AddKeyFields";
    run();
    script->failing.clear();
    execute("DELETE FROM ERRORLOG");
    site_->clearLog();
    std::vector<int32_t> open = openAttempts(id);
    EXPECT_EQ(open.size(), 1u);
    return open.empty() ? 0 : open[0];
  }
  // Formats today as yyyymmdd with leading zeros: 7 March 2025 gives 20250307.
  static std::string sendDate() {
    sys::DateParts today = sys::splitDate(sys::today());
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", today.year, today.month, today.day);
    return text;
  }
};

// ---- A basket's sets in units of their own ----------------------------------------------------

TEST_P(SendOnce, TheFirstSetOfABasketStaysExportedWhenTheSecondFailsAndOnlyTheSecondGoesAfterARelease) {
  int32_t id = approvedBasket("alice", {100, 100});
  std::string attachment = publishedLineWithAttachment(id, 2);  // its file is gone
  records::SendReport report = run();
  ASSERT_EQ(report.baskets.size(), 1u);
  EXPECT_EQ(report.baskets[0].kind, Kind::Failed);
  EXPECT_NE(report.baskets[0].text.find("drawing.pdf of line 2 does not exist"), std::string::npos)
      << report.baskets[0].text;
  EXPECT_EQ(filesIn("export").size(), 1u);
  EXPECT_EQ(line(id, 1).state, 25) << "the first set's unit committed";
  EXPECT_EQ(line(id, 2).state, 23);
  EXPECT_EQ(headerStatus(id), 23);
  ASSERT_EQ(entries(id).size(), 1u);
  EXPECT_EQ(entries(id)[0].rfind("The send failed: ", 0), 0u);
  EXPECT_TRUE(openAttempts(id).empty()) << "nothing was handed over";
  EXPECT_TRUE(run().baskets.empty()) << "held back by its entry";

  // Both steps are needed: without the file the second set would fail again, and without the
  // release the error entry would keep the basket out of the run.
  files::writeFileAtomically(attachment, "the drawing");
  release(id);
  report = run();
  ASSERT_EQ(report.baskets.size(), 1u);
  EXPECT_EQ(report.baskets[0].kind, Kind::Sent) << report.baskets[0].text;
  EXPECT_EQ(report.baskets[0].documents, 1);
  EXPECT_EQ(filesIn("export").size(), 1u) << "the first set is not exported again";
  EXPECT_EQ(filesIn("publisher/1"), std::vector<std::string>{"document.xml"});
  // The attachment lies under its file id.
  bool attached = false;
  // The search is recursive because the attachment is stored in a folder below the document's own.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(site_->file("publisher/1")))
    attached = attached || entry.path().filename() == "drawing.pdf";
  EXPECT_TRUE(attached);
  EXPECT_EQ(line(id, 2).document, "1");
  EXPECT_EQ(headerStatus(id), 25);
}

TEST_P(SendOnce, AnOrderedFirstSetIsNotOrderedAgainAfterTheSecondSetFailed) {
  int32_t id = approvedBasket("alice", {200, 200});
  // The differing cost centre splits the lines into two orders. Each order starts with one
  // StartComponent call, so failing the second call hits the second order after the first has been
  // placed and written back.
  execute("UPDATE REQUISITIONLINE SET LINECOSTCENTER = 'CC200' WHERE REQUISITIONLINENUMBER = 2");  // two sets
  auto script = scriptErp();
  script->failing = "StartComponent";
  script->failingCall = 2;
  records::SendReport report = run();
  ASSERT_EQ(report.baskets.size(), 1u);
  EXPECT_EQ(report.baskets[0].kind, Kind::Failed);
  EXPECT_EQ(report.baskets[0].documents, 1);
  EXPECT_EQ(line(id, 1).state, 25);
  EXPECT_EQ(line(id, 1).order, "WO1100001");
  EXPECT_EQ(line(id, 2).state, 23);
  EXPECT_EQ(erpOrders(), 1);
  EXPECT_EQ(entries(id).size(), 1u);

  // The script is left as it is: the counter has passed 2, so the next StartComponent is call 3
  // and goes through.
  release(id);
  report = run();
  ASSERT_EQ(report.baskets.size(), 1u);
  EXPECT_EQ(report.baskets[0].kind, Kind::Sent) << report.baskets[0].text;
  EXPECT_EQ(erpOrders(), 2) << "only the second set was ordered";
  EXPECT_EQ(line(id, 1).order, "WO1100001");
  EXPECT_EQ(line(id, 2).order, "WO1100002");
  EXPECT_EQ(headerStatus(id), 25);
}

TEST_P(SendOnce, TheRefusalEntriesOfAnEarlierSetStayBesideTheFailureEntry) {
  int32_t id = approvedBasket("alice", {200, 200});
  // The unknown part makes the ERP refuse the first order, which is an answer and not a failure:
  // its entry, its mail and its closed attempt are committed. The second order then fails at
  // StartComponent and must not take these away.
  execute("UPDATE REQUISITIONLINE SET PARTNUMBERLINE = 'X-999' WHERE REQUISITIONLINENUMBER = 1");
  execute("UPDATE REQUISITIONLINE SET LINECOSTCENTER = 'CC200' WHERE REQUISITIONLINENUMBER = 2");
  auto script = scriptErp();
  script->failing = "StartComponent";
  script->failingCall = 2;
  records::SendReport report = run();
  ASSERT_EQ(report.baskets.size(), 1u);
  EXPECT_EQ(report.baskets[0].kind, Kind::Failed);
  std::vector<std::string> logged = entries(id);
  ASSERT_EQ(logged.size(), 2u);
  // For basket 7 the text is 7 - AL - 1 - Unknown item 'X-999', where 1 is the line number. The
  // entries are read in the order of their ids, so the refusal precedes the failure.
  EXPECT_EQ(logged[0], std::to_string(id) + " - AL - 1 - Unknown item 'X-999'");
  EXPECT_EQ(logged[1].rfind("The send failed: ", 0), 0u);
  EXPECT_EQ(site_->pickupMails().size(), 1u) << "the refusal's mail went with its unit";
  EXPECT_EQ(erpOrders(), 0);
  EXPECT_TRUE(openAttempts(id).empty()) << "a refused order is closed for every line";
}

// The folder has to be empty altogether, so neither the finished document nor a temporary file may
// remain once the database unit is rolled back.
TEST_P(SendOnce, ADocumentWhoseUnitRollsBackIsNeitherNamedNorLeft) {
  int32_t id = approvedBasket("alice", {100});
  execute("DROP TABLE REQUISITIONLOG");  // the write-back fails after the document was written
  records::SendReport report = run();
  ASSERT_EQ(report.baskets.size(), 1u);
  EXPECT_EQ(report.baskets[0].kind, Kind::Failed);
  EXPECT_TRUE(filesIn("export").empty());
  EXPECT_EQ(line(id, 1).state, 23);
}

// ---- Send attempts ----------------------------------------------------------------------------

TEST_P(SendOnce, AnAnswerLostAfterTheErpAcceptedLeavesAnOpenAttemptThatNoSendOrdersAgain) {
  // Both lines go into one order, so a single attempt covers 1,2. The ERP stores the order and
  // then the call raises, which leaves the send unable to tell whether the order exists.
  int32_t id = approvedBasket("alice", {200, 200});
  auto script = scriptErp();
  script->loseAnswer = true;
  records::SendReport report = run();
  ASSERT_EQ(report.baskets.size(), 1u);
  EXPECT_EQ(report.baskets[0].kind, Kind::Failed);
  EXPECT_EQ(erpOrders(), 1) << "the ERP keeps the order";
  std::vector<int32_t> open = openAttempts(id);
  ASSERT_EQ(open.size(), 1u);
  std::string attempt = std::to_string(open[0]);
  EXPECT_EQ(openLinesOf(open[0]), "1,2");
  std::vector<std::string> held = entries(id);
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0].rfind("The send failed: ", 0), 0u);
  EXPECT_EQ(held[1].rfind("Send attempt " + attempt + " is open: ", 0), 0u) << held[1];
  EXPECT_TRUE(logged("Send attempt " + attempt + " (basket " + std::to_string(id) + "-AL, lines 1, 2)"));
  EXPECT_EQ(line(id, 1).state, 23);

  // The ERP answers normally from here on, so the empty runs that follow are due to the error
  // entries and the open attempt, not to the script.
  script->loseAnswer = false;
  EXPECT_TRUE(run().baskets.empty());
  release(id);  // as a resubmission removes the basket's entries
  EXPECT_TRUE(run().baskets.empty()) << "the open attempt holds its lines";
  EXPECT_EQ(entries(id).size(), 1u) << "the run wrote the attempt's entry again";
  EXPECT_EQ(erpOrders(), 1);

  testing::CliRun listed = cli("send attempts");
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out.rfind(attempt + " " + std::to_string(id) + "-AL lines 1, 2 order to ", 0), 0u) << listed.out;
  // One key for an attempt of two lines is refused and changes nothing; the same attempt is
  // resolved by the next command.
  testing::CliRun wrong = cli("send resolve " + attempt + " done WO1100001/1");
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.out.find("holds 2 lines"), std::string::npos) << wrong.out;
  testing::CliRun done = cli("send resolve " + attempt + " done WO1100001/1 WO1100001/2");
  EXPECT_EQ(done.status, 0) << done.out;
  EXPECT_EQ(line(id, 1).state, 25);
  EXPECT_EQ(line(id, 2).order + "/" + line(id, 2).position, "WO1100001/2");
  EXPECT_EQ(headerStatus(id), 25);
  // No entry is left because the release had already removed the failure entry and the later run
  // wrote the attempt's entry alone, which the resolution takes away.
  EXPECT_TRUE(entries(id).empty());
  EXPECT_TRUE(openAttempts(id).empty());
  EXPECT_EQ(cli("send attempts").out, "send: no send attempt is open\n");
  // A closed attempt cannot be resolved a second time, not even with the opposite answer;
  // otherwise lines already ordered could be sent again.
  testing::CliRun again = cli("send resolve " + attempt + " not-done");
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.out.find("is closed already"), std::string::npos) << again.out;
  EXPECT_TRUE(run().baskets.empty());
  EXPECT_EQ(erpOrders(), 1);
}

TEST_P(SendOnce, AfterAKilledSendTheNextRunHoldsTheBasketBackAndNotDoneLetsTheFollowingRunOrderOnce) {
  int32_t id = approvedBasket("alice", {200});
  int32_t attempt = killedBeforeTheOrder(id);
  EXPECT_EQ(erpOrders(), 0);
  EXPECT_TRUE(entries(id).empty());

  // The interrupted send left no error entry, so here the attempt alone holds the basket back. The
  // run writes the entry that tells the operator.
  EXPECT_TRUE(run().baskets.empty()) << "nothing is ordered";
  ASSERT_EQ(entries(id).size(), 1u);
  EXPECT_EQ(entries(id)[0].rfind("Send attempt " + std::to_string(attempt) +
                                     " is open: whether the ERP took the "
                                     "order of lines 1 is unknown",
                                 0),
            0u)
      << entries(id)[0];
  EXPECT_TRUE(logged("is held back: Send attempt " + std::to_string(attempt)));
  EXPECT_EQ(erpOrders(), 0);
  release(id);
  EXPECT_TRUE(run().baskets.empty()) << "a resubmission orders nothing";
  EXPECT_EQ(erpOrders(), 0);

  // Answering not-done closes the attempt and removes its entry, and the line is still in 23, so
  // the next run takes the basket as if it had never been tried.
  testing::CliRun resolved = cli("send resolve " + std::to_string(attempt) + " not-done");
  EXPECT_EQ(resolved.status, 0) << resolved.out;
  EXPECT_TRUE(entries(id).empty());
  records::SendReport report = run();
  ASSERT_EQ(report.baskets.size(), 1u);
  EXPECT_EQ(report.baskets[0].kind, Kind::Sent) << report.baskets[0].text;
  EXPECT_EQ(erpOrders(), 1);
  EXPECT_EQ(line(id, 1).state, 25);
  EXPECT_TRUE(run().baskets.empty());
  EXPECT_EQ(erpOrders(), 1);
}

TEST_P(SendOnce, AHandOverWhoseAnswerWasLostIsResolvedWithTheDocumentId) {
  int32_t id = approvedBasket("alice", {200});
  // The changed commodity code sends the line to the publisher instead of the ERP. The UPDATE has
  // no WHERE clause, which is harmless while this is the site's one basket.
  execute("UPDATE REQUISITIONLINE SET COMMODITYCODE = 'OFFICE', DOCUMENTRULEID = NULL");
  auto script = scriptPublisher();
  script->loseAnswer = true;
  EXPECT_EQ(run().baskets.at(0).kind, Kind::Failed);
  EXPECT_EQ(filesIn("publisher/1"), std::vector<std::string>{"document.xml"});
  std::vector<int32_t> open = openAttempts(id);
  ASSERT_EQ(open.size(), 1u);
  std::string attempt = std::to_string(open[0]);
  EXPECT_NE(entries(id).back().find("whether the publisher took the document of lines 1 is unknown"),
            std::string::npos);
  // The two refusals differ: a key that is no document id ends with status 1, a command line
  // without any key with status 2. Neither closes the attempt, which is resolved just below.
  EXPECT_EQ(cli("send resolve " + attempt + " done x").status, 1);
  EXPECT_EQ(cli("send resolve " + attempt + " done").status, 2) << "done needs its keys";
  // Resolved by a direct call instead of the command line. The key is the document id the
  // publisher gave, 1, matching the folder publisher/1 seen above.
  resolveDone(open[0], {"1"});
  EXPECT_EQ(line(id, 1).document, "1");
  EXPECT_EQ(line(id, 1).state, 25);
  EXPECT_EQ(headerStatus(id), 25);
  ASSERT_EQ(entries(id).size(), 1u) << "the attempt's entry is gone, the failure's is the operator's to remove";
  EXPECT_EQ(entries(id)[0].rfind("The send failed: ", 0), 0u);
  EXPECT_TRUE(logged("Send attempt " + attempt + " of basket " + std::to_string(id) +
                     "-AL (lines 1): resolved as done by an operator: 1"));
}

TEST_P(SendOnce, ALineThatLeftTheApprovedStateIsNotResolvedAsDone) {
  int32_t id = approvedBasket("alice", {200});
  int32_t attempt = killedBeforeTheOrder(id);
  // The line moves on while its attempt is still open. Resolving as done would write an order
  // number to a line that is no longer in 23, so it is refused and the attempt stays open;
  // not-done writes nothing to the line and is accepted.
  execute("UPDATE REQUISITIONLINE SET LINESTATUS = 27");
  testing::CliRun done = cli("send resolve " + std::to_string(attempt) + " done WO1/1");
  EXPECT_EQ(done.status, 1);
  EXPECT_NE(done.out.find("is no longer approved (state 27)"), std::string::npos) << done.out;
  EXPECT_EQ(openAttempts(id).size(), 1u);
  EXPECT_EQ(cli("send resolve " + std::to_string(attempt) + " not-done").status, 0);
  EXPECT_TRUE(openAttempts(id).empty());
}

// ---- The write-back of the ERP's result rows --------------------------------------------------

TEST_P(SendOnce, EachResultRowIsPairedWithTheLinePlacedAtItsPosition) {
  // One scripted answer of the ERP and what must follow for a basket of two lines placed at
  // positions 1 and 2. An empty openLines means that the attempt is closed and the basket sent.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> rows;
    std::vector<std::string> written;  // per line: "ORDER/POSITION", or "" for a line left open
    std::string openLines;             // of the attempt
    const char* noted;                 // in the operator log ("" for nothing)
  };
  const Case cases[] = {
      {"rows in another order", {{"WO9", "2"}, {"WO9", "1"}}, {"WO9/1", "WO9/2"}, "", ""},
      {"a row naming no placed line", {{"WO9", "1"}, {"WO9", "9"}}, {"WO9/1", ""}, "2", "names no placed line"},
      {"two rows for one line", {{"WO9", "1"}, {"WO9", "1"}, {"WO9", "2"}}, {"", "WO9/2"}, "1", "has 2 result rows"},
      {"a row without a number", {{"WO9", "x"}, {"WO9", "2"}}, {"", "WO9/2"}, "1", "WO9/x names no placed line"},
      {"neither rows nor errors", {}, {"", ""}, "1,2", ""},
  };
  auto script = scriptErp();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing the log keeps a message of an earlier case from satisfying this one. Baskets that
    // earlier cases left open need no cleaning up: their open attempts and entries hold them back,
    // so the report names the new basket alone.
    site_->clearLog();
    script->rows = c.rows;
    int32_t id = approvedBasket("alice", {200, 200});
    records::SendReport report = run();
    ASSERT_EQ(report.baskets.size(), 1u);
    for (int32_t n : {1, 2}) {
      Line l = line(id, n);
      const std::string& written = c.written[static_cast<size_t>(n - 1)];
      EXPECT_EQ(l.state, written.empty() ? 23 : 25) << "line " << n;
      // A line left open must have neither order nor position, which the helper reads as
      // NULL/NULL.
      EXPECT_EQ(written.empty() ? "NULL/NULL" : written, l.order + "/" + l.position) << "line " << n;
    }
    std::vector<int32_t> open = openAttempts(id);
    if (c.openLines.empty()) {
      EXPECT_TRUE(open.empty());
      EXPECT_EQ(report.baskets[0].kind, Kind::Sent) << report.baskets[0].text;
      EXPECT_EQ(headerStatus(id), 25);
      continue;
    }
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(openLinesOf(open[0]), c.openLines);
    // An answer that leaves lines unsettled counts as held back, while an exception from the ERP
    // counts as failed.
    EXPECT_EQ(report.baskets[0].kind, Kind::HeldBack);
    EXPECT_NE(report.baskets[0].text.find("send attempt " + std::to_string(open[0]) + " is open"), std::string::npos)
        << report.baskets[0].text;
    ASSERT_EQ(entries(id).size(), 1u);
    EXPECT_EQ(entries(id)[0].rfind("Send attempt " + std::to_string(open[0]) + " is open: ", 0), 0u);
    // Tests the first character, so the empty text of a case without an expected message skips the
    // check.
    if (*c.noted) {
      EXPECT_TRUE(logged(c.noted));
    }
    EXPECT_TRUE(site_->pickupMails().empty()) << "an unknown outcome is the operator's";
    EXPECT_EQ(headerStatus(id), 23);
  }
}

// ---- One send at a time -----------------------------------------------------------------------

TEST_P(SendOnce, ASendStartedWhileAnotherRunsEndsAtOnceAndEachDocumentAndOrderIsMadeOnce) {
  int32_t paper = approvedBasket("alice", {100});
  int32_t ppe = approvedBasket("alice", {200});
  auto script = scriptErp();
  std::optional<testing::CliRun> second;
  // The hook starts a second send while the first is waiting inside GetSizeCreate and so still
  // holds the run lock. Testing second for a value keeps it to one extra send, however often the
  // member is called.
  script->before = [&](const std::string& member) {
    if (member == "GetSizeCreate" && !second) second = cli("send");
  };
  records::SendReport report = run();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 0);
  EXPECT_EQ(second->out, "send: another send is running; this one sent nothing\n");
  ASSERT_EQ(report.baskets.size(), 2u);
  EXPECT_EQ(report.baskets[0].kind, Kind::Sent);
  EXPECT_EQ(report.baskets[1].kind, Kind::Sent);
  EXPECT_EQ(filesIn("export").size(), 1u);
  EXPECT_EQ(erpOrders(), 1);
  EXPECT_TRUE(entries(paper).empty());
  EXPECT_TRUE(entries(ppe).empty());
  EXPECT_EQ(cli("send").out, "send: 0 baskets taken, 0 sent, 0 held back, 0 failed, 0 skipped\n");
}

TEST_P(SendOnce, ARunFindingTheRunLockTakenEndsAtOnceADirectSendWaitsAndRaises) {
  int32_t id = approvedBasket("alice", {100});
  // The two promises fix the order: the test goes on once the thread has the lock, and the thread
  // keeps it until done is set. Checks written before the join should be EXPECT and not ASSERT,
  // since an early return would destroy a joinable thread and end the whole program.
  std::promise<void> taken, done;
  std::thread holder([&] {
    auto lock = db::ProcessLock::take(requisitionDb(), "send");
    taken.set_value();
    done.get_future().wait();
  });
  taken.get_future().wait();
  // The scheduled run reports the running send through a flag and raises nothing; the direct
  // SendBasketsWH call below raises an error instead, so its caller learns that the basket was not
  // sent.
  records::SendReport report = run();
  EXPECT_TRUE(report.anotherSendRunning);
  EXPECT_TRUE(report.baskets.empty());
  auto sender = CreateObjectAs<records::RequisitionT>(records::kRequisitionTProgId);
  AutomationError error =
      testing::requiredError([&] { sender->SendBasketsWH(Variant(VariantArray({Variant(id)})), report); });
  EXPECT_NE(error.description().find("Another send is running"), std::string::npos) << error.description();
  done.set_value();
  // After the join the holder's lock object is destroyed, so the run below can take the lock and
  // find the basket untouched.
  holder.join();
  EXPECT_EQ(lineStatus(id, 1), 23);
  EXPECT_TRUE(entries(id).empty()) << "no failure entry: nothing was tried";
  EXPECT_EQ(run().baskets.size(), 1u);
  if (GetParam() == testing::DbProvider::SQLite) {
    EXPECT_TRUE(files::FileExists(site_->file("data/requisition.db.send.lock"))) << "beside the database";
  }
}

// ---- No database lock while the ERP answers ---------------------------------------------------

TEST_P(SendOnce, AWriteOfAnotherConnectionCompletesWhileTheErpIsAskedByTheSendAndTheClose) {
  int32_t id = approvedBasket("alice", {200});
  auto script = scriptErp();
  std::vector<std::string> failures;
  int probes = 0;
  // Writes from another connection at the moments the ERP is being asked. If the send or the close
  // kept a transaction open across such a call, the write could be blocked and end up in failures.
  script->before = [&](const std::string& member) {
    if (member != "AddKeyFields" && member != "GetSizeCreate" && member != "GetRecordsetCreate" &&
        member != "GetSizeShow")
      return;
    // The error is collected and not passed on, because an exception leaving the hook would look
    // to the send like a failing ERP. Numbering the probes gives each row a parameter name of its
    // own, probe1 to probe5.
    try {
      executeElsewhere("INSERT INTO REQUISITIONPARAMETER (PARAMNAME, PARAMVALUE) VALUES ('probe" +
                       std::to_string(++probes) + "', '" + member + "')");
    } catch (const AutomationError& e) {
      failures.push_back(member + ": " + e.description());
    }
  };
  records::BasketSendOutcome sent = run().baskets.at(0);
  EXPECT_EQ(sent.kind, Kind::Sent) << sent.text;
  // The order's position is changed in the ERP's own database, after which the close finds the
  // line ready and moves it from 25 to 26.
  site_->execute(site_->suiteConnectionString(), "UPDATE ERPORDERPOSITION SET STATUS = 30");
  std::string before = sendDate(), user = "alice";
  Variant closedLines = Variant::missing();
  EXPECT_EQ(CreateObjectAs<records::RequisitionT>(records::kRequisitionTProgId)
                ->CloseRequisitionsWH(before, user, closedLines),
            1);
  EXPECT_EQ(line(id, 1).state, 26);
  EXPECT_EQ(script->calls["GetSizeShow"], 1);
  EXPECT_EQ(probes, 5) << "the order's AddKeyFields, GetSizeCreate and GetRecordsetCreate, the inquiry's AddKeyFields "
                          "and GetSizeShow";
  EXPECT_EQ(failures, std::vector<std::string>{});
}

TEST_P(SendOnce, TheCloseClosesOnlyLinesStillSentWhenItWritesItsCloses) {
  int32_t id = approvedBasket("alice", {200, 200});
  auto script = scriptErp();
  EXPECT_EQ(run().baskets.at(0).kind, Kind::Sent);
  site_->execute(site_->suiteConnectionString(), "UPDATE ERPORDERPOSITION SET STATUS = 30");
  // While the ERP is asked about the first line, the second is closed elsewhere.
  script->before = [&](const std::string& member) {
    if (member == "GetSizeShow" && script->calls["GetSizeShow"] == 1)
      executeElsewhere("UPDATE REQUISITIONLINE SET LINESTATUS = 26 WHERE REQUISITIONLINENUMBER = 2");
  };
  std::string before = sendDate(), user = "alice";
  Variant closedLines = Variant::missing();
  EXPECT_EQ(CreateObjectAs<records::RequisitionT>(records::kRequisitionTProgId)
                ->CloseRequisitionsWH(before, user, closedLines),
            1);
  EXPECT_EQ(line(id, 1).state, 26);
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONLOG WHERE LOGSTATUS = 26 AND REQUISITIONLINENUMBER = 2"), 0);
}

// ---- Small faults on the same road ------------------------------------------------------------

// The site's error log, except that it cannot write the send's failure entries.
class FailingErrorLog : public suite::IErrorLog {
 public:
  explicit FailingErrorLog(std::shared_ptr<suite::IErrorLog> log) : log_(std::move(log)) {}
  // Calling rfind with position 0 tests whether the text starts with the phrase. Other entries,
  // such as those of open attempts, still reach the real log.
  Variant Write(DictionaryPtr& entry) override {
    if (entry->Item(Variant("ERRORTEXT")).toText().rfind("The send failed", 0) == 0)
      throw AutomationError(static_cast<int32_t>(0x80004005), "Quenvar.ErrorLog", "The error log is full");
    return log_->Write(entry);
  }
  Variant RemoveEntries(int32_t source, const std::string& messageId) override {
    return log_->RemoveEntries(source, messageId);
  }
  std::string GetErrorText(const std::string& label) override { return log_->GetErrorText(label); }

 private:
  std::shared_ptr<suite::IErrorLog> log_;
};

TEST_P(SendOnce, AFailureEntryThatCannotBeWrittenIsToldAndTheSendGoesOn) {
  int32_t bad = approvedBasket("alice", {100});
  int32_t good = approvedBasket("alice", {100});
  // Without a user the first basket fails. Its failure entry is then refused by the replaced error
  // log, so two faults meet in one basket while the second basket has none.
  execute("UPDATE REQUISITIONHEADER SET USERID = NULL WHERE REQUISITIONID = " + std::to_string(bad));
  ComponentRegistry& registry = site_->host().registry();
  const ComponentRegistry::Entry* entry = registry.find(suite::kErrorLogProgId);
  ComponentFactory original = entry->factory;
  registry.add(suite::kErrorLogProgId, entry->attribute, [original] {
    return std::make_shared<FailingErrorLog>(std::dynamic_pointer_cast<suite::IErrorLog>(original()));
  });
  records::SendReport report;
  // The component is called directly because the error itself is expected here, and SendSite::run
  // would catch it.
  testing::requiredError([&] { CreateObjectAs<records::RequisitionT>(records::kRequisitionTProgId)->run(report); });
  ASSERT_EQ(report.baskets.size(), 2u);
  EXPECT_EQ(report.baskets[0].kind, Kind::Failed);
  EXPECT_NE(report.baskets[0].text.find("(not entered in the error log: "), std::string::npos)
      << report.baskets[0].text;
  EXPECT_TRUE(logged("The failure of basket " + std::to_string(bad) + "-AL could not be entered in the error log"));
  EXPECT_EQ(report.baskets[1].kind, Kind::Sent);
  EXPECT_EQ(headerStatus(good), 25);
}

TEST_P(SendOnce, AStemThatIsNoFileNameFailsTheBasketAndWritesNothing) {
  int32_t id = approvedBasket("alice", {100});
  // Taken from the export folder, ../outside would put the document into the site's own folder.
  // That is why the site folder is searched for the name as well as export being checked for
  // files.
  execute("UPDATE REQUISITIONPARAMETER SET PARAMVALUE = '../outside' WHERE PARAMNAME = 'SendFileWH'");
  records::SendReport report = run();
  ASSERT_EQ(report.baskets.size(), 1u);
  EXPECT_EQ(report.baskets[0].kind, Kind::Failed);
  EXPECT_NE(report.baskets[0].text.find("cannot name a document"), std::string::npos) << report.baskets[0].text;
  EXPECT_TRUE(filesIn("export").empty());
  for (const std::string& name : files::listFiles(site_->path()))
    EXPECT_EQ(name.find("outside"), std::string::npos) << name;
  EXPECT_EQ(lineStatus(id, 1), 23);
}

TEST_P(SendOnce, TheSendReportsABasketClosedWithNothingToSendAndDocumentsLeftUnnamed) {
  int32_t id = approvedBasket("alice", {100});
  // The line is in 25 while the header stays in 23, so the run takes the basket, finds no line to
  // send and just closes the header. The summary counts it as sent although no document was made.
  execute("UPDATE REQUISITIONLINE SET LINESTATUS = 25");  // as an operator's resolution leaves it
  std::string unnamed = site_->file("export/~warehouseorder20250101120000.0A1B.part");
  files::writeFileAtomically(unnamed, "a document of a send that died");
  // The local variable run hides the fixture's method of that name for the rest of the test. The
  // expected output also fixes the order: the leftover file, the basket, then the summary.
  testing::CliRun run = cli("send");
  EXPECT_EQ(run.status, 0) << run.out;
  std::string label = std::to_string(id) + "-AL";
  EXPECT_EQ(run.out, "send: " + unnamed +
                         " was written by a send that ended before it was named; it is left as it is\n" + label +
                         " closed: nothing was left to send\n"
                         "send: 1 baskets taken, 1 sent, 0 held back, 0 failed, 0 skipped\n");
  EXPECT_TRUE(files::FileExists(unnamed));
  EXPECT_EQ(headerStatus(id), 25);
}

TEST_P(SendOnce, ASiteOfAnEarlierBuildGetsTheAttemptsTableOnFirstUse) {
  // The table is missing when the send wants to record its attempt, so it has to be created on the
  // way; the closed attempt counted below shows that it was and that the row was kept.
  execute("DROP TABLE SENDATTEMPT");
  int32_t id = approvedBasket("alice", {200});
  EXPECT_EQ(run().baskets.at(0).kind, Kind::Sent);
  EXPECT_EQ(count("SELECT COUNT(*) FROM SENDATTEMPT WHERE STATE = 'closed' AND REQUISITIONID = " + std::to_string(id)),
            1);
  // Dropped again to show that listing the attempts copes with the missing table too, without a
  // send having run before it.
  execute("DROP TABLE SENDATTEMPT");
  EXPECT_EQ(cli("send attempts").out, "send: no send attempt is open\n");
}

STOVIAL_DB_TEST_SUITE(SendOnce);

}  // namespace
}  // namespace stovial::fulfilment
