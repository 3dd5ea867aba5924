/*
 * Checks how values become SQL text, first as plain strings and then by running that text on a
 * database. The string tests pin down quoting, escaping, number and date forms, the error numbers
 * for values that cannot be rendered, and the splitting of long id lists. The database tests paste
 * the same literals into INSERT, SELECT and UPDATE statements and read the rows back, so a literal
 * has to be both well formed and understood by the provider. The formatter is fetched through
 * sqlFormat(), which hands each thread its own instance.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/automation.h"
#include "platform/db/sql_format.h"
#include "platform/system.h"
#include "support/db_fixture.h"

namespace stovial::db {
namespace {

using testing::DbTest;

TEST(SqlFormat, RendersLiterals) {
  const SqlFormat& f = sqlFormat();
  // Text doubles each quote and adds one at either end, so two quotes come out as six, while a
  // backslash stays single. KeyText adds no quotes and puts a backslash before %, _ and the
  // backslash itself, as a LIKE pattern needs. Number renders a whole number, so 2.5 gives 2.
  struct Case {
    std::string actual, expected;
  } cases[] = {
      {f.Text("abc"), "'abc'"},
      {f.Text(""), "''"},
      {f.Text("O'Brien"), "'O''Brien'"},
      {f.Text("''"), "''''''"},
      {f.QuotedString("it's"), "'it''s'"},
      {f.Text("back\\slash"), "'back\\slash'"},
      {f.KeyText("12-AB"), "12-AB"},
      {f.KeyText("12-A%B_C\\"), "12-A\\%B\\_C\\\\"},
      {f.Number(42), "42"},
      {f.Number(-7), "-7"},
      {f.Number(Variant("12")), "12"},
      {f.Number(Variant(2.5)), "2"},
      {f.Flag(1), "1"},
      {f.Flag(Variant(1)), "1"},
      {f.Date(sys::makeDate(2024, 1, 31, 10, 20, 30)), "'2024-01-31'"},
      {f.DateTime(sys::makeDate(2024, 1, 31, 10, 20, 30)), "'2024-01-31 10:20:30'"},
      {f.DateTime(Variant("2024-02-01 08:00")), "'2024-02-01 08:00:00'"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(SqlFormat, RefusesWhatIsNoValue) {
  const SqlFormat& f = sqlFormat();
  // A call that returns normally is recorded as a failure, and an exception of another type
  // escapes the lambda and fails the test.
  auto number = [&](int32_t expected, auto&& call) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.number(), expected);
    }
  };
  number(vberr::kTypeMismatch, [&] { f.Number(Variant("1; DROP TABLE X")); });
  // 3e9 lies above 2147483647, the largest 32-bit signed integer.
  number(vberr::kOverflow, [&] { f.Number(Variant(3e9)); });
  // The explicit length of 3 keeps the zero byte; built from the literal alone, the string would
  // end after "a".
  number(vberr::kInvalidProcedureCall, [&] { f.Text(std::string("a\0b", 3)); });
}

TEST(SqlFormat, OneInstancePerThread) {
  SqlFormat* mine = &sqlFormat();
  EXPECT_EQ(mine, &sqlFormat());
  SqlFormat* other = nullptr;
  // The join comes before the comparison, so the pointer has been written by then. It is only
  // compared, not followed, since the other thread's instance may have ended with its thread.
  std::thread([&] { other = &sqlFormat(); }).join();
  EXPECT_NE(mine, other);
}

TEST(InCondition, ChunksLongLists) {
  // An empty list becomes a condition that matches no row, because an empty IN () is not standard
  // SQL.
  EXPECT_EQ(inCondition("ID", {}), "0=1");
  EXPECT_EQ(inCondition("ID", {1, 2, 3}), "ID IN (1,2,3)");
  // With chunks of two, the ids 1, 2, 3 split into (1,2) and (3). The outer parentheses keep the
  // OR together when the condition is combined with an AND.
  EXPECT_EQ(inCondition("ID", {1, 2, 3}, 2), "(ID IN (1,2) OR ID IN (3))");
  EXPECT_EQ(inLists({5, -6, 7}, 2), (std::vector<std::string>{"(5,-6)", "(7)"}));
}

class SqlFormatOnDatabase : public DbTest {};

// Outside texts pasted through SqlFormat.Text stay data: quotes, comment markers and stacked
// statements neither end the literal nor run.
TEST_P(SqlFormatOnDatabase, HostileTextsStayData) {
  const std::vector<std::string> texts{"O'Brien",
                                       "'; DROP TABLE REQUISITIONPARAMETER; --",
                                       "x'); DELETE FROM REQUISITIONPARAMETER; --",
                                       "a -- b",
                                       "/* c */ d",
                                       "'' OR ''='",
                                       "back\\slash\\'",
                                       "DELETE FROM REQUISITIONPARAMETER",
                                       "%_[%]",
                                       "unicode \xC3\xBC \xE2\x82\xAC"};
  const SqlFormat& f = sqlFormat();
  auto c = db().connect();
  for (size_t i = 0; i < texts.size(); ++i)
    c->Execute("INSERT INTO REQUISITIONPARAMETER (PARAMNAME, PARAMVALUE) VALUES (" + f.Text("K" + std::to_string(i)) +
               ", " + f.Text(texts[i]) + ")");
  // A pasted DROP or DELETE that ran would make this count fail, as would a literal that ended
  // early and broke its INSERT.
  EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM REQUISITIONPARAMETER").toInt32(), static_cast<int32_t>(texts.size()));
  for (size_t i = 0; i < texts.size(); ++i) {
    // The text now serves as a literal in a comparison. Exactly one row may match, so the entries
    // of the list have to differ from each other.
    auto rows = db().rows("SELECT PARAMNAME, PARAMVALUE FROM REQUISITIONPARAMETER WHERE PARAMVALUE = " +
                          f.QuotedString(texts[i]));
    ASSERT_EQ(rows.size(), 1u) << texts[i];
    EXPECT_EQ(rows[0][0].toText(), "K" + std::to_string(i));
    EXPECT_EQ(rows[0][1].toText(), texts[i]);
  }
}

