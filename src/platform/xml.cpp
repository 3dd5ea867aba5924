/*
 * Builds XML documents through handles onto a POCO DOM tree and turns the tree into text. Names
 * are checked when an element or attribute is created, while text and attribute values enter the
 * tree as given; characters XML forbids are replaced only when the text is written. The writer,
 * the escape functions and documentText take their characters from one decoding loop, and
 * isDocumentText applies the same test, so replacedTexts lists what the writer will change. A
 * handle from createNode shares ownership of its document, so its node stays valid after the
 * Document object has gone.
 */
#include "platform/xml.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NamedNodeMap.h>
#include <Poco/DOM/Text.h>

#include "platform/automation.h"
#include "platform/xml_chars.h"

namespace stovial::xml {

namespace {

using Poco::XML::Node;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Calls `each(character, bytes)` for each character of the text as a document holds it: a
// character XML does not allow or an ill-formed sequence comes as U+FFFD with its bytes.
template <class Each>
void forEachCharacter(std::string_view text, Each&& each) {
  // nextCodePoint moves pos itself, so start keeps where the character began and the slice between
  // them passes a good character on byte for byte. An 'A', a 0x01 and a 'B' come out as 'A',
  // U+FFFD, 'B'.
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    char32_t c = nextCodePoint(text, pos);
    if (c == kIllFormed || !isChar(c))
      each(kReplacementCharacter, kReplacement);
    else
      each(c, text.substr(start, pos - start));
  }
}

void appendEscaped(std::string& out, std::string_view text, bool attribute) {
  // The reserve covers only the unescaped length; references make the string grow further. Each
  // input character is looked at once and the output is never scanned again, so "<" becomes "&lt;"
  // and an input that already reads "&lt;" becomes "&amp;lt;".
  out.reserve(out.size() + text.size());
  forEachCharacter(text, [&](char32_t c, std::string_view bytes) {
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
      case '\r':
        out += "&#13;";  // a parser reads a CR written as such as LF
        break;
      case '\t':
        out += attribute ? "&#9;" : "\t";  // attribute values read back with blanks for these
        break;
      case '\n':
        out += attribute ? "&#10;" : "\n";
        break;
      default:
        out += bytes;
    }
  });
}

// Recursive: parentNs is the default namespace in force where the node is written, and a
// declaration appears only where the node's own differs. Nodes other than text and elements, such
// as comments, are left out.
void write(std::string& out, Node* node, const std::string& parentNs) {
  if (node->nodeType() == Node::TEXT_NODE) {
    appendEscaped(out, node->nodeValue(), false);
    return;
  }
  if (node->nodeType() != Node::ELEMENT_NODE) return;
  // A DOM element created without a namespace call has an empty localName, hence the fallback to
  // nodeName.
  std::string name = node->localName().empty() ? node->nodeName() : node->localName();
  std::string ns = node->namespaceURI();
  out += "<" + name;
  if (ns != parentNs) {
    out += " xmlns=\"";
    appendEscaped(out, ns, true);
    out += "\"";
  }
  // attributes() hands the caller a map it must release, which the AutoPtr does.
  Poco::AutoPtr<Poco::XML::NamedNodeMap> attributes = node->attributes();
  for (unsigned long i = 0; i < attributes->length(); ++i) {
    Node* attribute = attributes->item(i);
    out += " " + attribute->nodeName() + "=\"";
    appendEscaped(out, attribute->nodeValue(), true);
    out += "\"";
  }
  // An empty text node still counts as a child, so an element after setText("") is written as a
  // start and an end tag, not as "/>".
  if (!node->hasChildNodes()) {
    out += "/>";
    return;
  }
  out += ">";
  for (Node* child = node->firstChild(); child; child = child->nextSibling()) write(out, child, ns);
  out += "</" + name + ">";
}

