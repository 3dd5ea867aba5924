// The characters of XML 1.0 (fourth edition): those a document may hold at all (Char), and the
// classes its names are made of (Letter = BaseChar | Ideographic, Digit, CombiningChar and
// Extender of Appendix B), with the UTF-8 decoding the writer reads stored text by.
#pragma once

#include <cstddef>
#include <string_view>

namespace stovial::xml {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;
// What nextCodePoint gives for an ill-formed sequence (no character has this value).
inline constexpr char32_t kIllFormed = 0xFFFFFFFF;

// The character starting at `pos`, and `pos` moved past it. An ill-formed sequence gives
// kIllFormed and moves past its maximal ill-formed part, as the Unicode Standard counts
// replacements: a truncated sequence is one, an overlong or surrogate lead and each byte after it
// one each. `pos` must be before the end of the text.
char32_t nextCodePoint(std::string_view text, size_t& pos);

// Char: TAB, LF, CR, U+0020 to U+D7FF, U+E000 to U+FFFD, U+10000 to U+10FFFF.
bool isChar(char32_t c);

bool isBaseChar(char32_t c);
bool isIdeographic(char32_t c);
bool isLetter(char32_t c);
bool isCombiningChar(char32_t c);
bool isDigit(char32_t c);
bool isExtender(char32_t c);

// The first character of a name without colon (NCName): a Letter or "_".
bool isNameStart(char32_t c);
// Any other character of one: a Letter, Digit, CombiningChar or Extender, ".", "-" or "_".
bool isNameChar(char32_t c);

}  // namespace stovial::xml
