// Approval sequencing and approver decisions on the sample site: steps in text order, parallel
// alternatives, rejections with their notices, holds, and decisions that must change nothing.
#include <gtest/gtest.h>

#include "foundation/lib_sql.h"
#include "records/enums.h"
#include "workflow/handle_requisition_state.h"
#include "workflow_site.h"

namespace stovial::workflow {
namespace {

using testing::errorNumber;

// Drives the approval of a basket step by step and checks the entries, the states and the mails
// after each decision. The tests write approval entries straight into the table instead of
// submitting, so each one picks its own steps and rules; `start` then opens the first step, and
// has to come after the entries. A decision gives 22 while the basket goes on, 23 once it is
// approved, 24 once it is rejected and 0 when nothing was changed. Reading the mails also empties
// them, so a bare `mails()` drops what came before the part under test.
class Decisions : public testing::WorkflowSite {
 protected:
  // A waiting basket-level entry.
  void entry(int32_t id, const std::string& user, const std::string& sequence, const std::string& rule) {
    // The counter lives as long as the process, so ids differ between baskets and tests. 32
    // hexadecimal digits and the closing null fill the 33 characters: the first id is 31 zeros and
    // a 1.
    static int unique = 0;
    char uid[33];
    std::snprintf(uid, sizeof uid, "%032X", ++unique);
    // The entry starts with progress and visibility 0, so it cannot decide until its step is
    // opened. The rule's name goes into DESCRIPTION. The texts are pasted into the statement as
    // they are, so a caller must double a quote.
    execute(
        "INSERT INTO APPROVALENTRY (REQUISITIONID, REQUISITIONERPREFIX, APPROVALSTATUS, DESCRIPTION, USERID, "
        "SEQUENCENUMBER, ENTRYEMAIL, PROGRESS, VISIBILITY, APPROVALTYPE, REQUISITIONTYPE, HOLDREQUISITION, UNIQUEID, "
        "REVISION) VALUES (" +
        std::to_string(id) + ", 'AL', 23, '" + rule + "', '" + user + "', '" + sequence + "', 1, 0, 0, 0, 0, 0, '" +
        uid + "', 0)");
  }
  // The basket in approval with its first step active.
  void start(int32_t id) {
    // The basket and its lines are put in approval first, as a submission would leave them; the
    // sequencing then opens the lowest step among the entries present.
    setStates(id, 22, 22);
    std::string prefix = "AL", user = "alice";
    int32_t state = 21;
    UpdateBasketAppSequenceWH(id, prefix, state, user);
  }
  // carla and fatima in step I1 (fatima under `fatimasRule`), dmitri in X1; the first step active.
  void carlaAndFatimaThenDmitri(int32_t id, const std::string& fatimasRule) {
    entry(id, "carla", "I1", "Office approval");
    entry(id, "fatima", "I1", fatimasRule);
    entry(id, "dmitri", "X1", "Budget approval");
    start(id);
  }
  // "user:status/progress/visibility" of every basket-level entry in sequence order.
  std::vector<std::string> entries(int32_t id) {
    std::vector<std::string> out;
    // The user name breaks ties within a step, so parallel entries come out in a fixed order. An
    // open entry of carla reads "carla:23/1/1".
    for (const auto& row : rows("SELECT USERID, APPROVALSTATUS, PROGRESS, VISIBILITY FROM APPROVALENTRY WHERE "
                                "REQUISITIONID = " +
                                std::to_string(id) + " ORDER BY SEQUENCENUMBER, USERID"))
      out.push_back(row[0].toText() + ":" + row[1].toText() + "/" + (row[2].toBool() ? "1" : "0") + "/" +
                    (row[3].toBool() ? "1" : "0"));
    return out;
  }
  std::string request(int32_t id) { return "Approval request [Requisition : " + std::to_string(id) + " - AL]"; }
};

TEST_P(Decisions, ATwoStepBasketIsApprovedStepByStep) {
  int32_t id = basket("alice", {100, 200});
  // The later step is inserted first, so the result shows that the sequence number sets the order
  // and not the order of insertion.
  entry(id, "dmitri", "X1", "Budget approval");
  entry(id, "carla", "I1", "Office approval");
  start(id);
  EXPECT_EQ(entries(id), (std::vector<std::string>{"carla:23/1/1", "dmitri:23/0/0"}));
  auto sent = mails();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].to, "carla@example.com");
  EXPECT_EQ(sent[0].subject, request(id));

