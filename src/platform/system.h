// The server's regional settings, the clock, the temporary folder and GUIDs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/variant.h"

namespace stovial::sys {

// Regional settings of the account the component runs under. ISO dates and "." by default.
struct RegionalSettings {
  std::string decimalSymbol = ".";
  int16_t defaultLocale = 1033;
};
const RegionalSettings& regionalSettings();
// Overrides the settings on this thread (tests, a host with other settings); nullopt restores.
void setRegionalSettings(std::optional<RegionalSettings> settings);

// Date parts and date values.
struct DateParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0;
};
DateValue makeDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
DateParts splitDate(DateValue date);
int weekday(DateValue date);  // Sunday = 1
// Text of a date in the server's format: "YYYY-MM-DD", "HH:MM:SS", or both joined by a blank.
std::string formatDate(DateValue date);
std::string formatDateOnly(DateValue date);
std::string formatTimeOnly(DateValue date);
// Reads a date text: ISO ("YYYY-MM-DD", with "HH:MM[:SS]" after a blank or "T"), or a time alone.
bool parseDate(std::string_view text, DateValue& out);

// The clock (Now, Date, Time). Tests may fix it on their thread.
DateValue now();
DateValue today();
DateValue timeOfDay();
void setClock(std::optional<DateValue> fixed);

// The temporary folder (TMPDIR or /tmp), ending in a separator: "/" is added unless it ends in "/" or "\".
std::string tempFolder();

// A new GUID as 32 upper-case hexadecimal digits.
std::string newGuidHex();

}  // namespace stovial::sys
