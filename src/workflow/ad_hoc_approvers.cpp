// The ad hoc approvers of RequisitionT that the approval page's approve uses.
#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "records/requisition_t.h"
#include "records/requisition_utilities.h"
#include "suite/interfaces/approval.h"
#include "workflow/approval_entries.h"

namespace stovial::records {

void RequisitionT::addApproversToList(int32_t i_lReqID, int32_t i_lRevision, std::string i_sPrefix,
                                      std::string i_sUserID) {
  return inCall(*this, [&] {
    foundation::withTrap({"Malvor.RequisitionT.addApproversToList", {}, {}, true}, [&] {
      lockBasket(i_lReqID);
      workflow::ApproverDictionary implicitApprovers, explicitApprovers;
      workflow::formApprovalEntries(i_lReqID, i_lRevision, implicitApprovers, explicitApprovers);
      {
        auto engine = foundation::gen_getComponentAs<suite::IApproval>(suite::kApprovalProgId);
        // A set that is rejected already takes no ad hoc approvers.
        if (engine->GetResult(explicitApprovers) != static_cast<int32_t>(suite::ApprovalStatus::Rejected))
          engine->AddApprovers(explicitApprovers, i_lReqID, i_lRevision, 0, 0, i_sUserID, true);
      }
      if (explicitApprovers && explicitApprovers->Count() > 0)
        workflow::InsertAdHocApprovalEntriesBatchUpdate(explicitApprovers, i_lReqID, i_lRevision, i_sPrefix);
      foundation::MTS_SetComplete();
    });
  });
}

}  // namespace stovial::records