// The path is empty for the element the search starts from, so a bad attribute "id" there gives
// "@id" and one on its child "item" gives "item/@id". Siblings of the same name give equal paths.
void collectReplaced(std::vector<std::string>& paths, Node* element, const std::string& path) {
  std::string prefix = path.empty() ? "" : path + "/";
  Poco::AutoPtr<Poco::XML::NamedNodeMap> attributes = element->attributes();
  for (unsigned long i = 0; i < attributes->length(); ++i)
    if (!isDocumentText(attributes->item(i)->nodeValue()))
      paths.push_back(prefix + "@" + attributes->item(i)->nodeName());
  // Several bad text nodes in one element report it once.
  bool ownText = false;
  for (Node* child = element->firstChild(); child; child = child->nextSibling()) {
    if (child->nodeType() == Node::TEXT_NODE && !ownText && !isDocumentText(child->nodeValue())) {
      paths.push_back(path.empty() ? "." : path);
      ownText = true;
    } else if (child->nodeType() == Node::ELEMENT_NODE) {
      collectReplaced(paths, child, prefix + child->localName());
    }
  }
}

void requireName(const std::string& name, const char* what) {
  if (!isNCName(name))
    throw AutomationError(kInvalidName, "xml", "'" + name + "' is not a valid XML " + what + " name");
}

}  // namespace

bool isDocumentText(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = nextCodePoint(text, pos);
    if (c == kIllFormed || !isChar(c)) return false;
  }
  return true;
}

std::string documentText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  forEachCharacter(text, [&](char32_t, std::string_view bytes) { out += bytes; });
  return out;
}

std::string escape(std::string_view text) {
  std::string out;
  appendEscaped(out, text, false);
  return out;
}

std::string escapeAttribute(std::string_view text) {
  std::string out;
  appendEscaped(out, text, true);
  return out;
}

bool isNCName(std::string_view name) {
  if (name.empty()) return false;
  size_t pos = 0;
  bool first = true;
  while (pos < name.size()) {
    // The first character has a narrower class than the rest: "a1" passes and "1a" does not.
    char32_t c = nextCodePoint(name, pos);
    if (c == kIllFormed || !(first ? isNameStart(c) : isNameChar(c))) return false;
    first = false;
  }
  return true;
}

std::string ncName(std::string_view text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    char32_t c = nextCodePoint(text, pos);
    if (c == kIllFormed || !isNameChar(c)) {
      out += "_";
      continue;
    }
    // Only an empty result needs this: "1st item" becomes "_1st_item", but " 1" becomes "_1"
    // because the blank has already put "_" in front. Different texts can end in the same name, as
    // "a b" and "a_b" do.
    if (out.empty() && !isNameStart(c)) out += "_";  // a name character that cannot start a name
    out += text.substr(start, pos - start);
  }
  return out.empty() ? "_" : out;
}

// Both handles must name an element. A node of another document is copied in, so `child` goes on
// naming the original and later changes through it do not reach the copy.
void Element::appendChild(const Element& child) {
  Poco::XML::Element* node = child.element_;
  if (node->ownerDocument() != element_->ownerDocument()) {
    node = static_cast<Poco::XML::Element*>(element_->ownerDocument()->importNode(node, true));
    // importNode leaves a reference with the caller; autoRelease passes it to the document.
    node->autoRelease();
  } else if (node->parentNode())
    node->parentNode()->removeChild(node);
  element_->appendChild(node);
}

void Element::setText(const std::string& text) {
  while (element_->firstChild()) element_->removeChild(element_->firstChild());
  // The AutoPtr gives up the creator's reference at the end of the method; the tree holds its own.
  Poco::AutoPtr<Poco::XML::Text> node = element_->ownerDocument()->createTextNode(text);
  element_->appendChild(node);
}

void Element::setAttribute(const std::string& name, const std::string& value) {
  requireName(name, "attribute");
  element_->setAttribute(name, value);
}

std::string Element::name() const { return element_->localName(); }
std::string Element::namespaceUri() const { return element_->namespaceURI(); }

std::vector<std::string> Element::replacedTexts() const {
  std::vector<std::string> paths;
  collectReplaced(paths, element_, "");
  return paths;
}

// POCO DOM nodes are reference counted, so the shared_ptr must end with release() instead of
// delete.
Document::Document() : document_(new Poco::XML::Document, [](Poco::XML::Document* d) { d->release(); }) {}

Element Document::createNode(const std::string& name, const std::string& namespaceUri) {
  requireName(name, "element");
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
  // Starting from no namespace means a root without one gets no xmlns attribute.
  if (Node* root = document_->documentElement()) write(out, root, "");
  return out;
}

}  // namespace stovial::xml
