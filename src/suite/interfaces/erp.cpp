/*
 * Builds the tables through which the back-end selector, order, stock lookup and date interfaces
 * are called by member name. Each builder function fills one library on its first call, pairing a
 * name with a pointer to a virtual interface method and its parameter names, and returns the same
 * object afterwards. The typeLibrary overrides at the end hand out its address, so implementations
 * that keep the override share one table while the calls still reach their own methods.
 */
#include "suite/interfaces/erp.h"

namespace stovial::suite {

namespace {
// Parameter names of GetError in the order of its C++ signature, shared by the order and stock
// lookup tables; a change to one signature means splitting this list.
const std::vector<std::string> kErrorParams = {"Index", "Position", "Message", "Text1", "Text2"};
}

const TypeLibrary& selectorTypeLibrary() {
  static const TypeLibrary library = [] {
    TypeLibrary lib(kSelectorProgId);
    lib.add(bindMethod("GetBackend", &IBackendSelector::GetBackend, {"TqsID"}));
    lib.add(bindMethod("GetDefaultBackend", &IBackendSelector::GetDefaultBackend, {}));
    return lib;
  }();
  return library;
}

const TypeLibrary& orderTypeLibrary() {
  static const TypeLibrary library = [] {
    TypeLibrary lib(kOrderProgId);
    lib.add(bindMethod("StartComponent", &IPellaryOrder::StartComponent, {"ComponentID"}));
    lib.add(bindMethod("KeyFieldObj", &IPellaryOrder::KeyFieldObj, {}));
    lib.add(bindMethod("AddKeyFields", &IPellaryOrder::AddKeyFields, {"KeyFields"}));
    lib.add(bindMethod("SetText", &IPellaryOrder::SetText, {"KeyFields", "Text"}));
    lib.add(bindMethod("GetSizeCreate", &IPellaryOrder::GetSizeCreate, {"Ignored"}));
    lib.add(bindMethod("GetSizeShow", &IPellaryOrder::GetSizeShow, {}));
    lib.add(bindMethod("GetErrorSize", &IPellaryOrder::GetErrorSize, {"Request"}));
    lib.add(bindMethod("GetError", &IPellaryOrder::GetError, kErrorParams));
    lib.add(bindMethod("GetRecordsetCreate", &IPellaryOrder::GetRecordsetCreate, {"Index"}));
    lib.add(bindMethod("GetRecordsetShow", &IPellaryOrder::GetRecordsetShow, {"Index"}));
    return lib;
  }();
  return library;
}

// The library carries kStockLookupProgId even for an IStockLookup object created under
// kStockLookupVK4ProgId, unless its class overrides typeLibrary.
const TypeLibrary& stockLookupTypeLibrary() {
  static const TypeLibrary library = [] {
    TypeLibrary lib(kStockLookupProgId);
    lib.add(bindMethod("StartComponent", &IStockLookup::StartComponent, {"ComponentID"}));
    lib.add(bindMethod("KeyFieldObj", &IStockLookup::KeyFieldObj, {}));
    lib.add(bindMethod("AddKeyFields", &IStockLookup::AddKeyFields, {"KeyFields"}));
    lib.add(bindMethod("GetSizeShow", &IStockLookup::GetSizeShow, {}));
    lib.add(bindMethod("GetErrorSize", &IStockLookup::GetErrorSize, {"Request"}));
    lib.add(bindMethod("GetError", &IStockLookup::GetError, kErrorParams));
    lib.add(bindMethod("GetRecordset", &IStockLookup::GetRecordset, {"Index"}));
    return lib;
  }();
  return library;
}

const TypeLibrary& javaDateTypeLibrary() {
  static const TypeLibrary library = [] {
    TypeLibrary lib(kJavaDateMoniker);
    // The setters count as Java's do: 15 March 2024 is setDate 15, setMonth 2 and setYear 124.
    // Order matters near a month's end, because setMonth 1 on a date holding the 31st rolls into
    // March.
    lib.add(bindMethod("setDate", &IJavaDate::setDate, {"DayOfMonth"}));
    lib.add(bindMethod("setMonth", &IJavaDate::setMonth, {"Month"}));
    lib.add(bindMethod("setYear", &IJavaDate::setYear, {"Year"}));
    return lib;
  }();
  return library;
}

const TypeLibrary* IBackendSelector::typeLibrary() const { return &selectorTypeLibrary(); }
const TypeLibrary* IPellaryOrder::typeLibrary() const { return &orderTypeLibrary(); }
const TypeLibrary* IStockLookup::typeLibrary() const { return &stockLookupTypeLibrary(); }
const TypeLibrary* IJavaDate::typeLibrary() const { return &javaDateTypeLibrary(); }

}  // namespace stovial::suite
