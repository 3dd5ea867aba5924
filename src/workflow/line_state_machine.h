// The line state machine: every change of a line's LINESTATUS that carries consequences, the
// lines an approver marked rejected while deciding on the whole basket, and the label codes of
// the state names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/recordset.h"
#include "platform/variant.h"

namespace stovial::workflow {

// Moves the line in `row` (an updatable row of REQUISITIONLINE) from `fromState` to `toState`:
// the product gate, the line's approval entries on submission, the state log, the send date and
// the header close after the last line. Saves the row where the transition asks for it. Votes
// complete; the trap votes abort.
void HandleStateTransitionWH(const std::string& userId, const db::RecordsetPtr& row, int32_t fromState,
                             int32_t toState);

// Applies the lines the acting approver marked rejected: basket state 24 drops the basket's
// marks; 22 or 23 rejects each marked line that is still in 22 (other marks are dropped).
// `linesRejected` becomes true when at least one line went to 24. Casts no vote.
void UpdateLineRejectOnBasketApproveWH(int32_t requisitionId, const std::string& prefix, int32_t basketState,
                                       const std::string& userId, bool& linesRejected);

// The label code of a state's name; "" for 27 and unknown states.
std::string GetStateLabelCodeWH(int32_t state);

// The labels of the product tests that fail today, in test order: not yet effective
// ("SLBRE1253"), expired ("SLBRE1254"), disabled ("SLBRE2757"). `firstOnly` stops at the first.
std::vector<std::string> productFailureLabels(const Variant& effectivityDate, const Variant& expiryDate,
                                              const Variant& disabled, bool firstOnly);

// HEADERSTATUS of the basket; 0 when there is no header.
int32_t readHeaderStatus(int32_t requisitionId);

// Whether the basket may be edited by its requisitioner: created (21) or rejected (24).
inline bool openForEditing(int32_t headerStatus) { return headerStatus == 21 || headerStatus == 24; }

// Refuses, with eStateTransitionNotAllowed raised from `source`, a LINESTATUS change that only the
// workflow makes: to 23, 25, 26, 27 or outside 21 to 28; to 24 from any state but 22; and, while
// the basket is neither created nor rejected, to anything but 21 or 24.
void requireRequisitionerLineState(int32_t headerStatus, int32_t fromState, int32_t toState, const char* source);

}  // namespace stovial::workflow
