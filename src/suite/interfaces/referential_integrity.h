// IReferentialIntegrity of the suite's framework library: asked by other components before they
// delete a record, and whether records exist.
#pragma once

#include <string>

#include "platform/automation.h"

namespace stovial::suite {

inline constexpr const char* kReferentialIntegrityIid = "{3C1E9A52-7D4B-4F08-B6E1-0A9D2C5F8E31}";

class IReferentialIntegrity {
 public:
  virtual ~IReferentialIntegrity() = default;
  virtual bool BeforeDelete(std::string& iOrigin, Variant& iKeys, Variant& iValues) = 0;
  virtual bool Exists(std::string& iOrigin, Variant& iKeys, Variant& iValues) = 0;
};

// The interface's own type library (BeforeDelete, Exists), for late-bound calls through it.
const TypeLibrary& referentialIntegrityTypeLibrary();

}  // namespace stovial::suite
