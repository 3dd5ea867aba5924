// SqlFormat: the one way outside values enter SQL text. Callers paste its results into the
// statement as they come, adding no quotes or escaping of their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/provider.h"
#include "platform/variant.h"

namespace stovial::db {

class SqlFormat {
 public:
  // Renders for `dialect`; without one, in the standard forms every provider here accepts.
  explicit SqlFormat(const Dialect* dialect = nullptr) : dialect_(dialect) {}

  // A complete text literal equal to `text`: quotes inside are doubled and cannot end it.
  // A text holding a NUL character is refused (5).
  std::string Text(std::string_view text) const;
  std::string QuotedString(std::string_view text) const { return Text(text); }
  // A basket label as the pattern that matches exactly that label: the LIKE wildcards % and _
  // and the escape character \ are escaped with \ (for LIKE ... ESCAPE '\'). Not quoted.
  std::string KeyText(std::string_view label) const;
  std::string Number(int32_t number) const { return std::to_string(number); }
  // The value as a 32-bit integer (13 for a text that is no number, 6 out of range).
  std::string Number(const Variant& value) const { return Number(value.toInt32()); }
  std::string Flag(uint8_t flag) const { return std::to_string(flag); }
  std::string Flag(const Variant& value) const { return Flag(value.toByte()); }
  std::string Date(DateValue date) const;
  std::string Date(const Variant& value) const { return Date(value.toDate()); }
  std::string DateTime(DateValue date) const;
  std::string DateTime(const Variant& value) const { return DateTime(value.toDate()); }

 private:
  const Dialect* dialect_;
};

// The thread's formatter, created on first use.
SqlFormat& sqlFormat();

// "COLUMN IN (1,2,...)" over any number of ids, as lists of at most `chunk` ids joined by OR
// in parentheses, so long lists stay within every provider's limits. "0=1" for no ids.
std::string inCondition(std::string_view column, const std::vector<int32_t>& ids, size_t chunk = 500);
// The ids as "(1,2,...)" lists of at most `chunk` ids, for statements run once per list.
std::vector<std::string> inLists(const std::vector<int32_t>& ids, size_t chunk = 500);

}  // namespace stovial::db
