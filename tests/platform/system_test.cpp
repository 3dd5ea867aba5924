/*
 * Checks day-number dates, the per-thread clock, the temporary folder, generated hex identifiers
 * and the per-thread regional settings against fixed expected values. A date is a count of days
 * from 1899-12-30 with the time of day as its fraction, and dateCases feeds one table to both the
 * make-and-split test and the format-and-parse test. Some tests change state that outlives them:
 * the thread's clock, its regional settings and the TMPDIR variable. Fixtures put back the first
 * and the last; the regional settings are reset at the end of their own test.
 */
#include "platform/system.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace stovial::sys {
namespace {

// One second as a fraction of a day, so 86399 * kSecond is 23:59:59.
constexpr double kSecond = 1.0 / 86400.0;

// Joining the six fields into one text lets a single comparison check them all, and a failure
// prints both dates in readable form.
std::string partsText(const DateParts& p) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
  return buf;
}

struct DateCase {
  DateParts parts;
  double days;
};

// Below zero the whole part picks the day and the fraction still counts forwards from midnight:
// -1.25 is 29 December at 06:00, not 28 December at 18:00. That is why one second after midnight
// on 1 January 1800 is -36522 minus a second. Days 60 and 61 are 28 February and 1 March 1900, as
// 1900 had no leap day.
std::vector<DateCase> dateCases() {
  return {
      {{1899, 12, 30, 0, 0, 0}, 0},
      {{1899, 12, 31, 0, 0, 0}, 1},
      {{1900, 1, 1, 12, 0, 0}, 2.5},
      {{1900, 2, 28, 0, 0, 0}, 60},
      {{1900, 3, 1, 0, 0, 0}, 61},
      {{2000, 1, 1, 0, 0, 0}, 36526},
      {{2000, 2, 29, 0, 0, 0}, 36585},
      {{2023, 1, 1, 6, 0, 0}, 44927.25},
      {{2024, 2, 29, 23, 59, 59}, 45351 + 86399 * kSecond},
      {{1899, 12, 30, 18, 0, 0}, 0.75},
      {{1899, 12, 29, 0, 0, 0}, -1},
      {{1899, 12, 29, 6, 0, 0}, -1.25},
      {{1899, 12, 28, 18, 0, 0}, -2.75},
      {{1800, 1, 1, 0, 0, 0}, -36522},
      {{1800, 1, 1, 0, 0, 1}, -36522 - kSecond},
      {{100, 1, 1, 0, 0, 0}, -657434},
      {{9999, 12, 31, 23, 59, 59}, 2958465 + 86399 * kSecond},
  };
}

TEST(SystemDates, MakeDateAndSplitDateRoundTrip) {
  for (const auto& c : dateCases()) {
    const DateParts& p = c.parts;
    SCOPED_TRACE(partsText(p));
    DateValue made = makeDate(p.year, p.month, p.day, p.hour, p.minute, p.second);
    // A tolerance of 1e-9 days is about 0.09 milliseconds: wide enough for floating-point noise,
    // far too narrow to hide a wrong second.
    EXPECT_NEAR(made.days, c.days, 1e-9);
    EXPECT_EQ(partsText(splitDate(DateValue{c.days})), partsText(p));
    EXPECT_EQ(partsText(splitDate(made)), partsText(p));
  }
}

TEST(SystemDates, SplitDateRoundsToTheNearestSecond) {
  struct Case {
    double days;
    std::string parts;
  };
  // Rounding up at the end of a day must carry into the date, or the time would read 24:00:00.
  // Below zero the carry goes away from zero: -1 + 0.1 * kSecond has whole part 0 and a time of
  // 23:59:59.9, and rounds to day -1, 29 December.
  for (const auto& c : std::vector<Case>{{0.4 * kSecond, "1899-12-30 00:00:00"},
                                         {0.6 * kSecond, "1899-12-30 00:00:01"},
                                         {1 - 0.1 * kSecond, "1899-12-31 00:00:00"},
                                         {45000 - 0.1 * kSecond, "2023-03-15 00:00:00"},
                                         {-0.5, "1899-12-30 12:00:00"},
                                         {-1 + 0.1 * kSecond, "1899-12-29 00:00:00"},
                                         {-2 + 0.1 * kSecond, "1899-12-28 00:00:00"}}) {
    SCOPED_TRACE(c.days);
    EXPECT_EQ(partsText(splitDate(DateValue{c.days})), c.parts);
  }
}

