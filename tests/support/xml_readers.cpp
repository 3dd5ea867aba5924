/*
 * Parses bytes with libxml2 or POCO and copies the parser's tree into ReadElement values, so that
 * a result holds no pointer into parser memory. Each reader hands the document element to a
 * recursive converter that joins an element's own text and CDATA and descends into child elements
 * in document order; comments and processing instructions are dropped. A failed parse leaves
 * wellFormed false, an empty root and the parser's message.
 */
#include "support/xml_readers.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NamedNodeMap.h>
#include <Poco/Exception.h>
#include <Poco/SAX/XMLReader.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

namespace stovial::testing {

namespace {

std::string text(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

ReadElement fromLibxml2(xmlDocPtr document, xmlNodePtr node) {
  ReadElement element;
  element.name = text(node->name);
  element.namespaceUri = node->ns ? text(node->ns->href) : "";
  // libxml2 keeps xmlns declarations in nsDef, apart from properties, so this loop needs no filter
  // for them.
  for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
    // The returned string belongs to the caller, hence xmlFree; for an empty attribute it can be
    // null, which text turns into "".
    xmlChar* value = xmlNodeListGetString(document, attribute->children, 1);
    element.attributes.emplace_back(text(attribute->name), text(value));
    xmlFree(value);
  }
  for (xmlNodePtr child = node->children; child; child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) element.text += text(child->content);
    if (child->type == XML_ELEMENT_NODE) element.children.push_back(fromLibxml2(document, child));
  }
  return element;
}

ReadElement fromPoco(Poco::XML::Node* node) {
  using Poco::XML::Node;
  ReadElement element;
  element.name = node->localName();
  element.namespaceUri = node->namespaceURI();
  // attributes() returns a map the caller must release, which AutoPtr does.
  Poco::AutoPtr<Poco::XML::NamedNodeMap> attributes = node->attributes();
  for (unsigned long i = 0; i < attributes->length(); ++i) {
    Node* attribute = attributes->item(i);
    // POCO lists namespace declarations among the attributes; without this test the two readers
    // would give different lists for the same element.
    if (attribute->nodeName() == "xmlns" || attribute->nodeName().rfind("xmlns:", 0) == 0) continue;
    element.attributes.emplace_back(attribute->nodeName(), attribute->nodeValue());
  }
  for (Node* child = node->firstChild(); child; child = child->nextSibling()) {
    if (child->nodeType() == Node::TEXT_NODE || child->nodeType() == Node::CDATA_SECTION_NODE)
      element.text += child->nodeValue();
    if (child->nodeType() == Node::ELEMENT_NODE) element.children.push_back(fromPoco(child));
  }
  return element;
}

}  // namespace

// Follows the first child of a matching name and never backs up: with two a children, "a/b" looks
// for b only in the first. Namespaces are not compared.
const ReadElement* ReadElement::find(std::string_view path) const {
  if (path.empty()) return this;
  size_t slash = path.find('/');
  std::string_view name = path.substr(0, slash);
  for (const ReadElement& child : children)
    if (child.name == name) return slash == std::string_view::npos ? &child : child.find(path.substr(slash + 1));
  return nullptr;
}

const std::string* ReadElement::attribute(std::string_view name) const {
  for (const auto& [key, value] : attributes)
    if (key == name) return &value;
  return nullptr;
}

ReadDocument readWithLibxml2(std::string_view bytes) {
  ReadDocument read;
  std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(xmlNewParserCtxt(), xmlFreeParserCtxt);
  int options = XML_PARSE_OLD10 | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(
      xmlCtxtReadMemory(context.get(), bytes.data(), static_cast<int>(bytes.size()), "document.xml", nullptr, options),
      xmlFreeDoc);
  if (!document || !context->wellFormed) {
    const xmlError* error = xmlCtxtGetLastError(context.get());
    read.error = error && error->message ? error->message : "no document";
    return read;
  }
  read.wellFormed = true;
  read.root = fromLibxml2(document.get(), xmlDocGetRootElement(document.get()));
  return read;
}

ReadDocument readWithPoco(std::string_view bytes) {
  ReadDocument read;
  Poco::XML::DOMParser parser;
  parser.setFeature(Poco::XML::XMLReader::FEATURE_NAMESPACES, true);
  try {
    Poco::AutoPtr<Poco::XML::Document> document = parser.parseMemory(bytes.data(), bytes.size());
    read.root = fromPoco(document->documentElement());
    // wellFormed is set after the conversion, so an exception from either step leaves it false.
    read.wellFormed = true;
  } catch (const Poco::Exception& e) {
    read.error = e.displayText();
  }
  return read;
}

}  // namespace stovial::testing
