// The approval-chain grid: its size, the marks, the approvers of each step and the connectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/automation.h"
#include "records/requisition.h"
#include "support/test_host.h"
#include "workflow/approval_entries.h"
#include "workflow/approver_dictionary.h"
#include "workflow_site.h"

namespace stovial::workflow {
namespace {

using Approvers = std::vector<std::pair<std::string, std::string>>;  // user id, sequence number

// Entries keep the order of the list, which decides the places within a step. They differ only in
// user and sequence number: status 23 and an empty approval id are the same for all. A user may
// stand only once in a list, since addApprover refuses a second entry.
ApproverDictionary dictionaryOf(const Approvers& approvers) {
  ApproverDictionary d = newApproverDictionary();
  for (const auto& [user, sequence] : approvers) {
    ApproverEntry entry;
    entry.status = Variant(int32_t{23});
    entry.userId = Variant(user);
    entry.approvalId = Variant("");
    entry.sequenceNumber = Variant(sequence);
    addApprover(d, entry);
  }
  return d;
}

// Each column from row 1 down, cells joined by ",".
std::vector<std::string> columnsOf(const Variant& grid) {
  // The first index is the column and the second the row, both counted from 1.
  const VariantArray& a = grid.array();
  std::vector<std::string> out;
  for (int32_t c = 1; c <= a.upperBound(1); ++c) {
    std::string text;
    for (int32_t r = 1; r <= a.upperBound(2); ++r) {
      const Variant& cell = a.at(c, r);
      // A cell with no mark must hold 0; an Empty one is reported, and the joining goes on.
      EXPECT_FALSE(cell.isEmpty()) << "column " << c << " row " << r;
      text += (r > 1 ? "," : "") + cell.toText();
    }
    out.push_back(text);
  }
  return out;
}

class ApprovalChain : public ::testing::Test {
 protected:
  Variant display(const Approvers& implicitApprovers, const Approvers& explicitApprovers) {
    auto requisition = std::dynamic_pointer_cast<records::Requisition>(CreateObject(records::kRequisitionProgId));
    Variant grid;
    requisition->getApprovalChainForDisplay(dictionaryOf(implicitApprovers), dictionaryOf(explicitApprovers), grid);
    return grid;
  }
  // Returns the error number, or 0 when the grid was built. It takes pointers so that a test can
  // pass a null set, which display cannot.
  int32_t failure(const DictionaryPtr& implicitApprovers, const DictionaryPtr& explicitApprovers) {
    auto requisition = std::dynamic_pointer_cast<records::Requisition>(CreateObject(records::kRequisitionProgId));
    Variant grid;
    try {
      requisition->getApprovalChainForDisplay(implicitApprovers, explicitApprovers, grid);
    } catch (const AutomationError& e) {
      return e.info().Number;
    }
    return 0;
  }
  // CreateObject in display and failure needs the registrations this member makes.
  stovial::testing::TestHost host_;
};

struct ChainCase {
  const char* name;
  Approvers implicitApprovers;
  Approvers explicitApprovers;
  std::vector<std::string> columns;
};

TEST_F(ApprovalChain, Grids) {
  // A grid has 2n - 1 rows for a widest step of n approvers: 1 for one, 5 for three, 7 for four. A
  // step fills alternate rows from the middle outwards: a, b, c give b,0,a,0,c, and c, d, e, f
  // give e,0,c,0,d,0,f. Steps follow their numbers, not the list, so x1 comes before X2 even when
  // listed later. After implicit steps stands a further column, 15,8,15 in three rows; with one
  // row only its 8 remains, so carla is followed by three 8s.
  const ChainCase cases[] = {
      {"no approvers", {}, {}, {"13", "8", "14"}},
      {"one implicit approver", {{"carla", "I1"}}, {}, {"13", "8", "carla", "8", "8", "8", "14"}},
      {"explicit steps of one and three",
       {},
       {{"dmitri", "X1"}, {"erin", "X2"}, {"frank", "X2"}, {"gina", "X2"}},
       {"0,0,13,0,0", "0,0,8,0,0", "0,0,dmitri,0,0", "1,4,3,4,2", "frank,0,erin,0,gina", "7,4,3,4,6", "0,0,14,0,0"}},
      {"two parallel approvers",
       {},
       {{"dmitri", "X1"}, {"erin", "X1"}},
       {"0,13,0", "1,12,2", "dmitri,0,erin", "7,5,6", "0,14,0"}},
      {"a step's entries apart and sequence numbers in either case",
       {},
       {{"erin", "X2"}, {"dmitri", "x1"}, {"frank", "X2"}},
       {"0,13,0", "0,8,0", "0,dmitri,0", "1,12,2", "erin,0,frank", "7,5,6", "0,14,0"}},
      {"implicit and explicit steps",
       {{"carla", "I1"}, {"bob", "I1"}},
       {{"dmitri", "X1"}},
       {"0,13,0", "1,12,2", "carla,0,bob", "7,5,6", "15,8,15", "0,8,0", "0,dmitri,0", "0,8,0", "0,14,0"}},
      {"steps of three and three",
       {},
       {{"a", "X1"}, {"b", "X1"}, {"c", "X1"}, {"d", "X2"}, {"e", "X2"}, {"f", "X2"}},
       {"0,0,13,0,0", "1,4,3,4,2", "b,0,a,0,c", "9,4,3,4,10", "e,0,d,0,f", "7,4,3,4,6", "0,0,14,0,0"}},
      {"steps of two and four",
       {},
       {{"a", "X1"}, {"b", "X1"}, {"c", "X2"}, {"d", "X2"}, {"e", "X2"}, {"f", "X2"}},
       {"0,0,0,13,0,0,0", "0,0,1,12,2,0,0", "0,0,a,0,b,0,0", "1,4,3,4,3,4,2", "e,0,c,0,d,0,f", "7,4,12,5,12,4,6",
        "0,0,0,14,0,0,0"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(columnsOf(display(c.implicitApprovers, c.explicitApprovers)), c.columns) << c.name;
}

TEST_F(ApprovalChain, ASequenceNumberInBothSetsOrAMissingSetFails) {
  // I1 in both sets raises 457 although the users differ; for a null set any error number will do.
  EXPECT_EQ(failure(dictionaryOf({{"carla", "I1"}}), dictionaryOf({{"dmitri", "I1"}})), 457);
  EXPECT_NE(failure(nullptr, dictionaryOf({{"dmitri", "X1"}})), 0);
  EXPECT_NE(failure(dictionaryOf({}), nullptr), 0);
}

// The chain of a stored basket as the pages show it: read back with its revision, a substitute's
// copy (which has no revision) stays out, so the grid names the approver it replaced; an
// alternative hidden after a parallel decision is still shown in its step.
class StoredApprovalChain : public testing::WorkflowSite {};

TEST_P(StoredApprovalChain, NamesTheReplacedApproverAndTheHiddenAlternative) {
  rule(10, 5, "", "erik", "I0", 23, "Works council");
  rule(11, 5, "", "fatima", "I1", 23, "Safety office");
  int32_t id = basket("alice", {100});
  submit("alice", {id});
  // Without a substitute's copy the rest would prove nothing, so the test stops here if it is
  // absent.
  ASSERT_EQ(count("SELECT COUNT(*) FROM APPROVALENTRY WHERE FROMUSERID = 'erik' AND USERID = 'carla'"), 1);
  execute("UPDATE APPROVALENTRY SET PROGRESS = 1, VISIBILITY = 0 WHERE USERID = 'fatima'");
  // Both start null; formApprovalEntries creates the sets it fills.
  ApproverDictionary implicitSet, explicitSet;
  formApprovalEntries(id, 0, implicitSet, explicitSet);
  Variant grid;
  reader()->getApprovalChainForDisplay(implicitSet, explicitSet, grid);
  // carla stands beside fatima by an entry of her own; the copy made for erik, if read back, would
  // be a second entry for the same user.
  EXPECT_EQ(columnsOf(grid), (std::vector<std::string>{"0,13,0", "0,8,0", "0,erik,0", "1,12,2", "carla,0,fatima",
                                                       "7,5,6", "15,8,15", "0,8,0", "0,dmitri,0", "0,8,0", "0,14,0"}));
}

STOVIAL_WORKFLOW_PROVIDERS(StoredApprovalChain);

}  // namespace
}  // namespace stovial::workflow
