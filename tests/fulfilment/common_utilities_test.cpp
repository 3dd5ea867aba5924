// Clause builders: each basket named once, its line numbers in lists of at most 500.
#include "fulfilment/common_utilities.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/db_fixture.h"

namespace stovial::fulfilment {
namespace {

using Entries = std::vector<std::pair<int32_t, int32_t>>;

// A send set of (basket, line) entries under the keys 1, 2, ...
DictionaryPtr setOf(const Entries& entries) {
  auto set = Dictionary::create();
  int16_t key = 1;
  for (const auto& [id, line] : entries) {
    auto entry = Dictionary::create();
    entry->Add(Variant("REQUISITIONID"), Variant(id));
    entry->Add(Variant("REQUISITIONLINENUMBER"), Variant(line));
    // Each entry gets its own key, so a repeated pair stays in the set twice: {7, 3}, {7, 1}, {7,
    // 3} become keys 1, 2 and 3. Dropping repeats is thus left to the clause builders.
    set->Add(Variant(key++), Variant(entry));
  }
  return set;
}

// The lines first..last of basket `id`.
Entries linesOf(int32_t id, int32_t first, int32_t last) {
  Entries entries;
  for (int32_t line = first; line <= last; ++line) entries.emplace_back(id, line);
  return entries;
}

// "a,b,...": the numbers first..last.
std::string numbers(int32_t first, int32_t last) {
  std::string text;
  // The comma goes before each number except the first, so 1 to 3 gives "1,2,3" with no comma at
  // either end.
  for (int32_t n = first; n <= last; ++n) text += (n == first ? "" : ",") + std::to_string(n);
  return text;
}

size_t occurrences(const std::string& text, const std::string& piece) {
  size_t found = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++found;
  return found;
}

TEST(CommonUtilities, EachBasketIsNamedOnceWithItsLinesInOneList) {
  struct Case {
    std::string name;
    Entries entries;
    std::string header, lines;
  };
  // The expected texts fix the blanks too: each basket's part begins with a blank and the parts
  // are joined by " OR ", which is why two blanks follow OR. Exactly 500 lines still fit one list
  // and get no inner parentheses.
  for (const Case& c : {
           Case{"an empty set", {}, "", ""},
           Case{"one line", {{7, 1}}, " REQUISITIONID = 7", " (REQUISITIONID = 7 AND REQUISITIONLINENUMBER IN (1))"},
           Case{"lines in the set's order, a repeated one once",
                {{7, 3}, {7, 1}, {7, 3}},
                " REQUISITIONID = 7",
                " (REQUISITIONID = 7 AND REQUISITIONLINENUMBER IN (3,1))"},
           Case{"two baskets in the order of their first entries",
                {{8, 2}, {7, 1}, {8, 4}},
                " REQUISITIONID = 8 OR  REQUISITIONID = 7",
                " (REQUISITIONID = 8 AND REQUISITIONLINENUMBER IN (2,4)) OR  (REQUISITIONID = 7 AND "
                "REQUISITIONLINENUMBER IN (1))"},
           Case{"a full list", linesOf(7, 1, 500), " REQUISITIONID = 7",
                " (REQUISITIONID = 7 AND REQUISITIONLINENUMBER IN (" + numbers(1, 500) + "))"},
       }) {
    SCOPED_TRACE(c.name);
    DictionaryPtr set = setOf(c.entries);
    EXPECT_EQ(FormRequisitionOrClause(set), c.header);
    EXPECT_EQ(FormRequisitionLineOrClause(set), c.lines);
    // For the empty set this is the bare word " Where" with no condition after it, so a statement
    // needs at least one entry in the set.
    EXPECT_EQ(FormRequisitionWhereClause(set), " Where" + c.header);
    EXPECT_EQ(FormRequisitionLineWhereClause(set), " Where" + c.lines);
  }
}

TEST(CommonUtilities, MoreLinesThanOneListHoldsGoIntoListsOfFiveHundred) {
  DictionaryPtr set = setOf(linesOf(7, 1, 501));
  EXPECT_EQ(FormRequisitionLineOrClause(set), " (REQUISITIONID = 7 AND (REQUISITIONLINENUMBER IN (" + numbers(1, 500) +
                                                  ") OR REQUISITIONLINENUMBER IN (501)))");
  Entries two = linesOf(7, 1, 1500);
  Entries other = linesOf(9, 1, 2);
  two.insert(two.begin() + 700, other.begin(), other.end());
  set = setOf(two);
  EXPECT_EQ(FormRequisitionOrClause(set), " REQUISITIONID = 7 OR  REQUISITIONID = 9");
  std::string lines = FormRequisitionLineOrClause(set);
  // REQUISITIONLINENUMBER does not contain this text, so the count is that of the basket
  // conditions alone.
  EXPECT_EQ(occurrences(lines, "REQUISITIONID"), 2u);
  // Three lists for the 1500 lines of basket 7 and one for basket 9.
  EXPECT_EQ(occurrences(lines, "REQUISITIONLINENUMBER IN"), 4u);
  EXPECT_EQ(lines, " (REQUISITIONID = 7 AND (REQUISITIONLINENUMBER IN (" + numbers(1, 500) +
                       ") OR REQUISITIONLINENUMBER IN (" + numbers(501, 1000) + ") OR REQUISITIONLINENUMBER IN (" +
                       numbers(1001, 1500) + "))) OR  (REQUISITIONID = 9 AND REQUISITIONLINENUMBER IN (1,2))");
}

// The clauses of a large set as the databases take them.
class CommonUtilitiesOnDb : public testing::DbTest {};

TEST_P(CommonUtilitiesOnDb, TheClausesOfFifteenHundredLinesSelectAndUpdateThem) {
  // The recursion yields 1 to 1600, a hundred more than the set will name, so there are rows the
  // clauses must leave out.
  std::string numbers =
      "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 1600) "
      "INSERT INTO REQUISITIONLINE (REQUISITIONID, REQUISITIONLINENUMBER, LINESTATUS) ";
  db().execute(numbers + "SELECT 7, k, 23 FROM n");
  db().execute(numbers + "SELECT 9, k, 23 FROM n WHERE k < 3");
  Entries entries = linesOf(7, 1, 1500);
  entries.emplace_back(9, 2);
  DictionaryPtr set = setOf(entries);
  // 1500 lines of basket 7 and one of basket 9.
  EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM REQUISITIONLINE" + FormRequisitionLineWhereClause(set)).toInt32(), 1501);
  // The Or form brings no keyword, so the statement supplies WHERE itself.
  EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM REQUISITIONLINE WHERE " + FormRequisitionLineOrClause(set)).toInt32(),
            1501);
  // The basket clause ignores line numbers and takes all rows of both baskets: 1600 + 2.
  EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM REQUISITIONLINE" + FormRequisitionWhereClause(set)).toInt32(), 1602);
  db().execute("UPDATE REQUISITIONLINE SET LINESTATUS = 25" + FormRequisitionLineWhereClause(set));
  EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM REQUISITIONLINE WHERE LINESTATUS = 25").toInt32(), 1501);
  EXPECT_EQ(db().scalar("SELECT MIN(REQUISITIONLINENUMBER) FROM REQUISITIONLINE WHERE LINESTATUS = 23 AND "
                        "REQUISITIONID = 7")
                .toInt32(),
            1501);
}

STOVIAL_DB_TEST_SUITE(CommonUtilitiesOnDb);

}  // namespace
}  // namespace stovial::fulfilment
