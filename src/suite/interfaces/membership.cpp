/*
 * Builds the by-name call tables of the membership user and of the directory search, one static
 * library per interface, created on first request. The typeLibrary overrides return these shared
 * objects, and the bound pointers are to virtual methods, so a call ends in the implementing
 * class. A virtual added to either interface stays out of reach by name through these libraries
 * until it is bound here.
 */
#include "suite/interfaces/membership.h"

namespace stovial::suite {

const TypeLibrary& membershipUserTypeLibrary() {
  static const TypeLibrary library = [] {
    TypeLibrary lib(kMembershipUserProgId);
    lib.add(bindMethod("LoadConfiguration", &IMembershipUser::LoadConfiguration, {"Path"}));
    // Three texts in a row: a swapped name here would still compile but would describe the wrong
    // argument to late-bound callers.
    lib.add(bindMethod("Logon", &IMembershipUser::Logon, {"UserID", "ServiceAccount", "Password"}));
    lib.add(bindMethod("Locale", &IMembershipUser::Locale, {}));
    lib.add(bindMethod("AddressID", &IMembershipUser::AddressID, {}));
    lib.add(bindMethod("Office", &IMembershipUser::Office, {}));
    lib.add(bindMethod("BusinessPartnerID", &IMembershipUser::BusinessPartnerID, {}));
    lib.add(bindMethod("RequisitionRight", &IMembershipUser::RequisitionRight, {}));
    lib.add(bindMethod("RequisitionAdminRight", &IMembershipUser::RequisitionAdminRight, {}));
    lib.add(bindMethod("RequisitionPrefix", &IMembershipUser::RequisitionPrefix, {}));
    lib.add(bindMethod("FirstName", &IMembershipUser::FirstName, {}));
    lib.add(bindMethod("LastName", &IMembershipUser::LastName, {}));
    lib.add(bindMethod("DateFormat", &IMembershipUser::DateFormat, {}));
    lib.add(bindMethod("AdminOffices", &IMembershipUser::AdminOffices, {}));
    lib.add(bindMethod("AdminUsers", &IMembershipUser::AdminUsers, {}));
    return lib;
  }();
  return library;
}

const TypeLibrary& membersTypeLibrary() {
  static const TypeLibrary library = [] {
    TypeLibrary lib(kMembersProgId);
    lib.add(bindMethod("Search", &IMembers::Search, {"Scope", "Filters", "Attributes"}));
    return lib;
  }();
  return library;
}

const TypeLibrary* IMembershipUser::typeLibrary() const { return &membershipUserTypeLibrary(); }
const TypeLibrary* IMembers::typeLibrary() const { return &membersTypeLibrary(); }

}  // namespace stovial::suite
