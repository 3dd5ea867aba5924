// Text functions of the platform's language (Trim, UCase, Replace, Len, Left, Mid, Hex, ...)
// and its reading and writing of numbers as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace stovial {

std::string formatDouble(double d);          // up to 15 significant digits, like CStr
std::string hexUpper(int32_t number);        // Hex(): upper case, two's complement, no leading zeros
std::string trimBlanks(std::string_view s);  // Trim: blanks only
std::string upperCase(std::string_view s);
std::string lowerCase(std::string_view s);
bool equalsNoCase(std::string_view a, std::string_view b);
bool containsNoCase(std::string_view text, std::string_view part);  // ASCII letters compared without case
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);
size_t charLength(std::string_view utf8);                                                     // Len in characters
std::string charLeft(std::string_view utf8, size_t count);                                    // Left in characters
std::string charMid(std::string_view utf8, size_t start1, size_t count = std::string::npos);  // Mid, 1-based
bool parseNumber(std::string_view text, double& out);  // text as the platform reads a number
// The text on one line: each CR LF, CR, LF and TAB a blank, then trimmed of blanks.
std::string oneLine(std::string_view text);

}  // namespace stovial
