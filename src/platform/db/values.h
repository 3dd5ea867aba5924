// Column kinds and the conversions between automation values and the values providers store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/variant.h"

namespace stovial::db {

// What a column holds, as far as reading and writing values is concerned.
enum class ColumnKind {
  Unknown,  // an expression: the value's own type decides
  Integer,  // 32-bit integers (64-bit values beyond that range read as doubles)
  Flag,     // 0/1 flags (SMALLINT, boolean), read as Booleans
  Double,
  Date,      // date only
  DateTime,  // date and time of day, to the second
  Text,
};

std::string_view kindName(ColumnKind kind);
// The kind of an SQL declared type name ("INTEGER", "SMALLINT", "DATETIME", "TEXT", ...).
ColumnKind kindFromDeclaredType(std::string_view declaredType);

// A value as handed to a provider: Null, integer, double or text.
using StoredValue = std::variant<std::monostate, int64_t, double, std::string>;

// The stored form of `value` for a column of `kind`. Raises a conversion error naming `column`
// when the value does not fit the column (a text that is no number into an integer column, a
// text that is no date into a date column), overflow (6) for an infinite or NaN double, and 5
// for a text holding a NUL character. Empty and Null store Null.
StoredValue toStored(const Variant& value, ColumnKind kind, std::string_view column);

// Raises 5 when `text` holds a NUL character: no provider keeps one as it stands (SQLite
// stores it and reads the text up to it, PostgreSQL ends the text there).
void refuseNul(std::string_view text);

// The automation value of a stored integer, double or text read from a column of `kind`.
Variant fromInteger(int64_t value, ColumnKind kind);
Variant fromDouble(double value, ColumnKind kind);
Variant fromText(std::string text, ColumnKind kind);

// ISO texts of dates as both providers store and compare them.
std::string isoDate(DateValue date);      // YYYY-MM-DD
std::string isoDateTime(DateValue date);  // YYYY-MM-DD HH:MM:SS
// Reads "YYYY-MM-DD[( |T)HH:MM[:SS[.fraction]]]" with an optional trailing zone; false otherwise.
bool parseIsoDateTime(std::string_view text, DateValue& out);

}  // namespace stovial::db
