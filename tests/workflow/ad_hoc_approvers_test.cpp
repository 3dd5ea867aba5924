// Ad hoc approvers of a basket's revisions: insertion at a place of the sequence, removal, and the
// numbers of the sequential approvers kept without gaps.
#include <gtest/gtest.h>

#include <algorithm>

#include "records/enums.h"
#include "workflow_site.h"

namespace stovial::workflow {
namespace {

using testing::errorNumber;

// An approver of a revision: id, number, parallel.
struct Row {
  std::string approver;
  int32_t number;
  bool parallel = false;
};

// store fills the table by SQL and approvers reads it by SQL, while add and remove go through the
// writer, so a test compares the writer's effect with the stored rows.
class AdHocApprovers : public testing::WorkflowSite {
 protected:
  // A test supplies the numbers already in sequence; nothing here checks them.
  void store(int32_t id, int32_t revision, const std::vector<Row>& approvers) {
    for (const Row& r : approvers)
      execute(
          "INSERT INTO ADHOCAPPROVER (REQUISITIONID, REVISION, APPROVERID, SEQUENCENUMBER, PARALLELAPPROVER) "
          "VALUES (" +
          std::to_string(id) + ", " + std::to_string(revision) + ", '" + r.approver + "', " + std::to_string(r.number) +
          ", " + (r.parallel ? "1" : "0") + ")");
  }
  // "A1", "C4p", ... of a revision, by approver.
  std::vector<std::string> approvers(int32_t id, int32_t revision) {
    // Rows come by approver id, not by number, so D added at 2 stands last as "D2", after "B3".
    std::vector<std::string> out;
    for (const auto& row :
         rows("SELECT APPROVERID, SEQUENCENUMBER, PARALLELAPPROVER FROM ADHOCAPPROVER WHERE "
              "REQUISITIONID = " +
              std::to_string(id) + " AND REVISION = " + std::to_string(revision) + " ORDER BY APPROVERID"))
      out.push_back(row[0].toText() + row[1].toText() + (row[2].toBool() ? "p" : ""));
    return out;
  }
  static Variant array(std::vector<Variant> items) { return Variant(VariantArray(std::move(items))); }
  // The order matters: the writer refuses the sequence number and parallel flag swapped, or the
  // approver at index 3. values follows the same order.
  static Variant fields() {
    return array({Variant("REQUISITIONID"), Variant("REVISION"), Variant("APPROVERID"), Variant("NOTE"),
                  Variant("SEQUENCENUMBER"), Variant("PARALLELAPPROVER")});
  }
  // One value for each name in fields; the note at index 3 is Null.
  static Variant values(int32_t id, int32_t revision, const Row& r) {
    return array({Variant(id), Variant(revision), Variant(r.approver), Variant::null(), Variant(r.number),
                  Variant(r.parallel ? 1 : 0)});
  }
  bool add(int32_t id, int32_t revision, const Row& r) {
    Variant names = fields(), given = values(id, revision, r);
    return writer()->AddAdHocApprover(names, given);
  }
  bool remove(int32_t id, Variant revision, Variant ids) { return writer()->DeleteAdHocApprover(id, revision, ids); }
};

TEST_P(AdHocApprovers, AddingMovesTheLaterApproversDown) {
  struct Case {
    const char* name;
    Row added;
    int32_t revision;
    bool inserted;
    std::vector<std::string> revisionZero, revisionOne;
  };
  // A sequential approver at 2 moves the rows from 2 on by one: B2 becomes B3 and C3p becomes C4p.
  // A parallel one joins number 2 and moves nobody. At 9 no row follows, and D keeps 9. "a" is
  // refused because A is in the revision, letter case aside; in revision 1, where only B stands, A
  // is accepted and moves B to 2.
  const Case cases[] = {
      {"a sequential approver at 2", {"D", 2}, 0, true, {"A1", "B3", "C4p", "D2"}, {"B1"}},
      {"a parallel approver at 2", {"D", 2, true}, 0, true, {"A1", "B2", "C3p", "D2p"}, {"B1"}},
      {"after the last", {"D", 9}, 0, true, {"A1", "B2", "C3p", "D9"}, {"B1"}},
      {"an approver of the revision again", {"a", 3}, 0, false, {"A1", "B2", "C3p"}, {"B1"}},
      {"the approver to another revision", {"A", 1}, 1, true, {"A1", "B2", "C3p"}, {"A1", "B2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t id = basket("alice", {100});
    store(id, 0, {{"A", 1}, {"B", 2}, {"C", 3, true}});
    // Approver B is also in revision 1, so a shift that ignored the revision would show there.
    store(id, 1, {{"B", 1}});
    EXPECT_EQ(add(id, c.revision, c.added), c.inserted);
    EXPECT_EQ(approvers(id, 0), c.revisionZero);
    EXPECT_EQ(approvers(id, 1), c.revisionOne);
  }
}

TEST_P(AdHocApprovers, RemovingClosesTheGaps) {
  struct Case {
    const char* name;
    std::vector<Variant> ids;
    std::vector<std::string> after;
  };
  // Numbers close up after removed sequential approvers: without B2, C3 becomes C2, D3p becomes
  // D2p and E4 becomes E3. Without B and C, E4 drops by two to E2 but D3p by one to D2p, since D
  // shared C's number. Removing the parallel D moves nobody. X has no row, so only A's removal
  // counts. An empty list removes nothing and still returns true.
  const Case cases[] = {
      {"a sequential approver", {Variant("B")}, {"A1", "C2", "D2p", "E3"}},
      {"a parallel approver", {Variant("D")}, {"A1", "B2", "C3", "E4"}},
      {"two sequential approvers, one after the other", {Variant("B"), Variant("c")}, {"A1", "D2p", "E2"}},
      {"an approver without a row", {Variant("X"), Variant("A")}, {"B1", "C2", "D2p", "E3"}},
      {"nobody", {}, {"A1", "B2", "C3", "D3p", "E4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t id = basket("alice", {100});
    store(id, 0, {{"A", 1}, {"B", 2}, {"C", 3}, {"D", 3, true}, {"E", 4}});
    store(id, 1, {{"B", 1}});
    EXPECT_TRUE(remove(id, Variant(0), array(c.ids)));
    EXPECT_EQ(approvers(id, 0), c.after);
    EXPECT_EQ(approvers(id, 1), std::vector<std::string>{"B1"});
  }
}

TEST_P(AdHocApprovers, WithoutApproverIdsEveryRevisionGoes) {
  // The revision argument has no effect when the ids are missing: revision 0 is passed once, and
  // the rows of revision 1 go too. An empty list, by contrast, removes nobody.
  for (const Variant& revision : {Variant::missing(), Variant(0)}) {
    int32_t id = basket("alice", {100});
    int32_t other = basket("alice", {100});
    store(id, 0, {{"A", 1}});
    store(id, 1, {{"B", 1}});
    store(other, 0, {{"A", 1}});
    EXPECT_TRUE(remove(id, revision, Variant::missing()));
    EXPECT_EQ(count("SELECT COUNT(*) FROM ADHOCAPPROVER WHERE REQUISITIONID = " + std::to_string(id)), 0);
    EXPECT_EQ(approvers(other, 0), std::vector<std::string>{"A1"});
  }
}

TEST_P(AdHocApprovers, ArraysThatDoNotNameTheirPlacesAreRefused) {
  int32_t id = basket("alice", {100});
  store(id, 0, {{"A", 1}, {"B", 2}});
  auto named = [](std::vector<const char*> names) {
    std::vector<Variant> items;
    for (const char* n : names) items.emplace_back(n);
    return array(items);
  };
  struct Case {
    const char* name;
    Variant names, values;
    int32_t error;
  };
  // Valid values, so that a case with wrong names fails for its names; the accepted call after the
  // loop uses them too.
  Variant good = values(id, 0, {"C", 1});
  // Where error is 0, the case accepts any failure number. In that case NOTE carries "x"; with
  // Null in the same place the insertion succeeds, as good shows below.
  const Case cases[] = {
      {"sequence number and parallel flag swapped",
       named({"REQUISITIONID", "REVISION", "APPROVERID", "NOTE", "PARALLELAPPROVER", "SEQUENCENUMBER"}), good,
       records::eInvalidParameter},
      {"the approver at index 3",
       named({"REQUISITIONID", "REVISION", "NOTE", "APPROVERID", "SEQUENCENUMBER", "PARALLELAPPROVER"}), good,
       records::eInvalidParameter},
      {"too few names", named({"REQUISITIONID", "REVISION", "APPROVERID"}), good, records::eInvalidParameter},
      {"too few values", fields(), array({Variant(id), Variant(0), Variant("C")}), records::eInvalidParameter},
      {"no arrays", Variant("REQUISITIONID"), Variant(id), records::eInvalidParameter},
      {"a name that is no column", fields(),
       array({Variant(id), Variant(0), Variant("C"), Variant("x"), Variant(1), Variant(0)}), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Variant names = c.names, given = c.values;
    int32_t error = errorNumber([&] { writer()->AddAdHocApprover(names, given); });
    if (c.error != 0)
      EXPECT_EQ(error, c.error);
    else
      EXPECT_NE(error, 0);
    // A refused call must leave the numbers alone: a shift made before the check would show here
    // as A2 and B3.
    EXPECT_EQ(approvers(id, 0), (std::vector<std::string>{"A1", "B2"}));
  }
  // Names are columns, found without regard to letter case.
  Variant lower = array({Variant("requisitionid"), Variant("Revision"), Variant("approverId"), Variant("NOTE"),
                         Variant("sequencenumber"), Variant("ParallelApprover")});
  EXPECT_TRUE(writer()->AddAdHocApprover(lower, good));
  // C enters at 1, so A1 and B2 move to 2 and 3.
  EXPECT_EQ(approvers(id, 0), (std::vector<std::string>{"A2", "B3", "C1"}));
  // An id list starting above index 0 fails at index 0; a single id is no list.
  VariantArray fromOne = VariantArray::withBounds(1, 1);
  fromOne.at(1) = Variant("A");
  EXPECT_NE(errorNumber([&] { remove(id, Variant(0), Variant(fromOne)); }), 0);
  EXPECT_EQ(errorNumber([&] { remove(id, Variant(0), Variant("A")); }), records::eInvalidParameter);
  EXPECT_EQ(approvers(id, 0), (std::vector<std::string>{"A2", "B3", "C1"}));
}

STOVIAL_WORKFLOW_PROVIDERS(AdHocApprovers);

}  // namespace
}  // namespace stovial::workflow
