// The line state machine on the sample site: the product gate, the transitions, a line's
// submission with each answer of the rule engine, the close of the last line, the refusals of
// the line update, and the lines an approver marked rejected.
#include "workflow/line_state_machine.h"

#include <gtest/gtest.h>

#include "foundation/lib_sql.h"
#include "platform/system.h"
#include "records/enums.h"
#include "records/requisition_tables.h"
#include "workflow_site.h"

namespace stovial::workflow {
namespace {

using testing::errorNumber;

// Drives line state changes by two routes: transition() calls the state machine directly, while
// updateLine() and SetLineStateWH go through the writer, which first checks whether the caller may
// make the move. Line and header states share the same numbers here: 21 created, 22 being
// approved, 23 approved, 24 rejected, 26 closed, 28 cancelled. APPROVALENTRY.APPROVALSTATUS uses
// another scale, where 21 is a rejection, 22 an approval and 23 a step still required.
class LineStates : public testing::WorkflowSite {
 protected:
  // Opens the single line as an updatable recordset, because the state machine is handed the row
  // itself and not just its key.
  db::RecordsetPtr lineRow(int32_t id, int32_t line) {
    return foundation::SQL_GetWritableRecordset(
        "SELECT " + records::lineColumnList() + " FROM REQUISITIONLINE WHERE REQUISITIONID = " + std::to_string(id) +
            " AND REQUISITIONLINENUMBER = " + std::to_string(line),
        nullptr, db::ado::adLockOptimistic);
  }
  // The from state is an argument and is not read from the row, so a test must store that state
  // first. No caller check runs here: 21 to 23 raises nothing, although the writer refuses the
  // same move.
  void transition(int32_t id, int32_t line, int32_t from, int32_t to, const std::string& user = "alice") {
    HandleStateTransitionWH(user, lineRow(id, line), from, to);
  }
  // Sends one column as a pair of parallel arrays, a name and its value at the same index. The
  // prefix is fixed to AL, so this suits alice's baskets only.
  bool updateLine(int32_t id, int32_t line, const std::string& column, const Variant& value,
                  const std::string& user = "alice") {
    Variant names(VariantArray({Variant(column)}));
    Variant values(VariantArray({value}));
    return writer()->UpdateLineWH(user, id, "AL", line, names, values);
  }
  // Counts the live entries only; those moved to APPROVALENTRYHISTORY are not included.
  int32_t lineEntries(int32_t id, int32_t line) {
    return count("SELECT COUNT(*) FROM APPROVALENTRY WHERE REQUISITIONID = " + std::to_string(id) +
                 " AND REQUISITIONLINENUMBER = " + std::to_string(line));
  }
  // Empties the log for every basket, so that later logStates() calls show just what the step
  // under test wrote.
  void clearLog() { execute("DELETE FROM REQUISITIONLOG"); }
};

struct GateCase {
  const char* name;
  int32_t product;
  const char* productChange;  // SQL run on the catalog first, or ""
  int32_t from, to;
  // A null text leaves the description unchecked, as in the case that is not yet effective.
  const char* text;  // the entry's description
};

// Whatever move is asked for, a line whose product fails the gate ends in 24, with one log row,
// one entry and one mail to the requisitioner.
TEST_P(LineStates, TheProductGateRejectsTheLineInsteadOfTheTransition) {
  const std::string tomorrow = sys::formatDateOnly(DateValue{sys::today().days + 1});
  const std::string today = sys::formatDateOnly(sys::today());
  // The cases keep raw c_str() pointers into this string and the next, so both must outlive the
  // table.
  const std::string effective = "UPDATE PRODUCT SET PRODUCTEFFECTIVITYDATE = '" + tomorrow + "' WHERE PRODUCTID = 100";
  const std::string expiresToday = "UPDATE PRODUCT SET PRODUCTEXPIRYDATE = '" + today + "' WHERE PRODUCTID = 100";
  // The expiry day itself already counts as expired. The expected texts also show where the name
  // comes from: ITEMDESCRIPTION is set to Retired chair for each product other than 100, yet 300
  // reports Desk lamp from the catalog. Only 999, which the catalog lacks, falls back to the
  // line's own description.
  const GateCase cases[] = {
      {"expired, submitted", 300, "", 21, 22, "The product has expired: Desk lamp"},
      {"disabled, approved", 400, "", 22, 23, "The product is disabled: Stapler"},
      {"expired, withdrawn", 300, "", 22, 21, "The product has expired: Desk lamp"},
      {"expired, rejected", 300, "", 22, 24, "The product has expired: Desk lamp"},
      {"not yet effective", 100, effective.c_str(), 21, 22, nullptr},
      {"expires today", 100, expiresToday.c_str(), 21, 22, "The product has expired: Copy paper A4"},
      {"no longer in the catalog, rejected", 999, "", 22, 24, "The product is disabled: Retired chair"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t id = basket("alice", {c.product == 100 ? 100 : 200});
    // There is no WHERE clause; this is sound because each round ends by deleting the lines,
    // leaving just the new basket's line to change.
    if (c.product != 100)
      execute("UPDATE REQUISITIONLINE SET PRODUCTID = " + std::to_string(c.product) +
              ", ITEMDESCRIPTION = 'Retired chair'");
    if (*c.productChange) executeCatalog(c.productChange);
    execute("UPDATE REQUISITIONLINE SET LINESTATUS = " + std::to_string(c.from) +
            " WHERE REQUISITIONID = " + std::to_string(id));
    clearLog();
    // Reading the mails also drains them, so the check below sees only what the transition sends.
    mails();
    transition(id, 1, c.from, c.to);
    EXPECT_EQ(lineStatus(id, 1), 24);
    // The requested state is never logged. A submission that the rule engine rejects logs 22 and
    // then 24, whereas the gate logs 24 alone.
    EXPECT_EQ(logStates(id, 1), std::vector<int32_t>{24});
    auto entries = rows(
        "SELECT USERID, APPROVALSTATUS, SEQUENCENUMBER, PROGRESS, VISIBILITY, DESCRIPTION FROM "
        "APPROVALENTRY WHERE REQUISITIONID = " +
        std::to_string(id));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0][0].toText(), "alice");
    // On the entry scale 21 means rejected; it is not the created state of a line.
    EXPECT_EQ(entries[0][1].toInt32(), 21);
    EXPECT_EQ(entries[0][2].toText(), "1");
    EXPECT_TRUE(entries[0][3].toBool() && entries[0][4].toBool());
    if (c.text) {
      EXPECT_EQ(entries[0][5].toText(), c.text);
    }
    auto sent = mails();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to, "alice@example.com");
    EXPECT_EQ(sent[0].subject, "A line of your requisition has been rejected");
    execute("DELETE FROM REQUISITIONLINE");
    // Product 100 is shared by two neighbouring cases. Without this reset, tomorrow's effectivity
    // date would still be set when the expiry case runs.
    executeCatalog("UPDATE PRODUCT SET PRODUCTEFFECTIVITYDATE = NULL, PRODUCTEXPIRYDATE = NULL WHERE PRODUCTID = 100");
  }
}

