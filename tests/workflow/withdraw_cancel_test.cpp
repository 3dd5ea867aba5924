// Withdraw and cancel of basket lists: the states reached, the approval trail moved or kept, the
// notices, the refusals and the user error-log entries removed.
#include <gtest/gtest.h>

#include "workflow_site.h"

namespace stovial::workflow {
namespace {

using testing::errorNumber;
using testing::PickedMail;

// Builds baskets through the workflow component, withdraws or cancels them in lists, and compares
// the answered labels with what the database and the mail pickup folder then hold. Baskets reach
// their starting state either by direct SQL, which is quick but leaves no approval entries, or by
// submitting and deciding as users would. The two operations answer through a pair of output
// arrays, which the fixture turns into done and refused label texts. Withdrawn baskets end in
// state 21 and cancelled ones in 28, while a refused basket has to keep the states it had. Tests
// that look at notices empty the pickup folder just before the operation, so that mails from the
// submission are not counted.
struct Lists {
  std::vector<std::string> done, refused;
};

// Adds the two list operations and small SQL readers to the sample site. The readers query the
// tables directly instead of going through the component, so a wrong answer from the operation
// cannot hide a wrong row.
class WithdrawCancel : public testing::WorkflowSite {
 protected:
  // Both outputs start as empty Variants and are then read as arrays, so the list must hold at
  // least one id: an empty list leaves the outputs untouched and there would be no array to read.
  Lists withdraw(const std::string& user, const std::vector<int32_t>& list) {
    Variant done, refused;
    writer()->WithdrawRequisitionsWH(user, ids(list), done, refused);
    return {texts(done), texts(refused)};
  }
  Lists cancel(const std::string& user, const std::vector<int32_t>& list) {
    Variant done, refused;
    writer()->CancelRequisitionsWH(user, ids(list), done, refused);
    return {texts(done), texts(refused)};
  }
  // Fits baskets stored with the prefix "AL" alone; tests that store "AL " with a trailing blank
  // have to spell out the expected label themselves.
  std::string label(int32_t id) { return std::to_string(id) + "-AL"; }
  int32_t headerState(int32_t id) {
    return count("SELECT HEADERSTATUS FROM REQUISITIONHEADER WHERE REQUISITIONID = " + std::to_string(id));
  }
  // Ordered by line number, so a basket with two lines compares directly with a two-element
  // vector.
  std::vector<int32_t> lineStates(int32_t id) {
    std::vector<int32_t> out;
    for (const auto& row : rows("SELECT LINESTATUS FROM REQUISITIONLINE WHERE REQUISITIONID = " + std::to_string(id) +
                                " ORDER BY REQUISITIONLINENUMBER"))
      out.push_back(row[0].toInt32());
    return out;
  }
  int32_t rowsOf(const std::string& table, int32_t id) {
    return count("SELECT COUNT(*) FROM " + table + " WHERE REQUISITIONID = " + std::to_string(id));
  }
  void errorEntry(const std::string& messageId) {
    execute("INSERT INTO ERRORLOG (ERRORMESSAGEID, ERRORSOURCE, ERRORTYPE, ERRORTEXT) VALUES ('" + messageId +
            "', 2, 2, 'held back')");
  }
  // The dash in the pattern keeps longer ids out: for basket 12 it is '12-%', which matches
  // "12-AL" and "12-AL " but not "121-AL".
  int32_t errorEntries(int32_t id) {
    return count("SELECT COUNT(*) FROM ERRORLOG WHERE ERRORSOURCE = 2 AND ERRORMESSAGEID LIKE '" + std::to_string(id) +
                 "-%'");
  }
};

TEST_P(WithdrawCancel, EachHeaderState) {
  struct Case {
    int32_t header, lines;
    bool withdrawn, cancelled;
  };
  // The pair 23/25 shares its header state with the accepted 23/23, so its refusal can come only
  // from the state of the lines.
  const Case cases[] = {
      {21, 21, true, true},   {22, 22, true, true},   {23, 23, true, true},   {24, 24, true, true},
      {23, 25, false, false}, {25, 25, false, false}, {26, 26, false, false}, {28, 28, false, false},
  };
  for (const Case& c : cases) {
    for (bool withdrawing : {true, false}) {
      SCOPED_TRACE(std::to_string(c.header) + "/" + std::to_string(c.lines) + (withdrawing ? " withdraw" : " cancel"));
      // A new basket for each pass, because a successful withdrawal or cancel changes the states
      // the next pass would start from.
      int32_t id = basket("alice", {100, 100});
      setStates(id, c.header, c.lines);
      Lists lists = withdrawing ? withdraw("alice", {id}) : cancel("alice", {id});
      const bool changed = withdrawing ? c.withdrawn : c.cancelled;
      EXPECT_EQ(lists.done, changed ? std::vector<std::string>{label(id)} : std::vector<std::string>{});
      EXPECT_EQ(lists.refused, changed ? std::vector<std::string>{} : std::vector<std::string>{label(id)});
      // Holds the expected line state, and the header's as well when the basket changes. For 24/24
      // withdrawn it is 21 for both; for 23/25 refused it is 25 for the lines, while the header is
      // compared with its own 23.
      int32_t expected = changed ? (withdrawing ? 21 : 28) : c.lines;
      EXPECT_EQ(headerState(id), changed ? expected : c.header);
      EXPECT_EQ(lineStates(id), (std::vector<int32_t>{expected, expected}));
      // setStates writes no log row, so after a refusal the last logged state says nothing about
      // the state that was set.
      if (changed) {
        EXPECT_EQ(logStates(id, 0).back(), expected);
      }
    }
  }
}

TEST_P(WithdrawCancel, BasketInApprovalIsWithdrawnWithItsApproversNoticed) {
  int32_t id = basket("alice", {100, 200});
  submit("alice", {id});
  ASSERT_EQ(headerState(id), 22);
  // Counted before the withdrawal, since the same number must turn up in the history table
  // afterwards. The check for more than zero keeps that comparison from passing on nothing.
  const int32_t entries = rowsOf("APPROVALENTRY", id);
  ASSERT_GT(entries, 0);
  // The ad hoc approver and the half-made rejection are inserted by hand so that there is
  // something for the withdrawal to clear; without these rows the later zero counts would prove
  // nothing.
  execute("INSERT INTO ADHOCAPPROVER (REQUISITIONID, REVISION, APPROVERID, SEQUENCENUMBER, PARALLELAPPROVER) VALUES (" +
          std::to_string(id) + ", 0, 'bruno', 1, 0)");
  execute("INSERT INTO TEMPREJECTEDLINE (USERID, REQUISITIONID, REQUISITIONLINENUMBER) VALUES ('carla', " +
          std::to_string(id) + ", 2)");
  // Reading the folder also deletes its mails, which leaves the withdrawal's notices alone for the
  // check below.
  mails();

  Lists lists = withdraw("alice", {id});
  EXPECT_EQ(lists.done, std::vector<std::string>{label(id)});
  EXPECT_TRUE(lists.refused.empty());
  EXPECT_EQ(headerState(id), 21);
  EXPECT_EQ(lineStates(id), (std::vector<int32_t>{21, 21}));
  EXPECT_EQ(rowsOf("APPROVALENTRY", id), 0);
  EXPECT_EQ(rowsOf("APPROVALENTRYHISTORY", id), entries);
  EXPECT_EQ(rowsOf("ADHOCAPPROVER", id), 0);
  EXPECT_EQ(rowsOf("TEMPREJECTEDLINE", id), 0);
  EXPECT_EQ(logStates(id, 0).back(), 21);
  EXPECT_EQ(logStates(id, 2).back(), 21);
  std::vector<PickedMail> sent = mails();
  EXPECT_EQ(subjectsTo(sent, "carla@example.com"), std::vector<std::string>{"Requisition withdrawn"});

  // Withdrawn, it is open for changes and can be submitted again.
  Variant names(VariantArray(std::vector<Variant>{Variant("LINEQUANTITY")}));
  Variant values(VariantArray(std::vector<Variant>{Variant(5)}));
  EXPECT_TRUE(writer()->UpdateLineWH("alice", id, "AL", 1, names, values));
  submit("alice", {id});
  EXPECT_EQ(headerState(id), 22);
}

TEST_P(WithdrawCancel, ApprovedBasketWithdrawnIsEditedAgain) {
  int32_t id = basket("alice", {100});
  submit("alice", {id});
  decide(id, "carla", 22);
  decide(id, "dmitri", 22);
  ASSERT_EQ(headerState(id), 23);
  Variant names(VariantArray(std::vector<Variant>{Variant("LINEQUANTITY")}));
  Variant values(VariantArray(std::vector<Variant>{Variant(7)}));
  // The same edit is tried before and after the withdrawal. Its failure here shows that state 23
  // blocks it, so the later success is owed to the withdrawal.
  EXPECT_NE(errorNumber([&] { writer()->UpdateLineWH("alice", id, "AL", 1, names, values); }), 0);

  EXPECT_EQ(withdraw("alice", {id}).done, std::vector<std::string>{label(id)});
  EXPECT_TRUE(writer()->UpdateLineWH("alice", id, "AL", 1, names, values));
  EXPECT_EQ(count("SELECT LINEQUANTITY FROM REQUISITIONLINE WHERE REQUISITIONID = " + std::to_string(id)), 7);
}

TEST_P(WithdrawCancel, CancelKeepsTheTrailAndTellsActivatedApproversOnce) {
  int32_t id = basket("alice", {100, 200});
  submit("alice", {id});
  // basket() empties CURRENTHEADERS when it finishes, so the row marking this basket as the user's
  // current one has to be put back before its removal can be tested.
  execute("INSERT INTO CURRENTHEADERS (USERID, REQUISITIONTYPE, REQUISITIONID) VALUES ('alice', 1, " +
          std::to_string(id) + ")");
  const int32_t entries = rowsOf("APPROVALENTRY", id);
  mails();

  Lists lists = cancel("alice", {id});
  EXPECT_EQ(lists.done, std::vector<std::string>{label(id)});
  EXPECT_EQ(headerState(id), 28);
  EXPECT_EQ(lineStates(id), (std::vector<int32_t>{28, 28}));
  // Unlike a withdrawal, which moves the entries to the history, a cancel leaves them where they
  // are.
  EXPECT_EQ(rowsOf("APPROVALENTRY", id), entries);
  EXPECT_EQ(rowsOf("CURRENTHEADERS", id), 0);
  std::vector<PickedMail> sent = mails();
  // One mail although the basket has two lines. Bruno, whom the site's rules do not name as an
  // approver, gets none.
  EXPECT_EQ(subjectsTo(sent, "carla@example.com").size(), 1u);
  EXPECT_TRUE(subjectsTo(sent, "bruno@example.com").empty());
}

TEST_P(WithdrawCancel, RefusalsAreListedAndLeaveTheBasket) {
  struct Case {
    const char* name;
    std::string user;
    bool openAttempt;
  };
  const Case cases[] = {
      {"another user's basket", "bruno", false},
      {"a basket an open send attempt holds", "alice", true},
  };
  // The baskets are in state 22, which both operations accept from their owner, so the refusal
  // must come from the other user or from the open attempt.
  for (const Case& c : cases) {
    for (bool withdrawing : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (withdrawing ? " withdraw" : " cancel"));
      int32_t id = basket("alice", {100});
      submit("alice", {id});
      if (c.openAttempt)
        execute(
            "INSERT INTO SENDATTEMPT (REQUISITIONID, REQUISITIONERPREFIX, LINENUMBERS, OPENLINES, KIND, STATE) "
            "VALUES (" +
            std::to_string(id) + ", 'AL', '1', '1', 'order', 'open')");
      const int32_t entries = rowsOf("APPROVALENTRY", id);
      Lists lists = withdrawing ? withdraw(c.user, {id}) : cancel(c.user, {id});
      EXPECT_TRUE(lists.done.empty());
      EXPECT_EQ(lists.refused, std::vector<std::string>{label(id)});
      EXPECT_EQ(headerState(id), 22);
      EXPECT_EQ(rowsOf("APPROVALENTRY", id), entries);
    }
  }
}

TEST_P(WithdrawCancel, ListsNameEachIdOnce) {
  int32_t first = basket("alice", {100}), second = basket("alice", {100});
  setStates(second, 25, 25);
  // The repeated id is answered once and logged once. No header exists for 999999, so its label
  // has nothing after the dash, and the refused labels follow the order of the list.
  Lists lists = withdraw("alice", {first, 999999, first, second});
  EXPECT_EQ(lists.done, std::vector<std::string>{label(first)});
  EXPECT_EQ(lists.refused, (std::vector<std::string>{"999999-", label(second)}));
  EXPECT_EQ(logStates(first, 0).size(), 2u) << "the basket's creation and one withdrawal";
}

TEST_P(WithdrawCancel, UserWithoutRequisitionRightFailsTheCall) {
  int32_t id = basket("alice", {100});
  submit("alice", {id});
  // Here the whole call raises an error, whereas bruno, who merely does not own the basket, gets
  // it back in the refused list.
  EXPECT_NE(errorNumber([&] { withdraw("carla", {id}); }), 0);
  EXPECT_NE(errorNumber([&] { cancel("carla", {id}); }), 0);
  EXPECT_EQ(headerState(id), 22);
}

TEST_P(WithdrawCancel, EmptyListLeavesTheOutputs) {
  // Called directly rather than through the helper, because the marker texts show whether the
  // outputs were written at all.
  Variant done("before"), refused("before");
  writer()->WithdrawRequisitionsWH("alice", Variant(VariantArray(std::vector<Variant>{})), done, refused);
  EXPECT_EQ(done.toText(), "before");
  EXPECT_EQ(refused.toText(), "before");
}

TEST_P(WithdrawCancel, ErrorLogEntriesGoUnderEveryLabel) {
  int32_t id = basket("alice", {100});
  execute("UPDATE REQUISITIONHEADER SET REQUISITIONERPREFIX = 'AL ' WHERE REQUISITIONID = " + std::to_string(id));
  execute("UPDATE REQUISITIONLINE SET REQUISITIONERPREFIX = 'AL ' WHERE REQUISITIONID = " + std::to_string(id));
  submit("alice", {id});
  for (bool withdrawing : {true, false}) {
    SCOPED_TRACE(withdrawing ? "withdraw" : "cancel");
    // Three entries: the trimmed label, the label as stored, and one whose id merely begins with
    // the same digits. The first two must go and the third must stay.
    errorEntry(std::to_string(id) + "-AL");
    errorEntry(std::to_string(id) + "-AL ");
    errorEntry(std::to_string(id) + "1-AL");
    Lists lists = withdrawing ? withdraw("alice", {id}) : cancel("alice", {id});
    EXPECT_EQ(lists.done, std::vector<std::string>{std::to_string(id) + "-AL "}) << "the prefix as stored";
    EXPECT_EQ(errorEntries(id), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ERRORLOG WHERE ERRORMESSAGEID = '" + std::to_string(id) + "1-AL'"), 1)
        << "another basket's entry stays";
    // The other basket's entry outlives the first pass and has to be cleared before the second
    // inserts it again and expects a count of 1. Submitting again then gives the cancel a basket
    // in approval, as the withdrawal had.
    execute("DELETE FROM ERRORLOG");
    if (withdrawing) submit("alice", {id});
  }
}

// A basket whose unit fails is refused and keeps everything, its notices included; the next
// basket of the list goes on.
TEST_P(WithdrawCancel, FailingUnitKeepsItsBasketAndSendsNoNotice) {
  int32_t failing = basket("alice", {100}), next = basket("alice", {100});
  submit("alice", {failing, next});
  const int32_t entries = rowsOf("APPROVALENTRY", failing);
  mails();
  // Installed after the submission and limited to one basket and to state 21, so what fails is the
  // log row of that basket's withdrawal; the other basket's rows do not meet the condition.
  failInserts("REQUISITIONLOG", "NEW.REQUISITIONID = " + std::to_string(failing) + " AND NEW.LOGSTATUS = 21");
  Lists lists = withdraw("alice", {failing, next});
  EXPECT_EQ(lists.done, std::vector<std::string>{label(next)});
  EXPECT_EQ(lists.refused, std::vector<std::string>{label(failing)});
  EXPECT_EQ(headerState(failing), 22);
  EXPECT_EQ(rowsOf("APPROVALENTRY", failing), entries);
  EXPECT_EQ(headerState(next), 21);
  // One notice is expected for each entry moved to the second basket's history, so a mail sent for
  // the failed basket would push the count too high.
  EXPECT_EQ(static_cast<int32_t>(mails().size()), rowsOf("APPROVALENTRYHISTORY", next))
      << "the notices of the basket withdrawn alone";
}

// The send holds back a basket with an entry under its trimmed label; the withdrawal removes it,
// so the basket approved again is sent by the next run.
TEST_P(WithdrawCancel, BlankEndedPrefixWithASendEntryIsSentAfterApprovalAgain) {
  int32_t id = basket("alice", {100});
  for (const char* table : {"REQUISITIONHEADER", "REQUISITIONLINE"})
    execute(std::string("UPDATE ") + table +
            " SET REQUISITIONERPREFIX = 'AL ' WHERE REQUISITIONID = " + std::to_string(id));
  submit("alice", {id});
  decide(id, "carla", 22);
  ASSERT_EQ(decide(id, "dmitri", 22), 23);
  // Stored without the trailing blank although the basket's own label ends in one, so a removal
  // that matched the stored label alone would miss it.
  errorEntry(std::to_string(id) + "-AL");

  EXPECT_EQ(withdraw("alice", {id}).done, std::vector<std::string>{std::to_string(id) + "-AL "});
  EXPECT_EQ(errorEntries(id), 0);
  submit("alice", {id});
  decide(id, "carla", 22);
  ASSERT_EQ(decide(id, "dmitri", 22), 23);
  // Runs the send. Reaching 25 shows that no leftover entry held the basket back.
  writer()->run();
  EXPECT_EQ(headerState(id), 25);
  EXPECT_EQ(lineStates(id), std::vector<int32_t>{25});
}

// Runs the tests once on SQLite and once on PostgreSQL; a parameterized suite has no tests to run
// until it is instantiated.
STOVIAL_WORKFLOW_PROVIDERS(WithdrawCancel);

}  // namespace
}  // namespace stovial::workflow
