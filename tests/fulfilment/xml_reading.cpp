/*
 * Parses XML with namespaces on and flattens the element tree to one indented line per element,
 * leaving out prefixes, attributes and layout so that tests can compare documents by content.
 */
#include "fulfilment/xml_reading.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/SAX/XMLReader.h>
#include <gtest/gtest.h>

#include "platform/files.h"

namespace stovial::fulfilment {

namespace {

using Poco::XML::Node;

void outline(std::string& out, Node* node, int depth) {
  out += std::string(2 * depth, ' ') + "{" + node->namespaceURI() + "}" + node->localName();
  std::string text;
  bool elements = false;
  for (Node* child = node->firstChild(); child; child = child->nextSibling()) {
    if (child->nodeType() == Node::TEXT_NODE) text += child->nodeValue();
    if (child->nodeType() == Node::ELEMENT_NODE) elements = true;
  }
  // Text standing beside child elements is dropped. An r in urn:a holding a c with text x gives
  // "{urn:a}r", then "  {}c = x".
  if (!elements && !text.empty()) out += " = " + text;
  out += "\n";
  for (Node* child = node->firstChild(); child; child = child->nextSibling())
    if (child->nodeType() == Node::ELEMENT_NODE) outline(out, child, depth + 1);
}

}  // namespace

std::string outlineOf(const std::string& xmlText) {
  Poco::XML::DOMParser parser;
  parser.setFeature(Poco::XML::XMLReader::FEATURE_NAMESPACES, true);
  parser.setFeature(Poco::XML::DOMParser::FEATURE_FILTER_WHITESPACE, true);
  try {
    // The AutoPtr owns the parsed document and must outlive the raw node pointers that outline
    // walks.
    Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(xmlText);
    std::string out;
    outline(out, document->documentElement(), 0);
    return out;
  } catch (const std::exception& e) {
    // Marks the calling test as failed but lets it continue, so the empty outline returned next
    // cannot pass unnoticed, even when compared with another empty one.
    ADD_FAILURE() << "not well-formed: " << e.what() << "\n" << xmlText;
    return "";
  }
}

std::string fixtureText(const std::string& relative) {
  return files::readFile(std::string(STOVIAL_SOURCE_DIR) + "/tests/fixtures/" + relative);
}

}  // namespace stovial::fulfilment
