// Vorlith.BusinessPartner: business partners and their addresses.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host.h"

namespace stovial::suite {

inline constexpr const char* kBusinessPartnerProgId = "Vorlith.BusinessPartner";

class IBusinessPartner : public Component {
 public:
  static constexpr const char* kTypeName = "BusinessPartner";
  // Late-bound calls by member name, the same for every implementation.
  const TypeLibrary* typeLibrary() const override;
  std::string typeName() const override { return kTypeName; }
  // The partner's name; callers pass the id as a number or as its text.
  virtual std::string GetName(const Variant& businessPartnerId) = 0;
  // The partner's address id; below 1 when it has none.
  virtual int32_t GetAddressID(int32_t& businessPartnerId) = 0;
  // A recordset of the address (at most one row; fields NAME1, NAME2, ..., COUNTRYCODE in that
  // order), no row for an unknown address.
  virtual Variant GetAddress(int32_t& addressId) = 0;
  // The ISO code of a country code; "" when unknown.
  virtual std::string GetISOCountryCode(std::string& countryCode) = 0;
};

// The interface's own type library, under its ProgID, for late-bound calls through it.
const TypeLibrary& businessPartnerTypeLibrary();

}  // namespace stovial::suite
