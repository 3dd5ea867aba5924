// Header states of baskets (STATUS and the current basket), the all-lines test, the save of a
// caller's header row, and the hand-over of approval entries to substitutes
// (RequisitionT.TransferBasket is defined with them).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/db/recordset.h"
#include "platform/variant.h"
#include "records/transfer_approval_entries.h"
#include "suite/interfaces/user.h"

namespace stovial::workflow {

// Sets STATUS of the basket (or, with a negative id, of every basket of the user): 2 also closes
// the basket (HEADERSTATUS 26, header log row 26); 4 only makes it non-current. Checks that the
// user may update the header. Votes abort in its trap only.
void SetHeaderStateWH(std::string& userId, int32_t& requisitionId, std::string& prefix, int32_t& state);

// True when no line of the basket is in another state (also for a basket without lines).
bool AllLinesWithStateWH(int32_t requisitionId, int32_t state);
// Whether every line of the basket is closed, rejected or cancelled (26, 24 or 28): the basket
// closes with its last line to close.
bool AllLinesFinishedWH(int32_t requisitionId);

// Saves the pending changes of a caller's recordset; a client-side set on a fresh connection.
void SaveRecordset(const db::RecordsetPtr& recordset);

// ---- Substitutes ------------------------------------------------------------------------------
//
// An entry waiting for an absent approver is handed to a substitute: the new approver gets a copy
// of the entry (FROMUSERID the replaced approver) and, when the entry mails, the approval request
// quoting the copy's own ids, with the replaced approver in copy; the replaced entry becomes 24
// with the time of the hand-over (a basket-level entry stays visible unless it was itself a
// copy, which is hidden, as is a line-level copy). An entry is handed over only for a reason (its
// approver is out of office, its ENDDATE has passed, or a substitute is named), only while its
// line exists (a basket-level entry: while the basket has lines), and only to a new approver who
// is neither the entry's approver nor the basket's requisitioner. The procedures work in the
// caller's transaction; the single hand-overs return the new approver, "" when nothing changed.

// The scheduled job: every active warehouse entry awaiting a decision (23, visible, not on hold,
// REQUISITIONTYPE 1) of a basket in 22 is handed over in a unit of work of its own, which takes
// the basket's lock and reads the entry again. A failing entry is written to the operator log and
// the job goes on; when any failed, one error counting them is raised at the end. `report` tells
// what happened to each entry taken.
void TransferApprovalEntries(records::TransferReport& report);

// Hands over every row from the recordset's current one to its end (basket-level rows and line
// rows alike), to `substitute` when one is named; returns how many were handed over. A recordset
// at its end is released. Votes abort in its trap.
int32_t TransferToSubstitute(db::RecordsetPtr& entries, const Variant& substitute = Variant::missing());
// The line-level entry the recordset stands on; its row is saved on a fresh connection.
std::string TransferSingleEntryToSubstitute(const db::RecordsetPtr& entry,
                                            const Variant& substitute = Variant::missing());
// The basket-level entry the recordset stands on; its row is saved on the recordset's own
// connection. The user component is told of the new approver. Votes abort in its trap.
std::string TransferSingleBasketEntrytoSubstitute(const db::RecordsetPtr& entry,
                                                  const Variant& substitute = Variant::missing());

// The substitute the user component names for an entry awaiting a decision (23); otherwise, or
// when it names none, the user. The approval type is not used; nobody is asked whether anyone
// is out of office.
std::string GetOutOfOfficeUSer(const std::string& userId, const Variant& approvalType, int32_t status);

// The first user along the user's chain of substitutes who is not out of office; "" when the
// chain ends or comes back to a user already passed.
std::string GetAvailableSubstitute(std::shared_ptr<suite::IUser>& users, const std::string& userId);

}  // namespace stovial::workflow