// An expired product no longer matters once the line is approved, so 23 to 25 goes through. A line
// with a null product skips the gate and, as nothing requires its approval, runs on from 22 to 23
// within the same call.
TEST_P(LineStates, LinesWithoutAProductOrPastApprovalMeetNoGate) {
  int32_t id = basket("alice", {100});
  execute("UPDATE REQUISITIONLINE SET PRODUCTID = 300, LINESTATUS = 23");
  transition(id, 1, 23, 25);
  EXPECT_EQ(lineStatus(id, 1), 25);
  execute("UPDATE REQUISITIONLINE SET PRODUCTID = NULL, LINESTATUS = 21");
  transition(id, 1, 21, 22);
  EXPECT_EQ(lineStatus(id, 1), 23);
}

struct TransitionCase {
  // The state stored in the row, then the two states passed to the state machine.
  int32_t stored, from, to;
  int32_t after;
  std::vector<int32_t> logs;
};

TEST_P(LineStates, TransitionsSaveAndLogWhereTheTableSays) {
  // Saving and logging are separate effects: 21 to 23 writes a log row but leaves the line at 21,
  // while 22 to 23 does both. Unsupported moves such as 23 to 28 are ignored without an error.
  const TransitionCase cases[] = {
      {22, 22, 21, 21, {21}}, {21, 21, 21, 21, {}},   {21, 21, 24, 21, {}},   {22, 22, 24, 24, {24}},
      {21, 21, 23, 21, {23}}, {22, 22, 23, 23, {23}}, {23, 23, 25, 25, {25}}, {26, 26, 26, 26, {}},
      {23, 23, 28, 23, {}},   {23, 23, 22, 23, {}},
  };
  int32_t id = basket("alice", {100, 100});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    // Resets both lines, since one basket serves all the cases.
    execute("UPDATE REQUISITIONLINE SET DATESEND = NULL, LINESTATUS = " + std::to_string(c.stored));
    clearLog();
    transition(id, 1, c.from, c.to);
    EXPECT_EQ(lineStatus(id, 1), c.after);
    EXPECT_EQ(logStates(id, 1), c.logs);
    // Counts over both lines, so a send date stamped on the untouched second line would give 2 and
    // fail.
    EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONLINE WHERE DATESEND IS NOT NULL"), c.to == 25 ? 1 : 0);
  }
}

