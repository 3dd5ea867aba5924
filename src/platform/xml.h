// XML DOM documents (POCO) and their text: each element whose namespace differs from its
// parent's declares it as the default namespace (xmlns="..."), an element in no namespace under
// a default-namespaced parent declares xmlns=""; no prefixes, no XML declaration.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace Poco::XML {
class Document;
class Element;
}  // namespace Poco::XML

namespace stovial::xml {

// The error an invalid element name raises.
inline constexpr int32_t kInvalidName = static_cast<int32_t>(0x80004005);

// The text with "&", "<", ">", '"' and "'" written as references (for text and attributes).
std::string escape(std::string_view text);

// Whether the text is an XML name without colon (NCName); bytes of non-ASCII characters count
// as name characters.
bool isNCName(std::string_view name);

class Document;

// An element of a document (a handle; copies name the same element).
class Element {
 public:
  Element() = default;
  // Appends `child` (moved when it already has a parent; it may come from another document).
  void appendChild(const Element& child);
  // Replaces the element's content by one text node.
  void setText(const std::string& text);
  std::string name() const;
  std::string namespaceUri() const;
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
