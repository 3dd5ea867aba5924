// Substitutes on the sample site: the hand-over when an absent approver's step is activated, the
// scheduled job over every active entry awaiting a decision, a user handing over their own entry,
// and the chains of substitutes. In the sample erik is out of office with carla as substitute.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/system.h"
#include "platform/text.h"
#include "records/transfer_approval_entries.h"
#include "workflow/approval_entries.h"
#include "workflow/warehouse_utilities.h"
#include "workflow_site.h"

namespace stovial::workflow {
namespace {

using testing::errorNumber;
using Kind = records::EntryTransferOutcome::Kind;

// The fixture writes presence and due dates straight into the tables, through executeSuite() for
// users and execute() for approval entries, then lets the real code run. Rows come back as short
// strings, so one comparison covers the status, flags, origin and order of a basket's entries, and
// an extra copy fails the test just as a missing one does.
class Substitutes : public testing::WorkflowSite {
 protected:
  // The user's presence and substitute in the user component (no substitute for "").
  void user(const std::string& id, bool outOfOffice, const std::string& substitute = "") {
    // "" has to become NULL rather than an empty literal. This is an UPDATE, so the id must belong
    // to an existing user; an unknown id changes no row.
    executeSuite("UPDATE SUITEUSER SET OUTOFOFFICE = " + std::string(outOfOffice ? "1" : "0") + ", SUBSTITUTE = " +
                 (substitute.empty() ? std::string("NULL") : "'" + substitute + "'") + " WHERE USERID = '" + id + "'");
  }
  // Also clears the sample's own setting for erik, so a test that calls this starts with nobody
  // absent and no substitutes.
  void everybodyPresent() { executeSuite("UPDATE SUITEUSER SET OUTOFOFFICE = 0, SUBSTITUTE = NULL"); }
  // The result already carries its SQL quotes and can be pasted into a statement as it is. The
  // offset counts in days from today: day(0) is today at midnight, day(-1) yesterday, which makes
  // an entry overdue.
  static std::string day(double offset) {
    return "'" + sys::formatDateOnly(DateValue{sys::today().days + offset}) + " 00:00:00'";
  }
  // An active basket-level entry as a submission stores and activates it, due today; returns its id.
  int32_t activeEntry(int32_t id, const std::string& approver, const std::string& approvalType = "0",
                      const std::string& line = "NULL", const std::string& fromUser = "") {
    // The counter is static so that ids stay different across baskets and tests in one process.
    // The first entry gets 0x5001, padded with zeros to 32 hex digits; the buffer's 33rd byte
    // holds the terminator. uniqueIdIn() relies on this width of 32.
    static int unique = 0;
    char uid[33];
    std::snprintf(uid, sizeof uid, "%032X", 0x5000 + ++unique);
    execute(
        "INSERT INTO APPROVALENTRY (REQUISITIONID, REQUISITIONERPREFIX, REQUISITIONLINENUMBER, APPROVALSTATUS, "
        "DESCRIPTION, USERID, SEQUENCENUMBER, ENTRYEMAIL, PROGRESS, VISIBILITY, APPROVALTYPE, FROMUSERID, "
        "REQUISITIONTYPE, SUBMITTEDDATE, ENDDATE, HOLDREQUISITION, UNIQUEID, REVISION) VALUES (" +
        std::to_string(id) + ", 'AL', " + line + ", 23, 'Office approval', '" + approver + "', 'I1', 1, 1, 1, " +
        approvalType + ", '" + fromUser + "', 1, " + day(0) + ", " + day(0) + ", 0, '" + uid + "', 0)");
    // The highest id is the row just stored, which holds as long as ids ascend and nothing else
    // inserts in between.
    return count("SELECT MAX(APPROVALID) FROM APPROVALENTRY");
  }
  // "user:status/progress/visibility<from:type" of the basket's entries in the order stored.
  std::vector<std::string> entries(int32_t id) {
    std::vector<std::string> out;
    for (const auto& row : rows("SELECT USERID, APPROVALSTATUS, PROGRESS, VISIBILITY, FROMUSERID, APPROVALTYPE, "
                                "REQUISITIONLINENUMBER FROM APPROVALENTRY WHERE REQUISITIONID = " +
                                std::to_string(id) + " ORDER BY APPROVALID"))
      out.push_back((row[6].isNull() ? "" : "line " + row[6].toText() + " ") + row[0].toText() + ":" + row[1].toText() +
                    "/" + (row[2].toBool() ? "1" : "0") + "/" + (row[3].toBool() ? "1" : "0") + "<" +
                    (row[4].isNull() ? "" : row[4].toText()) + ":" + (row[5].isNull() ? "null" : row[5].toText()));
    return out;
  }
  // The report is returned by value, so it is lost when run() throws. A test that expects the job
  // to fail has to call run() itself with a report of its own.
  records::TransferReport runJob() {
    records::TransferReport report;
    CreateObjectAs<records::TransferApprovalEntries>(records::kTransferApprovalEntriesProgId)->run(report);
    return report;
  }
  // "label approver>substitute" of what the job handed over.
  static std::vector<std::string> handedOver(const records::TransferReport& report) {
    // Kept and failed entries are left out, so an empty result does not mean that the job took no
    // entry; tests check report.entries or count() for that.
    std::vector<std::string> out;
    for (const auto& e : report.entries)
      if (e.kind == Kind::HandedOver) out.push_back(e.label + " " + e.approver + ">" + e.substitute);
    return out;
  }
  std::string uniqueIdIn(const std::string& body) {
    // The marker is 12 characters long, hence at + 12. The user id follows the unique id without a
    // separator, so only the fixed length of 32 tells where the id ends. A body without the marker
    // gives "", which cannot match a stored id.
    size_t at = body.find("UAEIDCODE = ");
    return at == std::string::npos ? "" : body.substr(at + 12, 32);
  }
};

TEST_P(Substitutes, AnAbsentApproversActivatedEntryGoesToTheSubstituteWhoseMailCarriesTheCopysIds) {
  rule(10, 5, "", "erik", "I0", 23, "Works council");
  int32_t id = basket("alice", {100});
  submit("alice", {id});
  // erik's works council step is stored third but is the first one active; the two entries before
  // it still have progress and visibility 0. He is absent, so his row turns to 24 and the copy for
  // carla takes over 23/1/1. Her own step, the first row, stays untouched.
  EXPECT_EQ(entries(id),
            (std::vector<std::string>{"carla:23/0/0<:0", "dmitri:23/0/0<:0", "erik:24/1/1<:0", "carla:23/1/1<erik:0"}));
  auto copy = rows(
      "SELECT APPROVALID, UNIQUEID, REQUISITIONTYPE, SEQUENCENUMBER, DESCRIPTION FROM APPROVALENTRY "
      "WHERE FROMUSERID = 'erik'");
  ASSERT_EQ(copy.size(), 1u);
  // The copy must take over the step's type, sequence number and description, otherwise it would
  // not stand in erik's place ahead of the later steps.
  EXPECT_EQ(copy[0][2].toInt32(), 0);
  EXPECT_EQ(copy[0][3].toText(), "I0");
  EXPECT_EQ(copy[0][4].toText(), "Works council");
  // Replacing an entry is no decision: the entry's 24 must not reach the header, which stays at
  // 22, in approval.
  EXPECT_EQ(headerStatus(id), 22);

  auto sent = mails();
  ASSERT_EQ(sent.size(), 2u);
  // The absent approver is asked first, then the substitute, with him in copy.
  EXPECT_EQ(sent[0].to, "erik@example.com");
  // For the same basket erik's subject is German and carla's English, so the second mail has to be
  // composed for the substitute and cannot reuse the text made for erik.
  EXPECT_EQ(sent[0].subject, "Genehmigungsanfrage [Anforderung : " + std::to_string(id) + " - AL]");
  EXPECT_EQ(sent[1].to, "carla@example.com");
  EXPECT_EQ(sent[1].cc, "erik@example.com");
  EXPECT_EQ(sent[1].subject, "Approval request [Requisition : " + std::to_string(id) + " - AL]");
  // The id must be that of the copy, joined with carla's user id. With the id of erik's entry, her
  // reply would name a row that is already replaced.
  EXPECT_NE(sent[1].body.find("UAEIDCODE = " + copy[0][1].toText() + "carla"), std::string::npos) << sent[1].body;
  // The notice is stored in the suite database, not beside the approval entries, so it is read
  // over the other connection.
  EXPECT_EQ(
      site_->scalar(site_->suiteConnectionString(), "SELECT COUNT(*) FROM SUBSTITUTENOTICE WHERE USERID = 'carla'")
          .toInt32(),
      1);

  // carla answers the mail: the copy its ids name decides, and the basket goes on to her own step.
  EXPECT_EQ(uniqueIdIn(sent[1].body), copy[0][1].toText());
  // The reply quotes the request's body, since the ids in it are what ties the answer to an entry.
  dropReply("carla@example.com", "Approved", sent[1].body);
  records::MailCheckReport replies;
  writer()->checkmails("main", replies);
  ASSERT_EQ(replies.messages.size(), 1u);
  EXPECT_EQ(replies.messages[0].kind, records::MailCheckOutcome::Kind::Decided) << replies.messages[0].text;
  EXPECT_EQ(replies.messages[0].state, 22);
  // The decision moves the copy to 22 and also clears the visibility of erik's replaced row
  // (24/1/1 becomes 24/1/0). Then carla's own entry is activated, going from 23/0/0 to 23/1/1, and
  // she gets a second request for it.
  EXPECT_EQ(entries(id),
            (std::vector<std::string>{"carla:23/1/1<:0", "dmitri:23/0/0<:0", "erik:24/1/0<:0", "carla:22/1/1<erik:0"}));
  EXPECT_EQ(subjectsTo(mails(), "carla@example.com"),
            std::vector<std::string>{"Approval request [Requisition : " + std::to_string(id) + " - AL]"});

  // Nothing is left for the job: the copy is no warehouse entry, carla is present and not overdue.
  records::TransferReport report = runJob();
  EXPECT_TRUE(handedOver(report).empty());
  EXPECT_EQ(report.count(Kind::Failed), 0);
  EXPECT_TRUE(mails().empty());
}

// alice submitted the basket and is also erik's substitute. The hand-over is dropped, not passed
// to someone else: erik keeps his entry at 23 although he is absent, and he alone gets a mail.
TEST_P(Substitutes, NobodyIsHandedTheirOwnBasketAtActivation) {
  rule(10, 5, "", "erik", "I0", 23, "Works council");
  user("erik", true, "alice");
  int32_t id = basket("alice", {100});
  submit("alice", {id});
  EXPECT_EQ(entries(id), (std::vector<std::string>{"carla:23/0/0<:0", "dmitri:23/0/0<:0", "erik:23/1/1<:0"}));
  EXPECT_EQ(recipients(mails()), std::vector<std::string>{"erik@example.com"});
}

// How the entry is offered to a substitute.
enum class Door { Job, Page, Direct };

// One row of the table below. Users not listed are present and have no substitute, because the
// loop resets everybody first.
struct ChainCase {
  const char* name;
  std::vector<std::tuple<const char*, bool, const char*>> users;  // id, out of office, substitute
  const char* approver;
  const char* approvalType;
  Door door;
  const char* named;  // the substitute named on the page or to TransferToSubstitute
  bool lineEntry;
  // The expected rows also tell the loop whether a hand-over takes place: one row means the
  // approver keeps the entry and no mail goes out, two rows mean the replaced entry and its copy.
  std::vector<std::string> after;
  const char* fromUser = "";  // the entry is a copy handed to the approver by this user
};

TEST_P(Substitutes, ChainsOfSubstitutes) {
  // In "A to B to C" erik and fatima are away, so the search runs on to dmitri. He gets the one
  // copy, with erik as its origin, and fatima gets no row at all. An approval type of NULL
  // switches this search off: the job finds nobody, and a named substitute is taken only if
  // present, which is why the same fatima>dmitri setting ends in a copy with type 0 and in none
  // with NULL.
  const ChainCase cases[] = {
      {"A to B to A, both absent",
       {{"erik", true, "fatima"}, {"fatima", true, "erik"}},
       "erik",
       "0",
       Door::Job,
       "",
       false,
       {"erik:23/1/1<:0"}},
      {"A to B to C, A and B absent",
       {{"erik", true, "fatima"}, {"fatima", true, "dmitri"}},
       "erik",
       "0",
       Door::Job,
       "",
       false,
       {"erik:24/1/1<:0", "dmitri:23/1/1<erik:0"}},
      {"an empty approval type takes no chain",
       {{"erik", true, "carla"}},
       "erik",
       "NULL",
       Door::Job,
       "",
       false,
       {"erik:23/1/1<:null"}},
      {"no substitute", {{"erik", true, ""}}, "erik", "0", Door::Job, "", false, {"erik:23/1/1<:0"}},
      {"the requisitioner counts as none",
       {{"erik", true, "alice"}},
       "erik",
       "0",
       Door::Job,
       "",
       false,
       {"erik:23/1/1<:0"}},
      {"a chain back to the approver",
       {{"fatima", true, "carla"}, {"carla", false, ""}},
       "carla",
       "0",
       Door::Page,
       "fatima",
       false,
       {"carla:23/1/1<:0"}},
      {"a named substitute who is present, an empty approval type",
       {},
       "carla",
       "NULL",
       Door::Page,
       "fatima",
       false,
       {"carla:24/1/1<:null", "fatima:23/1/1<carla:null"}},
      {"a named substitute who is absent",
       {{"fatima", true, "dmitri"}},
       "carla",
       "0",
       Door::Page,
       "fatima",
       false,
       {"carla:24/1/1<:0", "dmitri:23/1/1<carla:0"}},
      {"a named substitute who is absent, an empty approval type",
       {{"fatima", true, "dmitri"}},
       "carla",
       "NULL",
       Door::Page,
       "fatima",
       false,
       {"carla:23/1/1<:null"}},
      {"a line entry keeps its visibility, an empty approval type becomes 2",
       {},
       "carla",
       "NULL",
       Door::Direct,
       "fatima",
       true,
       {"line 1 carla:24/1/1<:null", "line 1 fatima:23/1/1<carla:2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    everybodyPresent();
    for (const auto& [id, absent, substitute] : c.users) user(id, absent, substitute);
    int32_t id = basket("alice", {100});
    // Sets the basket to in approval without a submission, so the entry stored next is its only
    // one.
    setStates(id, 22, 22);
    int32_t entry = activeEntry(id, c.approver, c.approvalType, c.lineEntry ? "1" : "NULL", c.fromUser);
    // Discards whatever mail has piled up so far, so the check below sees only what this case
    // sends.
    mails();
    switch (c.door) {
      // The entry is due today and not overdue, so in these cases the approver's absence is the
      // only reason for the job to act.
      case Door::Job:
        runJob();
        break;
      case Door::Page:
        writer()->TransferBasket(c.approver, id, c.named);
        break;
      // TransferToSubstitute() works on an open recordset positioned on the entry. It is opened
      // with a keyset cursor and optimistic locking because the hand-over writes to the row.
      case Door::Direct: {
        db::RecordsetPtr rs = db::Recordset::create();
        auto connection = db::Connection::create();
        connection->Open(requisitionDb());
        rs->Open(std::string("SELECT ") + kApprovalEntryColumns +
                     " FROM APPROVALENTRY WHERE APPROVALID = " + std::to_string(entry),
                 connection, db::ado::adOpenKeyset, db::ado::adLockOptimistic, db::ado::adCmdText);
        // The return value is 1 for a hand-over and 0 when the entry stays where it is.
        EXPECT_EQ(TransferToSubstitute(rs, Variant(std::string(c.named))), c.after.size() > 1 ? 1 : 0);
        connection->Close();
        break;
      }
    }
    EXPECT_EQ(entries(id), c.after);
    // The new approver is asked, with the replaced approver in copy; nobody else hears of it.
    auto sent = mails();
    if (c.after.size() > 1) {
      ASSERT_EQ(sent.size(), 1u);
      // The copy goes to the approver who was replaced, not to a user skipped on the way: in "A to
      // B to C" that is erik, not fatima.
      EXPECT_EQ(sent[0].cc, std::string(c.approver) + "@example.com");
      // Status 23 with a FROMUSERID picks the new copy; the replaced entry has status 24 and an
      // empty FROMUSERID.
      std::string copyId = scalar("SELECT UNIQUEID FROM APPROVALENTRY WHERE REQUISITIONID = " + std::to_string(id) +
                                  " AND APPROVALSTATUS = 23 AND FROMUSERID <> ''")
                               .toText();
      EXPECT_EQ(uniqueIdIn(sent[0].body), copyId);
    } else {
      EXPECT_TRUE(sent.empty());
    }
    // Takes the basket out of approval so that later runs of the job pass over it. Otherwise
    // erik's entry kept in the first case would be handed to dmitri in the second, and two mails
    // would arrive instead of one.
    setStates(id, 23, 23);
  }
}

TEST_P(Substitutes, TheJobHandsOverAnOverdueEntryOnceAndLineEntriesToo) {
  everybodyPresent();
  // erik has a substitute but is present, so at submission he keeps his entry, and later only the
  // due date can move it.
  user("erik", false, "carla");
  rule(10, 5, "", "erik", "I0", 23, "Works council");
  int32_t id = basket("alice", {100, 200});
  submit("alice", {id});
  // A line entry awaiting dmitri's decision, as a line's own submission stores it.
  int32_t line = activeEntry(id, "dmitri", "0", "2");
  // A line entry waits with progress 0 and visibility 1, and the job has to take it in that state
  // too.
  execute("UPDATE APPROVALENTRY SET PROGRESS = 0 WHERE APPROVALID = " + std::to_string(line));
  EXPECT_EQ(entries(id), (std::vector<std::string>{"carla:23/0/0<:0", "dmitri:23/0/0<:0", "erik:23/1/1<:0",
                                                   "line 2 dmitri:23/0/1<:0"}));
  mails();
  // Due today: no reason yet.
  records::TransferReport report = runJob();
  EXPECT_TRUE(handedOver(report).empty());
  EXPECT_EQ(report.entries.size(), 2u);
  // erik's entry is overdue, dmitri is away with fatima standing in.
  execute("UPDATE APPROVALENTRY SET ENDDATE = " + day(-1) + " WHERE USERID = 'erik'");
  user("dmitri", true, "fatima");
  report = runJob();
  std::string label = std::to_string(id) + "-AL";
  // A line entry's label ends in the line number, hence "-AL-2" against "-AL" for the basket.
  EXPECT_EQ(handedOver(report), (std::vector<std::string>{label + " erik>carla", label + "-2 dmitri>fatima"}));
  // Each copy repeats the progress and visibility of the entry it replaces, 1/1 for carla and 0/1
  // for fatima. dmitri's basket step stays his although he is away now, since it has not been
  // activated.
  EXPECT_EQ(entries(id), (std::vector<std::string>{"carla:23/0/0<:0", "dmitri:23/0/0<:0", "erik:24/1/1<:0",
                                                   "line 2 dmitri:24/0/1<:0", "carla:23/1/1<erik:0",
                                                   "line 2 fatima:23/0/1<dmitri:0"}));
  auto sent = mails();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].to, "carla@example.com");
  EXPECT_EQ(sent[0].cc, "erik@example.com");
  EXPECT_EQ(sent[1].to, "fatima@example.com");
  EXPECT_EQ(sent[1].subject, "Approval request [Requisition : " + std::to_string(id) + " - AL - 2]");
  EXPECT_EQ(sent[1].cc, "dmitri@example.com");
  EXPECT_EQ(uniqueIdIn(sent[1].body),
            scalar("SELECT UNIQUEID FROM APPROVALENTRY WHERE FROMUSERID = 'dmitri'").toText());
  // Run again: the replaced entries are 24, the basket-level copy is no warehouse entry, the line
  // copy's approver is present and due today.
  report = runJob();
  EXPECT_TRUE(handedOver(report).empty());
  EXPECT_EQ(report.count(Kind::Failed), 0);
  EXPECT_TRUE(mails().empty());
}

TEST_P(Substitutes, TheJobLeavesBasketsThatAreNotInApprovalAndEntriesOnHold) {
  // erik is absent and carla is free to stand in, so nothing but the basket's state or the hold
  // can keep the entry with him.
  user("erik", true, "carla");
  const std::pair<const char*, int32_t> cases[] = {{"rejected", 24}, {"approved", 23}, {"created", 21}};
  for (const auto& [name, state] : cases) {
    SCOPED_TRACE(name);
    int32_t id = basket("alice", {100});
    setStates(id, state, state);
    activeEntry(id, "erik");
    // The report must be empty, not merely without hand-overs: such entries are left out of the
    // selection. Baskets of earlier rounds stay in their final state and so do not turn up here.
    EXPECT_TRUE(runJob().entries.empty());
    EXPECT_EQ(entries(id), std::vector<std::string>{"erik:23/1/1<:0"});
  }
  int32_t held = basket("alice", {100});
  setStates(held, 22, 22);
  activeEntry(held, "erik");
  execute("UPDATE APPROVALENTRY SET HOLDREQUISITION = 1 WHERE REQUISITIONID = " + std::to_string(held));
  EXPECT_TRUE(runJob().entries.empty());
  EXPECT_TRUE(mails().empty());
}

TEST_P(Substitutes, AFailingEntryIsLoggedAndTheJobGoesOnThenFails) {
  // Each entry has a different substitute, so the failure can hit one hand-over and spare the
  // other.
  user("erik", true, "carla");
  user("fatima", true, "dmitri");
  int32_t first = basket("alice", {100});
  setStates(first, 22, 22);
  activeEntry(first, "fatima");
  int32_t second = basket("alice", {100});
  setStates(second, 22, 22);
  activeEntry(second, "erik");
  // Only the copy meant for dmitri fails to be stored. It belongs to the entry reported first, so
  // the second one shows that the job carried on after an error.
  failInserts("APPROVALENTRY", "NEW.USERID = 'dmitri'");
  site_->clearLog();
  // Declared outside the lambda because run() fills it before throwing, and its entries are
  // checked afterwards.
  records::TransferReport report;
  AutomationError error = testing::requiredError(
      [&] { CreateObjectAs<records::TransferApprovalEntries>(records::kTransferApprovalEntriesProgId)->run(report); });
  EXPECT_EQ(error.number(), records::kTransferEntriesFailed);
  EXPECT_NE(error.description().find("1 of 2 approval entries could not be handed over"), std::string::npos)
      << error.description();
  ASSERT_EQ(report.entries.size(), 2u);
  EXPECT_EQ(report.entries[0].kind, Kind::Failed);
  EXPECT_NE(report.entries[0].text.find("injected failure"), std::string::npos) << report.entries[0].text;
  EXPECT_EQ(handedOver(report), std::vector<std::string>{std::to_string(second) + "-AL erik>carla"});
  // The failed entry kept nothing of its hand-over, the other kept all of it.
  EXPECT_EQ(entries(first), std::vector<std::string>{"fatima:23/1/1<:0"});
  EXPECT_EQ(entries(second), (std::vector<std::string>{"erik:24/1/1<:0", "carla:23/1/1<erik:0"}));
  EXPECT_EQ(recipients(mails()), std::vector<std::string>{"carla@example.com"});
  bool logged = std::any_of(site_->logEntries().begin(), site_->logEntries().end(), [&](const auto& entry) {
    // The log has to name the entry by its approval id, so that a failed hand-over can be traced
    // to its row.
    return entry.message.find("approval entry " + std::to_string(report.entries[0].approvalId)) != std::string::npos;
  });
  EXPECT_TRUE(logged);
}

TEST_P(Substitutes, AUserHandsOverOnlyToAnotherApproverWithAMailAddress) {
  executeSuite("UPDATE SUITEUSER SET EMAIL = NULL WHERE USERID = 'fatima'");
  int32_t id = basket("alice", {100});
  setStates(id, 22, 22);
  activeEntry(id, "carla");
  struct Case {
    const char* substitute;
    int32_t error;
  };
  // " Carla" is refused like "carla", so blanks and case do not get round the ban on naming
  // oneself. alice is refused as the requisitioner. The other three give eInvalidParameter: fatima
  // has no mail address, "nobody" is no user, and "" names no one.
  for (const Case& c : {Case{"carla", records::eUserNotAuthorized}, Case{" Carla", records::eUserNotAuthorized},
                        Case{"alice", records::eUserNotAuthorized}, Case{"fatima", records::eInvalidParameter},
                        Case{"nobody", records::eInvalidParameter}, Case{"", records::eInvalidParameter}}) {
    SCOPED_TRACE(c.substitute);
    EXPECT_EQ(errorNumber([&] { writer()->TransferBasket("carla", id, c.substitute); }), c.error);
  }
  // Only while the basket is in approval.
  setStates(id, 23, 23);
  // Outside approval the call returns without an error and changes nothing. The same call succeeds
  // below once the state is 22, so the state alone held it back.
  writer()->TransferBasket("carla", id, "dmitri");
  EXPECT_EQ(entries(id), std::vector<std::string>{"carla:23/1/1<:0"});
  setStates(id, 22, 22);
  writer()->TransferBasket("carla", id, "dmitri");
  EXPECT_EQ(entries(id), (std::vector<std::string>{"carla:24/1/1<:0", "dmitri:23/1/1<carla:0"}));
}

// gtest runs TEST_P bodies only for an instantiated suite, so a new fixture needs a line like this
// one.
STOVIAL_WORKFLOW_PROVIDERS(Substitutes);

}  // namespace
}  // namespace stovial::workflow
