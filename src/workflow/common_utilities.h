// URL decoding of the approval pages' form streams (module CommonUtilities). The server's ANSI
// code page is Windows-1252; decoded characters are UTF-8, as every text inside the system.
#pragma once

#include <cstdint>
#include <string>

namespace stovial::workflow {

// Form decoding of `text`, which it replaces: "+" becomes a blank, "%" with the two characters
// after it URLCharDecode of those three, every other character stays. A "%" not followed by
// two hexadecimal digits fails (13), with the label "Stovial.Requisition.URLDecode".
std::string URLDecode(std::string& text);

// The character whose Windows-1252 code the text's last two characters give in hexadecimal.
// Fails (13) when they are no hexadecimal digits, with the label
// "Stovial.Requisition.URLCharDecode".
std::string URLCharDecode(const std::string& text);

// The Windows-1252 character of a code, as UTF-8; the five codes the code page leaves
// unassigned give the control characters of the same number, as the platform's conversion does.
std::string ansiCharacter(uint8_t code);

}  // namespace stovial::workflow
