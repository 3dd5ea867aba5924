/*
 * Describes IReferentialIntegrity as a type library, built once on first use, whose handlers turn
 * Variant arguments into calls of the C++ interface.
 */
#include "suite/interfaces/referential_integrity.h"

namespace stovial::suite {

const TypeLibrary& referentialIntegrityTypeLibrary() {
  static const TypeLibrary library = [] {
    TypeLibrary lib("IReferentialIntegrity", {kReferentialIntegrityIid, "IReferentialIntegrity"});
    for (const char* name : {"BeforeDelete", "Exists"}) {
      MethodInfo m;
      m.name = name;
      m.params = {
          {"iOrigin", "text", true, false}, {"iKeys", "Variant", true, false}, {"iValues", "Variant", true, false}};
      m.resultType = "Boolean";
      // Decided while the library is built, so the handler captures a bool and not the loop's
      // name.
      bool beforeDelete = std::string(name) == "BeforeDelete";
      m.handler = [beforeDelete](AutomationObject& self, Arguments& args) -> Variant {
        auto* ri = dynamic_cast<IReferentialIntegrity*>(&self);
        if (!ri) raiseRuntimeError(vberr::kMemberNotFound);
        std::string origin = args[0].toText();
        bool result = beforeDelete ? ri->BeforeDelete(origin, args[1], args[2]) : ri->Exists(origin, args[1], args[2]);
        // Puts the local text back into the argument, so that any change the call made to it
        // reaches the caller.
        args[0] = Variant(origin);
        return Variant(result);
      };
      lib.add(std::move(m));
    }
    return lib;
  }();
  return library;
}

}  // namespace stovial::suite
