/*
 * Converts between automation Variants and the null, integer, double or text forms that a provider
 * stores, with the column's kind steering each conversion. On the way in, toStored settles nulls,
 * arrays, objects and non-finite doubles first, lets convert pick the form by kind, and checks any
 * resulting text for NUL last. On the way out, fromInteger, fromDouble and fromText build the
 * Variant; a text that does not parse for its kind comes back as text instead of raising. Dates
 * travel as ISO text, written by isoDate and isoDateTime and read by parseIsoDateTime.
 */
#include "platform/db/values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/automation.h"
#include "platform/db/errors.h"
#include "platform/system.h"
#include "platform/text.h"

namespace stovial::db {

std::string_view kindName(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::Unknown:
      return "any";
    case ColumnKind::Integer:
      return "integer";
    case ColumnKind::Flag:
      return "flag";
    case ColumnKind::Double:
      return "double";
    case ColumnKind::Date:
      return "date";
    case ColumnKind::DateTime:
      return "date and time";
    case ColumnKind::Text:
      return "text";
  }
  return "any";
}

namespace {
std::string_view trimmedSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}
}  // namespace

// An unlisted name gives Unknown, which leaves the choice of stored form to each value's own type.
ColumnKind kindFromDeclaredType(std::string_view declaredType) {
  std::string_view t = trimmedSpaces(declaredType);
  auto paren = t.find('(');
  // Length and precision are cut off before matching: "NUMERIC(10,2)" is compared as "NUMERIC",
  // and "TIMESTAMP(3) WITH TIME ZONE" as "TIMESTAMP".
  if (paren != std::string_view::npos) t = trimmedSpaces(t.substr(0, paren));
  if (t.empty()) return ColumnKind::Unknown;
  auto is = [&](std::string_view name) { return equalsNoCase(t, name); };
  // SMALLINT counts as a flag, so a 5 found in such a column reads back as True, not as a number.
  if (is("SMALLINT") || is("BIT") || is("BOOLEAN") || is("BOOL") || is("TINYINT") || is("INT2"))
    return ColumnKind::Flag;
  if (is("INTEGER") || is("INT") || is("BIGINT") || is("INT4") || is("INT8")) return ColumnKind::Integer;
  if (is("REAL") || is("DOUBLE") || is("DOUBLE PRECISION") || is("FLOAT") || is("NUMERIC") || is("DECIMAL") ||
      is("FLOAT8") || is("FLOAT4"))
    return ColumnKind::Double;
  if (is("DATE")) return ColumnKind::Date;
  if (is("DATETIME") || is("TIMESTAMP") || (t.size() > 10 && equalsNoCase(t.substr(0, 10), "TIMESTAMP ")))
    return ColumnKind::DateTime;
  // Matched by substring, after the exact names, so that "NVARCHAR" and "CHARACTER VARYING" are
  // both text.
  if (containsNoCase(t, "CHAR") || containsNoCase(t, "TEXT") || is("CLOB")) return ColumnKind::Text;
  return ColumnKind::Unknown;
}

