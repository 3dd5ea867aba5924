// The character classes of XML 1.0 (fourth edition) and the UTF-8 decoding the writer reads by.
#include "platform/xml_chars.h"

#include <gtest/gtest.h>
#include <libxml/chvalid.h>

#include <sstream>
#include <string>
#include <vector>

namespace stovial::xml {
namespace {

// Builds the label that traces and failure messages show. The cast makes the stream print a
// number, since a char32_t is no character for a narrow stream. Nothing pads the digits: 0xE9
// comes out as "U+E9".
std::string hex(char32_t c) {
  std::ostringstream out;
  out << "U+" << std::hex << std::uppercase << static_cast<uint32_t>(c);
  return out.str();
}

// The rows sit on both sides of class edges, such as 0x9FA5 (in) and 0x9FA6 (out), because a range
// table most easily goes wrong by one there. The colon is refused although XML 1.0 itself lets it
// into names: the functions under test answer for names without a prefix.
TEST(XmlChars, NameClassesOfCharactersAroundTheEdges) {
  struct Case {
    char32_t c;
    // In the table a character that may start a name may also stand inside one. The reverse fails
    // for digits, the hyphen, the full stop, combining marks and extenders.
    bool start, name;
    const char* what;
  };
  const Case cases[] = {
      {'A', true, true, "ASCII letter"},
      {'_', true, true, "underscore"},
      {'1', false, true, "ASCII digit"},
      {'-', false, true, "hyphen"},
      {'.', false, true, "full stop"},
      {':', false, false, "colon (not in an NCName)"},
      {' ', false, false, "space"},
      {0xA0, false, false, "no-break space"},
      {0xB0, false, false, "degree sign"},
      {0xB2, false, false, "superscript two"},
      {0xB7, false, true, "middle dot (Extender)"},
      {0xC0, true, true, "first Latin-1 letter"},
      {0xD7, false, false, "multiplication sign"},
      {0xE9, true, true, "e acute"},
      {0xF7, false, false, "division sign"},
      {0x0132, false, false, "ligature IJ (left out of BaseChar)"},
      {0x0222, false, false, "a letter later than the classes"},
      {0x0301, false, true, "combining acute accent"},
      {0x0387, false, true, "Greek ano teleia (Extender)"},
      {0x0386, true, true, "Greek Alpha with tonos"},
      {0x0661, false, true, "Arabic-Indic digit one"},
      {0x0E46, false, true, "Thai maiyamok (Extender)"},
      {0x2126, true, true, "ohm sign"},
      {0x3005, false, true, "ideographic iteration mark (Extender)"},
      {0x3007, true, true, "ideographic number zero"},
      {0x4E2D, true, true, "CJK ideograph"},
      {0x9FA5, true, true, "last CJK ideograph of the classes"},
      {0x9FA6, false, false, "first CJK ideograph after them"},
      {0xAC00, true, true, "first Hangul syllable"},
      {0xD7A3, true, true, "last Hangul syllable"},
      {0xFFFD, false, false, "replacement character"},
      {0x10000, false, false, "a supplementary letter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hex(c.c) + " " + c.what);
    EXPECT_EQ(isNameStart(c.c), c.start);
    EXPECT_EQ(isNameChar(c.c), c.name);
  }
}

// libxml2 has the same classes: each table must agree with it on every character.
TEST(XmlChars, TheClassesAgreeWithLibxml2OnEveryCharacter) {
  // Both sides are plain function pointers, so one loop can serve six classes. The libxml2 tests
  // are macros without an address, hence the lambdas around them; these capture nothing and so
  // convert to pointers.
  struct Class {
    const char* name;
    bool (*ours)(char32_t);
    bool (*theirs)(unsigned int);
  };
  const Class classes[] = {
      {"BaseChar", isBaseChar, [](unsigned int c) -> bool { return xmlIsBaseCharQ(c); }},
      {"Ideographic", isIdeographic, [](unsigned int c) -> bool { return xmlIsIdeographicQ(c); }},
      {"CombiningChar", isCombiningChar, [](unsigned int c) -> bool { return xmlIsCombiningQ(c); }},
      {"Digit", isDigit, [](unsigned int c) -> bool { return xmlIsDigitQ(c); }},
      {"Extender", isExtender, [](unsigned int c) -> bool { return xmlIsExtenderQ(c); }},
      {"Char", isChar, [](unsigned int c) -> bool { return xmlIsCharQ(c); }},
  };
  for (const Class& k : classes) {
    SCOPED_TRACE(k.name);
    std::vector<std::string> differing;
    // Runs from 0 to the last code point, surrogates included, and ends early after ten
    // differences so that a shifted range gives a readable message instead of thousands of
    // entries.
    for (char32_t c = 0; c <= 0x10FFFF && differing.size() < 10; ++c)
      if (k.ours(c) != k.theirs(c)) differing.push_back(hex(c));
    EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
  }
}

// One step of the decoder: the value it returned and how far it moved the position.
struct Decoded {
  char32_t c;
  size_t bytes;
};

// An ill-formed sequence counts as one replacement for as many bytes as could still have begun a
// valid character. E2 82 is a good start cut short, so it is one unit of 2 bytes; in E0 80 AF the
// 80 may not follow E0, so the three bytes count singly.
TEST(XmlChars, Utf8SequencesDecodeOrCountAsTheUnicodeStandardCountsReplacements) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<Decoded> expected;
  };
  const Case cases[] = {
      {"ASCII", "a", {{'a', 1}}},
      {"NUL", std::string(1, '\0'), {{0, 1}}},
      {"two bytes", "\xC3\xA9", {{0xE9, 2}}},
      {"three bytes", "\xE4\xB8\xAD", {{0x4E2D, 3}}},
      {"four bytes", "\xF0\x9F\x98\x80", {{0x1F600, 4}}},
      {"U+FFFF decodes (Char then refuses it)", "\xEF\xBF\xBF", {{0xFFFF, 3}}},
      {"last code point", "\xF4\x8F\xBF\xBF", {{0x10FFFF, 4}}},
      {"stray continuation byte", "\x80z", {{kIllFormed, 1}, {'z', 1}}},
      {"overlong slash C0 AF", "\xC0\xAF", {{kIllFormed, 1}, {kIllFormed, 1}}},
      {"overlong three bytes E0 80 AF", "\xE0\x80\xAF", {{kIllFormed, 1}, {kIllFormed, 1}, {kIllFormed, 1}}},
      {"surrogate ED A0 80", "\xED\xA0\x80", {{kIllFormed, 1}, {kIllFormed, 1}, {kIllFormed, 1}}},
      {"past U+10FFFF F4 90 80 80",
       "\xF4\x90\x80\x80",
       {{kIllFormed, 1}, {kIllFormed, 1}, {kIllFormed, 1}, {kIllFormed, 1}}},
      {"F5 lead", "\xF5\x80", {{kIllFormed, 1}, {kIllFormed, 1}}},
      {"truncated at the end", "\xE2\x82", {{kIllFormed, 2}}},
      {"truncated before ASCII", "\xF0\x9F\x98z", {{kIllFormed, 3}, {'z', 1}}},
      {"truncated by a new lead", "\xE2\xC3\xA9", {{kIllFormed, 1}, {0xE9, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> got, expected;
    // The loop has no step of its own: nextCodePoint moves pos, and must do so even on ill-formed
    // input or the loop would not end. For F0 9F 98 7A pos goes from 0 to 3 and then to 4, giving
    // "ill-formed of 3" and "U+7A of 1".
    for (size_t pos = 0; pos < c.text.size();) {
      size_t start = pos;
      char32_t code = nextCodePoint(c.text, pos);
      // Steps are compared as text so that a mismatch prints readable lists.
      got.push_back((code == kIllFormed ? "ill-formed" : hex(code)) + " of " + std::to_string(pos - start));
    }
    for (const Decoded& d : c.expected)
      expected.push_back((d.c == kIllFormed ? "ill-formed" : hex(d.c)) + " of " + std::to_string(d.bytes));
    EXPECT_EQ(got, expected);
  }
}

}  // namespace
}  // namespace stovial::xml
