/*
 * Checks the Variant value type: its conversions, kinds, equality and arrays, and the text helpers
 * beside it. Most tests run a table of labelled cases in which each row holds an input and either
 * the expected result or the expected error number. The numeric conversions share one runner,
 * checkNumberCases, and four of them also share the list of inputs that have no number. Arrays are
 * tested for bounds, for refusing a change without damage, and for being copied as values. Only
 * the decimal comma fixture changes state outside a test, and it puts the thread's regional
 * settings back.
 */
#include "platform/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/dictionary.h"
#include "platform/system.h"
#include "platform/text.h"
#include "support/errors.h"

namespace stovial {
namespace {

using testing::errorNumber;

// Zero marks a case that should succeed, so a table cannot ask for an error numbered zero.
constexpr int32_t kNone = 0;

// The kinds every conversion table starts from.
Variant emptyV() { return Variant(); }
Variant anArray() { return Variant(VariantArray(std::vector<Variant>{Variant(int32_t{1})})); }
Variant anObject() { return Variant(Dictionary::create()); }
// The C++ type passed to the constructor decides which kind the Variant stores, so these helpers
// cast first. The casts narrow without any check, so a case must pass a number that fits the kind
// it names.
Variant i16(int v) { return Variant(static_cast<int16_t>(v)); }
Variant i32(int64_t v) { return Variant(static_cast<int32_t>(v)); }
Variant byteV(int v) { return Variant(static_cast<uint8_t>(v)); }

// A case of a numeric conversion: the value expected, or the error number raised.
struct NumberCase {
  std::string label;
  Variant input;
  // A double holds every bool, byte, 16-bit and 32-bit integer exactly, so one table type serves
  // all the target types and the comparison can be exact.
  double expected;
  int32_t error = kNone;
};

// Runs each case through the given conversion. A case with an error number passes only when that
// very number is raised; its expected value is not looked at.
template <class Convert>
void checkNumberCases(const std::vector<NumberCase>& cases, Convert convert) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.error != kNone) {
      EXPECT_EQ(errorNumber([&] { convert(c.input); }), c.error);
      continue;
    }
    // Catching the error here turns an unexpected raise into one failed case with its number.
    // Otherwise the exception would end the test and hide the cases after it.
    try {
      EXPECT_EQ(static_cast<double>(convert(c.input)), c.expected);
    } catch (const AutomationError& e) {
      ADD_FAILURE() << "raised " << e.number();
    }
  }
}

NumberCase raises(std::string label, Variant input, int32_t error) {
  return {std::move(label), std::move(input), 0, error};
}

// Cases every conversion to a number shares: the kinds that have no number.
std::vector<NumberCase> withoutNumber() {
  // Three different errors are kept apart: Null is an invalid use of Null, Nothing asks for an
  // object, and the others are type mismatches. An empty text is among them, although the Empty
  // kind converts to 0. Date and time texts are refused as well, even though a Variant that holds
  // a date does convert to its day number.
  return {raises("Null", Variant::null(), vberr::kInvalidUseOfNull),
          raises("Missing", Variant::missing(), vberr::kTypeMismatch),
          raises("array", anArray(), vberr::kTypeMismatch),
          raises("object", anObject(), vberr::kTypeMismatch),
          raises("Nothing", Variant::nothing(), vberr::kObjectRequired),
          raises("non-numeric text", "abc", vberr::kTypeMismatch),
          raises("empty text", "", vberr::kTypeMismatch),
          raises("blank text", "   ", vberr::kTypeMismatch),
          raises("two numbers", "1 2", vberr::kTypeMismatch),
          raises("number and letters", "12abc", vberr::kTypeMismatch),
          raises("date text", "2023-01-01", vberr::kTypeMismatch),
          raises("time text", "12:30", vberr::kTypeMismatch)};
}