  EXPECT_EQ(decide(id, "carla", 22), 22);
  EXPECT_EQ(entries(id), (std::vector<std::string>{"carla:22/1/1", "dmitri:23/1/1"}));
  // The assignment inside the call keeps the messages for the next line, as a second `mails()`
  // would find none.
  EXPECT_EQ(recipients(sent = mails()), std::vector<std::string>{"dmitri@example.com"});
  EXPECT_EQ(sent[0].subject, request(id));
  EXPECT_EQ(headerStatus(id), 22);

  // No step is left after dmitri's, so this one decision moves the header and both lines to 23 and
  // mails alice alone.
  EXPECT_EQ(decide(id, "dmitri", 22), 23);
  EXPECT_EQ(headerStatus(id), 23);
  EXPECT_EQ(lineStatus(id, 1), 23);
  EXPECT_EQ(lineStatus(id, 2), 23);
  sent = mails();
  EXPECT_EQ(subjectsTo(sent, "alice@example.com"), std::vector<std::string>{"Your requisition has been approved"});
  EXPECT_EQ(sent.size(), 1u);
}

TEST_P(Decisions, OneAlternativeDecidesAndTheOtherIsHiddenAndTold) {
  int32_t id = basket("alice", {100, 200});
  carlaAndFatimaThenDmitri(id, "Office approval");
  EXPECT_EQ(recipients(mails()), (std::vector<std::string>{"carla@example.com", "fatima@example.com"}));

  EXPECT_EQ(decide(id, "carla", 22), 22);
  // fatima's entry keeps status 23 and progress 1 and only loses its visibility: she is passed
  // over, not recorded as having decided. The same call opens dmitri's step.
  EXPECT_EQ(entries(id), (std::vector<std::string>{"carla:22/1/1", "fatima:23/1/0", "dmitri:23/1/1"}));
  auto sent = mails();
  // One notice per line to the hidden alternative, none to the deciding approver.
  EXPECT_EQ(subjectsTo(sent, "fatima@example.com"),
            (std::vector<std::string>{"Your requisition has been approved", "Your requisition has been approved"}));
  EXPECT_TRUE(subjectsTo(sent, "carla@example.com").empty());
  EXPECT_EQ(subjectsTo(sent, "dmitri@example.com"), std::vector<std::string>{request(id)});

  // The hidden alternative can no longer decide.
  EXPECT_EQ(decide(id, "fatima", 21), 0);
  EXPECT_EQ(headerStatus(id), 22);
  EXPECT_EQ(entries(id), (std::vector<std::string>{"carla:22/1/1", "fatima:23/1/0", "dmitri:23/1/1"}));
}

TEST_P(Decisions, AnotherRuleOfTheSameStepKeepsTheStepOpen) {
  int32_t id = basket("alice", {100});
  carlaAndFatimaThenDmitri(id, "Cost centre approval");
  mails();
  EXPECT_EQ(decide(id, "carla", 22), 22);
  // fatima's rule still lacks a decision, so her entry stays open and visible, dmitri's step stays
  // closed and nobody is mailed.
  EXPECT_EQ(entries(id), (std::vector<std::string>{"carla:22/1/1", "fatima:23/1/1", "dmitri:23/0/0"}));
  EXPECT_TRUE(mails().empty());
}

