/*
 * Converts between calendar dates and the platform's day numbers, reads and writes dates as text,
 * and supplies the clock, regional settings, temporary folder and GUIDs. A day number counts from
 * 1899-12-30 and carries the time of day as its fraction. Formatting and the weekday start from
 * splitDate, while parseDate checks the fields it read and hands full dates to makeDate. The
 * settings and the clock each have a thread-local override, which replaces the default only on the
 * thread that set it.
 */
#include "platform/system.h"

#include <Poco/UUIDGenerator.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/text.h"

namespace stovial::sys {

namespace {

thread_local std::optional<RegionalSettings> tlsSettings;
thread_local std::optional<DateValue> tlsClock;

// Days between 1970-01-01 and a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and the leap
  // day comes last, where it shifts no other month.
  y -= m <= 2;
  // Integer division truncates towards zero; lowering negative years first makes the era round
  // down, which keeps yoe within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

// Works out to -25569. Subtracting it turns a count from 1970 into a day number, so 1970-01-01
// becomes 25569.
const int64_t kEpochOffset = daysFromCivil(1899, 12, 30);  // 1899-12-30 relative to 1970-01-01

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int daysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month indexes the table unchecked, so callers must pass 1 to 12.
  return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

}  // namespace

const RegionalSettings& regionalSettings() {
  static const RegionalSettings defaults;
  // While an override is set the reference points into it, so don't keep it across a call of
  // setRegionalSettings.
  return tlsSettings ? *tlsSettings : defaults;
}

void setRegionalSettings(std::optional<RegionalSettings> settings) { tlsSettings = std::move(settings); }

DateValue makeDate(int year, int month, int day, int hour, int minute, int second) {
  double days =
      static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochOffset);
  double fraction = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  // Before 1899-12-30 the time counts away from zero: 1899-12-29 06:00 is -1.25.
  return DateValue{days < 0 ? days - fraction : days + fraction};
}

// Undoes makeDate: -1.25 first gives a whole of -2 and a fraction of 0.75, then the branch for
// negative values turns them into -1 and 0.25, which is 1899-12-29 06:00.
DateParts splitDate(DateValue date) {
  double whole = std::floor(date.days);
  double fraction = date.days - whole;
  if (date.days < 0 && fraction != 0) {
    // The platform keeps the time as the absolute fraction for dates before 1899-12-30.
    whole = std::ceil(date.days);
    fraction = whole - date.days;
  }
  // Rounds to the nearest second, because a time stored as a binary fraction of a day may lie just
  // below the second it stands for.
  int64_t seconds = std::llround(fraction * 86400.0);
  if (seconds >= 86400) {
    seconds -= 86400;
    whole += date.days < 0 ? -1 : 1;
  }
  DateParts p;
  civilFromDays(static_cast<int64_t>(whole) + kEpochOffset, p.year, p.month, p.day);
  p.hour = static_cast<int>(seconds / 3600);
  p.minute = static_cast<int>(seconds / 60 % 60);
  p.second = static_cast<int>(seconds % 60);
  return p;
}

int weekday(DateValue date) {
  DateParts p = splitDate(date);
  int64_t whole = daysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) - kEpochOffset;
  // 1899-12-30 was a Saturday (7).
  int64_t w = ((whole % 7) + 7) % 7;  // 0 = Saturday
  // Shifts the remainder so that Sunday is 1: day 0 gives 6 % 7 + 1 = 7, and day 1, a Sunday,
  // gives 7 % 7 + 1 = 1.
  return static_cast<int>((w + 6) % 7 + 1);
}

std::string formatDateOnly(DateValue date) {
  DateParts p = splitDate(date);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
  return buf;
}

std::string formatTimeOnly(DateValue date) {
  DateParts p = splitDate(date);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", p.hour, p.minute, p.second);
  return buf;
}

