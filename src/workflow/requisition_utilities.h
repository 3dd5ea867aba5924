// Approval entries of one approver: the active, visible, undecided entry a decision or a hold
// acts on, and the alternatives hidden when one approver of a rule decides or holds.
#pragma once

#include <cstdint>
#include <string>

#include "platform/variant.h"

namespace stovial::workflow {

// WHERE condition of the approver's active, visible, undecided basket-level entries
// (PROGRESS 1, VISIBILITY 1, APPROVALSTATUS 23 or 24) of a basket whose HEADERSTATUS is 22.
std::string openEntryCondition(int32_t requisitionId, const std::string& userId);

// Hides the acting approver's alternatives: the other visible, undecided entries of the same step
// with the same DESCRIPTION (`description` when given, else the approver's entry's). With an
// action (22 approve, 21 reject) each hidden alternative is told about every line of the basket;
// a hold (no action) tells nobody. Votes complete when it hid any; a basket without lines hides
// nothing and votes abort.
void UpdateBasketVisibilityWH(int32_t requisitionId, const std::string& userId,
                              const Variant& description = Variant::missing(),
                              const Variant& action = Variant::missing());

}  // namespace stovial::workflow