namespace {

[[noreturn]] void cannotStore(const Variant& value, ColumnKind kind, std::string_view column) {
  std::string shown;
  // toText may itself raise, and that error would hide the real one; the message then names the
  // value's type.
  try {
    shown = "'" + value.toText() + "'";
  } catch (const AutomationError&) {
    shown = "a value of type " + value.typeName();
  }
  raiseDbError(dberr::kCannotConvert, kRecordsetSource,
               "Value " + shown + " cannot be stored in column " + std::string(column) + ": the column holds " +
                   std::string(kindName(kind)) + " values");
}

DateValue dateOf(const Variant& value, ColumnKind kind, std::string_view column) {
  if (value.isDate()) return value.toDate();
  // Text is read by sys::parseDate alone; other types, such as numbers, go through toDate, whose
  // error is replaced by one that names the column.
  if (value.isText()) {
    DateValue d;
    if (sys::parseDate(value.toText(), d)) return d;
    cannotStore(value, kind, column);
  }
  try {
    return value.toDate();
  } catch (const AutomationError&) {
    cannotStore(value, kind, column);
  }
}

// The stored form by kind; toStored adds the checks every kind shares.
StoredValue convert(const Variant& value, ColumnKind kind, std::string_view column) {
  try {
    switch (kind) {
      case ColumnKind::Integer:
        if (value.isText()) {
          // Texts must read as whole numbers; the platform's rounding applies to numbers only.
          double d = 0;
          if (!parseNumber(value.toText(), d)) cannotStore(value, kind, column);
        }
        return static_cast<int64_t>(value.toInt32());
      case ColumnKind::Flag:
        // Flags are stored as 1 or 0, whatever number the caller passed for true.
        return static_cast<int64_t>(value.toBool() ? 1 : 0);
      case ColumnKind::Double:
        return value.toDouble();
      case ColumnKind::Date:
        // The time of day is dropped: 5 March 2024 14:30 is stored as "2024-03-05".
        return isoDate(dateOf(value, kind, column));
      case ColumnKind::DateTime:
        return isoDateTime(dateOf(value, kind, column));
      case ColumnKind::Text:
        return value.toText();
      case ColumnKind::Unknown:
        break;
    }
    // Reached for Unknown only, since the other kinds have returned. A date keeps its time part
    // here even at midnight, as in "2024-03-05 00:00:00".
    switch (value.type()) {
      case VarType::Boolean:
        return static_cast<int64_t>(value.toBool() ? 1 : 0);
      case VarType::Byte:
      case VarType::Int16:
      case VarType::Int32:
        return static_cast<int64_t>(value.toInt32());
      case VarType::Double:
        return value.toDouble();
      case VarType::Date:
        return isoDateTime(value.toDate());
      default:
        return value.toText();
    }
  } catch (const AutomationError& e) {
    // Errors raised by cannotStore inside the try arrive here too. They already name the column
    // and pass unchanged; the others are reworded.
    if (e.number() == dberr::kCannotConvert) throw;
    cannotStore(value, kind, column);
  }
}

}  // namespace

void refuseNul(std::string_view text) {
  if (text.find('\0') != std::string_view::npos)
    raiseRuntimeError(vberr::kInvalidProcedureCall, "a text with a NUL character cannot enter the database");
}

StoredValue toStored(const Variant& value, ColumnKind kind, std::string_view column) {
  if (value.isNull() || value.isEmpty() || value.isMissing()) return std::monostate{};
  if (value.isArray() || value.isObject()) cannotStore(value, kind, column);
  // Tested before the conversion, so NaN and infinity raise overflow for every kind, including
  // Text, where they could otherwise be stored as words.
  if (value.type() == VarType::Double && !std::isfinite(value.toDouble()))
    raiseRuntimeError(vberr::kOverflow, "column " + std::string(column) + " cannot hold " +
                                            (std::isnan(value.toDouble()) ? "NaN" : "an infinite number"));
  StoredValue stored = convert(value, kind, column);
  // Checked on the converted result, so it covers whatever ended up as text, not just values that
  // came in as text.
  if (const auto* text = std::get_if<std::string>(&stored)) refuseNul(*text);
  return stored;
}

Variant fromInteger(int64_t value, ColumnKind kind) {
  if (kind == ColumnKind::Flag) return Variant(value != 0);
  // A whole number stored in a double column still reads as a double, so the column's type does
  // not vary by row.
  if (kind == ColumnKind::Double) return Variant(static_cast<double>(value));
  if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
    return Variant(static_cast<int32_t>(value));
  // 3000000000 does not fit 32 bits and becomes a double, which is exact only up to 2^53 in
  // magnitude.
  return Variant(static_cast<double>(value));
}

Variant fromDouble(double value, ColumnKind kind) {
  if (kind == ColumnKind::Flag) return Variant(value != 0);
  return Variant(value);
}