// Product 200 needs approval, so submission leaves the line at 22 with one live entry. Withdrawing
// the line moves that entry to the history table instead of dropping it.
TEST_P(LineStates, AWithdrawnLineKeepsItsEntriesInTheHistory) {
  int32_t id = basket("alice", {200});
  transition(id, 1, 21, 22);
  ASSERT_EQ(lineEntries(id, 1), 1);
  transition(id, 1, 22, 21);
  EXPECT_EQ(lineEntries(id, 1), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM APPROVALENTRYHISTORY WHERE REQUISITIONID = " + std::to_string(id)), 1);
}

TEST_P(LineStates, ClosingTheLastLineClosesTheBasket) {
  int32_t id = basket("alice", {100, 100});
  setStates(id, 25, 25);
  clearLog();
  transition(id, 1, 25, 26);
  EXPECT_EQ(headerStatus(id), 25);
  EXPECT_TRUE(logStates(id, 0).empty());
  transition(id, 2, 25, 26);
  EXPECT_EQ(headerStatus(id), 26);
  EXPECT_EQ(count("SELECT STATUS FROM REQUISITIONHEADER"), 2);
  EXPECT_EQ(logStates(id, 0), std::vector<int32_t>{26});
}

// A submission can log two states, since the engine's answer may carry the line past 22 in the
// same call.
struct SubmissionCase {
  const char* name;
  int32_t product;
  std::vector<int32_t> rules;  // statuses of extra line rules on PAPER, in rule order
  int32_t after;
  std::vector<int32_t> logs;
  std::vector<int32_t> entries;  // stored statuses
};

TEST_P(LineStates, ASubmittedLineStoresTheEngineAnswer) {
  // In the last case the rules answer 21 and then 23, but just the 21 is stored: a rejection ends
  // the evaluation and later rules leave no entry.
  const SubmissionCase cases[] = {
      {"no rule", 100, {}, 23, {22, 23}, {}},
      {"approval required", 200, {}, 22, {22}, {23}},
      {"rule approves", 100, {22}, 23, {22, 23}, {22}},
      {"first rule rejects", 100, {21, 23}, 24, {22, 24}, {21}},
  };
  // Grows across the cases, so rule ids are not reused: the approving rule gets 10, the next case
  // 11 and 12. Deleting from 10 upwards keeps the site's own rules.
  int32_t ruleId = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    executeSuite("DELETE FROM APPROVALRULE WHERE RULEID >= 10");
    for (int32_t status : c.rules) rule(ruleId++, 6, "PAPER", status == 23 ? "carla" : "dmitri", "X5", status);
    int32_t id = basket("alice", {c.product});
    clearLog();
    transition(id, 1, 21, 22);
    EXPECT_EQ(lineStatus(id, 1), c.after);
    EXPECT_EQ(logStates(id, 1), c.logs);
    std::vector<int32_t> stored;
    for (const auto& row : rows("SELECT APPROVALSTATUS FROM APPROVALENTRY WHERE REQUISITIONID = " + std::to_string(id) +
                                " ORDER BY APPROVALID"))
      stored.push_back(row[0].toInt32());
    EXPECT_EQ(stored, c.entries);
  }
  // The baskets of all four cases are still present, but only the approval required case left an
  // entry at 23. That entry is visible and flagged for mail, with PROGRESS still false.
  auto required = rows(
      "SELECT USERID, PROGRESS, VISIBILITY, DESCRIPTION, ENTRYEMAIL FROM APPROVALENTRY "
      "WHERE APPROVALSTATUS = 23");
  ASSERT_EQ(required.size(), 1u);
  EXPECT_EQ(required[0][0].toText(), "dmitri");
  EXPECT_FALSE(required[0][1].toBool());
  EXPECT_TRUE(required[0][2].toBool() && required[0][4].toBool());
  EXPECT_NE(required[0][3].toText().find(":Safety equipment"), std::string::npos);
}

