// The membership user object, configured from the site and logged on for a user.
#pragma once

#include <memory>
#include <string>

#include "suite/interfaces/membership.h"

namespace stovial::foundation {

// A Dunmere.User configured from the last site of "Tandrel" that has a non-blank key and logged on
// for `userId` with the membership service account.
std::shared_ptr<suite::IMembershipUser> UL_CreateUO(const std::string& userId);

// Whether the membership directory knows `userId` as given (untrimmed), by the look-up
// UL_CreateUO makes. Other failures of the directory raise.
bool UL_UserKnown(const std::string& userId);

}  // namespace stovial::foundation