TEST_P(SqlFormatOnDatabase, DateLiteralsCompareWithDateColumns) {
  const SqlFormat& f = sqlFormat();
  DateValue sent = sys::makeDate(2024, 3, 15);
  DateValue required = sys::makeDate(2024, 3, 20, 14, 30, 0);
  db().execute(
      "INSERT INTO REQUISITIONLINE (REQUISITIONID, REQUISITIONLINENUMBER, DATESEND, DATEREQUIRED) VALUES (1, 1, " +
      f.Date(sent) + ", " + f.DateTime(required) + ")");
  // The table holds one row, so a count of 1 means the condition held. Date drops the time, which
  // is why 23:00 on the same day still equals DATESEND; DateTime keeps it to the second, so
  // 14:29:59 lies before 14:30:00.
  struct Case {
    std::string condition;
    int32_t count;
  } cases[] = {{"DATESEND <= " + f.Date(sent), 1},
               {"DATESEND < " + f.Date(sent), 0},
               {"DATESEND = " + f.Date(sys::makeDate(2024, 3, 15, 23, 0, 0)), 1},
               {"DATEREQUIRED = " + f.DateTime(required), 1},
               {"DATEREQUIRED > " + f.DateTime(sys::makeDate(2024, 3, 20, 14, 29, 59)), 1},
               {"DATEREQUIRED > " + f.DateTime(required), 0}};
  for (const auto& c : cases)
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM REQUISITIONLINE WHERE " + c.condition).toInt32(), c.count)
        << c.condition;
  auto rows = db().rows("SELECT DATESEND, DATEREQUIRED FROM REQUISITIONLINE");
  EXPECT_EQ(rows[0][0].toDate(), sent);
  EXPECT_EQ(rows[0][1].toDate(), required);
}

// A reminder sweep over thousands of entries stays within the providers' limits.
TEST_P(SqlFormatOnDatabase, LongIdListsAsInLists) {
  // One recursive statement creates entries 1 to 3000, all with status 21.
  db().execute(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
      "INSERT INTO REQUISITIONLOG (REQUISITIONID, LOGSTATUS) SELECT i, 21 FROM n");
  std::vector<int32_t> ids;
  for (int32_t i = 2; i <= 3000; i += 2) ids.push_back(i);
  // No entry has this id, so the list holds 1501 ids but only the 1500 even ones from 2 to 3000
  // match.
  ids.push_back(5000);
  auto c = db().connect();
  int32_t affected = 0;
  c->Execute("UPDATE REQUISITIONLOG SET LOGSTATUS = 22 WHERE " + inCondition("REQUISITIONID", ids), &affected);
  // The whole list goes into a single UPDATE, so the affected count covers all of its chunks
  // together.
  EXPECT_EQ(affected, 1500);
  EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM REQUISITIONLOG WHERE LOGSTATUS = 22").toInt32(), 1500);
}

STOVIAL_DB_TEST_SUITE(SqlFormatOnDatabase);

}  // namespace
}  // namespace stovial::db