// The first list is taken by value and extended, so the caller's shared list in the second
// argument is left as it is.
std::vector<NumberCase> join(std::vector<NumberCase> a, const std::vector<NumberCase>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(VariantConversion, ToBool) {
  // Any number other than zero is True and nothing is rounded first, so 0.4 is True although it
  // would convert to the integer 0. Text may be True or False in any case, or a number. The 1 in
  // the expected column is a C++ true cast to double, not the -1 that True gives in the signed
  // conversions.
  std::vector<NumberCase> cases = {
      {"Empty", emptyV(), 0},
      {"True", Variant(true), 1},
      {"False", Variant(false), 0},
      {"byte 0", byteV(0), 0},
      {"byte 200", byteV(200), 1},
      {"16-bit -5", i16(-5), 1},
      {"32-bit 0", i32(0), 0},
      {"double 0", Variant(0.0), 0},
      {"double 0.4 (not rounded)", Variant(0.4), 1},
      {"date 0", Variant::date(0), 0},
      {"date 2.5", Variant::date(2.5), 1},
      {"text True", "True", 1},
      {"text false in lower case", "false", 0},
      {"text TRUE", "TRUE", 1},
      {"numeric text with blanks", " 1 ", 1},
      {"numeric text 0", "0", 0},
      {"numeric text 0.0", "0.0", 0},
      {"numeric text -2.5", "-2.5", 1},
      raises("Null", Variant::null(), vberr::kInvalidUseOfNull),
      raises("Missing", Variant::missing(), vberr::kTypeMismatch),
      raises("array", anArray(), vberr::kTypeMismatch),
      raises("object", anObject(), vberr::kTypeMismatch),
      raises("Nothing", Variant::nothing(), vberr::kObjectRequired),
      raises("non-numeric text", "yes", vberr::kTypeMismatch),
      raises("empty text", "", vberr::kTypeMismatch),
  };
  checkNumberCases(cases, [](const Variant& v) { return v.toBool(); });
}

TEST(VariantConversion, ToByte) {
  // Rounding comes before the range check, and halves go to the even neighbour: 254.5 becomes 254,
  // 255.4 becomes 255, and 255.5 becomes 256 and overflows. At the lower end -0.5 rounds to zero
  // and fits while -0.6 rounds to -1 and does not. True gives 255 although a 16-bit -1 overflows,
  // so a Boolean cannot simply pass through its number.
  auto cases = join(
      {
          {"Empty", emptyV(), 0},
          {"True is all bits set", Variant(true), 255},
          {"False", Variant(false), 0},
          {"byte", byteV(200), 200},
          {"16-bit 255", i16(255), 255},
          raises("16-bit 256", i16(256), vberr::kOverflow),
          raises("16-bit -1", i16(-1), vberr::kOverflow),
          {"32-bit 7", i32(7), 7},
          {"0.5 to even", Variant(0.5), 0},
          {"1.5 to even", Variant(1.5), 2},
          {"-0.5 rounds to zero", Variant(-0.5), 0},
          {"254.5 to even", Variant(254.5), 254},
          {"255.4", Variant(255.4), 255},
          raises("255.5 rounds to 256", Variant(255.5), vberr::kOverflow),
          raises("-0.6 rounds to -1", Variant(-0.6), vberr::kOverflow),
          {"date 2.5", Variant::date(2.5), 2},
          {"numeric text with blanks", " 12 ", 12},
          raises("text 256", "256", vberr::kOverflow),
      },
      withoutNumber());
  checkNumberCases(cases, [](const Variant& v) { return v.toByte(); });
}

TEST(VariantConversion, ToInt16) {
  // The two limits behave differently because halves go to the even neighbour. 32767.5 lies
  // between 32767 and 32768, goes to the even 32768 and overflows, while -32768.5 goes to the even
  // -32768 and fits. Text is read as a number first and then rounded by the same rule, so the text
  // -3.5 gives -4.
  auto cases = join(
      {
          {"Empty", emptyV(), 0},
          {"True", Variant(true), -1},
          {"False", Variant(false), 0},
          {"byte", byteV(200), 200},
          {"16-bit", i16(-5), -5},
          {"32-bit at the upper limit", i32(32767), 32767},
          {"32-bit at the lower limit", i32(-32768), -32768},
          raises("32-bit above the limit", i32(32768), vberr::kOverflow),
          raises("32-bit below the limit", i32(-32769), vberr::kOverflow),
          {"2.5 to even", Variant(2.5), 2},
          {"3.5 to even", Variant(3.5), 4},
          {"-2.5 to even", Variant(-2.5), -2},
          {"-3.5 to even", Variant(-3.5), -4},
          {"0.5 to even", Variant(0.5), 0},
          {"2.4999", Variant(2.4999), 2},
          {"2.5001", Variant(2.5001), 3},
          {"32767.4", Variant(32767.4), 32767},
          raises("32767.5 rounds to 32768", Variant(32767.5), vberr::kOverflow),
          {"-32768.5 rounds to even -32768", Variant(-32768.5), -32768},
          raises("-32768.6", Variant(-32768.6), vberr::kOverflow),
          raises("infinity", Variant(std::numeric_limits<double>::infinity()), vberr::kOverflow),
          {"date 2.5", Variant::date(2.5), 2},
          {"date 3.5", Variant::date(3.5), 4},
          {"numeric text with blanks", "  42  ", 42},
          {"text 2.5", "2.5", 2},
          {"text -3.5", "-3.5", -4},
          {"text with exponent", "1e3", 1000},
          {"text with plus sign", "+7", 7},
          {"hexadecimal text", "&HFF", 255},
          raises("text 40000", "40000", vberr::kOverflow),
          raises("text 32767.5", "32767.5", vberr::kOverflow),
      },
      withoutNumber());
  checkNumberCases(cases, [](const Variant& v) { return v.toInt16(); });
}

TEST(VariantConversion, ToInt32) {
  // The limits are tested with fractions because a double still holds them exactly at this size:
  // 2147483647.4 fits and 2147483647.5 does not. Not-a-number needs care, since it compares false
  // with both limits and would slip through a check that only asks whether a value lies outside
  // them. The text 1e400 is a well-formed number that is too large, so it is an overflow and not a
  // type mismatch.
  auto cases = join(
      {
          {"Empty", emptyV(), 0},
          {"True", Variant(true), -1},
          {"False", Variant(false), 0},
          {"byte", byteV(255), 255},
          {"16-bit", i16(-32768), -32768},
          {"32-bit", i32(100000), 100000},
          {"2.5 to even", Variant(2.5), 2},
          {"3.5 to even", Variant(3.5), 4},
          {"-2.5 to even", Variant(-2.5), -2},
          {"-3.5 to even", Variant(-3.5), -4},
          {"1.5 to even", Variant(1.5), 2},
          {"-0.5 to even", Variant(-0.5), 0},
          {"99.99", Variant(99.99), 100},
          {"2147483647.4", Variant(2147483647.4), 2147483647},
          raises("2147483647.5 rounds above the limit", Variant(2147483647.5), vberr::kOverflow),
          {"-2147483648.5 rounds to even -2147483648", Variant(-2147483648.5), -2147483648.0},
          raises("-2147483648.6", Variant(-2147483648.6), vberr::kOverflow),
          raises("1e10", Variant(1e10), vberr::kOverflow),
          raises("not a number", Variant(std::nan("")), vberr::kOverflow),
          {"date", Variant::date(44927.75), 44928},
          {"numeric text with blanks", " 123456 ", 123456},
          {"numeric text with a tab", "\t5", 5},
          {"text 2.5", "2.5", 2},
          {"text 3.5", "3.5", 4},
          {"text -1e3", "-1e3", -1000},
          {"text of the upper limit", "2147483647", 2147483647},
          raises("text above the limit", "2147483648", vberr::kOverflow),
          raises("text 1e400 beyond a double", "1e400", vberr::kOverflow),
      },
      withoutNumber());
  checkNumberCases(cases, [](const Variant& v) { return v.toInt32(); });
}

TEST(VariantConversion, ToDouble) {
  // The accepted texts are narrower than what the C library's strtod reads: inf and 0x10 are type
  // mismatches here. The word True is refused too, although a Boolean True converts to -1. A date
  // gives its day number unchanged, so -1.25 keeps its sign and fraction.
  auto cases = join(
      {
          {"Empty", emptyV(), 0},
          {"True", Variant(true), -1},
          {"False", Variant(false), 0},
          {"byte", byteV(9), 9},
          {"16-bit", i16(-7), -7},
          {"32-bit", i32(-100000), -100000},
          {"double", Variant(2.5), 2.5},
          {"date", Variant::date(-1.25), -1.25},
          {"numeric text with blanks", " 1.5 ", 1.5},
          {"negative fraction", "-0.25", -0.25},
          {"leading point", ".5", 0.5},
          {"small exponent", "1E-05", 1e-5},
          {"large exponent", "1e20", 1e20},
          raises("text 1e400 beyond a double", "1e400", vberr::kOverflow),
          raises("two signs", "--1", vberr::kTypeMismatch),
          raises("sign alone", "-", vberr::kTypeMismatch),
          raises("infinity text", "inf", vberr::kTypeMismatch),
          raises("C hexadecimal", "0x10", vberr::kTypeMismatch),
          raises("text True", "True", vberr::kTypeMismatch),
      },
      withoutNumber());
  checkNumberCases(cases, [](const Variant& v) { return v.toDouble(); });
}

TEST(VariantConversion, ToDate) {
  // Both date texts and numeric texts are accepted, so 2.5 as text is the same moment as the
  // double 2.5. A number must lie from -657434, the first day of year 100, up to but not including
  // 2958466; the last day may still carry a time, as 2958465.5 does. A number outside that range
  // overflows, while a calendar date that does not exist, such as 31 April, is a type mismatch.
  std::vector<NumberCase> cases = {
      {"Empty", emptyV(), 0},
      {"True", Variant(true), -1},
      {"byte", byteV(2), 2},
      {"16-bit", i16(-3), -3},
      {"32-bit", i32(36526), 36526},
      {"double with time", Variant(2.5), 2.5},
      {"date", Variant::date(-1.25), -1.25},
      {"ISO date text", "2023-01-31", sys::makeDate(2023, 1, 31).days},
      {"ISO date text with blanks", " 2023-01-31 ", sys::makeDate(2023, 1, 31).days},
      {"ISO date and time", "2023-01-31 10:20:30", sys::makeDate(2023, 1, 31, 10, 20, 30).days},
      {"ISO date and time with T", "2023-01-31T10:20:30", sys::makeDate(2023, 1, 31, 10, 20, 30).days},
      {"time alone", "12:00:00", 0.5},
      {"time without seconds", "06:00", 0.25},
      {"US literal", "12/31/2000", sys::makeDate(2000, 12, 31).days},
      {"leap day", "2024-02-29", sys::makeDate(2024, 2, 29).days},
      {"numeric text", "2.5", 2.5},
      {"first date the platform holds", Variant(-657434.0), -657434},
      {"last date the platform holds", Variant(2958465.5), 2958465.5},
      raises("before year 100", Variant(-657435.0), vberr::kOverflow),
      raises("after year 9999", Variant(2958466.0), vberr::kOverflow),
      raises("1e10", Variant(1e10), vberr::kOverflow),
      raises("29 February of a common year", "2023-02-29", vberr::kTypeMismatch),
      raises("31 April", "2023-04-31", vberr::kTypeMismatch),
      raises("month 13", "2023-13-01", vberr::kTypeMismatch),
      raises("hour 25", "25:00:00", vberr::kTypeMismatch),
      raises("minute 60", "10:60", vberr::kTypeMismatch),
      raises("date with trailing text", "2023-01-31x", vberr::kTypeMismatch),
      raises("non-date text", "abc", vberr::kTypeMismatch),
      raises("empty text", "", vberr::kTypeMismatch),
      raises("Null", Variant::null(), vberr::kInvalidUseOfNull),
      raises("Missing", Variant::missing(), vberr::kTypeMismatch),
      raises("array", anArray(), vberr::kTypeMismatch),
      raises("object", anObject(), vberr::kTypeMismatch),
      raises("Nothing", Variant::nothing(), vberr::kObjectRequired),
  };
  checkNumberCases(cases, [](const Variant& v) { return v.toDate().days; });
}

// The text counterpart of NumberCase; expected stays empty and unread when error is set.
struct TextCase {
  std::string label;
  Variant input;
  std::string expected;
  int32_t error = kNone;
};

TEST(VariantConversion, ToText) {
  // Doubles are written with at most 15 significant digits, which turns 0.1 + 0.2 into 0.3.
  // Exponents begin at 1E+15 and at 1E-05, so 123456789012345 and 0.0001 are still written out,
  // and negative zero loses its sign. A date out of range can be stored without an error: these
  // rows build it outside the check, and only toText raises the overflow.
  std::vector<TextCase> cases = {
      {"Empty", emptyV(), ""},
      {"True", Variant(true), "True"},
      {"False", Variant(false), "False"},
      {"byte", byteV(200), "200"},
      {"16-bit", i16(-5), "-5"},
      {"32-bit", i32(-100000), "-100000"},
      {"text unchanged", " a b ", " a b "},
      {"whole double without fraction", Variant(5.0), "5"},
      {"zero", Variant(0.0), "0"},
      {"negative zero", Variant(-0.0), "0"},
      {"hundred", Variant(100.0), "100"},
      {"negative fraction", Variant(-2.5), "-2.5"},
      {"0.1 + 0.2", Variant(0.1 + 0.2), "0.3"},
      {"1/3", Variant(1.0 / 3.0), "0.333333333333333"},
      {"2/3", Variant(2.0 / 3.0), "0.666666666666667"},
      {"0.0001", Variant(0.0001), "0.0001"},
      {"1E-05", Variant(1e-5), "1E-05"},
      {"1.5E-10", Variant(1.5e-10), "1.5E-10"},
      {"15 digits", Variant(123456789012345.0), "123456789012345"},
      {"1E+15", Variant(1e15), "1E+15"},
      {"16 digits rounded to 15", Variant(1234567890123456.0), "1.23456789012346E+15"},
      {"1E+20", Variant(1e20), "1E+20"},
      {"1E+100", Variant(1e100), "1E+100"},
      {"-1E+20", Variant(-1e20), "-1E+20"},
      {"date 0", Variant::date(0), "1899-12-30"},
      {"date 1", Variant::date(1), "1899-12-31"},
      {"date 2.5", Variant::date(2.5), "1900-01-01 12:00:00"},
      {"time alone", Variant::date(0.5), "12:00:00"},
      {"negative date", Variant::date(-1), "1899-12-29"},
      {"negative date with time", Variant::date(-1.25), "1899-12-29 06:00:00"},
      {"time alone written negative", Variant::date(-0.5), "12:00:00"},
      {"date with time", Variant(sys::makeDate(2023, 7, 4, 8, 9, 10)), "2023-07-04 08:09:10"},
      {"one second before midnight", Variant(sys::makeDate(2023, 1, 1, 23, 59, 59)), "2023-01-01 23:59:59"},
      {"last second of 9999", Variant(sys::makeDate(9999, 12, 31, 23, 59, 59)), "9999-12-31 23:59:59"},
      {"first day of year 100", Variant(sys::makeDate(100, 1, 1)), "0100-01-01"},
      {"date past 9999", Variant::date(2958466), "", vberr::kOverflow},
      {"date far before year 100", Variant::date(-1.08e207), "", vberr::kOverflow},
      {"date of no number", Variant::date(std::nan("")), "", vberr::kOverflow},
      {"Null", Variant::null(), "", vberr::kInvalidUseOfNull},
      {"Missing", Variant::missing(), "", vberr::kTypeMismatch},
      {"array", anArray(), "", vberr::kTypeMismatch},
      {"object", anObject(), "", vberr::kTypeMismatch},
      {"Nothing", Variant::nothing(), "", vberr::kObjectRequired},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.error != kNone) {
      EXPECT_EQ(errorNumber([&] { (void)c.input.toText(); }), c.error);
      continue;
    }
    try {
      EXPECT_EQ(c.input.toText(), c.expected);
    } catch (const AutomationError& e) {
      ADD_FAILURE() << "raised " << e.number();
    }
  }
}

