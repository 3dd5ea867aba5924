/*
 * Describes the product, property and classification components for calls by member name, with one
 * separate table per component under its own ProgID. Each table is built when first asked for and
 * then shared, and the typeLibrary overrides at the end return its address, so implementations
 * inherit the binding.
 */
#include "suite/interfaces/catalog.h"

namespace stovial::suite {

const TypeLibrary& productTypeLibrary() {
  static const TypeLibrary library = [] {
    TypeLibrary lib(kProductProgId);
    lib.add(bindMethod("GetProduct", &IProduct::GetProduct, {"ProductID"}));
    lib.add(bindMethod("QueryCommodity", &IProduct::QueryCommodity,
                       {"Context", "Filter", "Count", "CommodityCodes", "Options"}));
    lib.add(bindMethod("GetManufacturer", &IProduct::GetManufacturer, {"ProductID"}));
    lib.add(bindMethod("QueryProducts", &IProduct::QueryProducts,
                       {"Context", "Filter", "RowLimit", "Columns", "Options", "KeyColumn", "Condition"}));
    return lib;
  }();
  return library;
}

const TypeLibrary& propertyTypeLibrary() {
  static const TypeLibrary library = [] {
    TypeLibrary lib(kPropertyProgId);
    // The 3 leaves both Filter (index 3) and Options (index 4) optional, and Options is then made
    // required again. A late-bound call may therefore skip Filter in the middle but still has to
    // pass Options.
    MethodInfo query = bindMethod("QueryProperties", &IProperty::QueryProperties,
                                  {"Context", "StartKey", "PageSize", "Filter", "Options"}, 3);
    query.params[4].optional = false;  // only the filter may be left out
    lib.add(std::move(query));
    return lib;
  }();
  return library;
}

const TypeLibrary& unspscTypeLibrary() {
  static const TypeLibrary library = [] {
    TypeLibrary lib(kUnspscProgId);
    lib.add(bindMethod("GetDescription", &IUnspsc::GetDescription, {"Code"}));
    return lib;
  }();
  return library;
}

const TypeLibrary* IProduct::typeLibrary() const { return &productTypeLibrary(); }
const TypeLibrary* IProperty::typeLibrary() const { return &propertyTypeLibrary(); }
const TypeLibrary* IUnspsc::typeLibrary() const { return &unspscTypeLibrary(); }

}  // namespace stovial::suite