Variant fromText(std::string text, ColumnKind kind) {
  switch (kind) {
    case ColumnKind::Date:
    case ColumnKind::DateTime: {
      DateValue d;
      if (parseIsoDateTime(text, d)) {
        // A text with a time in a date-only column loses its time: the fraction of the day is
        // floored away.
        if (kind == ColumnKind::Date) d.days = std::floor(d.days);
        return Variant(d);
      }
      return Variant(std::move(text));
    }
    case ColumnKind::Integer: {
      char* end = nullptr;
      long long v = std::strtoll(text.c_str(), &end, 10);
      // The whole text must be consumed, so "12abc" stays text. The empty test is needed because
      // strtoll leaves end on the terminator for "", which would pass as 0.
      if (!text.empty() && end && *end == '\0') return fromInteger(v, kind);
      return Variant(std::move(text));
    }
    case ColumnKind::Double: {
      char* end = nullptr;
      double v = std::strtod(text.c_str(), &end);
      if (!text.empty() && end && *end == '\0') return Variant(v);
      return Variant(std::move(text));
    }
    case ColumnKind::Flag:
      // Only these lower-case spellings are words for a flag; anything else must be a whole number
      // or stays text.
      if (text == "t" || text == "true") return Variant(true);
      if (text == "f" || text == "false") return Variant(false);
      {
        char* end = nullptr;
        long long v = std::strtoll(text.c_str(), &end, 10);
        if (!text.empty() && end && *end == '\0') return Variant(v != 0);
      }
      return Variant(std::move(text));
    default:
      return Variant(std::move(text));
  }
}

// Zero-padded fixed widths make text order equal date order for four-digit years, so stored texts
// can be compared directly.
std::string isoDate(DateValue date) {
  sys::DateParts p = sys::splitDate(date);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
  return buf;
}

// Seconds are the finest unit written, so a fraction accepted by parseIsoDateTime does not survive
// a round trip.
std::string isoDateTime(DateValue date) {
  sys::DateParts p = sys::splitDate(date);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
  return buf;
}

// `out` is assigned only after every check has passed; on false it keeps its old value.
bool parseIsoDateTime(std::string_view text, DateValue& out) {
  auto digits = [&](size_t pos, size_t count, int& value) {
    if (pos + count > text.size()) return false;
    value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      value = value * 10 + (text[i] - '0');
    }
    return true;
  };
  int y, mo, d, h = 0, mi = 0, s = 0;
  // The size test must stand before text[4] and text[7] are indexed, as digits(0, 4) only proves
  // four characters.
  if (!digits(0, 4, y) || text.size() < 10 || text[4] != '-' || !digits(5, 2, mo) || text[7] != '-' || !digits(8, 2, d))
    return false;
  // February has 29 here and the leap test takes the day back: 2000-02-29 passes, 1900-02-29 and
  // 2023-02-29 do not.
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] || (mo == 2 && d == 29 && !leap)) return false;
  double fraction = 0;
  size_t pos = 10;
  if (pos < text.size() && (text[pos] == ' ' || text[pos] == 'T')) {
    if (!digits(pos + 1, 2, h) || pos + 3 >= text.size() || text[pos + 3] != ':' || !digits(pos + 4, 2, mi))
      return false;
    // Skips the separator and "HH:MM", six characters, to where seconds may start.
    pos += 6;
    if (pos < text.size() && text[pos] == ':') {
      if (!digits(pos + 1, 2, s)) return false;
      pos += 3;
      if (pos < text.size() && text[pos] == '.') {
        // Each digit weighs a tenth of the one before: ".25" gives 2 * 0.1 + 5 * 0.01 = 0.25.
        double scale = 0.1;
        for (++pos; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
          fraction += (text[pos] - '0') * scale;
          scale /= 10;
        }
      }
    }
  }
  // A zone suffix (timestamptz) is accepted and ignored: values are local times.
  if (pos < text.size() && text[pos] != '+' && text[pos] != '-' && text[pos] != 'Z' && text[pos] != ' ') return false;
  // Two digits can reach 99, so the ranges are tested here; hour 24 and second 60 are refused.
  if (h > 23 || mi > 59 || s > 59) return false;
  out = sys::makeDate(y, mo, d, h, mi, s);
  // DateValue counts in days, hence the division by the 86400 seconds of a day.
  out.days += fraction / 86400.0;
  return true;
}

}  // namespace stovial::db