TEST_P(Decisions, ARejectEndsTheBasketWithTheRequisitionersMailAndTheOthersNotice) {
  int32_t id = basket("alice", {100, 200});
  entry(id, "carla", "I1", "Office approval");
  entry(id, "dmitri", "X1", "Budget approval");
  entry(id, "fatima", "X2", "Never reached");
  start(id);
  decide(id, "carla", 22);
  mails();
  // The decision passed in is 21, while the state that comes back for the rejected basket is 24.
  EXPECT_EQ(decide(id, "dmitri", 21), 24);
  EXPECT_EQ(headerStatus(id), 24);
  EXPECT_EQ(lineStatus(id, 1), 24);
  EXPECT_EQ(lineStatus(id, 2), 24);
  auto sent = mails();
  EXPECT_EQ(subjectsTo(sent, "alice@example.com"), std::vector<std::string>{"Your requisition has been rejected"});
  // carla is told because she had already approved. dmitri made the rejection himself and fatima's
  // step was never opened, so neither gets a notice.
  EXPECT_EQ(subjectsTo(sent, "carla@example.com"), std::vector<std::string>{"The requisition has been rejected"});
  EXPECT_TRUE(subjectsTo(sent, "dmitri@example.com").empty());
  EXPECT_TRUE(subjectsTo(sent, "fatima@example.com").empty());
  // A rejected basket is not revived by a late decision.
  EXPECT_EQ(decide(id, "fatima", 22), 0);
  EXPECT_EQ(headerStatus(id), 24);
}

TEST_P(Decisions, AnEntryHandedToASubstituteIsNotCountedYetStillDecides) {
  int32_t id = basket("alice", {100});
  carlaAndFatimaThenDmitri(id, "Cost centre approval");
  // Status 24 on an entry marks it as handed over. It is set directly here, without a copy for a
  // substitute, so only the counting is tested.
  execute("UPDATE APPROVALENTRY SET APPROVALSTATUS = 24 WHERE USERID = 'fatima'");
  mails();
  EXPECT_EQ(decide(id, "carla", 22), 22);
  // fatima is under another rule, which would keep the step open at status 23; at 24 she is left
  // out of the count and dmitri's step opens.
  EXPECT_EQ(entries(id), (std::vector<std::string>{"carla:22/1/1", "fatima:24/1/1", "dmitri:23/1/1"}));
  EXPECT_EQ(decide(id, "fatima", 22), 22);
  EXPECT_EQ(decide(id, "dmitri", 22), 23);
}

