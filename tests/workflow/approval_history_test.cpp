/*
 * Exercises the removal of approval entries against a test database: rows are inserted by hand, a
 * delete function runs, and then the tables and the collected mails are compared. An entry can end
 * in APPROVALENTRYHISTORY or vanish without a copy, and its approver may be told by mail; the flag
 * or eSendMail mode passed in decides which. The fixture supplies users, English and German texts
 * and row builders, while Probe supplies a surrounding transaction for the tests on commit and
 * rollback. Marks in TEMPREJECTEDLINE are covered too. Many tests add a second basket to show that
 * the deletion stays within the basket it was given.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/lib_sql.h"
#include "platform/db/recordset.h"
#include "platform/host.h"
#include "workflow/approval_entries.h"
#include "workflow_fixture.h"

namespace stovial::workflow {
namespace {

using records::eSendMail;
using testing::SentMail;

// Runs a body as an operation of a configured object that requires a transaction.
class Probe : public Component {
 public:
  void run(const std::function<void()>& body) {
    // The scope lasts as long as the body and is also left when the body throws, so the deletions
    // made in the body share one outcome.
    CallScope scope(*this);
    body();
  }
};

// Flattens a mail to one string, so that one vector comparison checks recipient, sender, subject,
// body and sending order together.
std::string describe(const SentMail& m) { return m.recipient + " <- " + m.sender + " | " + m.subject + " | " + m.body; }

// Builds on the database fixture: SetUp prepares users and texts, addEntry stores rows, and the
// count and mail helpers read back what a deletion left behind.
class ApprovalEntryDeletion : public testing::WorkflowDbTest {
 protected:
  void SetUp() override {
    WorkflowDbTest::SetUp();
    // A skip in the base SetUp returns from that function only, so it has to be asked for here
    // before suite_ and the database are used.
    if (IsSkipped()) return;
    // The empty name is set up as a user as well, because some tests store entries whose USERID is
    // empty.
    for (const char* user : {"alice", "bruno", "carla", "erik", "fay", "gus", "hal", ""}) suite_->user(user);
    // 1031 is the Windows locale id for German. The other users are expected to get the texts
    // stored under 1033, US English.
    suite_->user("dora").locale = "1031";
    // "You had " and " the line" carry their own blanks because the status word goes between them:
    // "You had " + "approved" + " the line" gives "You had approved the line".
    texts(1033, {{"SLBRE0402", "Requisition"},
                 {"SLBRE2520", "Warehouse line removed"},
                 {"SLBRE0670", "No approval needed any more for"},
                 {"SLBRE2519", "Note"},
                 {"SLBRE2547", "the line was taken back to the warehouse"},
                 {"SLBRE0671", "Approval entry deleted"},
                 {"SLBRE0308", "approved"},
                 {"SLBRE0314", "rejected"},
                 {"SLBRE2816", "You had "},
                 {"SLBRE2802", " the line"},
                 {"SLBRE2945", "Basket cancelled"},
                 {"SLBRE2946", "The requisitioner cancelled"},
                 {"SLBRE2888", "Basket withdrawn"},
                 {"SLBRE5130", "The requisitioner withdrew"}});
    // The three warehouse texts and "approved" have no German row here, which is enough as long as
    // no test sends dora a warehouse notice or one about status 22. Such a test must add them
    // first.
    texts(1031, {{"SLBRE0402", "Anforderung"},
                 {"SLBRE0670", "Keine Genehmigung mehr erforderlich für"},
                 {"SLBRE0671", "Genehmigungseintrag gelöscht"},
                 {"SLBRE0314", "abgelehnt"},
                 {"SLBRE2816", "Sie hatten "},
                 {"SLBRE2802", " die Position"},
                 {"SLBRE2945", "Warenkorb storniert"},
                 {"SLBRE2946", "Der Anforderer hat storniert"},
                 {"SLBRE2888", "Warenkorb zurückgezogen"},
                 {"SLBRE5130", "Der Anforderer hat zurückgezogen"}});
  }

  // One stored entry; returns its APPROVALID. `line` is "NULL" for a basket-level entry.
  int32_t addEntry(int32_t basket, const std::string& line, const std::string& user, int32_t status, int progress,
                   int visibility, const std::string& sequence = "X1") {
    // `line` goes into the statement without quotes, so "NULL" becomes a real SQL NULL and "2" a
    // number. Description, reasons and UNIQUEID are derived from the user, which lets a test
    // recognise whose row was copied; two entries of one user therefore share a UNIQUEID. The
    // dates and the revision are fixed so that copies can be compared literally.
    db().execute(
        "INSERT INTO APPROVALENTRY (REQUISITIONID, REQUISITIONERPREFIX, REQUISITIONLINENUMBER, USERID, "
        "APPROVALSTATUS, PROGRESS, VISIBILITY, SEQUENCENUMBER, DESCRIPTION, DETAILEDDESCRIPTION, REASONS, "
        "FROMUSERID, SUBMITTEDDATE, ACTIONDATE, REVISION, REQUISITIONTYPE, APPROVALTYPE, ENTRYEMAIL, "
        "UNIQUEID) VALUES (" +
        std::to_string(basket) + ", 'AL', " + line + ", '" + user + "', " + std::to_string(status) + ", " +
        std::to_string(progress) + ", " + std::to_string(visibility) + ", '" + sequence + "', 'rule of " + user +
        "', 'detail', 'reason of " + user + "', 'sub', '2026-11-02 09:10:11', '2026-11-03 10:11:12', 3, 1, 2, 1, 'U" +
        user + "')");
    // Relies on ids that grow with each insert: the highest APPROVALID is then the row just
    // written.
    return db().scalar("SELECT MAX(APPROVALID) FROM APPROVALENTRY").toInt32();
  }
  // Counts basket-level and line entries together.
  int32_t entriesOf(int32_t basket) {
    return count("SELECT COUNT(*) FROM APPROVALENTRY WHERE REQUISITIONID = " + std::to_string(basket));
  }
  // Counts by basket, so rows that earlier cases of the same test left in the history do not
  // disturb the result.
  int32_t historyOf(int32_t basket) {
    return count("SELECT COUNT(*) FROM APPROVALENTRYHISTORY WHERE REQUISITIONID = " + std::to_string(basket));
  }
  // Keeps the sending order and repeats a user who got several mails; both are part of what the
  // tests compare.
  std::vector<std::string> recipients() {
    std::vector<std::string> out;
    for (const auto& m : *mails_) out.push_back(m.recipient);
    return out;
  }
  std::vector<std::string> sentMails() {
    std::vector<std::string> out;
    for (const auto& m : *mails_) out.push_back(describe(m));
    return out;
  }
  std::shared_ptr<Probe> probe() {
    // The class has to be registered before it can be created by name. Creating it through the
    // registry, not with make_shared directly, is what ties the Requires attribute to the object.
    host_.host().registry().add("Test.Probe", TransactionAttribute::Requires, [] { return std::make_shared<Probe>(); });
    return CreateObjectAs<Probe>("Test.Probe");
  }
};

TEST_P(ApprovalEntryDeletion, LineEntriesWithoutNoticeMoveToTheHistoryAsOneBatch) {
  int32_t basket = insertHeader("alice");
  // This id is kept because the whole batch is expected to carry it as its BATCHNUMBER.
  int32_t first = addEntry(basket, "2", "bruno", 22, 1, 1);
  addEntry(basket, "2", "carla", 23, 1, 1, "X2");
  addEntry(basket, "2", "dora", 23, 0, 0, "X3");
  addEntry(basket, "3", "erik", 23, 1, 1);

  // With false as the last argument no mail is sent and the rows are copied to the history. The
  // waiting entry of dora, with progress 0, moves like the active ones.
  DeleteApprovalEntries(basket, "AL", 2, false);

  EXPECT_TRUE(mails_->empty());
  EXPECT_EQ(entriesOf(basket), 1);
  auto history = db().rows(
      "SELECT REQUISITIONID, REQUISITIONLINENUMBER, APPROVALID, APPROVALTYPE, APPROVALSTATUS, "
      "CONSOLIDATEDDOCUMENTID, DESCRIPTION, USERID, REQUISITIONERPREFIX, DETAILEDDESCRIPTION, "
      "REASONS, SEQUENCENUMBER, FROMUSERID, SUBMITTEDDATE, VISIBILITY, REQUISITIONTYPE, "
      "ACTIONDATE, REVISION, BATCHNUMBER FROM APPROVALENTRYHISTORY ORDER BY APPROVALID");
  ASSERT_EQ(history.size(), 3u);
  // Column 18 is BATCHNUMBER, the last one selected. All three rows hold the id of the first entry
  // moved, not their own.
  for (const auto& row : history) EXPECT_EQ(row[18].toInt32(), first);
  const auto& r = history[0];
  std::vector<std::string> copied;
  // Columns 0 to 17 are the copied ones. NULL is spelled out so that it differs from an empty
  // text; CONSOLIDATEDDOCUMENTID is NULL because addEntry does not set it.
  for (size_t i = 0; i < 18; ++i) copied.push_back(r[i].isNull() ? "NULL" : r[i].toText());
  EXPECT_EQ(copied, (std::vector<std::string>{std::to_string(basket), "2", std::to_string(first), "2", "22", "NULL",
                                              "rule of bruno", "bruno", "AL", "detail", "reason of bruno", "X1", "sub",
                                              "2026-11-02 09:10:11", "True", "1", "2026-11-03 10:11:12", "3"}));
}

// The status picks the wording: 22 gives "You had approved", 21 "You had rejected", while 23 and
// 24 give the plain "No approval needed any more for". Each of the last four entries breaks one
// condition for a mail: status 25, progress and visibility 0, visibility 0 alone, or an empty
// user.
TEST_P(ApprovalEntryDeletion, LineEntriesWithNoticeTellTheActiveApproversInTheirLanguage) {
  int32_t basket = insertHeader("alice", 0);
  addEntry(basket, "4", "bruno", 23, 1, 1);
  addEntry(basket, "4", "carla", 22, 1, 1);
  addEntry(basket, "4", "dora", 21, 1, 1);
  addEntry(basket, "4", "erik", 24, 1, 1);
  addEntry(basket, "4", "fay", 25, 1, 1);  // superseded: no notice
  addEntry(basket, "4", "gus", 23, 0, 0);  // waiting
  addEntry(basket, "4", "hal", 23, 1, 0);  // hidden
  addEntry(basket, "4", "", 23, 1, 1);     // no approver

  // The prefix is passed with a trailing blank although the entries hold 'AL'. The rows are still
  // found, and the captions below show the prefix without the blank.
  DeleteApprovalEntries(basket, "AL ", 4, true);

  const std::string caption = "Requisition " + std::to_string(basket) + " - AL - 4";
  const std::string german = "Anforderung " + std::to_string(basket) + " - AL - 4";
  EXPECT_EQ(sentMails(),
            (std::vector<std::string>{
                "bruno <- alice | Approval entry deleted | No approval needed any more for " + caption,
                "carla <- alice | Approval entry deleted | You had approved the line " + caption,
                "dora <- alice | Genehmigungseintrag gelöscht | Sie hatten abgelehnt die Position " + german,
                "erik <- alice | Approval entry deleted | No approval needed any more for " + caption,
            }));
  // Entries that got no mail are deleted as well, and unlike the call without notice this one
  // leaves no history.
  EXPECT_EQ(entriesOf(basket), 0);
  EXPECT_EQ(historyOf(basket), 0);
}

TEST_P(ApprovalEntryDeletion, WarehouseRequisitionLinesGetTheWarehouseNoticeWhateverTheStatus) {
  // The 1 is what sets this header apart from the one in the previous test, which passes 0 and
  // gets the ordinary texts.
  int32_t basket = insertHeader("alice", 1);
  addEntry(basket, "1", "bruno", 22, 1, 1);
  // Status 25 gets no mail in the ordinary case, but here carla is told just like bruno, whose
  // status is 22.
  addEntry(basket, "1", "carla", 25, 1, 1);
  DeleteApprovalEntries(basket, "AL", 1, true);
  // The body has two lines separated by CR LF, and the wording "You had approved" does not appear
  // although bruno's status is 22.
  const std::string body = "No approval needed any more for Requisition " + std::to_string(basket) +
                           " - AL - 1\r\nNote: the line was taken back to the warehouse";
  EXPECT_EQ(sentMails(), (std::vector<std::string>{"bruno <- alice | Warehouse line removed | " + body,
                                                   "carla <- alice | Warehouse line removed | " + body}));
}

// The header exists but has no entries. Each mode and both values of the notice flag have to cope
// with an empty result: no error, no history row and no mail.
TEST_P(ApprovalEntryDeletion, BasketWithoutEntriesWritesAndSendsNothing) {
  int32_t basket = insertHeader("alice");
  for (eSendMail mode : {eSendMail::ForNone, eSendMail::ForDelete, eSendMail::ForCancel, eSendMail::ForWithdraw})
    DeleteBasketApprovalEntries(basket, "AL", mode);
  DeleteApprovalEntries(basket, "AL", 1, false);
  DeleteApprovalEntries(basket, "AL", 1, true);
  EXPECT_EQ(count("SELECT COUNT(*) FROM APPROVALENTRYHISTORY"), 0);
  EXPECT_TRUE(mails_->empty());
}

// The same five entries are deleted once per mode. ForDelete writes to those with progress 1 and
// keeps no history; ForCancel writes to all five, and ForWithdraw to all but the one with an empty
// user. Carla's waiting step tells ForDelete from the other two, the empty user tells ForCancel
// from ForWithdraw. Dora appears twice because mails go out per entry, not per person.
TEST_P(ApprovalEntryDeletion, BasketEntriesPerMode) {
  struct Case {
    eSendMail mode;
    int32_t history;
    std::vector<std::string> recipients;
  };
  const Case cases[] = {
      {eSendMail::ForNone, 5, {}},
      {eSendMail::ForDelete, 0, {"bruno", "", "dora", "dora"}},
      {eSendMail::ForCancel, 5, {"bruno", "carla", "", "dora", "dora"}},
      {eSendMail::ForWithdraw, 5, {"bruno", "carla", "dora", "dora"}},
  };
  for (const Case& c : cases) {
    // The mail list outlives a case, so it is emptied first; the rows need no clearing because
    // every case gets a new basket.
    mails_->clear();
    int32_t basket = insertHeader("alice");
    int32_t other = insertHeader("zoe");
    addEntry(basket, "NULL", "bruno", 22, 1, 1, "X1");  // a decided step
    addEntry(basket, "NULL", "carla", 23, 0, 0, "X2");  // a waiting step
    addEntry(basket, "NULL", "", 23, 1, 0, "X3");
    addEntry(basket, "NULL", "dora", 23, 1, 1, "X4");
    addEntry(basket, "2", "dora", 23, 1, 1, "X1");  // line entries go too
    addEntry(other, "NULL", "zoe", 23, 1, 1);

    DeleteBasketApprovalEntries(basket, "AL", c.mode);

    const int mode = static_cast<int>(c.mode);
    EXPECT_EQ(recipients(), c.recipients) << mode;
    EXPECT_EQ(historyOf(basket), c.history) << mode;
    EXPECT_EQ(entriesOf(basket), 0) << mode;
    EXPECT_EQ(entriesOf(other), 1) << mode;
    // Without history rows the distinct count would be 0, so the check for a single batch applies
    // just to the modes that keep a history.
    if (c.history) {
      EXPECT_EQ(count("SELECT COUNT(DISTINCT BATCHNUMBER) FROM APPROVALENTRYHISTORY WHERE REQUISITIONID = " +
                      std::to_string(basket)),
                1);
    }
    for (const auto& m : *mails_) EXPECT_EQ(m.sender, "alice") << mode;
  }
}

// ForNone is absent because it sends nothing. Both entries are active and visible, so all three
// modes write to both users and the cases differ in wording alone.
TEST_P(ApprovalEntryDeletion, BasketNoticeTextsPerMode) {
  struct Case {
    eSendMail mode;
    const char* english;
    const char* german;
  };
  const Case cases[] = {
      {eSendMail::ForDelete, "Approval entry deleted | No approval needed any more for Requisition ",
       "Genehmigungseintrag gelöscht | Keine Genehmigung mehr erforderlich für Anforderung "},
      {eSendMail::ForCancel, "Basket cancelled | The requisitioner cancelled: Requisition ",
       "Warenkorb storniert | Der Anforderer hat storniert: Anforderung "},
      {eSendMail::ForWithdraw, "Basket withdrawn | The requisitioner withdrew: Requisition ",
       "Warenkorb zurückgezogen | Der Anforderer hat zurückgezogen: Anforderung "},
  };
  for (const Case& c : cases) {
    mails_->clear();
    // addEntry stores 'AL' in its rows, so the KL expected in the caption cannot come from the
    // entries. The trailing blank has to be gone from the mail.
    int32_t basket = insertHeader("alice", 0, "KL ");
    addEntry(basket, "NULL", "bruno", 23, 1, 1);
    addEntry(basket, "NULL", "dora", 23, 1, 1, "X2");
    DeleteBasketApprovalEntries(basket, "KL ", c.mode);
    // A basket caption ends after the prefix, for example "17 - KL"; a line caption would go on
    // with " - " and the line number.
    const std::string caption = std::to_string(basket) + " - KL";
    EXPECT_EQ(sentMails(), (std::vector<std::string>{"bruno <- alice | " + std::string(c.english) + caption,
                                                     "dora <- alice | " + std::string(c.german) + caption}))
        << static_cast<int>(c.mode);
  }
}

TEST_P(ApprovalEntryDeletion, HistoryOfABasketOrOfOneLine) {
  int32_t basket = insertHeader("alice");
  int32_t other = insertHeader("zoe");
  for (const char* line : {"NULL", "1", "2", "2"}) addEntry(basket, line, "bruno", 23, 1, 1);
  addEntry(other, "2", "zoe", 23, 1, 1);
  DeleteBasketApprovalEntries(basket, "AL", eSendMail::ForNone);
  DeleteBasketApprovalEntries(other, "AL", eSendMail::ForNone);
  ASSERT_EQ(historyOf(basket), 4);

  DeleteApprovalEntriesWH(basket, Variant(2));
  EXPECT_EQ(historyOf(basket), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM APPROVALENTRYHISTORY WHERE REQUISITIONLINENUMBER = 2"), 1);
  // Without a line argument the rest of the basket's history goes, including the row whose line
  // number is NULL.
  DeleteApprovalEntriesWH(basket);
  EXPECT_EQ(historyOf(basket), 0);
  EXPECT_EQ(historyOf(other), 1);
}

// Progress decides, not visibility: carla (1, 0) stays, while erik (0, 1) and dora (0, 0) go.
// Erik's is a line entry, so the deletion is not limited to basket level.
TEST_P(ApprovalEntryDeletion, NotRequiredEntriesAreTheNeverActivatedOnes) {
  int32_t basket = insertHeader("alice");
  int32_t other = insertHeader("zoe");
  addEntry(basket, "NULL", "bruno", 22, 1, 1);
  addEntry(basket, "NULL", "carla", 23, 1, 0);
  addEntry(basket, "NULL", "dora", 23, 0, 0, "X2");
  addEntry(basket, "3", "erik", 23, 0, 1);
  addEntry(other, "NULL", "zoe", 23, 0, 0);
  DeleteNotRequiredApprovalEntry(basket);
  auto left = db().rows("SELECT USERID FROM APPROVALENTRY WHERE REQUISITIONID = " + std::to_string(basket) +
                        " ORDER BY APPROVALID");
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0][0].toText(), "bruno");
  EXPECT_EQ(left[1][0].toText(), "carla");
  EXPECT_EQ(entriesOf(other), 1);
  // These entries are dropped without a trace in the history.
  EXPECT_EQ(count("SELECT COUNT(*) FROM APPROVALENTRYHISTORY"), 0);
}

// The list names the lines whose marks are removed, whichever user set them. With marks 3, 3, 5,
// 5, 7 the list "( 3, 7)" leaves 5, 5. An empty list "( )" is valid and removes nothing, and
// blanks after the bracket or comma are optional.
TEST_P(ApprovalEntryDeletion, RejectedLineMarks) {
  struct Case {
    const char* list;
    std::vector<int> remaining;  // line numbers left of the basket, every user
  };
  const Case cases[] = {
      {"( )", {3, 3, 5, 5, 7}},
      {"( 5)", {3, 3, 7}},
      {"( 3, 7)", {5, 5}},
      {"(3,5,7)", {}},
  };
  for (const Case& c : cases) {
    int32_t basket = insertHeader("alice");
    int32_t other = insertHeader("zoe");
    // Each text holds user and line; the basket id is put in at the first comma, so "'bruno', 3"
    // becomes "'bruno', 17, 3" for basket 17.
    for (const char* row : {"'bruno', 3", "'carla', 3", "'bruno', 5", "'carla', 5", "'bruno', 7"})
      db().execute("INSERT INTO TEMPREJECTEDLINE (USERID, REQUISITIONID, REQUISITIONLINENUMBER) VALUES (" +
                   std::string(row).replace(std::string(row).find(','), 1, ", " + std::to_string(basket) + ",") + ")");
    db().execute("INSERT INTO TEMPREJECTEDLINE (USERID, REQUISITIONID, REQUISITIONLINENUMBER) VALUES ('zoe', " +
                 std::to_string(other) + ", 5)");
    RemoveLineEntryFromTempRejectedLine(basket, c.list);
    std::vector<int> remaining;
    for (const auto& r : db().rows("SELECT REQUISITIONLINENUMBER FROM TEMPREJECTEDLINE WHERE REQUISITIONID = " +
                                   std::to_string(basket) + " ORDER BY REQUISITIONLINENUMBER"))
      remaining.push_back(r[0].toInt32());
    EXPECT_EQ(remaining, c.remaining) << c.list;
    EXPECT_EQ(count("SELECT COUNT(*) FROM TEMPREJECTEDLINE WHERE REQUISITIONID = " + std::to_string(other)), 1);

    // Clears what the list left, for every user of this basket; the other basket's mark stays.
    DeleteEntryFromTempRejectedLineTable(basket);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TEMPREJECTEDLINE WHERE REQUISITIONID = " + std::to_string(basket)), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TEMPREJECTEDLINE WHERE REQUISITIONID = " + std::to_string(other)), 1);
  }
}

TEST_P(ApprovalEntryDeletion, ALineListThatIsNoListOfNumbersIsRefused) {
  int32_t basket = insertHeader("alice");
  db().execute("INSERT INTO TEMPREJECTEDLINE (USERID, REQUISITIONID, REQUISITIONLINENUMBER) VALUES ('bruno', " +
               std::to_string(basket) + ", 3)");
  // The lists fail for different reasons: text after the bracket, an element that is no number, an
  // empty element, missing brackets, and a number beyond 32 bits.
  for (const char* list : {"( 3) OR (1=1)", "( 3, 1=1)", "( 3,, 4)", "3, 4", "( 99999999999)"}) {
    try {
      RemoveLineEntryFromTempRejectedLine(basket, list);
      // Reached only if no error was raised; without it an accepted list would pass unnoticed.
      ADD_FAILURE() << "accepted " << list;
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.number(), vberr::kTypeMismatch) << list;
      // The message has to name the procedure that refused the list.
      EXPECT_NE(e.description().find("Stovial.HandleRequisitionState.RemoveLineEntryFromTempRejectedLine"),
                std::string::npos);
    }
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM TEMPREJECTEDLINE"), 1);
}

TEST_P(ApprovalEntryDeletion, HistoryMoveStartsAtTheCurrentRowAndRewinds) {
  int32_t basket = insertHeader("alice");
  addEntry(basket, "NULL", "bruno", 23, 1, 1);
  // Its id is kept because the move will start on this row, which makes it the batch number.
  int32_t second = addEntry(basket, "NULL", "carla", 23, 1, 1, "X2");
  addEntry(basket, "NULL", "dora", 23, 1, 1, "X3");
  db::RecordsetPtr rs = foundation::Sql_GetDisconnectedRecordset(
      "SELECT * FROM APPROVALENTRY WHERE REQUISITIONID = " + std::to_string(basket) + " ORDER BY APPROVALID", nullptr);
  // Steps from bruno to carla. The move then takes carla and dora and leaves bruno out of the
  // history.
  rs->MoveNext();
  MoveToApprovalHistory(rs);
  EXPECT_EQ(rs->Fields()["USERID"].Value().toText(), "bruno");  // back on the first row
  auto history = db().rows("SELECT USERID, BATCHNUMBER FROM APPROVALENTRYHISTORY ORDER BY APPROVALID");
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0][0].toText(), "carla");
  // The second history row is dora's, yet its batch number is carla's id: the batch is named after
  // the first row moved, not the first row of the recordset.
  EXPECT_EQ(history[1][1].toInt32(), second);

  // At its end the recordset is left alone.
  while (!rs->Eof()) rs->MoveNext();
  // The call must neither rewind nor write: Eof still holds, and the history keeps its two rows.
  MoveToApprovalHistory(rs);
  EXPECT_TRUE(rs->Eof());
  EXPECT_EQ(count("SELECT COUNT(*) FROM APPROVALENTRYHISTORY"), 2);
}

TEST_P(ApprovalEntryDeletion, WorkInsideATransactionCommitsOrRollsBackTogether) {
  int32_t basket = insertHeader("alice");
  addEntry(basket, "NULL", "bruno", 23, 1, 1);
  addEntry(basket, "1", "carla", 23, 1, 1);
  addEntry(basket, "2", "dora", 23, 0, 0);
  auto unit = probe();
  // The exception leaves the body after both deletions have run, so the counts below show whether
  // they were undone. All three entries have to be back and the history empty.
  EXPECT_THROW(unit->run([&] {
    DeleteApprovalEntries(basket, "AL", 1, false);
    DeleteBasketApprovalEntries(basket, "AL", eSendMail::ForNone);
    throw AutomationError(5, "test", "the operation fails after the deletions");
  }),
               AutomationError);
  EXPECT_EQ(entriesOf(basket), 3);
  EXPECT_EQ(historyOf(basket), 0);

  // The same deletions on the same object, this time without an exception, are kept. That also
  // shows that the failed run left the object usable.
  unit->run([&] {
    DeleteApprovalEntries(basket, "AL", 1, false);
    DeleteBasketApprovalEntries(basket, "AL", eSendMail::ForNone);
  });
  EXPECT_EQ(entriesOf(basket), 0);
  EXPECT_EQ(historyOf(basket), 3);
  // The line deletion and the basket deletion form a batch each: carla's entry is the first, and
  // bruno's and dora's together are the second.
  EXPECT_EQ(count("SELECT COUNT(DISTINCT BATCHNUMBER) FROM APPROVALENTRYHISTORY"), 2);
}

TEST_P(ApprovalEntryDeletion, AFailedHistoryMoveVotesTheOperationsWorkAway) {
  int32_t basket = insertHeader("alice");
  addEntry(basket, "NULL", "bruno", 23, 1, 1);
  addEntry(basket, "NULL", "carla", 23, 0, 0, "X2");
  // With the history table gone, copying the entries must fail, while deleting from APPROVALENTRY
  // would still work.
  db().execute("DROP TABLE APPROVALENTRYHISTORY");
  probe()->run([&] {
    // Removes carla's entry, whose progress is 0. On its own this deletion would be kept, so its
    // return at the end can only be the work of the later failure.
    DeleteNotRequiredApprovalEntry(basket);  // casts no vote
    // The error is caught inside the body, so run returns normally. No exception crosses the
    // scope, and what undoes the work has to be the vote cast by the failing call.
    try {
      DeleteBasketApprovalEntries(basket, "AL", eSendMail::ForCancel);
      ADD_FAILURE() << "the history move should fail";
    } catch (const AutomationError& e) {
      // The message names the inner procedure and the one that called it, so the path of the
      // failure can be read from it.
      EXPECT_NE(e.description().find("Stovial.ApprovalEntries.MoveToApprovalHistory"), std::string::npos);
      EXPECT_NE(e.description().find("Stovial.Requisition.DeleteBasketApprovalEntries"), std::string::npos);
    }
  });
  EXPECT_EQ(entriesOf(basket), 2);  // the abort vote rolled the earlier deletion back
  // ForCancel would have written to the approvers, but a failed move must not announce a
  // cancellation.
  EXPECT_TRUE(mails_->empty());
}

// TEST_P merely defines the tests; they run for the parameters that are instantiated for the
// fixture, which has to be named here.
STOVIAL_DB_TEST_SUITE(ApprovalEntryDeletion);

}  // namespace
}  // namespace stovial::workflow
