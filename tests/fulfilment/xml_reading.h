// Documents read back with a namespace-aware parser, as an outline that tests compare: one line
// per element, indented by depth: "{namespace}name" and "= text" for an element holding text.
#pragma once

#include <string>

namespace stovial::fulfilment {

// The outline of the document's text; a text that is not well-formed XML fails the test.
std::string outlineOf(const std::string& xmlText);
// The text of a file under tests/fixtures/.
std::string fixtureText(const std::string& relative);

}  // namespace stovial::fulfilment
