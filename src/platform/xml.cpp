#include "platform/xml.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/DOM/Text.h>

#include "platform/automation.h"

namespace stovial::xml {

namespace {

using Poco::XML::Node;

bool nameStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
bool nameChar(unsigned char c) { return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

void write(std::string& out, Node* node, const std::string& parentNs) {
  if (node->nodeType() == Node::TEXT_NODE) {
    out += escape(node->nodeValue());
    return;
  }
  if (node->nodeType() != Node::ELEMENT_NODE) return;
  std::string name = node->localName().empty() ? node->nodeName() : node->localName();
  std::string ns = node->namespaceURI();
  out += "<" + name;
  if (ns != parentNs) {
    out += " xmlns=\"" + escape(ns) + "\"";
  }
  if (!node->hasChildNodes()) {
    out += "/>";
    return;
  }
  out += ">";
  for (Node* child = node->firstChild(); child; child = child->nextSibling()) write(out, child, ns);
  out += "</" + name + ">";
}

}  // namespace

std::string escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

bool isNCName(std::string_view name) {
  if (name.empty() || !nameStart(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name)
    if (!nameChar(static_cast<unsigned char>(c))) return false;
  return true;
}

void Element::appendChild(const Element& child) {
  Poco::XML::Element* node = child.element_;
  if (node->ownerDocument() != element_->ownerDocument()) {
    node = static_cast<Poco::XML::Element*>(element_->ownerDocument()->importNode(node, true));
    node->autoRelease();
  } else if (node->parentNode())
    node->parentNode()->removeChild(node);
  element_->appendChild(node);
}

void Element::setText(const std::string& text) {
  while (element_->firstChild()) element_->removeChild(element_->firstChild());
  Poco::AutoPtr<Poco::XML::Text> node = element_->ownerDocument()->createTextNode(text);
  element_->appendChild(node);
}

std::string Element::name() const { return element_->localName(); }
std::string Element::namespaceUri() const { return element_->namespaceURI(); }

Document::Document() : document_(new Poco::XML::Document, [](Poco::XML::Document* d) { d->release(); }) {}

Element Document::createNode(const std::string& name, const std::string& namespaceUri) {
  if (!isNCName(name)) throw AutomationError(kInvalidName, "xml", "'" + name + "' is not a valid XML element name");
  Poco::XML::Element* element = document_->createElementNS(namespaceUri, name);
  element->autoRelease();  // the document keeps its elements until it goes
  return Element(document_, element);
}

void Document::appendChild(const Element& root) {
  if (!root_) document_->appendChild(root.element_);
  root_ = root;
}

std::string Document::xml() const {
  std::string out;
  if (Node* root = document_->documentElement()) write(out, root, "");
  return out;
}

}  // namespace stovial::xml