std::string formatDate(DateValue date) {
  DateParts p = splitDate(date);
  bool hasTime = p.hour || p.minute || p.second;
  // Day 0 counts as "no date" only when there is a time: 0.25 gives "06:00:00", but 0 gives
  // "1899-12-30" and not an empty text.
  bool hasDate = p.year != 1899 || p.month != 12 || p.day != 30 || !hasTime;
  if (hasDate && hasTime) return formatDateOnly(date) + " " + formatTimeOnly(date);
  if (hasTime) return formatTimeOnly(date);
  return formatDateOnly(date);
}

// Writes to out only on success, so a caller's value survives a text that can't be read.
bool parseDate(std::string_view text, DateValue& out) {
  std::string s = trimBlanks(text);
  if (s.empty()) return false;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  char sep = 0;
  int consumed = 0;
  bool haveDate = false;
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &consumed) == 3) {
    haveDate = true;
  } else if (std::sscanf(s.c_str(), "%2d/%2d/%4d%n", &mo, &d, &y, &consumed) == 3 && consumed >= 8) {
    haveDate = true;  // month/day/year, as the platform reads an unambiguous US literal
  }
  std::string rest;
  if (haveDate) {
    // The month is tested before daysInMonth, which uses it as an index. A two-digit year fails
    // here: "12/25/20" is long enough for the US form but gives the year 20.
    if (mo < 1 || mo > 12 || d < 1 || y < 100 || y > 9999 || d > daysInMonth(y, mo)) return false;
    rest = s.substr(static_cast<size_t>(consumed));
    if (!rest.empty()) {
      sep = rest[0];
      if (sep != ' ' && sep != 'T') return false;
      rest = rest.substr(1);
      while (!rest.empty() && rest.front() == ' ') rest.erase(rest.begin());
    }
  } else {
    rest = s;
  }
  bool haveTime = false;
  if (!rest.empty()) {
    int n = 0;
    consumed = 0;
    n = std::sscanf(rest.c_str(), "%2d:%2d:%2d%n", &h, &mi, &se, &consumed);
    if (n != 3) {
      // The first scan may have stopped halfway, so its leftovers are reset before the text is
      // read again as "HH:MM".
      se = 0;
      consumed = 0;
      if (std::sscanf(rest.c_str(), "%2d:%2d%n", &h, &mi, &consumed) != 2) return false;
    }
    std::string tail = rest.substr(static_cast<size_t>(consumed));
    // Fractions of a second and a zone suffix from database texts are ignored.
    if (!tail.empty() && tail[0] == '.') {
      size_t i = 1;
      while (i < tail.size() && std::isdigit(static_cast<unsigned char>(tail[i]))) ++i;
      tail = tail.substr(i);
    }
    if (!tail.empty() && tail != "Z" && tail[0] != '+' && tail[0] != '-') return false;
    if (h > 23 || mi > 59 || se > 59 || h < 0 || mi < 0 || se < 0) return false;
    haveTime = true;
  }
  if (!haveDate && !haveTime) return false;
  if (!haveDate) {
    out = DateValue{(h * 3600.0 + mi * 60.0 + se) / 86400.0};
    return true;
  }
  out = makeDate(y, mo, d, h, mi, se);
  return true;
}

DateValue now() {
  if (tlsClock) return *tlsClock;
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return makeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

DateValue today() { return DateValue{std::floor(now().days)}; }

DateValue timeOfDay() {
  // Reads the clock once, so the day and the time come from the same instant.
  DateValue n = now();
  return DateValue{n.days - std::floor(n.days)};
}

void setClock(std::optional<DateValue> fixed) { tlsClock = fixed; }

std::string tempFolder() {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, so folder has at least one character when back() is called.
  std::string folder = dir && *dir ? dir : "/tmp";
  if (folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder;
}

std::string newGuidHex() {
  Poco::UUID id = Poco::UUIDGenerator::defaultGenerator().createRandom();
  std::string text = id.toString();
  std::string hex;
  for (char c : text)
    if (c != '-') hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

}  // namespace stovial::sys
