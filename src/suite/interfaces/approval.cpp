/*
 * Builds the table through which approval methods are called by name, once on the first request,
 * and hands out the same instance afterwards.
 */
#include "suite/interfaces/approval.h"

namespace stovial::suite {

const TypeLibrary& approvalTypeLibrary() {
  static const TypeLibrary library = [] {
    TypeLibrary lib(kApprovalProgId);
    // The 3 makes the parameters from index 3 on optional, and indices 4 and 5 are then set back
    // to required. The indices count the names from zero, so a change to the parameter list has to
    // adjust them too.
    MethodInfo evaluate =
        bindMethod("EvaluateRules", &IApproval::EvaluateRules,
                   {"Values", "Office", "DocumentType", "CommodityCode", "Approvers", "LastDocument"}, 3);
    evaluate.params[4].optional = evaluate.params[5].optional = false;  // only the commodity may be left out
    lib.add(std::move(evaluate));
    lib.add(bindMethod("GetResult", &IApproval::GetResult, {"Approvers"}));
    lib.add(bindMethod("AddApprovers", &IApproval::AddApprovers,
                       {"Approvers", "RequisitionID", "Revision", "Reserved1", "Reserved2", "UserID", "Merge"}));
    return lib;
  }();
  return library;
}

const TypeLibrary* IApproval::typeLibrary() const { return &approvalTypeLibrary(); }

}  // namespace stovial::suite