TEST(SystemDates, WeekdayStartsOnSunday) {
  struct Case {
    std::string label;
    DateValue date;
    int weekday;
  };
  // Weekdays run from 1 for Sunday to 7 for Saturday. The time must be cut off towards zero: -1.75
  // is still day -1, a Friday, where rounding down would give day -2, and -0.5 belongs to day 0, a
  // Saturday.
  for (const auto& c : std::vector<Case>{{"1899-12-30, Saturday", DateValue{0}, 7},
                                         {"1899-12-31, Sunday", DateValue{1}, 1},
                                         {"1900-01-01, Monday", DateValue{2}, 2},
                                         {"1900-01-01 18:00", DateValue{2.75}, 2},
                                         {"1899-12-29, Friday", DateValue{-1}, 6},
                                         {"1899-12-29 18:00", DateValue{-1.75}, 6},
                                         {"1899-12-30 12:00 written negative", DateValue{-0.5}, 7},
                                         {"2024-01-07, Sunday", makeDate(2024, 1, 7), 1},
                                         {"2023-07-04, Tuesday", makeDate(2023, 7, 4, 23, 0, 0), 3},
                                         {"2000-01-01, Saturday", makeDate(2000, 1, 1), 7},
                                         {"1800-01-01, Wednesday", makeDate(1800, 1, 1, 12, 0, 0), 4},
                                         {"1000-06-15, Sunday", makeDate(1000, 6, 15), 1}}) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(weekday(c.date), c.weekday);
  }
}

TEST(SystemDates, TextsInTheServerFormat) {
  struct Case {
    DateValue date;
    std::string full, dateOnly, timeOnly;
  };
  // formatDate leaves out a midnight time, and leaves out the date when the day is 0 and there is
  // a time, so 0.25 becomes 06:00:00 alone. Day 0 at midnight has neither, and is written as its
  // date. Years are padded to four digits.
  for (const auto& c : std::vector<Case>{
           {DateValue{0}, "1899-12-30", "1899-12-30", "00:00:00"},
           {DateValue{2.5}, "1900-01-01 12:00:00", "1900-01-01", "12:00:00"},
           {DateValue{0.25}, "06:00:00", "1899-12-30", "06:00:00"},
           {DateValue{-1.25}, "1899-12-29 06:00:00", "1899-12-29", "06:00:00"},
           {makeDate(2023, 7, 4, 8, 9, 10), "2023-07-04 08:09:10", "2023-07-04", "08:09:10"},
           {makeDate(987, 1, 2), "0987-01-02", "0987-01-02", "00:00:00"},
       }) {
    SCOPED_TRACE(c.full);
    EXPECT_EQ(formatDate(c.date), c.full);
    EXPECT_EQ(formatDateOnly(c.date), c.dateOnly);
    EXPECT_EQ(formatTimeOnly(c.date), c.timeOnly);
  }
}

