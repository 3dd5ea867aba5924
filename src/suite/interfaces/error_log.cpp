/*
 * Fills the late-binding table of the error log once, on first use, and returns it to IErrorLog
 * objects; the parameter names stand in the order of the C++ signatures.
 */
#include "suite/interfaces/error_log.h"

namespace stovial::suite {

const TypeLibrary& errorLogTypeLibrary() {
  static const TypeLibrary library = [] {
    TypeLibrary lib(kErrorLogProgId);
    lib.add(bindMethod("Write", &IErrorLog::Write, {"Entry"}));
    lib.add(bindMethod("RemoveEntries", &IErrorLog::RemoveEntries, {"Source", "MessageID"}));
    lib.add(bindMethod("GetErrorText", &IErrorLog::GetErrorText, {"Label"}));
    return lib;
  }();
  return library;
}

const TypeLibrary* IErrorLog::typeLibrary() const { return &errorLogTypeLibrary(); }

}  // namespace stovial::suite
