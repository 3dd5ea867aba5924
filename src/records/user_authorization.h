// Whether a user may perform an action on the requisition records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace stovial::records {

// Returns when the action is allowed; refuses by raising eUserNotAuthorized (no requisition
// right) or eOnlyRequisitionerCanUpdate (the basket belongs to another user). For "InsertLine"
// an empty `prefix` receives the user's requisition prefix. Actions compare exactly.
void UserAuthorized(const std::string& userId, int32_t requisitionId, std::string& prefix, int32_t lineNumber,
                    const std::string& action);

// Whether two user ids name one user, as the directory's and the baskets' columns compare them:
// without regard to letter case, blanks significant.
bool sameUserId(std::string_view a, std::string_view b);

}  // namespace stovial::records
