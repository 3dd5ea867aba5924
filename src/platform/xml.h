// XML DOM documents (POCO) and their text: each element whose namespace differs from its
// parent's declares it as the default namespace (xmlns="..."), an element in no namespace under
// a default-namespaced parent declares xmlns=""; no prefixes, no XML declaration.
//
// The text is well-formed XML 1.0 whatever the DOM holds: a character XML does not allow and an
// ill-formed UTF-8 sequence are written as U+FFFD (documentText), CR as "&#13;" so that it reads
// back as CR, and in attributes TAB and LF as "&#9;" and "&#10;" as well. Element and attribute
// names are NCNames of the fourth edition's classes (platform/xml_chars.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Poco::XML {
class Document;
class Element;
}  // namespace Poco::XML

namespace stovial::xml {

// The error an invalid element or attribute name raises.
inline constexpr int32_t kInvalidName = static_cast<int32_t>(0x80004005);

// Whether the UTF-8 text is well-formed and holds only characters XML allows (xml_chars.h isChar).
bool isDocumentText(std::string_view text);
// The text with U+FFFD in place of each character XML does not allow (C0 controls but TAB, LF and
// CR; U+FFFE, U+FFFF) and of each ill-formed UTF-8 sequence (surrogates, overlong and truncated
// sequences, stray bytes), counted as nextCodePoint counts them.
std::string documentText(std::string_view text);

// Document text with "&", "<", ">", '"' and "'" written as references, and CR as "&#13;".
std::string escape(std::string_view text);
// The same for an attribute value, with TAB and LF also as "&#9;" and "&#10;".
std::string escapeAttribute(std::string_view text);

// Whether the text is an XML name without colon (NCName): a Letter or "_", then Letters, Digits,
// CombiningChars, Extenders, ".", "-" and "_".
bool isNCName(std::string_view name);
// The text made an NCName: each character (and each ill-formed UTF-8 sequence) a name cannot hold
// becomes "_"; "_" for an empty text, and "_" before a first character that cannot start a name.
std::string ncName(std::string_view text);

class Document;

// An element of a document (a handle; copies name the same element).
class Element {
 public:
  Element() = default;
  // Appends `child` (moved when it already has a parent; it may come from another document).
  void appendChild(const Element& child);
  // Replaces the element's content by one text node.
  void setText(const std::string& text);
  // Sets an attribute in no namespace; an invalid name raises kInvalidName.
  void setAttribute(const std::string& name, const std::string& value);
  std::string name() const;
  std::string namespaceUri() const;
  // Where the document writes U+FFFD in the element and below: one path per text or attribute
  // value that is not document text: the names of the elements below it joined by "/" ("." for
  // the element's own text), "@name" after them for an attribute; in document order.
  std::vector<std::string> replacedTexts() const;
  explicit operator bool() const { return element_ != nullptr; }

 private:
  friend class Document;
  Element(std::shared_ptr<Poco::XML::Document> owner, Poco::XML::Element* element)
      : owner_(std::move(owner)), element_(element) {}
  std::shared_ptr<Poco::XML::Document> owner_;
  Poco::XML::Element* element_ = nullptr;
};

class Document {
 public:
  Document();
  // A new element of the document in `namespaceUri` ("" for none); an invalid name raises
  // kInvalidName.
  Element createNode(const std::string& name, const std::string& namespaceUri);
  // Sets the document element.
  void appendChild(const Element& root);
  // The serialisation described above ("" for an empty document).
  std::string xml() const;

 private:
  std::shared_ptr<Poco::XML::Document> document_;
  Element root_;
};

}  // namespace stovial::xml
