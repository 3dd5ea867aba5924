// Brannoc.PublishCreateDocument: the document-collaboration publisher. Takes a document's text
// with its attachments and answers the id of the published document.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dictionary.h"
#include "platform/host.h"

namespace stovial::suite {

inline constexpr const char* kPublisherProgId = "Brannoc.PublishCreateDocument";

class IPublisher : public Component {
 public:
  static constexpr const char* kTypeName = "PublishCreateDocument";
  // Late-bound calls by member name, the same for every implementation.
  const TypeLibrary* typeLibrary() const override;
  std::string typeName() const override { return kTypeName; }
  // Publishes the document with the attachments (items full file paths, keys the attachment
  // ids as text); returns the new document's id.
  virtual int32_t Publish(const std::string& document, CollectionPtr& attachments) = 0;
};

// The interface's own type library, under its ProgID, for late-bound calls through it.
const TypeLibrary& publisherTypeLibrary();

}  // namespace stovial::suite
