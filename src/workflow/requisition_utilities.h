// Approval entries of one approver: the active, visible, undecided entry a decision or a hold
// acts on, and the alternatives hidden when one approver of a rule decides or holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dictionary.h"
#include "platform/variant.h"

namespace stovial::workflow {

// WHERE condition of the approver's active, visible, undecided basket-level entries
// (PROGRESS 1, VISIBILITY 1, APPROVALSTATUS 23 or 24) of a basket whose HEADERSTATUS is 22.
std::string openEntryCondition(int32_t requisitionId, const std::string& userId);

// Whether approval entry `approvalId` is one of the approver's open entries (openEntryCondition)
// and `prefix` names the basket (records::samePrefix with its stored prefix): what a decision
// of the approver acts on.
bool isOpenEntry(int32_t requisitionId, const std::string& prefix, int32_t approvalId, const std::string& userId);

// Hides the acting approver's alternatives: the other visible, undecided entries of the same step
// with the same DESCRIPTION (`description` when given, else the approver's entry's). With an
// action (22 approve, 21 reject) each hidden alternative is told about every line of the basket;
// a hold (no action) tells nobody. Votes complete when it hid any; a basket without lines hides
// nothing and votes abort.
void UpdateBasketVisibilityWH(int32_t requisitionId, const std::string& userId,
                              const Variant& description = Variant::missing(),
                              const Variant& action = Variant::missing());

// The product check of a submission: false, with one rejecting entry (status 21, sequence "I0",
// or "AI0" in the ad hoc form) under the user's id in `implicitApprovers` (created when
// nothing), when a product of `productIds` is not yet effective, expired or disabled.
bool getProductValidity(const std::vector<int32_t>& productIds, const std::string& userId,
                        DictionaryPtr& implicitApprovers, bool adHoc);

}  // namespace stovial::workflow
