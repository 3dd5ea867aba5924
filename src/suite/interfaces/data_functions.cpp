/*
 * Makes the number and date formatting methods callable by name; the table is created on the first
 * request and the same one is returned from then on.
 */
#include "suite/interfaces/data_functions.h"

namespace stovial::suite {

const TypeLibrary& dataFunctionsTypeLibrary() {
  static const TypeLibrary library = [] {
    TypeLibrary lib(kDataFunctionsProgId);
    lib.add(bindMethod("GetDecimalSymbol", &IDataFunctions::GetDecimalSymbol, {"NumberFormatID"}));
    lib.add(bindMethod("FormatDate", &IDataFunctions::FormatDate, {"Date", "DateFormat", "Options"}));
    return lib;
  }();
  return library;
}

const TypeLibrary* IDataFunctions::typeLibrary() const { return &dataFunctionsTypeLibrary(); }

}  // namespace stovial::suite
