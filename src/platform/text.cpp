/*
 * Implements the text and number functions that the variant conversions and date parsing build on.
 * Letter case is folded for ASCII only, and positions and lengths in the char functions count
 * UTF-8 characters, not bytes. parseNumber and formatDouble work with "." internally and exchange
 * it for the thread's decimal symbol at the edge, so their results depend on
 * sys::regionalSettings().
 */
#include "platform/text.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/automation.h"
#include "platform/system.h"

namespace stovial {

namespace {
// Numbers may be surrounded by tabs as well as blanks, whereas trimBlanks removes blanks alone.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Case folding of the "C" locale the process runs in: ASCII letters only, without a library call
// per character.
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool parseNumber(std::string_view text, double& out) {
  size_t b = 0, e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
  if (b == e) return false;
  std::string s(text.substr(b, e - b));
  const std::string& dec = sys::regionalSettings().decimalSymbol;
  if (dec != ".") s = replaceAll(s, dec, ".");
  // "&H1F" gives 31. A bare "&H" is too short for this branch and fails in the character test
  // below.
  if (s.size() > 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h')) {
    char* endp = nullptr;
    long long v = std::strtoll(s.c_str() + 2, &endp, 16);
    if (*endp) return false;
    out = static_cast<double>(v);
    return true;
  }
  // strtod would also accept words such as "inf" and "nan" and hexadecimal floats, so other
  // characters are refused first.
  for (char c : s)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return false;
  char* endp = nullptr;
  out = std::strtod(s.c_str(), &endp);
  return endp && *endp == '\0';
}

std::string formatDouble(double d) {
  // Negative zero compares equal to 0 too, so it never prints as "-0".
  if (d == 0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", d);
  std::string s(buf);
  // Split mantissa and exponent, strip trailing zeros of the fraction.
  std::string mant = s, exp;
  auto epos = s.find('E');
  if (epos != std::string::npos) {
    mant = s.substr(0, epos);
    exp = s.substr(epos + 1);
  }
  if (mant.find('.') != std::string::npos) {
    while (!mant.empty() && mant.back() == '0') mant.pop_back();
    if (!mant.empty() && mant.back() == '.') mant.pop_back();
  }
  if (!exp.empty()) {
    int e = std::atoi(exp.c_str());
    char eb[16];
    std::snprintf(eb, sizeof eb, "E%c%02d", e < 0 ? '-' : '+', std::abs(e));
    mant += eb;
  }
  const std::string& dec = sys::regionalSettings().decimalSymbol;
  // Comes last, since the steps above look for "." in the mantissa.
  if (dec != ".") mant = replaceAll(mant, ".", dec);
  return mant;
}

std::string hexUpper(int32_t number) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", static_cast<uint32_t>(number));
  return buf;
}

std::string trimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return std::string(s.substr(b, e - b));
}

std::string upperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = asciiUpper(c);
  return r;
}

std::string lowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = asciiLower(c);
  return r;
}

// Bytes outside ASCII must match exactly, so an accented letter differs from its other case.
bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

bool containsNoCase(std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  char first = asciiLower(part[0]);
  // Adding to i, not subtracting the lengths, avoids an unsigned wrap when part is longer than
  // text.
  for (size_t i = 0; i + part.size() <= text.size(); ++i)
    if (asciiLower(text[i]) == first && equalsNoCase(text.substr(i, part.size()), part)) return true;
  return false;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty search text would match at the same position forever.
  if (from.empty()) return std::string(text);
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    // Continues behind the match in the source, so inserted text isn't searched again: replacing
    // "aa" by "a" in "aaa" gives "aa".
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

namespace {
// In UTF-8 the bytes after the first of a character have the top bits 10; skipping them counts
// characters.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
// Byte offset of the character with 0-based index `n` (or the end).
size_t byteOffset(std::string_view s, size_t n) {
  size_t i = 0, count = 0;
  while (i < s.size()) {
    if (!isContinuation(s[i])) {
      if (count == n) return i;
      ++count;
    }
    ++i;
  }
  return s.size();
}
}  // namespace

size_t charLength(std::string_view s) {
  size_t n = 0;
  for (char c : s)
    if (!isContinuation(c)) ++n;
  return n;
}

std::string charLeft(std::string_view s, size_t count) { return std::string(s.substr(0, byteOffset(s, count))); }

std::string charMid(std::string_view s, size_t start1, size_t count) {
  if (start1 == 0) raiseRuntimeError(vberr::kInvalidProcedureCall);
  size_t b = byteOffset(s, start1 - 1);
  // npos is handled apart because adding it to the start would wrap around. In "aéb", start 2 and
  // count 1 give bytes 1 to 3, the "é"; a start beyond the end gives an empty text.
  size_t e = count == std::string::npos ? s.size() : byteOffset(s, start1 - 1 + count);
  return std::string(s.substr(b, e - b));
}

std::string oneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Skips the LF of a CR LF pair, so the pair becomes one blank, while two separate LFs become
    // two.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    out += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
  }
  return trimBlanks(out);
}

}  // namespace stovial