// Submitting a line may activate the next waiting approver, but not when the basket has already
// been rejected. The same 21 to 22 move is run under header state 24 and then 22.
TEST_P(LineStates, ALineSubmissionStartsTheSequenceOnlyWhileTheBasketIsBeingApproved) {
  int32_t id = basket("alice", {100});
  submit("alice", {id});
  decide(id, "carla", 21);  // rejected: dmitri's step still waits
  ASSERT_EQ(headerStatus(id), 24);
  const std::string waiting = "SELECT COUNT(*) FROM APPROVALENTRY WHERE USERID = 'dmitri' AND PROGRESS = 0";
  ASSERT_EQ(count(waiting), 1);
  execute("UPDATE REQUISITIONLINE SET LINESTATUS = 21");
  // Discards the mails from the basket's submission and rejection, which would otherwise break the
  // empty check below.
  mails();
  transition(id, 1, 21, 22);
  EXPECT_EQ(count(waiting), 1);
  EXPECT_TRUE(mails().empty());

  // The same line submission while the basket is being approved activates the waiting step.
  execute("UPDATE APPROVALENTRY SET APPROVALSTATUS = 22 WHERE USERID = 'carla'");
  // With carla's entry now stored as approved and the header at 22, dmitri's step is next in turn;
  // the submission sets its PROGRESS and mails him.
  setStates(id, 22, 21);
  transition(id, 1, 21, 22);
  EXPECT_EQ(count(waiting), 0);
  EXPECT_EQ(recipients(mails()), std::vector<std::string>{"dmitri@example.com"});
}

struct CallerMoveCase {
  int32_t header, line, to;
  bool refused;
  int32_t stored;  // the line's state afterwards
};

