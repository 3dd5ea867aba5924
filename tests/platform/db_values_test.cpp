/*
 * Checks the conversions between Variant values and database columns in both directions. A
 * declared type gives a column kind; toStored uses the kind to turn a value into what is written,
 * and fromText uses it to read a provider's text back. The two differ on bad input: toStored
 * raises an error, while fromText keeps the text as it is. Dates travel as ISO text, whose parser
 * has a test of its own at the end.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/automation.h"
#include "platform/db/errors.h"
#include "platform/db/sql_format.h"
#include "platform/db/values.h"
#include "platform/system.h"

namespace stovial::db {
namespace {

// Case and a length in parentheses do not matter. A smallint column is a Flag, so what is written
// to it becomes 0 or 1. A column without a declared type is Unknown, for which toStored keeps the
// value's own type.
TEST(KindFromDeclaredType, ReadsTheSchemaTypes) {
  struct Case {
    const char* declared;
    ColumnKind kind;
  } cases[] = {{"INTEGER", ColumnKind::Integer},
               {"smallint", ColumnKind::Flag},
               {"DOUBLE", ColumnKind::Double},
               {"DOUBLE PRECISION", ColumnKind::Double},
               {"DATE", ColumnKind::Date},
               {"DATETIME", ColumnKind::DateTime},
               {"TIMESTAMP(0)", ColumnKind::DateTime},
               {"TEXT", ColumnKind::Text},
               {"varchar(20)", ColumnKind::Text},
               {"", ColumnKind::Unknown}};
  for (const auto& c : cases) EXPECT_EQ(kindFromDeclaredType(c.declared), c.kind) << c.declared;
}

struct StoreCase {
  const char* name;
  Variant value;
  ColumnKind kind;
  // The comparison covers the held type as well as the value, so int64_t 1 does not match 1.0.
  // std::monostate is the database's NULL.
  StoredValue stored;
};

class ToStored : public ::testing::TestWithParam<StoreCase> {};

// The column name serves error messages, and these cases raise none.
TEST_P(ToStored, ConvertsByColumnKind) {
  EXPECT_EQ(toStored(GetParam().value, GetParam().kind, "T.C"), GetParam().stored);
}

// An uninitialized Variant is stored as NULL, just like Null. Halves round to the even neighbour,
// so 2.5 gives 2, not 3. True may arrive as -1 but is stored as 1. A Date column drops the time of
// day, while a DateTime column keeps it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToStored,
    ::testing::Values(StoreCase{"nullIsNull", Variant::null(), ColumnKind::Integer, std::monostate{}},
                      StoreCase{"emptyIsNull", Variant(), ColumnKind::Text, std::monostate{}},
                      StoreCase{"numericTextToInteger", Variant("42"), ColumnKind::Integer, int64_t{42}},
                      StoreCase{"halfToEven", Variant(2.5), ColumnKind::Integer, int64_t{2}},
                      StoreCase{"trueFlagIsOne", Variant(true), ColumnKind::Flag, int64_t{1}},
                      StoreCase{"minusOneFlagIsOne", Variant(-1), ColumnKind::Flag, int64_t{1}},
                      StoreCase{"textFlag", Variant("False"), ColumnKind::Flag, int64_t{0}},
                      StoreCase{"textToDouble", Variant("2.25"), ColumnKind::Double, 2.25},
                      StoreCase{"dateTextToDate", Variant("2024-01-31 10:20:30"), ColumnKind::Date,
                                std::string("2024-01-31")},
                      StoreCase{"dateToDateTime", Variant(sys::makeDate(2024, 1, 31, 10, 20, 30)), ColumnKind::DateTime,
                                std::string("2024-01-31 10:20:30")},
                      StoreCase{"numberToText", Variant(12), ColumnKind::Text, std::string("12")},
                      StoreCase{"unknownKeepsType", Variant(1.5), ColumnKind::Unknown, 1.5}),
    [](const auto& info) { return std::string(info.param.name); });

// A text must convert as a whole, so "12abc" is refused rather than read as 12. 3000000000 would
// fit the int64_t that is stored, but it is above 2147483647, the largest 32-bit integer.
TEST(ToStored, RefusesValuesTheColumnCannotHold) {
  struct Case {
    Variant value;
    ColumnKind kind;
  } cases[] = {{Variant("abc"), ColumnKind::Integer},
               {Variant("12abc"), ColumnKind::Integer},
               {Variant("3000000000"), ColumnKind::Integer},
               {Variant("no date"), ColumnKind::Date},
               {Variant("2024-13-01"), ColumnKind::DateTime},
               {Variant("maybe"), ColumnKind::Flag},
               {Variant("x"), ColumnKind::Double}};
  for (const auto& c : cases) {
    try {
      toStored(c.value, c.kind, "REQUISITIONLINE.PRODUCTID");
      // Reached when toStored returns without an error. ADD_FAILURE does not end the test, so the
      // remaining cases still run.
      ADD_FAILURE() << c.value.toText() << " was accepted";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.number(), dberr::kCannotConvert);
      // The message has to name both the column and the refused value, so that the reader can find
      // the bad input.
      EXPECT_NE(e.description().find("REQUISITIONLINE.PRODUCTID"), std::string::npos) << e.description();
      EXPECT_NE(e.description().find(c.value.toText()), std::string::npos) << e.description();
    }
  }
}

// These values are refused before the column kind matters: even an Unknown column, which otherwise
// keeps a value's type, does not take them.
TEST(ToStored, RefusesNulTextsAndNonFiniteNumbersWhateverTheColumn) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    // The NUL text needs its explicit length of 3; built from the bare literal, the string would
    // end after "a".
    Variant value;
    int32_t number;
  } cases[] = {{"NUL", Variant(std::string("a\0b", 3)), vberr::kInvalidProcedureCall},
               {"infinity", Variant(inf), vberr::kOverflow},
               {"minus infinity", Variant(-inf), vberr::kOverflow},
               {"NaN", Variant(std::numeric_limits<double>::quiet_NaN()), vberr::kOverflow}};
  // The refusal by the SQL text formatter, kept so that the loop can require the same wording from
  // toStored.
  std::string sqlTextRefusal;
  try {
    sqlFormat().Text(std::string("a\0b", 3));
  } catch (const AutomationError& e) {
    sqlTextRefusal = e.description();
  }
  for (const auto& c : cases) {
    for (ColumnKind kind : {ColumnKind::Text, ColumnKind::Unknown, ColumnKind::Double, ColumnKind::Integer}) {
      // "a\0b" is no number either, so for number columns another error could come first. It is
      // tried with two kinds and each non-finite number with four, 14 combinations in all.
      if (c.number == vberr::kInvalidProcedureCall && kind != ColumnKind::Text && kind != ColumnKind::Unknown) continue;
      try {
        toStored(c.value, kind, "REQUISITIONLINE.LINEQUANTITY");
        ADD_FAILURE() << c.name << " was stored as " << kindName(kind);
      } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), c.number) << c.name << " as " << kindName(kind) << ": " << e.description();
        if (c.number == vberr::kInvalidProcedureCall) {
          EXPECT_EQ(e.description(), sqlTextRefusal);
        } else {
          EXPECT_NE(e.description().find("REQUISITIONLINE.LINEQUANTITY"), std::string::npos) << e.description();
        }
      }
    }
  }
  // The largest finite double still passes, so the overflow check must refuse only what is not
  // finite.
  EXPECT_EQ(toStored(Variant(std::numeric_limits<double>::max()), ColumnKind::Double, "T.C"),
            StoredValue(std::numeric_limits<double>::max()));
}

// The result's type matters as much as its value: "0" in a Flag column has to come back as a
// Boolean, not as a number.
TEST(FromText, ReadsProviderTexts) {
  EXPECT_EQ(fromText("t", ColumnKind::Flag).toBool(), true);
  EXPECT_EQ(fromText("0", ColumnKind::Flag).type(), VarType::Boolean);
  EXPECT_EQ(fromText("42", ColumnKind::Integer).type(), VarType::Int32);
  // Above 2147483647 the value no longer fits Int32 and is widened to Double, which holds
  // 5000000000 exactly.
  EXPECT_EQ(fromText("5000000000", ColumnKind::Integer).type(), VarType::Double);
  EXPECT_EQ(fromText("2024-01-31", ColumnKind::Date).toDate(), sys::makeDate(2024, 1, 31));
  EXPECT_EQ(fromText("2024-01-31 10:20:30", ColumnKind::DateTime).toDate(), sys::makeDate(2024, 1, 31, 10, 20, 30));
  // A value that does not read as its column's kind stays the text it is.
  EXPECT_EQ(fromText("garbage", ColumnKind::Integer).toText(), "garbage");
}

// Seconds may be absent, and "T" may replace the blank. A zone offset is accepted but not applied:
// 10:20:30+02 stays 10:20:30. Other trailing characters make the whole text fail.
TEST(ParseIsoDateTime, AcceptsTheProviderForms) {
  struct Case {
    const char* text;
    bool ok;
    DateValue expected;
  } cases[] = {{"2024-01-31", true, sys::makeDate(2024, 1, 31)},
               {"2024-01-31 10:20", true, sys::makeDate(2024, 1, 31, 10, 20)},
               {"2024-01-31T10:20:30", true, sys::makeDate(2024, 1, 31, 10, 20, 30)},
               {"2024-01-31 10:20:30+02", true, sys::makeDate(2024, 1, 31, 10, 20, 30)},
               {"31.01.2024", false, {}},
               {"2024-01-31x", false, {}},
               {"2024-02-30 25:00:00", false, {}}};
  for (const auto& c : cases) {
    DateValue d;
    EXPECT_EQ(parseIsoDateTime(c.text, d), c.ok) << c.text;
    // Refused rows carry a default date, which is not compared.
    if (c.ok) {
      EXPECT_EQ(isoDateTime(d), isoDateTime(c.expected)) << c.text;
    }
  }
  DateValue fraction;
  // An assertion, since the difference below means nothing if the parse failed.
  ASSERT_TRUE(parseIsoDateTime("2024-01-31 10:20:30.5", fraction));
  // A DateValue counts days, so the difference times 86400 is in seconds. Subtracting two large
  // day counts leaves a rounding error, hence the tolerance of a millisecond.
  EXPECT_NEAR((fraction.days - sys::makeDate(2024, 1, 31, 10, 20, 30).days) * 86400, 0.5, 1e-3);
}

}  // namespace
}  // namespace stovial::db