TEST_P(Decisions, HoldAndRelease) {
  int32_t id = basket("alice", {100});
  carlaAndFatimaThenDmitri(id, "Office approval");
  mails();
  auto writer = this->writer();
  auto reader = this->reader();
  Variant hold;
  EXPECT_EQ(reader->GetBasketApprovalStatusAndHoldValue("carla", id, hold), 23);
  EXPECT_EQ(hold.toInt32(), 0);
  // Holding leaves carla's status at 23 and sets only the flag, but it hides her alternative
  // fatima at once. No step opens and no mail goes out.
  writer->UpdateHoldBasketWH(true, id, "carla");
  EXPECT_EQ(reader->GetBasketApprovalStatusAndHoldValue("carla", id, hold), 23);
  EXPECT_TRUE(hold.toBool());
  EXPECT_EQ(entries(id), (std::vector<std::string>{"carla:23/1/1", "fatima:23/1/0", "dmitri:23/0/0"}));
  EXPECT_TRUE(mails().empty());
  writer->UpdateHoldBasketWH(false, id, "carla");
  EXPECT_EQ(reader->GetBasketApprovalStatusAndHoldValue("carla", id, hold), 23);
  EXPECT_FALSE(hold.toBool());
  EXPECT_EQ(headerStatus(id), 22);
  // Hidden, waiting or unknown: no open entry.
  for (const char* user : {"fatima", "dmitri", "bruno", "o'brien"}) {
    // The variable is set to true beforehand, so the 0 checked below must come from the call and
    // cannot be a leftover. The quote in "o'brien" also checks that a user name is treated as
    // plain text in the queries.
    hold = Variant(true);
    EXPECT_EQ(reader->GetBasketApprovalStatusAndHoldValue(user, id, hold), -1) << user;
    EXPECT_EQ(hold.toInt32(), 0) << user;
    // A hold by someone without an open entry must leave no trace; the count after the loop covers
    // all four users.
    writer->UpdateHoldBasketWH(true, id, user);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM APPROVALENTRY WHERE HOLDREQUISITION <> 0"), 0);
}

TEST_P(Decisions, DecisionsThatChangeNothing) {
  int32_t id = basket("alice", {100});
  entry(id, "carla", "I1", "Office approval");
  entry(id, "dmitri", "X1", "Budget approval");
  start(id);
  mails();
  auto before = entries(id);
  // Only approve and reject decide.
  for (int32_t status : {23, 24, 25, 0})
    EXPECT_EQ(errorNumber([&] { decide(id, "carla", status); }), records::eInvalidParameter) << status;
  // A waiting step, an unknown entry, another user's entry.
  EXPECT_EQ(decide(id, "dmitri", 22), 0);
  std::string carla = "carla";
  int32_t unknown = 999999;
  EXPECT_EQ(static_cast<int32_t>(
                writer()->UpdateBasketApprovalEntryWH(id, "AL", unknown, carla, suite::ApprovalStatus::Approved, "")),
            0);
  // The entry is open and its id is right, but it belongs to carla: entry and user have to match.
  int32_t carlasEntry = approvalId(id, "carla");
  std::string dmitri = "dmitri";
  EXPECT_EQ(static_cast<int32_t>(writer()->UpdateBasketApprovalEntryWH(id, "AL", carlasEntry, dmitri,
                                                                       suite::ApprovalStatus::Approved, "")),
            0);
  // A cancelled basket.
  setStates(id, 28, 28);
  EXPECT_EQ(decide(id, "carla", 22), 0);
  EXPECT_EQ(entries(id), before);
  EXPECT_EQ(headerStatus(id), 28);
  // A decided entry.
  setStates(id, 22, 22);
  // Back in approval, the very same call succeeds, which shows that the refusals before it had not
  // used up the entry. Her later rejection then finds it decided and gives 0.
  EXPECT_EQ(decide(id, "carla", 22), 22);
  EXPECT_EQ(decide(id, "carla", 21), 0);
  EXPECT_EQ(headerStatus(id), 22);
  EXPECT_TRUE(subjectsTo(mails(), "alice@example.com").empty());
}

TEST_P(Decisions, StepsFollowInTextOrderAndNeedALine) {
  int32_t id = basket("alice", {100});
  // As text "10" comes before "9", because "1" sorts before "9", so carla's step opens first. A
  // numeric comparison would start with dmitri.
  entry(id, "dmitri", "9", "Nine");
  entry(id, "carla", "10", "Ten");
  start(id);
  EXPECT_EQ(entries(id), (std::vector<std::string>{"carla:23/1/1", "dmitri:23/0/0"}));
  mails();

  // A quote in a sequence number is only text.
  int32_t quoted = basket("alice", {100});
  // The doubled quote is stored as a single one, I'1. The sequencing has to carry that value
  // through its own queries to open the step and, as it is the only one, to finish with 23.
  entry(quoted, "carla", "I''1", "Quoted");
  start(quoted);
  EXPECT_EQ(entries(quoted), std::vector<std::string>{"carla:23/1/1"});
  EXPECT_EQ(decide(quoted, "carla", 22), 23);
  mails();

  int32_t empty = basket("alice", {100});
  // Without any line the basket has nothing to approve: the entry stays closed and no request is
  // sent.
  execute("DELETE FROM REQUISITIONLINE WHERE REQUISITIONID = " + std::to_string(empty));
  entry(empty, "carla", "I1", "Office approval");
  start(empty);
  EXPECT_EQ(entries(empty), std::vector<std::string>{"carla:23/0/0"});
  EXPECT_TRUE(mails().empty());
}

TEST_P(Decisions, AnApproverWhoMarksEveryLineRejectsTheBasket) {
  int32_t id = basket("alice", {100, 200});
  entry(id, "carla", "I1", "Office approval");
  entry(id, "dmitri", "X1", "Budget approval");
  start(id);
  for (int32_t line : {1, 2})
    execute("INSERT INTO TEMPREJECTEDLINE (USERID, REQUISITIONID, REQUISITIONLINENUMBER) VALUES ('carla', " +
            std::to_string(id) + ", " + std::to_string(line) + ")");
  // Without the re-evaluation the parameter changes nothing.
  execute("UPDATE REQUISITIONPARAMETER SET PARAMVALUE = 'true' WHERE PARAMNAME = 'RefetchApprovalRules'");
  // carla approves, yet with both lines marked by her nothing is left to approve, so the basket
  // ends at 24 and dmitri's step is not needed.
  EXPECT_EQ(decide(id, "carla", 22), 24);
  EXPECT_EQ(headerStatus(id), 24);
  EXPECT_EQ(scalar("SELECT REJECTEDBY FROM REQUISITIONLINE WHERE REQUISITIONLINENUMBER = 2").toText(), "carla");
}

TEST_P(Decisions, AMarkedLineAloneLeavesTheBasketToItsSteps) {
  int32_t id = basket("alice", {100, 200});
  entry(id, "carla", "I1", "Office approval");
  entry(id, "dmitri", "X1", "Budget approval");
  start(id);
  execute("INSERT INTO TEMPREJECTEDLINE (USERID, REQUISITIONID, REQUISITIONLINENUMBER) VALUES ('carla', " +
          std::to_string(id) + ", 2)");
  EXPECT_EQ(decide(id, "carla", 22), 22);
  EXPECT_EQ(lineStatus(id, 1), 22);
  EXPECT_EQ(lineStatus(id, 2), 24);
  EXPECT_EQ(decide(id, "dmitri", 22), 23);
  EXPECT_EQ(lineStatus(id, 1), 23);
  EXPECT_EQ(lineStatus(id, 2), 24);
}

TEST_P(Decisions, ListsOfLineNumbers) {
  // Builds a recordset of one column, N, with one row per value, so the list can be tested without
  // a table.
  auto numbers = [&](std::vector<int32_t> values) {
    std::vector<std::vector<Variant>> data;
    for (int32_t v : values) data.push_back({Variant(v)});
    return db::Recordset::fabricate({db::FieldInfo{"N", db::ColumnKind::Unknown}}, data);
  };
  // The exact text counts: each number follows a blank, and an empty set still gives the brackets
  // with a blank between them.
  EXPECT_EQ(getStringListFromRs(numbers({3, 7}), "N"), "( 3, 7)");
  EXPECT_EQ(getStringListFromRs(numbers({}), "N"), "( )");
}

TEST_P(Decisions, TheStoredPrefixNamesTheBasket) {
  int32_t id = basket("alice", {100});
  entry(id, "carla", "I1", "Office approval");
  entry(id, "dmitri", "X1", "Budget approval");
  start(id);
  mails();
  int32_t approval = approvalId(id, "carla");
  std::string carla = "carla";
  auto approve = suite::ApprovalStatus::Approved;
  // Basket, entry and user are all right here; the wrong prefix alone makes the call change
  // nothing.
  EXPECT_EQ(static_cast<int32_t>(writer()->UpdateBasketApprovalEntryWH(id, "ZZ", approval, carla, approve, "")), 0);
  EXPECT_EQ(entries(id), (std::vector<std::string>{"carla:23/1/1", "dmitri:23/0/0"}));
  // A prefix given with blanks or in other letters still names it; the mails carry the stored one.
  std::string forged = "al\r\nBcc: x";
  // Starting with the right letters is not enough: the whole prefix is compared, so this text with
  // its line break names no basket.
  EXPECT_EQ(static_cast<int32_t>(writer()->UpdateBasketApprovalEntryWH(id, forged, approval, carla, approve, "")), 0);
  EXPECT_EQ(static_cast<int32_t>(writer()->UpdateBasketApprovalEntryWH(id, " al ", approval, carla, approve, "")), 22);
  // The request was caused by the call with " al ", yet its subject ends in "AL", the spelling
  // stored with the basket.
  EXPECT_EQ(subjectsTo(mails(), "dmitri@example.com"), std::vector<std::string>{request(id)});
}

TEST_P(Decisions, StepsMatchWithoutRegardToLetterCase) {
  int32_t id = basket("alice", {100});
  // Only the letter case of the two sequence numbers differs. The rules differ too, so neither
  // entry is an alternative of the other and both must be opened.
  entry(id, "carla", "x1", "Office approval");
  entry(id, "dmitri", "X1", "Budget approval");
  mails();
  start(id);
  // The order relies on the same comparison: were case to count, "X1" would sort before "x1" and
  // dmitri would come first.
  EXPECT_EQ(entries(id), (std::vector<std::string>{"carla:23/1/1", "dmitri:23/1/1"}));
  EXPECT_EQ(recipients(mails()), (std::vector<std::string>{"carla@example.com", "dmitri@example.com"}));
}

STOVIAL_WORKFLOW_PROVIDERS(Decisions);

}  // namespace
}  // namespace stovial::workflow
