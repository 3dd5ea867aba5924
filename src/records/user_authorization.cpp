/*
 * Decides in steps whether a user may act on a requisition: the user needs one of two rights, and
 * some actions then ask for the admin right or for ownership of the basket. A refusal is thrown as
 * an AutomationError from inside the trap, and a plain return means consent.
 */
#include "records/user_authorization.h"

#include "foundation/lib_error_handling.h"
#include "foundation/lib_userlib.h"
#include "foundation/tandrel_utilities.h"
#include "platform/text.h"
#include "records/enums.h"
#include "records/requisition_utilities.h"

namespace stovial::records {

namespace {
const char* const kSource = "Stovial.User Authorization";
}

bool sameUserId(std::string_view a, std::string_view b) { return equalsNoCase(a, b); }

void UserAuthorized(const std::string& userId, int32_t requisitionId, std::string& prefix, int32_t,
                    const std::string& action) {
  std::shared_ptr<suite::IMembershipUser> member;
  foundation::withTrap({"Stovial.Requisition.UserAuthorized", {}, [&] { member.reset(); }, false}, [&] {
    member = foundation::UL_CreateUO(userId);
    bool right = member->RequisitionRight();
    bool adminRight = member->RequisitionAdminRight();
    if (!right && !adminRight)
      throw AutomationError(eUserNotAuthorized, kSource, foundation::getI18N(userId, "SLBRE0580"));
    // The prefix is filled before the ownership check below, so a caller can find it set even when
    // the insert is then refused.
    if (action == "InsertLine" && prefix.empty()) prefix = member->RequisitionPrefix();
    if (requisitionId != 0) {
      if (action == "DeleteClosedHeaderRange") {
        if (!member->RequisitionAdminRight())
          throw AutomationError(eUserNotAuthorized, kSource, "User is not authorized");
      } else if (action == "InsertLine" || action == "DeleteLine" || action == "UpdateLine" ||
                 action == "DeleteHeader") {
        // The owner decides the right: read it afresh, never from the per-thread entry.
        if (!sameUserId(ReadRequisitionerID(requisitionId, true), userId))
          throw AutomationError(eOnlyRequisitionerCanUpdate, kSource, "User is not authorized");
      }
    }
    member.reset();
  });
}

}  // namespace stovial::records