// Each case runs through UpdateLineWH and then SetLineStateWH, which must agree on both the
// refusal and the stored state.
TEST_P(LineStates, CallersMoveLinesOnlyWhereNoApproverIsBypassed) {
  // The header state is weighed as well as the line's: 23 to 21 is allowed under a created header
  // but 23 to 21 under an approved one is refused. Lines at 25 or 26 stay put even when the header
  // is 21 or 24. Targets 20 and 29 lie just outside the states used here and are refused too.
  const CallerMoveCase cases[] = {
      // Created or rejected: a line goes back to created or is cancelled, nothing else.
      {21, 21, 22, true, 21},
      {21, 21, 23, true, 21},
      {21, 21, 24, true, 21},
      {21, 21, 25, true, 21},
      {21, 21, 26, true, 21},
      {21, 21, 27, true, 21},
      {21, 21, 20, true, 21},
      {21, 21, 29, true, 21},
      {24, 24, 22, true, 24},
      {21, 25, 21, true, 25},
      {21, 26, 28, true, 26},
      {24, 25, 28, true, 25},
      {21, 21, 28, false, 28},
      {24, 24, 21, false, 21},
      {24, 24, 28, false, 28},
      {21, 28, 21, false, 21},
      {21, 23, 21, false, 21},
      {21, 21, 21, false, 21},
      // Being approved: the requisitioner may only reject a line under approval.
      {22, 22, 24, false, 24},
      {22, 22, 21, true, 22},
      {22, 22, 28, true, 22},
      {22, 23, 22, true, 23},
      {22, 23, 24, true, 23},
      // Approved or later: no line moves.
      {23, 23, 21, true, 23},
      {23, 23, 28, true, 23},
      {23, 23, 24, true, 23},
      {25, 25, 28, true, 25},
      {28, 28, 21, true, 28},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("header " + std::to_string(c.header) + ", line " + std::to_string(c.line) + " to " +
                 std::to_string(c.to));
    int32_t id = basket("alice", {100});
    setStates(id, c.header, c.line);
    // When nothing is raised the captured error has number 0, which is what the accepted cases
    // compare against.
    AutomationError update = testing::raisedError([&] { updateLine(id, 1, "LINESTATUS", Variant(c.to)); });
    EXPECT_EQ(update.number(), c.refused ? records::eStateTransitionNotAllowed : 0);
    if (c.refused) {
      EXPECT_NE(update.description().find("from state " + std::to_string(c.line) + " to state " + std::to_string(c.to)),
                std::string::npos);
    }
    EXPECT_EQ(lineStatus(id, 1), c.stored);
    records::MalvorStateWH target = static_cast<records::MalvorStateWH>(c.to);
    // The first route may have moved the line, so its starting state is restored before the second
    // is tried.
    setStates(id, c.header, c.line);
    EXPECT_EQ(errorNumber([&] { writer()->SetLineStateWH("alice", id, "AL", 1, target); }),
              c.refused ? records::eStateTransitionNotAllowed : 0);
    EXPECT_EQ(lineStatus(id, 1), c.stored);
  }
}

TEST_P(LineStates, AMoveToTheStateTheLineHoldsRunsNoStateMachine) {
  int32_t id = basket("alice", {300});  // expired: the product gate would reject the line
  clearLog();
  records::MalvorStateWH same = records::MalvorStateWH::CreatedWH;
  writer()->SetLineStateWH("alice", id, "AL", 1, same);
  updateLine(id, 1, "LINESTATUS", Variant(21));
  // Had the state machine run, the gate would have left state 24, a log row and an entry, so each
  // of these three checks would fail.
  EXPECT_EQ(lineStatus(id, 1), 21);
  EXPECT_TRUE(logStates(id, 1).empty());
  EXPECT_EQ(lineEntries(id, 1), 0);
}

// Under a header in state 22 both line and header edits are refused; once the basket is rejected,
// the same quantity change succeeds.
TEST_P(LineStates, ABasketInApprovalIsNotEditedBehindItsApprovers) {
  int32_t id = basket("alice", {100});
  setStates(id, 22, 22);
  EXPECT_EQ(errorNumber([&] { updateLine(id, 1, "LINEQUANTITY", Variant(5)); }), records::eStateTransitionNotAllowed);
  EXPECT_EQ(count("SELECT LINEQUANTITY FROM REQUISITIONLINE"), 1);
  // The text 1 equals the stored quantity 1, so this is no change and is accepted. The comparison
  // goes by value and not by variant type.
  EXPECT_EQ(errorNumber([&] { updateLine(id, 1, "LINEQUANTITY", Variant("1")); }), 0);
  Variant names(VariantArray({Variant("REMARK")}));
  Variant values(VariantArray({Variant("rush it")}));
  EXPECT_EQ(errorNumber([&] { writer()->UpdateHeaderWH("alice", id, "AL", names, values); }),
            records::eStateTransitionNotAllowed);
  setStates(id, 24, 24);
  EXPECT_EQ(errorNumber([&] { updateLine(id, 1, "LINEQUANTITY", Variant(5)); }), 0);
  EXPECT_EQ(count("SELECT LINEQUANTITY FROM REQUISITIONLINE"), 5);
}

