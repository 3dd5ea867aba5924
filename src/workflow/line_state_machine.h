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

// The basket's HEADERSTATUS and REQUISITIONERPREFIX as stored; `exists` is false (status 0)
// when there is no header.
struct StoredBasket {
  bool exists = false;
  int32_t status = 0;
  std::string prefix;
};
StoredBasket readStoredBasket(int32_t requisitionId);

// HEADERSTATUS of the basket; 0 when there is no header.
inline int32_t readHeaderStatus(int32_t requisitionId) { return readStoredBasket(requisitionId).status; }

// Whether the basket may be edited by its requisitioner: created (21) or rejected (24).
inline bool openForEditing(int32_t headerStatus) { return headerStatus == 21 || headerStatus == 24; }

// Refuses, with eStateTransitionNotAllowed raised from `source`, a line move a caller asks for
// (the workflow's own moves are not checked): while the basket is created or rejected a line in
// 21-24 or 28 may go to 21 or 28; while it is being approved a line in 22 may go to 24; in any
// other basket state no line moves. A move to the state the line holds is no move: callers
// change nothing for it and do not ask.
void requireRequisitionerLineState(int32_t headerStatus, int32_t fromState, int32_t toState, const char* source);

}  // namespace stovial::workflow
