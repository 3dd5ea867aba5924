/*
 * Builds the by-name call table of the user component once and shares it between IUser objects
 * through the typeLibrary override. The bound pointers are to virtual methods, so a late-bound
 * call runs the implementing class's code. The names follow the order of the C++ parameters, and
 * their number must match the signature.
 */
#include "suite/interfaces/user.h"

namespace stovial::suite {

const TypeLibrary& userTypeLibrary() {
  static const TypeLibrary library = [] {
    TypeLibrary lib(kUserProgId);
    lib.add(bindMethod("GetRequisitionerPrefix", &IUser::GetRequisitionerPrefix, {"UserID"}));
    lib.add(bindMethod("GetBusinessPartnerID", &IUser::GetBusinessPartnerID, {"UserID"}));
    lib.add(bindMethod("GetOffice", &IUser::GetOffice, {"UserID"}));
    // Takes an office, not a user id: the key is the text GetOffice answers.
    lib.add(bindMethod("GetOfficeDetails", &IUser::GetOfficeDetails, {"Office"}));
    lib.add(bindMethod("GetPropertyGroupID", &IUser::GetPropertyGroupID, {"UserID"}));
    lib.add(bindMethod("GetShipToContact", &IUser::GetShipToContact, {"UserID"}));
    lib.add(bindMethod("GetCostCenter", &IUser::GetCostCenter, {"UserID"}));
    // Unlike the other members taking UserID, this one receives it as a Variant.
    lib.add(bindMethod("GetWarehouseCode", &IUser::GetWarehouseCode, {"UserID"}));
    lib.add(bindMethod("GetApproverID", &IUser::GetApproverID, {"UserID"}));
    lib.add(bindMethod("GetGivenName", &IUser::GetGivenName, {"UserID"}));
    lib.add(bindMethod("GetEmailAddress", &IUser::GetEmailAddress, {"UserID"}));
    lib.add(bindMethod("GetNumberFormat", &IUser::GetNumberFormat, {"UserID"}));
    lib.add(bindMethod("GetWarehouses", &IUser::GetWarehouses, {}));
    lib.add(bindMethod("GetWarehouse", &IUser::GetWarehouse, {"WarehouseCode"}));
    lib.add(bindMethod("GetWorkCenter", &IUser::GetWorkCenter, {"Code"}));
    lib.add(bindMethod("IsOutOfOffice", &IUser::IsOutOfOffice, {"UserID"}));
    lib.add(bindMethod("GetSubstitute", &IUser::GetSubstitute, {"UserID"}));
    lib.add(bindMethod("SubstituteNotice", &IUser::SubstituteNotice, {"NewApproverID"}));
    // The recipient comes before the sender; both are plain texts, so the compiler would not
    // notice them exchanged.
    lib.add(bindMethod("SendMail", &IUser::SendMail, {"RecipientID", "SenderID", "Subject", "Body"}));
    return lib;
  }();
  return library;
}

const TypeLibrary* IUser::typeLibrary() const { return &userTypeLibrary(); }

}  // namespace stovial::suite
