/*
 * Ties the partner and address lookups to the member names late-bound callers use. The table is
 * built on the first call and kept in a function-local static, so the pointer typeLibrary returns
 * stays valid between calls.
 */
#include "suite/interfaces/business_partner.h"

namespace stovial::suite {

const TypeLibrary& businessPartnerTypeLibrary() {
  static const TypeLibrary library = [] {
    TypeLibrary lib(kBusinessPartnerProgId);
    lib.add(bindMethod("GetName", &IBusinessPartner::GetName, {"BusinessPartnerID"}));
    lib.add(bindMethod("GetAddressID", &IBusinessPartner::GetAddressID, {"BusinessPartnerID"}));
    lib.add(bindMethod("GetAddress", &IBusinessPartner::GetAddress, {"AddressID"}));
    lib.add(bindMethod("GetISOCountryCode", &IBusinessPartner::GetISOCountryCode, {"CountryCode"}));
    return lib;
  }();
  return library;
}

const TypeLibrary* IBusinessPartner::typeLibrary() const { return &businessPartnerTypeLibrary(); }

}  // namespace stovial::suite