TEST(VariantConversion, RoundTripOfDoubleText) {
  for (double d : {0.1, 1.0 / 3.0, -123.456, 1e-5, 1e20, 98765.4321}) {
    SCOPED_TRACE(d);
    std::string text = Variant(d).toText();
    EXPECT_EQ(Variant(text).toText(), text);
    // The written text keeps 15 digits and a double may need 17, so the value comes back close but
    // not always equal. The tolerance is relative to fit both 1e-5 and 1e20: for 1/3 the text is
    // off by about 3.3e-16 and 3.3e-15 is allowed.
    EXPECT_NEAR(Variant(text).toDouble(), d, std::abs(d) * 1e-14);
  }
}

// Nothing is an object reference that refers to no object, so it gives a null pointer where the
// conversions to numbers and text raise an error. Asking for the wrong class with as also gives
// null. Other kinds raise, including Null and Empty, which might be mistaken for a null object.
TEST(VariantConversion, ToObject) {
  auto dict = Dictionary::create();
  EXPECT_EQ(Variant(dict).toObject(), dict);
  EXPECT_EQ(Variant(dict).as<Dictionary>(), dict);
  EXPECT_EQ(Variant(dict).as<Collection>(), nullptr);
  EXPECT_EQ(Variant::nothing().toObject(), nullptr);
  for (const Variant& v : {emptyV(), Variant::null(), Variant::missing(), i32(1), Variant("x"), anArray()}) {
    SCOPED_TRACE(v.typeName());
    EXPECT_EQ(errorNumber([&] { (void)v.toObject(); }), vberr::kObjectRequired);
  }
}

