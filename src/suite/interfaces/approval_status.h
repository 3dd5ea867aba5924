// The approval status enumeration of the approval-rule engine's type library.
#pragma once

#include <cstdint>

#include "platform/automation.h"

namespace stovial::suite {

enum class ApprovalStatus : int32_t {
  Rejected = 21,
  Approved = 22,
  ApprovalRequired = 23,
  Substituted = 24,  // handed to a substitute, still undecided
  Superseded = 25,   // replaced by a re-evaluation of the rules
};

inline constexpr char kApprovalStatusName[] = "approval status";

}  // namespace stovial::suite

namespace stovial {
template <>
struct ArgTraits<suite::ApprovalStatus> : EnumArgTraits<suite::ApprovalStatus, suite::kApprovalStatusName> {};
}  // namespace stovial
