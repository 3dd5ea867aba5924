// Ostrel.DataFunctions: number and date formats of the suite.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host.h"

namespace stovial::suite {

inline constexpr const char* kDataFunctionsProgId = "Ostrel.DataFunctions";

class IDataFunctions : public Component {
 public:
  static constexpr const char* kTypeName = "DataFunctions";
  // Late-bound calls by member name, the same for every implementation.
  const TypeLibrary* typeLibrary() const override;
  std::string typeName() const override { return kTypeName; }
  // The decimal symbol of a number format; the server's symbol for an unknown format.
  virtual std::string GetDecimalSymbol(int32_t numberFormatId) = 0;
  // A date in a date format (the membership user's DateFormat code); the server's format for
  // an unknown code. `options` is not used.
  virtual std::string FormatDate(const Variant& date, const Variant& dateFormat, int32_t options) = 0;
};

// The interface's own type library, under its ProgID, for late-bound calls through it.
const TypeLibrary& dataFunctionsTypeLibrary();

}  // namespace stovial::suite