// Replaces the decimal symbol for this thread for the length of one test. Without the teardown,
// later tests on the thread would write 1,5 where their tables expect 1.5.
class DecimalComma : public ::testing::Test {
 protected:
  void SetUp() override { sys::setRegionalSettings(sys::RegionalSettings{",", 1031}); }
  void TearDown() override { sys::setRegionalSettings(std::nullopt); }
};

TEST_F(DecimalComma, NumbersReadAndWriteTheServersSymbol) {
  EXPECT_EQ(Variant("1,5").toDouble(), 1.5);
  EXPECT_EQ(Variant(" -0,25 ").toDouble(), -0.25);
  EXPECT_EQ(Variant("2,5").toInt32(), 2);
  EXPECT_EQ(Variant(1.5).toText(), "1,5");
  // The mantissa is a bare 1 with no fraction, so no decimal symbol appears whatever the setting.
  EXPECT_EQ(formatDouble(1e-5), "1E-05");
  EXPECT_EQ(Variant(1.0 / 3.0).toText(), "0,333333333333333");
  EXPECT_TRUE(Variant("3,75").isNumericText());
}

TEST(VariantKinds, TypePredicatesAndNames) {
  struct Case {
    Variant v;
    VarType type;
    std::string name;
  };
  // Two names differ from the kind they belong to: Missing reports Error, and an object reports
  // its class, or Nothing when it refers to none. The text x is built from a character pointer, a
  // string and a string view, because C++ prefers turning a pointer into a bool over building a
  // string, and the literal could otherwise end up as a Boolean.
  std::vector<Case> cases = {
      {emptyV(), VarType::Empty, "Empty"},
      {Variant::null(), VarType::Null, "Null"},
      {Variant::missing(), VarType::Missing, "Error"},
      {Variant(true), VarType::Boolean, "Boolean"},
      {byteV(1), VarType::Byte, "Byte"},
      {i16(1), VarType::Int16, "Integer"},
      {i32(1), VarType::Int32, "Long"},
      {Variant(1.0), VarType::Double, "Double"},
      {Variant::date(1), VarType::Date, "Date"},
      {Variant("x"), VarType::Text, "String"},
      {Variant(std::string("x")), VarType::Text, "String"},
      {Variant(std::string_view("x")), VarType::Text, "String"},
      {anArray(), VarType::Array, "Variant()"},
      {anObject(), VarType::Object, "Dictionary"},
      {Variant(Collection::create()), VarType::Object, "Collection"},
      {Variant::nothing(), VarType::Object, "Nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.v.type(), c.type);
    EXPECT_EQ(c.v.typeName(), c.name);
    // Each question is put to every kind in the table, so a predicate that also answers true for a
    // neighbouring kind fails. Nothing is the one case with two true answers: it is both an object
    // and Nothing.
    EXPECT_EQ(c.v.isEmpty(), c.type == VarType::Empty);
    EXPECT_EQ(c.v.isNull(), c.type == VarType::Null);
    EXPECT_EQ(c.v.isMissing(), c.type == VarType::Missing);
    EXPECT_EQ(c.v.isArray(), c.type == VarType::Array);
    EXPECT_EQ(c.v.isObject(), c.type == VarType::Object);
    EXPECT_EQ(c.v.isText(), c.type == VarType::Text);
    EXPECT_EQ(c.v.isDate(), c.type == VarType::Date);
    EXPECT_EQ(c.v.isNothing(), c.name == "Nothing");
  }
}

TEST(VariantKinds, IsNumeric) {
  struct Case {
    std::string label;
    Variant v;
    bool numeric;
  };
  std::vector<Case> cases = {
      {"Empty", emptyV(), true},
      {"Null", Variant::null(), false},
      {"Missing", Variant::missing(), false},
      {"Boolean", Variant(false), true},
      {"byte", byteV(1), true},
      {"16-bit", i16(1), true},
      {"32-bit", i32(1), true},
      {"double", Variant(1.5), true},
      {"date", Variant::date(1), false},
      {"array", anArray(), false},
      {"object", anObject(), false},
      {"Nothing", Variant::nothing(), false},
      {"integer text", "12", true},
      {"text with blanks", "  -1.5 ", true},
      {"text with exponent", "1E-05", true},
      {"hexadecimal text", "&H1F", true},
      {"empty text", "", false},
      {"blank text", " ", false},
      {"letters", "abc", false},
      {"two numbers", "1 2", false},
      {"date text", "2023-01-01", false},
      {"text True", "True", false},
      {"point alone", ".", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.v.isNumericText(), c.numeric);
  }
}

struct EqualityCase {
  std::string label;
  Variant a, b;
  bool equal;
  // Asks for a comparison of texts that ignores case; the default compares them exactly.
  bool textCompare = false;
};

TEST(VariantEquality, Rules) {
  auto dict = Dictionary::create();
  // Numbers, Booleans and dates compare by value across kinds, with True as -1, so True differs
  // from 1. A number never equals its text in these cases. Null equals nothing, not even another
  // Null. Empty equals zero, False and the empty text, but not the text 0 or a blank. Objects
  // compare by identity: the two dictionaries in the different objects row are both empty and
  // still unequal.
  std::vector<EqualityCase> cases = {
      {"16-bit and double", i16(1), Variant(1.0), true},
      {"byte and 32-bit", byteV(1), i32(1), true},
      {"True and -1", Variant(true), i16(-1), true},
      {"True and 1", Variant(true), i32(1), false},
      {"False and 0", Variant(false), Variant(0.0), true},
      {"date and its number", Variant::date(2), i32(2), true},
      {"date and double with time", Variant::date(2.5), Variant(2.5), true},
      {"different numbers", Variant(0.5), i32(0), false},
      {"same text", "abc", "abc", true},
      {"text in other case, binary", "abc", "ABC", false},
      {"text in other case, text compare", "abc", "ABC", true, true},
      {"text with trailing blank", "abc ", "abc", false, true},
      {"number and its text", i32(1), "1", false},
      {"double and its text", Variant(1.5), "1.5", false},
      {"Null and Null", Variant::null(), Variant::null(), false},
      {"Null and 0", Variant::null(), i32(0), false},
      {"Null and empty text", Variant::null(), "", false},
      {"Null and Empty", Variant::null(), emptyV(), false},
      {"Empty and Empty", emptyV(), emptyV(), true},
      {"Empty and 0", emptyV(), i32(0), true},
      {"Empty and 0.0", emptyV(), Variant(0.0), true},
      {"Empty and False", emptyV(), Variant(false), true},
      {"Empty and 1", emptyV(), i16(1), false},
      {"Empty and empty text", emptyV(), "", true},
      {"Empty and text 0", emptyV(), "0", false},
      {"Empty and blank", emptyV(), " ", false},
      {"same object", Variant(dict), Variant(dict), true},
      {"different objects", Variant(dict), anObject(), false},
      {"Nothing and Nothing", Variant::nothing(), Variant::nothing(), true},
      {"object and Nothing", Variant(dict), Variant::nothing(), false},
      {"object and number", Variant(dict), i32(0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.a.equals(c.b, c.textCompare), c.equal);
    // Swapping the sides must not change the answer, which matters most where the two kinds differ
    // and each side could apply its own rule.
    EXPECT_EQ(c.b.equals(c.a, c.textCompare), c.equal) << "reversed";
  }
}

TEST(VariantEquality, ArraysAndMissingCannotBeCompared) {
  // An error is wanted here, not false, whichever value stands on the other side. Even Empty,
  // which equals several other kinds, raises when it meets an array or Missing.
  for (const Variant& other : {i32(1), Variant("x"), anArray(), emptyV()}) {
    SCOPED_TRACE(other.typeName());
    EXPECT_EQ(errorNumber([&] { (void)anArray().equals(other); }), vberr::kTypeMismatch);
    EXPECT_EQ(errorNumber([&] { (void)other.equals(Variant::missing()); }), vberr::kTypeMismatch);
  }
}

// ---- arrays ---------------------------------------------------------------------------------

std::vector<Variant> letters(std::initializer_list<const char*> texts) {
  std::vector<Variant> v;
  // Each pointer is handed to the Variant constructor in place, so the items are of the text kind
  // and keep the order given.
  for (const char* t : texts) v.emplace_back(t);
  return v;
}

TEST(VariantArrayBounds, EmptyArrays) {
  // Four ways to get an empty array must agree on the bounds 0 to -1. With the upper bound one
  // below the lower, a loop from one to the other runs no times and needs no special case.
  for (const VariantArray& a :
       {VariantArray(), VariantArray::withBounds(0, -1), VariantArray(std::vector<Variant>{}), Dictionary().Keys()}) {
    EXPECT_EQ(a.dimensions(), 1);
    EXPECT_EQ(a.lowerBound(), 0);
    EXPECT_EQ(a.upperBound(), -1);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(errorNumber([&] { (void)a.at(0); }), vberr::kSubscriptOutOfRange);
  }
  // Emptiness does not depend on a lower bound of 0: 1 to 0 is empty too. One step lower is an
  // error, as 0 to -2 would mean -1 items.
  EXPECT_EQ(VariantArray::withBounds(1, 0).upperBound(), 0);
  EXPECT_TRUE(VariantArray::withBounds(1, 0).empty());
  EXPECT_EQ(errorNumber([] { VariantArray::withBounds(0, -2); }), vberr::kSubscriptOutOfRange);
}

TEST(VariantArrayBounds, IndexesWithinTheBounds) {
  struct Case {
    std::string label;
    VariantArray array;
    int32_t lower, upper;
  };
  std::vector<Case> cases = {
      {"0-based from items", VariantArray(letters({"a", "b", "c"})), 0, 2},
      {"1-based from items", VariantArray(letters({"a", "b", "c"}), 1), 1, 3},
      {"negative lower bound", VariantArray(letters({"a", "b"}), -5), -5, -4},
      {"dimensioned 1 to 3", VariantArray::withBounds(1, 3), 1, 3},
      {"dimensioned 10 to 10", VariantArray::withBounds(10, 10), 10, 10},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.array.lowerBound(), c.lower);
    EXPECT_EQ(c.array.upperBound(), c.upper);
    EXPECT_EQ(c.array.lowerBound(1), c.lower);
    EXPECT_EQ(c.array.size(), static_cast<size_t>(c.upper - c.lower + 1));
    // All items are written before any is read, so two indexes that reach the same cell show up:
    // the later write would have replaced the earlier value.
    for (int32_t i = c.lower; i <= c.upper; ++i) c.array.at(i) = Variant(i * 10);
    for (int32_t i = c.lower; i <= c.upper; ++i) EXPECT_EQ(c.array.at(i).toInt32(), i * 10);
    // items() is the plain list behind the bounds, so its front is the item at the lower bound,
    // whether that is 0, 1 or -5.
    EXPECT_EQ(c.array.items().front().toInt32(), c.lower * 10);
    EXPECT_EQ(errorNumber([&] { (void)c.array.at(c.lower - 1); }), vberr::kSubscriptOutOfRange);
    EXPECT_EQ(errorNumber([&] { (void)c.array.at(c.upper + 1); }), vberr::kSubscriptOutOfRange);
    // Reading through a const reference selects the const form of at, which needs its own bounds
    // check.
    const VariantArray& constant = c.array;
    EXPECT_EQ(errorNumber([&] { (void)constant.at(c.upper + 1); }), vberr::kSubscriptOutOfRange);
    // Dimensions are numbered from 1, so on a one-dimensional array both 2 and 0 are out of range.
    EXPECT_EQ(errorNumber([&] { (void)c.array.upperBound(2); }), vberr::kSubscriptOutOfRange);
    EXPECT_EQ(errorNumber([&] { (void)c.array.lowerBound(0); }), vberr::kSubscriptOutOfRange);
    // Giving two subscripts to an array of one dimension is an error even when the first one is
    // valid.
    EXPECT_EQ(errorNumber([&] { (void)c.array.at(c.lower, 0); }), vberr::kSubscriptOutOfRange);
  }
}

// No upper bound reaches the largest 32-bit number, so every loop up to it ends; bounds whose
// count does not fit are refused too, and a refused change leaves the array as it was.
TEST(VariantArrayBounds, AnUpperBoundAtTheLargest32BitNumberIsAnOverflow) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  // The highest upper bound allowed is one below the largest number. The next line shows that an
  // empty array may still have the largest number as its lower bound, because its upper bound is
  // one less.
  EXPECT_EQ(VariantArray(letters({"a"}), kMax - 1).upperBound(), kMax - 1);
  EXPECT_EQ(VariantArray::withBounds(kMax, kMax - 1).upperBound(), kMax - 1);
  // A Bounds value is a lower bound and a count, so {kMax, 1} ends at kMax and is refused. From
  // kMin to kMax - 1 the upper bound itself would be allowed, but the count is 4294967295, more
  // than a signed 32-bit number holds.
  const std::vector<std::pair<const char*, std::function<void()>>> refused =
      {
          {"one item at the largest lower bound", [] { VariantArray(letters({"a"}), kMax); }},
          {"two items ending past it",
           [] {
    VariantArray(letters({"a", "b"}), kMax - 1);
           }},
          {"dimensioned up to it", [] { VariantArray::withBounds(0, kMax); }},
          {"a count beyond 32 bits", [] { VariantArray::withBounds(kMin, kMax - 1); }},
          {"two dimensions, the second up to it",
           [] {
    VariantArray(std::vector<VariantArray::Bounds>{{0, 1}, {kMax, 1}});
           }},
                                                                   };
  for (const auto& [what, make] : refused) EXPECT_EQ(errorNumber(make), vberr::kOverflow) << what;

  // This array already ends at the highest index allowed, so adding one item or stretching it by
  // one must fail. The checks after it look at the count, the bound and the item, since a change
  // refused halfway could have spoilt any of them.
  VariantArray a(letters({"a"}), kMax - 1);
  EXPECT_EQ(errorNumber([&] { a.push_back("b"); }), vberr::kOverflow);
  EXPECT_EQ(errorNumber([&] { a.resizePreserve(kMax); }), vberr::kOverflow);
  EXPECT_EQ(a.size(), 1u);
  EXPECT_EQ(a.upperBound(), kMax - 1);
  EXPECT_EQ(a.at(kMax - 1).toText(), "a");
}

