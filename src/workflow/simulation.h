// Simulation of a basket's approvals and the re-evaluation of its rules after an approver
// rejected lines (procedures of the module HandleRequisitionState; Requisition.SimulateBasketWH
// and Requisition.SimulateWithAdHoc are defined with them).
//
// A SimulationResult is a dictionary keyed by SimulationStatus (32-bit integers): 2 holds the
// implicit ApproverDictionary, 3 the explicit one, each only when it is not empty. The basket's
// result (21 rejected, 22 approved, 23 approval required) travels beside it. The simulations
// write nothing; the re-evaluation runs inside the deciding approver's transaction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/recordset.h"
#include "platform/dictionary.h"
#include "workflow/approver_dictionary.h"

namespace stovial::workflow {

// ---- Simulation -----------------------------------------------------------------------------

// The product check and the rules as a submission would run them. In re-evaluation mode only
// the lines not in 24 count, for the products as for the rules; otherwise every line's product
// and the rules of the lines in 21 or 24. A rejecting product check asks no rule. Votes abort in
// its trap only.
DictionaryPtr BasketSimulationWH(const std::string& userId, int32_t requisitionId, const std::string& prefix,
                                 int32_t& result, bool& reevaluation);

// The revision's stored entries with its ad hoc approvers added to the explicit set; `result`
// is the engine's answer for the stored explicit entries alone (no ad hoc approver is added
// when it is 21). Casts no vote.
DictionaryPtr simulateBasketWithAdHoc(const std::string& userId, int32_t requisitionId, int32_t& result,
                                      int32_t revision);

// ---- Re-evaluation --------------------------------------------------------------------------

// BasketSimulationWH in re-evaluation mode; `state` is not used.
void RefetchApprovalRulesWH(int32_t requisitionId, const std::string& prefix, int32_t& state, const std::string& userId,
                            int16_t& result, DictionaryPtr& simulation);

// Replaces the basket's entries by the re-evaluation's explicit set (result 23): the approvers
// who already approved are left out (and their ad hoc rows of every revision deleted), the active
// entries are superseded (25, hidden), every entry moves to the history, the set is stored as
// waiting entries, and the approvers of the superseded entries who are not in the new first step
// are told. `result` is not used; `namePart` goes to the mail transport. Casts no vote.
void UpdateRefetchedApprovalRules(int32_t requisitionId, std::string& prefix, int16_t& result,
                                  const std::string& namePart, const DictionaryPtr& simulation);

// One mail per active entry (23 or 24, PROGRESS and VISIBILITY 1) to its approver: approval no
// longer needed ("SLBRE7524", "SLBRE7525"). The last argument is not used.
void SendMailToParallelApproversWH(int32_t requisitionId, const std::string& namePart, const std::string& prefix,
                                   int32_t unused);

// Removes from `explicitApprovers` every approver of the recordset's rows (approved entries);
// with `adHocCleanUp` the ad hoc rows (every revision) of those removed whose entry carries the
// ad hoc marker ("SLBRE5067" in the approver's language) are deleted. The recordset is left at
// its end.
void RemoveApprovedUsersFromDict(const db::RecordsetPtr& approved, ApproverDictionary& explicitApprovers,
                                 int32_t requisitionId, bool adHocCleanUp);

// Supersedes the basket's active entries: 23 or 24 with PROGRESS and VISIBILITY 1 become 25,
// hidden, with the action date now.
void setApprovalEntriesToRefetched(int32_t requisitionId);

// The approvers of the superseded entries among `visibleBefore` (23 or 24, PROGRESS 1) who are
// not approvers of the first step of `approvers` that will be activated (its lowest sequence
// number among the entries in 23), each once, in the recordset's order. True when any.
bool getListOfMailReceiversOnRefetch(const ApproverDictionary& approvers, const db::RecordsetPtr& visibleBefore,
                                     std::vector<std::string>& receivers);

// The smallest sequence number of the set in text order, without regard to letter case as the
// steps are ordered; "" for an empty set.
std::string getLowestSeqOfRulesFromDict(const ApproverDictionary& approvers);

// The approvers whose sequence number is `sequenceNumber` (without regard to letter case, as
// steps are matched), in the set's order.
std::vector<std::string> getApproversOfSeqFromDict(const ApproverDictionary& approvers,
                                                   const std::string& sequenceNumber);

// The re-evaluation notice ("SLBRE7526" to "SLBRE7528") to each user of the list, in the user's
// language.
void SendMailOnRefetch(const std::string& namePart, int32_t requisitionId, const std::string& prefix,
                       const std::vector<std::string>& users);

}  // namespace stovial::workflow
