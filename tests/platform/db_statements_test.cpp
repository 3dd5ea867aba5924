/*
 * Checks how SQL text is cut into statements, told apart as query or write, and searched for
 * function calls to rename. The split cases form a table of input and expected statements run
 * through one parameterized test; the other tests call their function directly. Quoted text and
 * comments recur throughout, because words inside them must not count as SQL.
 */
#include <gtest/gtest.h>

#include "platform/db/statements.h"

namespace stovial::db {
namespace {

struct SplitCase {
  // Becomes part of the test's name, so GoogleTest needs it to be unique and made of letters,
  // digits and underscores.
  const char* name;
  const char* sql;
  // In input order, without the separating semicolons or the blanks around each statement. Empty
  // when the text holds no statement, as for " ;; ".
  std::vector<std::string> statements;
};

class SplitStatements : public ::testing::TestWithParam<SplitCase> {};

// Comparing whole vectors checks the number of statements, their order and their exact text at
// once.
TEST_P(SplitStatements, GivesEachStatement) { EXPECT_EQ(splitStatements(GetParam().sql), GetParam().statements); }

// A semicolon ends a statement, and so does an INSERT or UPDATE that follows a complete one
// without a separator. Such a word starts nothing when it is in text, a comment or brackets, when
// it is part of a longer name, or when it continues the open statement, as after FOR, DO or a WITH
// clause. Comments stay in the statement they stand in.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitStatements,
    ::testing::Values(
        SplitCase{"single", " SELECT 1 ", {"SELECT 1"}},
        SplitCase{
            "semicolons", "DELETE FROM A; INSERT INTO A VALUES (1);", {"DELETE FROM A", "INSERT INTO A VALUES (1)"}},
        SplitCase{"empty", " ;; ", {}},
        // SQL Server batches: statements follow each other without a separator.
        SplitCase{"noSeparator",
                  " Delete From T  Where USERID = 'a' And REQUISITIONID = 5 Insert into T (A, B) Values ( 'a' ,5)"
                  " Insert into T (A, B) Values ( 'a' ,6)",
                  {"Delete From T  Where USERID = 'a' And REQUISITIONID = 5", "Insert into T (A, B) Values ( 'a' ,5)",
                   "Insert into T (A, B) Values ( 'a' ,6)"}},
        SplitCase{"twoUpdates",
                  "UPDATE F SET X = 0 WHERE ID IN (1,2) UPDATE F SET X = 1 WHERE ID IN (3)",
                  {"UPDATE F SET X = 0 WHERE ID IN (1,2)", "UPDATE F SET X = 1 WHERE ID IN (3)"}},
        SplitCase{"keywordInText",
                  "INSERT INTO T VALUES ('x; DELETE FROM T') UPDATE T SET A = 'update'",
                  {"INSERT INTO T VALUES ('x; DELETE FROM T')", "UPDATE T SET A = 'update'"}},
        SplitCase{"quoteInText", "SELECT 'it''s; delete' FROM T", {"SELECT 'it''s; delete' FROM T"}},
        SplitCase{"commentMarkers",
                  "SELECT 1 -- ; DELETE FROM T\n; SELECT 2 /* ; UPDATE */",
                  {"SELECT 1 -- ; DELETE FROM T", "SELECT 2 /* ; UPDATE */"}},
        SplitCase{"insertSelect", "INSERT INTO T SELECT * FROM U", {"INSERT INTO T SELECT * FROM U"}},
        SplitCase{"forUpdate", "SELECT * FROM T FOR UPDATE", {"SELECT * FROM T FOR UPDATE"}},
        SplitCase{"upsert",
                  "INSERT INTO T VALUES (1) ON CONFLICT DO UPDATE SET A = 1",
                  {"INSERT INTO T VALUES (1) ON CONFLICT DO UPDATE SET A = 1"}},
        SplitCase{"withDelete", "WITH X AS (SELECT 1) DELETE FROM T", {"WITH X AS (SELECT 1) DELETE FROM T"}},
        SplitCase{"inParentheses",
                  "SELECT (SELECT 1) FROM T WHERE A IN (SELECT B FROM U)",
                  {"SELECT (SELECT 1) FROM T WHERE A IN (SELECT B FROM U)"}},
        SplitCase{"bracketName", "SELECT [delete] FROM T", {"SELECT [delete] FROM T"}},
        SplitCase{"openingUpdate", " UPDATE T SET A = 1 ", {"UPDATE T SET A = 1"}},
        SplitCase{"keywordsInNames", "SELECT UPDATEDBY, DELETED FROM T", {"SELECT UPDATEDBY, DELETED FROM T"}},
        SplitCase{"commentOnly", " -- nothing ", {"-- nothing"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Leading blanks and letter case do not matter, WITH counts as a query, and empty text is not one.
TEST(IsQuery, ByFirstWord) {
  EXPECT_TRUE(isQuery("  select 1"));
  EXPECT_TRUE(isQuery("WITH x AS (SELECT 1) SELECT * FROM x"));
  EXPECT_FALSE(isQuery("UPDATE T SET A = 1"));
  EXPECT_FALSE(isQuery(""));
}

// A word inside a leading comment must not decide: "-- SELECT\nDELETE FROM T" begins with DELETE.
TEST(IsQuery, ReadsTheFirstWordAfterComments) {
  EXPECT_TRUE(isQuery("-- UPDATE T\nSELECT 1"));
  EXPECT_TRUE(isQuery("/* DELETE */ select 1"));
  EXPECT_FALSE(isQuery("-- SELECT\nDELETE FROM T"));
}

}  // namespace
}  // namespace stovial::db

namespace stovial::db {
namespace {

// A call is the whole name followed by an opening parenthesis, in any case and with blanks
// between, which are kept: "left (" becomes "f (". LEFT JOIN has no parenthesis, and LEFTOVER and
// XLEFT are other names.
TEST(RenameFunction, RenamesCallsOnly) {
  struct Case {
    const char* sql;
    const char* renamed;
  } cases[] = {
      {"SELECT LEFT(A,1) FROM T", "SELECT f(A,1) FROM T"},
      {"WHERE left (SEQUENCENUMBER,1) = 'X'", "WHERE f (SEQUENCENUMBER,1) = 'X'"},
      {"SELECT * FROM T LEFT JOIN U ON T.A = U.A", "SELECT * FROM T LEFT JOIN U ON T.A = U.A"},
      {"SELECT 'LEFT(' , \"LEFT\"(1) -- LEFT(\n", "SELECT 'LEFT(' , \"LEFT\"(1) -- LEFT(\n"},
      {"SELECT LEFTOVER(1), XLEFT(2)", "SELECT LEFTOVER(1), XLEFT(2)"},
  };
  for (const auto& c : cases) EXPECT_EQ(renameFunction(c.sql, "LEFT", "f"), c.renamed) << c.sql;
}

}  // namespace
}  // namespace stovial::db