TEST(VariantArrayBounds, ItemsStartEmpty) {
  // Items that nobody has assigned read as Empty, which later converts to 0 or to an empty text
  // without raising an error.
  VariantArray a = VariantArray::withBounds(1, 2);
  EXPECT_TRUE(a.at(1).isEmpty());
  EXPECT_TRUE(a.at(2).isEmpty());
}

TEST(VariantArrayBounds, RedimPreserve) {
  VariantArray a(letters({"a", "b"}), 1);
  // The argument is the new upper bound, not a count: with a lower bound of 1, an argument of 4
  // gives four items. Items within both the old and the new bounds stay, and added ones are Empty.
  a.resizePreserve(4);
  EXPECT_EQ(a.lowerBound(), 1);
  EXPECT_EQ(a.upperBound(), 4);
  EXPECT_EQ(a.at(1).toText(), "a");
  EXPECT_EQ(a.at(2).toText(), "b");
  EXPECT_TRUE(a.at(4).isEmpty());
  a.resizePreserve(1);
  EXPECT_EQ(a.upperBound(), 1);
  EXPECT_EQ(a.at(1).toText(), "a");
  EXPECT_EQ(errorNumber([&] { (void)a.at(2); }), vberr::kSubscriptOutOfRange);
  // One below the lower bound empties the array but keeps its lower bound of 1. Going one further,
  // to -1, would mean -1 items, so it is refused and the bounds stay at 1 to 0.
  a.resizePreserve(0);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.upperBound(), 0);
  EXPECT_EQ(errorNumber([&] { a.resizePreserve(-1); }), vberr::kSubscriptOutOfRange);
  EXPECT_EQ(a.lowerBound(), 1);
  EXPECT_EQ(a.upperBound(), 0);
}

