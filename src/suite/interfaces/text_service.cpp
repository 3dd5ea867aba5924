/*
 * Binds GetText by name in a static library built on first use, shared by ITextService objects
 * through their typeLibrary override.
 */
#include "suite/interfaces/text_service.h"

namespace stovial::suite {

const TypeLibrary& textServiceTypeLibrary() {
  static const TypeLibrary library = [] {
    TypeLibrary lib(kTextServiceName);
    lib.add(bindMethod("GetText", &ITextService::GetText, {"Label", "Locale"}));
    return lib;
  }();
  return library;
}

const TypeLibrary* ITextService::typeLibrary() const { return &textServiceTypeLibrary(); }

}  // namespace stovial::suite
