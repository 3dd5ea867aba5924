// Re-evaluation of the rules after an approver rejected lines, with "RefetchApprovalRules" TRUE on
// the sample site: each answer of the engine for the lines left, the approvers told, the entries
// superseded into the history, and the approvers who already approved left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/text.h"
#include "workflow/simulation.h"
#include "workflow_site.h"

namespace stovial::workflow {
namespace {

// Fixture for tests that change the approval rules between submitting a basket and deciding on it.
// Expected states are compared as short strings, so one equality check covers approver, status,
// step and visibility together.
class Reevaluation : public testing::WorkflowSite {
 protected:
  void SetUp() override {
    WorkflowSite::SetUp();
    // A skip in the base SetUp ends only that function, so this check keeps the update from
    // running without a prepared site.
    if (IsSkipped()) return;
    execute("UPDATE REQUISITIONPARAMETER SET PARAMVALUE = 'TRUE' WHERE PARAMNAME = 'RefetchApprovalRules'");
  }
  // Marks one line as rejected by `user`. It has to run before that user's `decide`, which
  // approves the basket as a whole while the marked line ends at 24.
  void markRejected(int32_t id, const std::string& user, int32_t line) {
    execute("INSERT INTO TEMPREJECTEDLINE (USERID, REQUISITIONID, REQUISITIONLINENUMBER) VALUES ('" + user + "', " +
            std::to_string(id) + ", " + std::to_string(line) + ")");
  }
  // "user:status/progress/visibility" of the basket-level rows of a table, in sequence order.
  std::vector<std::string> entriesIn(const char* table, int32_t id) {
    // Entries come out as user:status:sequence, with a trailing "-" when VISIBILITY is false:
    // "dmitri:23:X1-" is a pending entry whose step has not opened. Rows for single lines are
    // filtered out, and ordering by USERID within a step keeps parallel approvers in a fixed
    // order.
    std::vector<std::string> out;
    for (const auto& row : rows(std::string("SELECT USERID, APPROVALSTATUS, SEQUENCENUMBER, VISIBILITY FROM ") + table +
                                " WHERE REQUISITIONLINENUMBER IS NULL AND REQUISITIONID = " + std::to_string(id) +
                                " ORDER BY SEQUENCENUMBER, USERID"))
      out.push_back(row[0].toText() + ":" + row[1].toText() + ":" + row[2].toText() + (row[3].toBool() ? "" : "-"));
    return out;
  }
  // "address: subject" of the mails, sorted.
  std::vector<std::string> sentMails() {
    // Taking the mails also uses them up, so tests call `mails()` after submitting to leave only
    // the decision's mails here. Sorting makes the check independent of sending order.
    std::vector<std::string> out;
    for (const auto& m : mails()) out.push_back(m.to + ": " + m.subject);
    std::sort(out.begin(), out.end());
    return out;
  }
};

struct AnswerCase {
  const char* name;
  std::function<void()> rulesNow;  // how the rules changed since the submission
  // Also the header status expected afterwards.
  int32_t decision;                // carla's approval returns
  int32_t lineOne;
  // Basket-level rows left in APPROVALENTRY after the decision; `history` holds those moved to
  // APPROVALENTRYHISTORY.
  std::vector<std::string> live;
  std::vector<std::string> history;
  std::vector<std::string> mails;  // "{id}" stands for the basket's id
};

TEST_P(Reevaluation, EachAnswerForTheLinesLeft) {
  const AnswerCase cases[] = {
      {"a rule now rejects",
       [&] { rule(11, 5, "", "erik", "X9", 21); },
       24,
       24,
       {"carla:22:I1", "fatima:23:I1"},
       {},
       {"alice@example.com: Your requisition has been rejected", "fatima@example.com: Approval no longer needed",
        "fatima@example.com: The requisition has been rejected"}},
      {"nothing is required any more",
       [&] { executeSuite("DELETE FROM APPROVALRULE WHERE DOCUMENTTYPE = 5"); },
       23,
       23,
       {"carla:22:I1", "fatima:23:I1"},
       {},
       {"alice@example.com: Your requisition has been approved", "fatima@example.com: Approval no longer needed"}},
      {"other approvers are required",
       [&] { executeSuite("DELETE FROM APPROVALRULE WHERE RULEID = 10"); },
       22,
       22,
       {"dmitri:23:X1"},
       {"carla:22:I1", "fatima:25:I1-"},
       {"dmitri@example.com: Approval request [Requisition : {id} - AL]",
        "fatima@example.com: Approval rules evaluated again"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The two deletes together empty the table. The cases share one database and each leaves
    // different rules behind, such as rule 11 of the first, so every round has to rebuild the same
    // starting set.
    executeSuite("DELETE FROM APPROVALRULE WHERE RULEID >= 10");
    executeSuite("DELETE FROM APPROVALRULE WHERE RULEID < 10");
    executeSuite(
        "INSERT INTO APPROVALRULE (RULEID, DOCUMENTTYPE, OFFICEDESCRIPTION, COMMODITYCODE, LINKNAME, COMPARISON, "
        "LINKVALUE, APPROVERID, APPROVALID, DESCRIPTION, DETAILEDDESCRIPTION, SEQUENCENUMBER, APPROVALTYPE, "
        "ENTRYEMAIL, APPROVALSTATUS) VALUES "
        "(1, 5, 'Main Office', NULL, NULL, NULL, NULL, 'carla', 1, 'Office approval', 'd', 'I1', 0, 1, 23), "
        "(2, 5, 'Main Office', NULL, NULL, NULL, NULL, 'dmitri', 2, 'Budget approval', 'd', 'X1', 0, 1, 23), "
        "(3, 6, NULL, 'PPE', NULL, NULL, NULL, 'dmitri', 3, 'Safety equipment', 'd', 'X2', 0, 1, 23)");
    // Puts fatima in step I1 beside carla. Both are therefore visible at submission, while
    // dmitri's X1 entry stays hidden until I1 is done.
    rule(10, 5, "", "fatima", "I1", 23, "Cost centre approval");
    int32_t id = basket("alice", {100, 200});
    submit("alice", {id});
    EXPECT_EQ(entriesIn("APPROVALENTRY", id),
              (std::vector<std::string>{"carla:23:I1", "fatima:23:I1", "dmitri:23:X1-"}));
    mails();
    markRejected(id, "carla", 2);
    // The rules must change after the submission, whose entries came from the old set, and before
    // the decision that evaluates them again.
    c.rulesNow();
    EXPECT_EQ(decide(id, "carla", 22), c.decision);
    EXPECT_EQ(headerStatus(id), c.decision);
    EXPECT_EQ(lineStatus(id, 1), c.lineOne);
    EXPECT_EQ(lineStatus(id, 2), 24);
    EXPECT_EQ(entriesIn("APPROVALENTRY", id), c.live);
    EXPECT_EQ(entriesIn("APPROVALENTRYHISTORY", id), c.history);
    std::vector<std::string> expected;
    // The basket's id is known only at run time, so it is filled in here, and the list is sorted
    // again to match the order of `sentMails`.
    for (const std::string& m : c.mails) expected.push_back(replaceAll(m, "{id}", std::to_string(id)));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sentMails(), expected);
  }
}

TEST_P(Reevaluation, ALastApprovalWhoseLinesStillNeedApproversLeavesTheBasketInApproval) {
  // Only carla's rule applies to two lines of paper.
  executeSuite("UPDATE APPROVALRULE SET OFFICEDESCRIPTION = 'Nowhere' WHERE RULEID = 2");
  int32_t id = basket("alice", {100, 100});
  submit("alice", {id});
  mails();
  markRejected(id, "carla", 2);
  // Without this rule carla's approval would be the last one and finish the basket at 23. With it
  // the decision returns 22 and dmitri becomes the only live approver.
  rule(10, 5, "", "dmitri", "X5", 23, "Added meanwhile");
  EXPECT_EQ(decide(id, "carla", 22), 22);
  EXPECT_EQ(headerStatus(id), 22);
  EXPECT_EQ(lineStatus(id, 1), 22);
  EXPECT_EQ(entriesIn("APPROVALENTRY", id), std::vector<std::string>{"dmitri:23:X5"});
  EXPECT_TRUE(scalar("SELECT PROGRESS FROM APPROVALENTRY WHERE USERID = 'dmitri'").toBool());
  EXPECT_EQ(sentMails(), std::vector<std::string>{
                             "dmitri@example.com: Approval request [Requisition : " + std::to_string(id) + " - AL]"});
  EXPECT_EQ(decide(id, "dmitri", 22), 23);
  EXPECT_EQ(headerStatus(id), 23);
}

TEST_P(Reevaluation, AnApproverWhoApprovedIsNotAskedAgainAndLosesTheAdHocRowsOfEveryRevision) {
  executeSuite("UPDATE APPROVALRULE SET OFFICEDESCRIPTION = 'Nowhere' WHERE RULEID = 2");
  int32_t id = basket("alice", {100, 100});
  // Each string supplies REVISION, APPROVERID and SEQUENCENUMBER. The rows must exist before the
  // submission, which takes only revision 0: fatima gets step XA001 and bruno, listed under
  // revision 1, gets no entry.
  for (const char* row : {"0, 'fatima', 1", "1, 'fatima', 1", "1, 'bruno', 2"})
    execute(
        "INSERT INTO ADHOCAPPROVER (REQUISITIONID, REVISION, APPROVERID, SEQUENCENUMBER, PARALLELAPPROVER) VALUES (" +
        std::to_string(id) + ", " + row + ", 0)");
  submit("alice", {id});
  EXPECT_EQ(entriesIn("APPROVALENTRY", id), (std::vector<std::string>{"carla:23:I1", "fatima:23:XA001-"}));
  EXPECT_EQ(decide(id, "carla", 22), 22);
  mails();
  markRejected(id, "fatima", 2);
  // The rules still name carla and, through her ad hoc row, fatima: both approved already.
  EXPECT_EQ(decide(id, "fatima", 22), 23);
  EXPECT_EQ(headerStatus(id), 23);
  // Unlike `entriesIn`, this counts rows for single lines too, so nothing at all may stay live.
  EXPECT_EQ(count("SELECT COUNT(*) FROM APPROVALENTRY WHERE REQUISITIONID = " + std::to_string(id)), 0);
  EXPECT_EQ(entriesIn("APPROVALENTRYHISTORY", id), (std::vector<std::string>{"carla:22:I1", "fatima:22:XA001"}));
  // Fatima's rows of revisions 0 and 1 are both gone, while bruno, who approved nothing, keeps
  // his.
  EXPECT_EQ(rows("SELECT REVISION, APPROVERID FROM ADHOCAPPROVER").size(), 1u);
  EXPECT_EQ(scalar("SELECT APPROVERID FROM ADHOCAPPROVER").toText(), "bruno");
  EXPECT_EQ(sentMails(), std::vector<std::string>{"alice@example.com: Your requisition has been approved"});
}

TEST(ReevaluationSteps, StepsOfTheNewSetCompareAsTheSequencingComparesThem) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;  // approver, sequence number
    std::string lowest;
    std::vector<std::string> ofLowest;
  };
  // As text "10" sorts before "9" because '1' precedes '9'. Compared by bytes "X1" would precede
  // "i2", so that case fails unless letter case is ignored; "i2" and "I2" then share a step,
  // reported in the first entry's spelling. A trailing blank makes "I1 " a different, later step
  // than "I1".
  const Case cases[] = {
      {"an empty set", {}, "", {}},
      {"text order, not numbers", {{"carla", "9"}, {"dmitri", "10"}}, "10", {"dmitri"}},
      {"letter case aside", {{"carla", "X1"}, {"dmitri", "i2"}, {"fatima", "I2"}}, "i2", {"dmitri", "fatima"}},
      {"blanks count", {{"carla", "I1 "}, {"dmitri", "I1"}}, "I1", {"dmitri"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApproverDictionary approvers = newApproverDictionary();
    for (const auto& [user, sequence] : c.entries) {
      ApproverEntry entry;
      entry.status = Variant(23);
      entry.userId = Variant(user);
      entry.sequenceNumber = Variant(sequence);
      addApprover(approvers, entry);
    }
    EXPECT_EQ(getLowestSeqOfRulesFromDict(approvers), c.lowest);
    // The lowest step is fed back in, so both functions must agree on which sequence numbers are
    // equal. For the empty set this looks up "" and must find nobody.
    EXPECT_EQ(getApproversOfSeqFromDict(approvers, c.lowest), c.ofLowest);
  }
}

STOVIAL_WORKFLOW_PROVIDERS(Reevaluation);

}  // namespace
}  // namespace stovial::workflow