TEST(VariantArrayBounds, PushBackGrowsTheUpperBound) {
  VariantArray a;
  a.push_back("x");
  EXPECT_EQ(a.upperBound(), 0);
  EXPECT_EQ(a.at(0).toText(), "x");
  // Growing moves only the upper bound; an array that starts at 3 still starts at 3 and the new
  // item lands at 4.
  VariantArray b(letters({"a"}), 3);
  b.push_back("b");
  EXPECT_EQ(b.lowerBound(), 3);
  EXPECT_EQ(b.upperBound(), 4);
  EXPECT_EQ(b.at(4).toText(), "b");
}

TEST(VariantArrayBounds, TwoDimensions) {
  using B = VariantArray::Bounds;
  struct Case {
    std::string label;
    std::vector<B> bounds;
  };
  // Each B is a lower bound and a count, so B{5, 3} covers 5 to 7. The shapes differ in row and
  // column counts and in lower bounds, so mixing up the two dimensions or forgetting to subtract a
  // lower bound shows.
  std::vector<Case> cases = {
      {"0..2 x 0..1", {B{0, 3}, B{0, 2}}},
      {"1..2 x 5..7", {B{1, 2}, B{5, 3}}},
      {"0..0 x 0..3", {B{0, 1}, B{0, 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    VariantArray grid(c.bounds);
    const B r = c.bounds[0], k = c.bounds[1];
    EXPECT_EQ(grid.dimensions(), 2);
    EXPECT_EQ(grid.lowerBound(1), r.lower);
    EXPECT_EQ(grid.upperBound(1), r.upper());
    EXPECT_EQ(grid.lowerBound(2), k.lower);
    EXPECT_EQ(grid.upperBound(2), k.upper());
    EXPECT_EQ(errorNumber([&] { (void)grid.upperBound(3); }), vberr::kSubscriptOutOfRange);
    EXPECT_EQ(grid.size(), static_cast<size_t>(r.count * k.count));
    // The value i * 100 + j is different for each cell, as j stays below 100: cell (2, 7) holds
    // 207. A cell that ends up in the wrong place is recognised by its number.
    for (int32_t i = r.lower; i <= r.upper(); ++i)
      for (int32_t j = k.lower; j <= k.upper(); ++j) grid.at(i, j) = Variant(i * 100 + j);
    for (int32_t i = r.lower; i <= r.upper(); ++i)
      for (int32_t j = k.lower; j <= k.upper(); ++j) EXPECT_EQ(grid.at(i, j).toInt32(), i * 100 + j);
    // Each subscript is checked against its own dimension. In a flat store, one column past the
    // end of the first row could otherwise reach the first cell of the second row without any
    // error.
    EXPECT_EQ(errorNumber([&] { (void)grid.at(r.upper() + 1, k.lower); }), vberr::kSubscriptOutOfRange);
    EXPECT_EQ(errorNumber([&] { (void)grid.at(r.lower, k.upper() + 1); }), vberr::kSubscriptOutOfRange);
    EXPECT_EQ(errorNumber([&] { (void)grid.at(r.lower - 1, k.lower); }), vberr::kSubscriptOutOfRange);
    // A grid takes exactly two subscripts, and push_back works only on one dimension, as a single
    // item would not fill a row or a column.
    EXPECT_EQ(errorNumber([&] { (void)grid.at(r.lower); }), vberr::kSubscriptOutOfRange);
    EXPECT_EQ(errorNumber([&] { grid.push_back(1); }), vberr::kSubscriptOutOfRange);

    // ReDim Preserve of the last dimension keeps every cell in its place.
    grid.resizePreserve(k.upper() + 2);
    EXPECT_EQ(grid.upperBound(1), r.upper());
    // Only the last dimension can change. For 1..2 x 5..7 the columns now run to 9, both rows keep
    // their values in 5 to 7, and column 9 is Empty.
    EXPECT_EQ(grid.upperBound(2), k.upper() + 2);
    for (int32_t i = r.lower; i <= r.upper(); ++i) {
      for (int32_t j = k.lower; j <= k.upper(); ++j) EXPECT_EQ(grid.at(i, j).toInt32(), i * 100 + j);
      EXPECT_TRUE(grid.at(i, k.upper() + 2).isEmpty());
    }
    // Shrinks the grid to its first column; the value of each row in that column has to survive.
    grid.resizePreserve(k.lower);
    EXPECT_EQ(grid.upperBound(2), k.lower);
    for (int32_t i = r.lower; i <= r.upper(); ++i) EXPECT_EQ(grid.at(i, k.lower).toInt32(), i * 100 + k.lower);

    // A failing ReDim leaves the grid as it was.
    EXPECT_EQ(errorNumber([&] { grid.resizePreserve(k.lower - 2); }), vberr::kSubscriptOutOfRange);
    EXPECT_EQ(grid.upperBound(2), k.lower);
    EXPECT_EQ(grid.at(r.upper(), k.lower).toInt32(), r.upper() * 100 + k.lower);
  }
}

TEST(VariantArrayBounds, NegativeCountIsOutOfRange) {
  using B = VariantArray::Bounds;
  // The total is a product of the counts, here 2 times -1. As an unsigned size that would become
  // enormous, so each count has to be checked before they are multiplied.
  EXPECT_EQ(errorNumber([] { VariantArray(std::vector<B>{B{0, 2}, B{0, -1}}); }), vberr::kSubscriptOutOfRange);
}

TEST(VariantArrayValue, AssignedCopiesAreIndependent) {
  Variant original(VariantArray(letters({"a", "b"})));
  Variant copy = original;
  // The copy is written to first, by an item and by growth, and the original must keep both its
  // items and its upper bound. Both directions are tested because an array shared until the first
  // write would have to separate whichever side writes.
  copy.array().at(0) = "changed";
  copy.array().push_back("c");
  EXPECT_EQ(original.array().at(0).toText(), "a");
  EXPECT_EQ(original.array().upperBound(), 1);
  EXPECT_EQ(copy.array().at(0).toText(), "changed");
  EXPECT_EQ(copy.array().upperBound(), 2);

  // And the other way round: changing the original leaves the copy alone.
  Variant second = original;
  original.array().at(1) = "B";
  EXPECT_EQ(second.array().at(1).toText(), "b");
}

TEST(VariantArrayValue, NestedArraysAreCopiedToo) {
  Variant inner(VariantArray(letters({"x"})));
  Variant outer(VariantArray(std::vector<Variant>{inner}));
  Variant copy = outer;
  // The change is made two levels down. A copy that duplicated only the outer list would still
  // share the inner array, and y would appear in outer as well. The variable inner must stay
  // unchanged too, because placing it in the outer array already made a copy.
  copy.array().at(0).array().at(0) = "y";
  EXPECT_EQ(outer.array().at(0).array().at(0).toText(), "x");
  EXPECT_EQ(inner.array().at(0).toText(), "x");
  EXPECT_EQ(copy.array().at(0).array().at(0).toText(), "y");
}

TEST(VariantArrayValue, ArrayReadFromADictionaryIsACopy) {
  auto dict = Dictionary::create();
  dict->Add("list", Variant(VariantArray(letters({"a"}))));
  // Reading the item into a Variant copies the array, so later changes to that Variant do not
  // reach the dictionary.
  Variant read = dict->Item("list");
  read.array().at(0) = "b";
  EXPECT_EQ(dict->Item("list").array().at(0).toText(), "a");
}

TEST(VariantArrayValue, ArrayOfNonArrayIsTypeMismatch) {
  Variant v(1);
  // The const reference reaches the const form of array(), so both forms are shown to raise.
  // Nothing gives a type mismatch here, whereas the conversions to numbers and text answer it with
  // object required.
  const Variant& cv = v;
  EXPECT_EQ(errorNumber([&] { (void)v.array(); }), vberr::kTypeMismatch);
  EXPECT_EQ(errorNumber([&] { (void)cv.array(); }), vberr::kTypeMismatch);
  EXPECT_EQ(errorNumber([] { (void)Variant::nothing().array(); }), vberr::kTypeMismatch);
}

// ---- string helpers -------------------------------------------------------------------------

TEST(StringHelpers, TrimBlanksOnly) {
  struct Case {
    std::string in, out;
  };
  // Only the space character is removed, and only at the ends. Tabs, line ends and the two-byte
  // no-break space stay and also stop the trimming: in the text that starts with a blank and a
  // line feed, the blank after the line feed is kept. Number reading is looser, as it accepts a
  // leading tab.
  for (const auto& c : std::vector<Case>{{"  a b  ", "a b"},
                                         {"", ""},
                                         {"   ", ""},
                                         {"\ta\t", "\ta\t"},
                                         {" \n x ", "\n x"},
                                         {"x\r\n", "x\r\n"},
                                         {"\xC2\xA0y ", "\xC2\xA0y"}}) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(trimBlanks(c.in), c.out);
  }
}

TEST(StringHelpers, HexUpperIsTwosComplement) {
  struct Case {
    int32_t number;
    std::string hex;
  };
  // The 32 bits are written as an unsigned number, so -1 gives eight F digits. Positive numbers
  // get no leading zeros: 9 stays a single digit.
  for (const auto& c : std::vector<Case>{{-1, "FFFFFFFF"},
                                         {9, "9"},
                                         {0, "0"},
                                         {255, "FF"},
                                         {16, "10"},
                                         {static_cast<int32_t>(0x800403E8u), "800403E8"},
                                         {std::numeric_limits<int32_t>::min(), "80000000"},
                                         {std::numeric_limits<int32_t>::max(), "7FFFFFFF"},
                                         {-2, "FFFFFFFE"}}) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(hexUpper(c.number), c.hex);
  }
}

TEST(StringHelpers, CharactersOfUtf8Texts) {
  const std::string accented = "h\xC3\xA9llo";                       // héllo
  const std::string kanji = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // three characters
  // The literal is split because b is a hexadecimal digit: written directly after \x80 it would be
  // read as part of that escape.
  const std::string emoji =
      "a\xF0\x9F\x98\x80"
      "b";  // a, a four-byte character, b
  struct LengthCase {
    std::string text;
    size_t length;
  };
  // Characters are counted, not bytes: the accented word has 6 bytes and 5 characters, the three
  // kanji take 9 bytes, and the four-byte emoji counts as one.
  for (const auto& c : std::vector<LengthCase>{{"", 0}, {"abc", 3}, {accented, 5}, {kanji, 3}, {emoji, 3}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(charLength(c.text), c.length);
  }

  struct LeftCase {
    std::string text;
    size_t count;
    std::string left;
  };
  // The cut must fall between characters. Two characters of the accented word are three bytes, and
  // cutting after two bytes would leave half of the é. A count beyond the end returns the whole
  // text.
  for (const auto& c : std::vector<LeftCase>{{accented, 2, "h\xC3\xA9"},
                                             {accented, 0, ""},
                                             {kanji, 1, "\xE6\x97\xA5"},
                                             {kanji, 5, kanji},
                                             {emoji, 2, "a\xF0\x9F\x98\x80"},
                                             {"", 3, ""}}) {
    SCOPED_TRACE(c.text + " " + std::to_string(c.count));
    EXPECT_EQ(charLeft(c.text, c.count), c.left);
  }

  struct MidCase {
    std::string text;
    size_t start;
    size_t count;
    std::string mid;
  };
  // Positions start at 1 and count characters, so position 2 of the kanji begins at the fourth
  // byte. With npos as the count the rest of the text is returned, and a start past the end gives
  // an empty text.
  for (const auto& c : std::vector<MidCase>{{accented, 2, 3, "\xC3\xA9ll"},
                                            {accented, 1, 1, "h"},
                                            {kanji, 2, std::string::npos, "\xE6\x9C\xAC\xE8\xAA\x9E"},
                                            {kanji, 3, 10, "\xE8\xAA\x9E"},
                                            {kanji, 4, 1, ""},
                                            {emoji, 2, 1, "\xF0\x9F\x98\x80"},
                                            {"abc", 2, 0, ""},
                                            {"abc", 9, 2, ""}}) {
    SCOPED_TRACE(c.text + " " + std::to_string(c.start));
    EXPECT_EQ(charMid(c.text, c.start, c.count), c.mid);
  }
  // Position 0 is before the first character and raises an error, unlike a position past the end.
  EXPECT_EQ(errorNumber([] { charMid("abc", 0, 1); }), vberr::kInvalidProcedureCall);
}

TEST(StringHelpers, CaseAndReplace) {
  EXPECT_EQ(upperCase("abc Xy1"), "ABC XY1");
  EXPECT_EQ(lowerCase("ABC xY1"), "abc xy1");
  EXPECT_TRUE(equalsNoCase("Hello", "hELLO"));
  // A trailing blank makes the texts differ; ignoring case does not ignore length.
  EXPECT_FALSE(equalsNoCase("Hello", "Hello "));
  EXPECT_FALSE(equalsNoCase("abc", "abd"));
  struct Case {
    std::string text, from, to, out;
  };
  // The search goes from left to right and continues after each replaced piece, so aaa becomes ba.
  // The replacement is not searched again, or doubling the quote in it's would never end. An empty
  // search text would match at every position, so it leaves the text unchanged.
  for (const auto& c : std::vector<Case>{{"a.b.c", ".", "-", "a-b-c"},
                                         {"aaa", "aa", "b", "ba"},
                                         {"abc", "", "x", "abc"},
                                         {"abc", "d", "x", "abc"},
                                         {"it's", "'", "''", "it''s"},
                                         {"", "a", "b", ""}}) {
    SCOPED_TRACE(c.text + " " + c.from);
    EXPECT_EQ(replaceAll(c.text, c.from, c.to), c.out);
  }
}

TEST(StringHelpers, OneLine) {
  // A carriage return and line feed together count as one break and become one blank, as does
  // either one alone. Two blanks remain before METHOD because the text has its own blank after the
  // break. Blanks and breaks at both ends are dropped.
  EXPECT_EQ(oneLine("\r\n ERROR 0x5\r\n METHOD: a\nb\rc \r\n"), "ERROR 0x5  METHOD: a b c");
  EXPECT_EQ(oneLine("plain"), "plain");
}

}  // namespace
}  // namespace stovial