// Ownership is enforced with an error, while a prefix that does not match the basket changes
// nothing and raises nothing. The user name matches regardless of case, and the prefix regardless
// of case and surrounding blanks.
TEST_P(LineStates, TheLineStateOperationIsTheRequisitionersOwnAndNamesTheBasketByItsPrefix) {
  int32_t id = basket("alice", {100, 100});
  records::MalvorStateWH cancel = records::MalvorStateWH::CancelledWH;
  EXPECT_EQ(errorNumber([&] { writer()->SetLineStateWH("bruno", id, "BR", 2, cancel); }),
            records::eOnlyRequisitionerCanUpdate);
  writer()->SetLineStateWH("alice", id, "ZZ", 2, cancel);
  EXPECT_EQ(lineStatus(id, 2), 21);
  writer()->SetLineStateWH("ALICE", id, " al ", 2, cancel);
  EXPECT_EQ(lineStatus(id, 1), 21);
  EXPECT_EQ(lineStatus(id, 2), 28);
}

TEST_P(LineStates, MarkedLinesAreRejectedOnlyWhileBeingApproved) {
  int32_t id = basket("alice", {100, 100, 100});
  setStates(id, 22, 22);
  execute("UPDATE REQUISITIONLINE SET LINESTATUS = 23 WHERE REQUISITIONLINENUMBER = 2");
  for (const auto& [user, line] :
       std::vector<std::pair<std::string, int32_t>>{{"carla", 1}, {"carla", 2}, {"dmitri", 1}})
    execute("INSERT INTO TEMPREJECTEDLINE (USERID, REQUISITIONID, REQUISITIONLINENUMBER) VALUES ('" + user + "', " +
            std::to_string(id) + ", " + std::to_string(line) + ")");
  bool rejected = false;
  UpdateLineRejectOnBasketApproveWH(id, "AL", 22, "carla", rejected);
  EXPECT_TRUE(rejected);
  EXPECT_EQ(lineStatus(id, 1), 24);
  EXPECT_EQ(lineStatus(id, 2), 23);
  EXPECT_EQ(scalar("SELECT REJECTEDBY FROM REQUISITIONLINE WHERE REQUISITIONLINENUMBER = 1").toText(), "carla");
  EXPECT_EQ(count("SELECT COUNT(*) FROM TEMPREJECTEDLINE"), 0);

  execute("INSERT INTO TEMPREJECTEDLINE (USERID, REQUISITIONID, REQUISITIONLINENUMBER) VALUES ('carla', " +
          std::to_string(id) + ", 2)");
  // Cleared again because the first call left it true, which would hide whether this call reports
  // a rejection.
  rejected = false;
  UpdateLineRejectOnBasketApproveWH(id, "AL", 23, "carla", rejected);
  EXPECT_FALSE(rejected);
  EXPECT_EQ(lineStatus(id, 2), 23);
  EXPECT_EQ(count("SELECT COUNT(*) FROM TEMPREJECTEDLINE"), 0);

  execute("INSERT INTO TEMPREJECTEDLINE (USERID, REQUISITIONID, REQUISITIONLINENUMBER) VALUES ('dmitri', " +
          std::to_string(id) + ", 3)");
  // Marks are removed even when no line is rejected, including one made by a user other than the
  // one passed in.
  UpdateLineRejectOnBasketApproveWH(id, "AL", 24, "carla", rejected);
  EXPECT_EQ(count("SELECT COUNT(*) FROM TEMPREJECTEDLINE"), 0);
  EXPECT_EQ(lineStatus(id, 3), 22);
}

// Needs no site or database, so it is a plain TEST that runs once. State 27 and the unknown state
// 0 both give an empty code.
TEST(LineStateLabels, OneCodePerStateName) {
  const std::pair<int32_t, const char*> cases[] = {{21, "SLBRE0312"}, {22, "SLBRE0310"}, {23, "SLBRE0308"},
                                                   {24, "SLBRE0314"}, {25, "SLBRE0313"}, {26, "SLBRE0311"},
                                                   {27, ""},          {28, "SLBPO0003"}, {0, ""}};
  for (const auto& [state, code] : cases) EXPECT_EQ(GetStateLabelCodeWH(state), code) << state;
}

// TEST_P bodies run only once their suite is instantiated, so a new parameterized fixture in this
// file would need its own such line.
STOVIAL_WORKFLOW_PROVIDERS(LineStates);

}  // namespace
}  // namespace stovial::workflow
