/*
 * Binds Publish by name in a static library built on first use, which IPublisher objects share
 * through their typeLibrary override.
 */
#include "suite/interfaces/publisher.h"

namespace stovial::suite {

const TypeLibrary& publisherTypeLibrary() {
  static const TypeLibrary library = [] {
    TypeLibrary lib(kPublisherProgId);
    lib.add(bindMethod("Publish", &IPublisher::Publish, {"Document", "Attachments"}));
    return lib;
  }();
  return library;
}

const TypeLibrary* IPublisher::typeLibrary() const { return &publisherTypeLibrary(); }

}  // namespace stovial::suite
