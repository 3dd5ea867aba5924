/*
 * Turns URL-encoded form text into UTF-8, reading each percent escape as one Windows-1252 code.
 * URLDecode walks the text and hands every escape to URLCharDecode, which checks the two digits
 * and has ansiCharacter build the bytes. Nothing is kept between calls.
 */
#include "workflow/common_utilities.h"

#include <cctype>

#include "foundation/lib_error_handling.h"
#include "platform/automation.h"

namespace stovial::workflow {

using foundation::withTrap;

namespace {

// Windows-1252 codes 0x80 to 0x9F; the others are the Latin-1 code points of the same number.
constexpr char16_t kHighCodes[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int hexDigit(char c) {
  // The character classification functions are undefined for negative values, which a plain char
  // can hold for a non-ASCII byte.
  unsigned char u = static_cast<unsigned char>(c);
  if (std::isdigit(u)) return c - '0';
  if (std::isxdigit(u)) return std::tolower(u) - 'a' + 10;
  return -1;
}

}  // namespace

std::string ansiCharacter(uint8_t code) {
  uint32_t cp = code >= 0x80 && code <= 0x9F ? kHighCodes[code - 0x80] : code;
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // Code 0x80 maps to 0x20AC and ends here as E2 82 AC, while 0xE9 takes the two-byte branch and
    // gives C3 A9.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

std::string URLCharDecode(const std::string& text) {
  return withTrap({"Stovial.Requisition.URLCharDecode", {}, {}, false}, [&] {
    int high = text.size() >= 2 ? hexDigit(text[text.size() - 2]) : -1;
    int low = text.empty() ? -1 : hexDigit(text.back());
    if (high < 0 || low < 0)
      raiseRuntimeError(vberr::kTypeMismatch, "no hexadecimal code at the end of \"" + text + "\"");
    return ansiCharacter(static_cast<uint8_t>(high * 16 + low));
  });
}

std::string URLDecode(std::string& text) {
  return withTrap({"Stovial.Requisition.URLDecode", {}, {}, false}, [&] {
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '+') {
        decoded += ' ';
      } else if (text[i] == '%') {
        // At the end of the text substr returns fewer than three characters: "%4" puts "%" in the
        // high digit's place and a lone "%" is too short, so both fail.
        decoded += URLCharDecode(text.substr(i, 3));
        i += 2;
      } else {
        decoded += text[i];
      }
    }
    // Assigned only after the whole text is decoded, so a bad escape leaves the caller's text
    // unchanged.
    text = decoded;
    return decoded;
  });
}

}  // namespace stovial::workflow