TEST(SystemDates, ParseValidTexts) {
  struct Case {
    std::string text;
    DateValue expected;
  };
  // Seconds may be left out, fractions of a second are dropped, and a closing Z changes nothing.
  // Texts with slashes put the month first: 1/2/2000 is 2 January. A time without a date falls on
  // day 0, so 6:00 is 0.25.
  for (const auto& c : std::vector<Case>{
           {"2023-01-31", makeDate(2023, 1, 31)},
           {" 2023-01-31 ", makeDate(2023, 1, 31)},
           {"2023-1-5", makeDate(2023, 1, 5)},
           {"2023-01-31 10:20", makeDate(2023, 1, 31, 10, 20, 0)},
           {"2023-01-31 10:20:30", makeDate(2023, 1, 31, 10, 20, 30)},
           {"2023-01-31T10:20:30", makeDate(2023, 1, 31, 10, 20, 30)},
           {"2023-01-31 10:20:30.123", makeDate(2023, 1, 31, 10, 20, 30)},
           {"2023-01-31T10:20:30Z", makeDate(2023, 1, 31, 10, 20, 30)},
           {"2024-02-29", makeDate(2024, 2, 29)},
           {"2000-02-29", makeDate(2000, 2, 29)},
           {"1899-12-29 06:00:00", DateValue{-1.25}},
           {"12/31/2000", makeDate(2000, 12, 31)},
           {"1/2/2000", makeDate(2000, 1, 2)},
           {"10:20:30", DateValue{(10 * 3600 + 20 * 60 + 30) * kSecond}},
           {"00:00:00", DateValue{0}},
           {"23:59:59", DateValue{86399 * kSecond}},
           {"6:00", DateValue{0.25}},
       }) {
    SCOPED_TRACE(c.text);
    // Starting from -99, which no case expects, shows up a parse that reports success without
    // storing a result.
    DateValue out{-99};
    ASSERT_TRUE(parseDate(c.text, out));
    EXPECT_NEAR(out.days, c.expected.days, 1e-9);
  }
}

TEST(SystemDates, ParseInvalidTexts) {
  // 1900 is no leap year although 2000 is, and years start at 100, so 0099 is refused. A bare
  // number such as 2023 is not a date, and an hour after a date needs its minutes.
  for (const char* text :
       {"2023-02-29", "1900-02-29", "2023-04-31", "2023-00-10",   "2023-01-00",    "2023-13-01",
        "0099-01-01", "24:00:00",   "10:60",      "10:20:61",     "abc",           "",
        "   ",        "2023",       "12",         "2023-01-31 x", "2023-01-31 10", "2023-01-31 25:00",
        "13/01/2000", "2023-01-31x"}) {
    SCOPED_TRACE(text);
    DateValue out{-99};
    EXPECT_FALSE(parseDate(text, out));
  }
}

TEST(SystemDates, BlanksAroundATextAreReadInLinearTime) {
  // The blanks used to be taken off one at a time from the front: minutes for a long text.
  const std::string blanks(1 << 20, ' ');
  auto started = std::chrono::steady_clock::now();
  DateValue out{-99};
  // The refused text matters as much as the valid one below: the parser has to pass over all
  // 1,048,576 blanks before it can find that a lone 1 is no date.
  EXPECT_FALSE(parseDate(blanks + "1", out));
  ASSERT_TRUE(parseDate(blanks + "2023-01-31" + blanks, out));
  // The limit is generous so that a slow machine passes, while work growing with the square of the
  // length would not.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(out.days, makeDate(2023, 1, 31).days);
}

TEST(SystemDates, FormattedTextsReadBack) {
  // The short forms must survive as well: 0.75 is written as 18:00:00 alone and has to come back
  // as 0.75, with no other day added.
  for (const auto& c : dateCases()) {
    DateValue date{c.days};
    std::string text = formatDate(date);
    SCOPED_TRACE(text);
    DateValue back{-99};
    ASSERT_TRUE(parseDate(text, back));
    EXPECT_NEAR(back.days, c.days, 1e-9);
  }
}

// ---- clock ----------------------------------------------------------------------------------

double realNow() {
  // The result is local time, as the clock under test is compared with it. localtime_r fills the
  // caller's own struct, so no static buffer is shared between threads.
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
  return makeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec)
      .days;
}

// The fixed clock stays with the thread after a test ends, so the teardown removes it even when an
// assertion has left the test early. Without it later tests on this thread would see the old time.
class FixedClock : public ::testing::Test {
 protected:
  void TearDown() override { setClock(std::nullopt); }
};

TEST_F(FixedClock, FixesNowTodayAndTime) {
  DateValue fixed = makeDate(2023, 7, 4, 8, 9, 10);
  setClock(fixed);
  EXPECT_EQ(now(), fixed);
  EXPECT_EQ(now(), fixed) << "the clock stands still";
  EXPECT_EQ(today(), makeDate(2023, 7, 4));
  EXPECT_NEAR(timeOfDay().days, (8 * 3600 + 9 * 60 + 10) * kSecond, 1e-9);
  EXPECT_EQ(formatDate(now()), "2023-07-04 08:09:10");
}

