/*
 * Builds a small recordset in memory, without a database, and checks which rows a criteria text
 * leaves visible. The tests pass criteria to SetFilter and then compare the visible ids,
 * RecordCount and Bof with what the sample rows should give. Others check the error raised for
 * criteria that cannot be read, the limit on nesting, and how edits, additions and deletions
 * behave under a filter. The tests build their own sets, because a filter, the cursor and pending
 * changes are state of the set and would leak from one check into the next.
 */
#include <gtest/gtest.h>

#include "platform/automation.h"
#include "platform/db/errors.h"
#include "platform/db/recordset.h"
#include "platform/system.h"
#include "support/errors.h"

namespace stovial::db {
namespace {

// Rows of an approval-entry-like set: APPROVALID, REQUISITIONID, LINE, SEQUENCENUMBER (text),
// APPROVERID, PROGRESS (flag), DATEREQUIRED, AMOUNT.
RecordsetPtr sample() {
  std::vector<FieldInfo> fields{{"APPROVALID", ColumnKind::Integer},
                                {"REQUISITIONID", ColumnKind::Integer},
                                {"REQUISITIONLINENUMBER", ColumnKind::Integer},
                                {"SEQUENCENUMBER", ColumnKind::Text},
                                {"APPROVERID", ColumnKind::Text},
                                {"PROGRESS", ColumnKind::Flag},
                                {"DATEREQUIRED", ColumnKind::DateTime},
                                {"AMOUNT", ColumnKind::Double}};
  // Dates lie at noon, not midnight, so a bare date in a filter falls before that day's row: d(20)
  // is not below #2024-01-20# but is matched by >= '2024-01-20'.
  auto d = [](int day) { return Variant(sys::makeDate(2024, 1, day, 12, 0, 0)); };
  std::vector<std::vector<Variant>> rows{{1, 10, 1, "X1", "alice", true, d(10), 1.5},
                                         {2, 10, 2, "X2", "bob", false, d(20), 2.5},
                                         {3, 11, 1, "10", "O'Neil", true, d(31), 10.0},
                                         {4, 11, 2, "9", "ALICE", false, Variant::null(), Variant::null()},
                                         {5, 12, 1, Variant::null(), "carol", false, d(5), -3.0}};
  return Recordset::fabricate(std::move(fields), std::move(rows));
}

// Walks the set from its first visible row and leaves the cursor at Eof, so a caller that reads
// fields afterwards must call MoveFirst again. An empty set gives an empty list, which relies on
// MoveFirst not raising there.
std::vector<int32_t> visibleIds(Recordset& rs) {
  std::vector<int32_t> ids;
  for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) ids.push_back(rs.Fields()["APPROVALID"].Value().toInt32());
  return ids;
}

struct FilterCase {
  const char* name;
  const char* criteria;
  std::vector<int32_t> ids;
};

class FilterCriteria : public ::testing::TestWithParam<FilterCase> {};

// RecordCount counts the visible rows only. Bof is checked after the walk has reached Eof, so it
// may be true only when the filter shows nothing.
TEST_P(FilterCriteria, ShowsTheMatchingRows) {
  auto rs = sample();
  rs->SetFilter(GetParam().criteria);
  EXPECT_EQ(visibleIds(*rs), GetParam().ids);
  EXPECT_EQ(rs->RecordCount(), static_cast<int32_t>(GetParam().ids.size()));
  EXPECT_EQ(rs->Bof(), GetParam().ids.empty());
}

// The literal decides the comparison for a text column. With '9', "10" sorts before "9" and only
// X1 and X2 are greater; with 9, "10" counts as ten and matches, while X1 and X2 are no numbers
// and drop out. Row 4 has a null AMOUNT, so even <> 0 leaves it out.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterCriteria,
    ::testing::Values(
        FilterCase{"numberEquals", "REQUISITIONID = 10", {1, 2}}, FilterCase{"noSpaces", "REQUISITIONID=11", {3, 4}},
        FilterCase{"fieldNameAnyCase", "requisitionid = 12", {5}}, FilterCase{"bracketedName", "[APPROVALID] = 3", {3}},
        FilterCase{"noMatch", "APPROVALID = 99", {}},
        FilterCase{"andOfTwoNumbers", " REQUISITIONID = 11 AND REQUISITIONLINENUMBER = 2", {4}},
        FilterCase{"textEquals", "SEQUENCENUMBER='X1'", {1}},
        FilterCase{"textIgnoresCase", "APPROVERID = 'alice'", {1, 4}},
        FilterCase{"doubledQuote", "APPROVERID = 'o''neil'", {3}},
        FilterCase{"textOrder", "SEQUENCENUMBER > '9'", {1, 2}},
        FilterCase{"numericTextField", "SEQUENCENUMBER > 9", {3}},
        FilterCase{"notEqual", "REQUISITIONID <> 10", {3, 4, 5}}, FilterCase{"lessOrEqual", "APPROVALID <= 2", {1, 2}},
        FilterCase{"greaterOrEqual", "APPROVALID >= 4", {4, 5}}, FilterCase{"doubleValue", "AMOUNT < 2", {1, 5}},
        FilterCase{"negativeNumber", "AMOUNT = -3", {5}}, FilterCase{"flagAsNumber", "PROGRESS = 1", {1, 3}},
        FilterCase{"flagAsText", "PROGRESS = 'False'", {2, 4, 5}},
        FilterCase{"hashDate", "DATEREQUIRED < #2024-01-20#", {1, 5}},
        FilterCase{"textDate", "DATEREQUIRED >= '2024-01-20'", {2, 3}},
        FilterCase{"nullMatchesNothing", "AMOUNT <> 0", {1, 2, 3, 5}},
        FilterCase{"orOfTwo", "APPROVALID = 1 OR APPROVALID = 5", {1, 5}},
        FilterCase{"andBindsTighter", "APPROVALID = 1 OR REQUISITIONID = 11 AND REQUISITIONLINENUMBER = 1", {1, 3}},
        FilterCase{"parentheses", "(APPROVALID = 1 OR REQUISITIONID = 11) AND REQUISITIONLINENUMBER = 1", {1, 3}},
        FilterCase{"nestedParentheses", "((REQUISITIONID = 10) AND (PROGRESS = 0 OR APPROVERID = 'ALICE'))", {1, 2}},
        FilterCase{"keywordsAnyCase", "approvalid = 1 or approvalid = 2 and requisitionid = 10", {1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FilterCriteria, UnreadableCriteriaRaise3001) {
  // Besides broken syntax the list holds values that do not suit their column, such as a text or a
  // date against an integer, and LIKE with a number.
  const char* bad[] = {"REQUISITIONID",
                       "REQUISITIONID = ",
                       "REQUISITIONID == 1",
                       "NOSUCHFIELD = 1",
                       "REQUISITIONID = 'abc'",
                       "APPROVERID = 'unclosed",
                       "(APPROVALID = 1",
                       "APPROVALID = 1 AND",
                       "APPROVALID = 1 XOR APPROVALID = 2",
                       "DATEREQUIRED < #no date#",
                       "APPROVALID = #2024-01-01#",
                       "APPROVALID LIKE 1",
                       "APPROVALID = 1)"};
  for (const char* criteria : bad) {
    auto rs = sample();
    try {
      rs->SetFilter(criteria);
      // ADD_FAILURE records the failure without throwing, so the handler below does not swallow
      // it.
      ADD_FAILURE() << "accepted: " << criteria;
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.number(), adoerr::kInvalidArgument) << criteria;
      // The message has to quote the whole criteria text, so that a caller can see which filter
      // was refused.
      EXPECT_NE(e.description().find(criteria), std::string::npos) << e.description();
    }
    // The failed filter leaves the rows as they were.
    EXPECT_EQ(rs->RecordCount(), 5) << criteria;
  }
}

TEST(FilterCriteria, NestingIsBoundedAndChainsAreNot) {
  // nested(2) gives "((APPROVALID = 3))".
  auto nested = [](int depth) {
    return std::string(static_cast<size_t>(depth), '(') + "APPROVALID = 3" +
           std::string(static_cast<size_t>(depth), ')');
  };
  auto rs = sample();
  rs->SetFilter(nested(64));
  EXPECT_EQ(visibleIds(*rs), (std::vector<int32_t>{3}));
  // Thousands of parentheses are refused as unreadable criteria, not by exhausting the stack.
  for (int depth : {65, 5000}) {
    auto deep = sample();
    AutomationError e = testing::requiredError([&] { deep->SetFilter(nested(depth)); });
    EXPECT_EQ(e.number(), adoerr::kInvalidArgument);
    EXPECT_NE(e.description().find("nested more than 64 deep"), std::string::npos) << e.description();
    EXPECT_EQ(deep->RecordCount(), 5);
  }
  // A long chain of conditions, as a list of ids gives, reads and matches.
  std::string chain = "APPROVALID = 2";
  // The ids 100 to 49999 match no row. Row 2 has PROGRESS false, so it stays visible only if AND
  // binds tighter than OR; read strictly from left to right, the first AND PROGRESS = 1 would drop
  // it.
  for (int id = 100; id < 50000; ++id) chain += " OR APPROVALID = " + std::to_string(id) + " AND PROGRESS = 1";
  chain += " OR APPROVALID = 4";
  // The filter for id 3 is still set here. Ids 2 and 4 can appear only because a new filter is
  // tested against the whole set, not against the rows visible before.
  rs->SetFilter(chain);
  EXPECT_EQ(visibleIds(*rs), (std::vector<int32_t>{2, 4}));
}

TEST(FilterCriteria, ClearingShowsEveryRowAgain) {
  for (const Variant& clear : {Variant(""), Variant(0), Variant("  ")}) {
    auto rs = sample();
    rs->SetFilter("REQUISITIONID = 10");
    ASSERT_EQ(rs->RecordCount(), 2);
    rs->SetFilter(clear);
    EXPECT_EQ(visibleIds(*rs), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  }
  auto rs = sample();
  // Of the numbers tried, 0 removes the filter and 7 is refused.
  EXPECT_THROW(rs->SetFilter(Variant(7)), AutomationError);
}

TEST(FilterCriteria, EditsAddsAndDeletesWhileFiltered) {
  auto rs = sample();
  rs->SetFilter("REQUISITIONID = 10");
  rs->Fields()["SEQUENCENUMBER"].SetValue("X9");  // row 1
  rs->MoveNext();
  rs->Delete();  // row 2
  rs->AddNew();
  rs->Fields()["APPROVALID"].SetValue(6);
  rs->Fields()["REQUISITIONID"].SetValue(99);
  // Update ends the addition but keeps it pending, which is why CancelBatch can still drop the row
  // further down.
  rs->Update();
  // The new row stays visible although the filter does not match it, until the filter is set again.
  EXPECT_EQ(visibleIds(*rs), (std::vector<int32_t>{1, 6}));
  // Setting the same text again is not a no-op: the rows are tested anew, and row 6 with
  // REQUISITIONID 99 disappears.
  rs->SetFilter("REQUISITIONID = 10");
  EXPECT_EQ(visibleIds(*rs), (std::vector<int32_t>{1}));
  rs->MoveFirst();
  EXPECT_EQ(rs->Fields()["SEQUENCENUMBER"].Value().toText(), "X9");
  rs->SetFilter("");
  EXPECT_EQ(visibleIds(*rs), (std::vector<int32_t>{1, 3, 4, 5, 6}));
  // Cancelling the batch restores the edit and the deletion and drops the new row.
  rs->CancelBatch();
  // Row 2 comes back at its old place between 1 and 3, not at the end.
  EXPECT_EQ(visibleIds(*rs), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  rs->MoveFirst();
  EXPECT_EQ(rs->Fields()["SEQUENCENUMBER"].Value().toText(), "X1");
}

}  // namespace
}  // namespace stovial::db
