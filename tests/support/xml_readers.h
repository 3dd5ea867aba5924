// Documents read back by two independent parsers, libxml2 and POCO's (Expat), as trees that
// tests compare with what was written.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stovial::testing {

struct ReadElement {
  std::string namespaceUri, name;
  std::string text;                                             // the element's own text nodes, joined
  std::vector<std::pair<std::string, std::string>> attributes;  // name and value; no xmlns declarations
  std::vector<ReadElement> children;

  // The first element down the path of element names joined by "/" ("" for this one), or nullptr.
  const ReadElement* find(std::string_view path) const;
  // The value of the attribute, or nullptr.
  const std::string* attribute(std::string_view name) const;
};

struct ReadDocument {
  bool wellFormed = false;
  std::string error;  // the parser's message when not well-formed
  ReadElement root;
};

// libxml2 with the names of XML 1.0 fourth edition, no network; the encoding from a byte-order
// mark, else UTF-8.
ReadDocument readWithLibxml2(std::string_view bytes);
// POCO's DOM parser, namespace-aware, whitespace kept; the encoding as above.
ReadDocument readWithPoco(std::string_view bytes);

}  // namespace stovial::testing
