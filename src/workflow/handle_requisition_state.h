// State handling of baskets: the approval sequence (activation of the next step, request mails,
// the lines an approver rejected, the notices of a rejection) and the header transition of a
// submission.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/db/recordset.h"
#include "platform/dictionary.h"

namespace stovial::workflow {

// The module's three texts; cleared when a Requisition object is created, read by nothing.
std::array<std::string, 3>& moduleTexts();
void InitModuleStrings();

// Moves the basket's sequence on from `state`: 21 (start) or 22 activates the lowest pending
// step when none is active and mails its approvers (handing an absent approver's entry to the
// substitute); 22 or 23 after an approval first applies the lines the acting approver marked
// rejected (state 24 when no line is left, else the rules may be evaluated again); 24 notifies
// the other activated approvers. `state` carries the outcome.
void UpdateBasketAppSequenceWH(int32_t requisitionId, std::string& prefix, int32_t& state, std::string& userId);

// "( 3, 7)": the field of each row from the current one to the end as a number literal; the
// recordset is left at its end.
std::string getStringListFromRs(const db::RecordsetPtr& rs, const std::string& field);

// The header part of a submission: the line rules of the basket's open lines and the ad hoc
// approvers complete the explicit set; sets `toState` to 24, 23 or 22 and `fromState` to 22.
void HandleHeaderStateTransitionWH(const std::string& userId, const db::RecordsetPtr& header, int32_t& fromState,
                                   int32_t& toState, int32_t productResult, const std::string& office,
                                   DictionaryPtr& implicitApprovers, DictionaryPtr& explicitApprovers);

// ---- Substitutes and rule re-evaluation in the sequence ---------------------------------------

// An activated entry (every column of the store) whose approver is out of office goes to the
// substitute the user component names (GetOutOfOfficeUSer), in the activating transaction; the
// absent approver has had the request mail already.
void handOverActivatedEntry(const db::RecordsetPtr& entry);

// After marked lines were rejected and lines are left, with "RefetchApprovalRules" TRUE: the
// rules are evaluated again for the lines left, and the entries never activated are deleted. A
// rejection (24) or an approval (23) tells the active approvers; approval still required
// replaces the basket's entries by the new set, and the basket is then 22 when a stored entry
// waits (its step comes next), else 23. `senderAddress` goes to the mail transport.
void reevaluateRulesAfterRejectedLines(int32_t requisitionId, const std::string& prefix, int32_t& state,
                                       const std::string& userId, const std::string& senderAddress);

}  // namespace stovial::workflow