TEST_F(FixedClock, OtherThreadsKeepTheRealClock) {
  setClock(makeDate(2001, 1, 1));
  double seen = 0;
  // Joining before seen is read makes the plain double free of a data race.
  std::thread([&] { seen = now().days; }).join();
  // Five seconds allow for the time that passes between the two readings.
  EXPECT_NEAR(seen, realNow(), 5 * kSecond);
  EXPECT_EQ(now(), makeDate(2001, 1, 1));
}

TEST_F(FixedClock, ResetReturnsToTheRealClock) {
  setClock(makeDate(2001, 1, 1));
  setClock(std::nullopt);
  EXPECT_NEAR(now().days, realNow(), 5 * kSecond);
  // Rounding down gives the day here because present-day numbers are positive; below zero it would
  // pick the wrong day.
  EXPECT_EQ(today().days, std::floor(now().days));
  EXPECT_GE(timeOfDay().days, 0);
  EXPECT_LT(timeOfDay().days, 1);
}

// ---- temporary folder, GUIDs, regional settings ----------------------------------------------

class TempFolder : public ::testing::Test {
 protected:
  // The value is copied because a later setenv may invalidate the pointer from getenv. An empty
  // optional records that the variable was unset, which the teardown must restore as unset, not as
  // an empty text.
  void SetUp() override {
    if (const char* dir = std::getenv("TMPDIR")) saved_ = dir;
  }
  void TearDown() override {
    if (saved_)
      setenv("TMPDIR", saved_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  std::optional<std::string> saved_;
};

TEST_F(TempFolder, HonoursTmpdirAndEndsInASeparator) {
  struct Case {
    std::optional<std::string> tmpdir;
    std::string folder;
  };
  // An unset and an empty variable both give /tmp/. A separator is added only where none ends the
  // path, so the root stays a single slash, and a closing backslash counts as one too.
  for (const auto& c : std::vector<Case>{{std::nullopt, "/tmp/"},
                                         {"", "/tmp/"},
                                         {"/var/tmp/x", "/var/tmp/x/"},
                                         {"/var/tmp/x/", "/var/tmp/x/"},
                                         {"/", "/"},
                                         {"C:\\Temp\\", "C:\\Temp\\"}}) {
    SCOPED_TRACE(c.tmpdir.value_or("(unset)"));
    if (c.tmpdir)
      setenv("TMPDIR", c.tmpdir->c_str(), 1);
    else
      unsetenv("TMPDIR");
    EXPECT_EQ(tempFolder(), c.folder);
  }
}

TEST(Guid, ThirtyTwoUpperCaseHexDigitsDifferentEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string g = newGuidHex();
    ASSERT_EQ(g.size(), 32u) << g;
    // isdigit is undefined for negative values, which a plain char can hold, hence the cast.
    for (char c : g) ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << g;
    seen.insert(g);
  }
  // A set drops duplicates, so 200 entries mean that all 200 texts differed.
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_NE(newGuidHex(), newGuidHex());
}

TEST(RegionalSettingsTest, DefaultsOverrideAndRestorePerThread) {
  EXPECT_EQ(regionalSettings().decimalSymbol, ".");
  EXPECT_EQ(regionalSettings().defaultLocale, 1033);
  setRegionalSettings(RegionalSettings{",", 1031});
  EXPECT_EQ(regionalSettings().decimalSymbol, ",");
  EXPECT_EQ(regionalSettings().defaultLocale, 1031);
  std::string otherThread;
  // The override belongs to the thread that set it; a new thread still starts from the defaults.
  std::thread([&] { otherThread = regionalSettings().decimalSymbol; }).join();
  EXPECT_EQ(otherThread, ".");
  setRegionalSettings(std::nullopt);
  EXPECT_EQ(regionalSettings().decimalSymbol, ".");
}

}  // namespace
}  // namespace stovial::sys
