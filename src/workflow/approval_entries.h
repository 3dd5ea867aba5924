// The approval entry store (APPROVALENTRY): insertion of single entries and approver sets, the
// stored set read back, entry ids; and the way entries leave the table: deletion per line or
// per basket with their history (APPROVALENTRYHISTORY) and the approvers' notices, and the
// rejected-line marks (TEMPREJECTEDLINE).
//
// Every procedure opens its own connections; inside a host transaction they all work on the
// caller's session, so their rows commit or roll back with the calling operation.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/recordset.h"
#include "platform/variant.h"
#include "records/enums.h"
#include "workflow/approver_dictionary.h"

namespace stovial::workflow {

// The 22 columns the store selects and inserts, in their order.
extern const char* const kApprovalEntryColumns;

// ---- Insertion ------------------------------------------------------------------------------

// The ids a single insertion gave its new row: the database's APPROVALID and the UNIQUEID that
// approval mails quote.
struct InsertedEntry {
  int32_t approvalId = 0;
  std::string uniqueId;
};

// One line-level entry with the caller's status and flags. A status of 21 or 22 also sets the
// action date; the end date is today. A consolidated document id of 0 stores Null. `inserted`,
// when given, receives the new row's ids. Votes complete.
void InsertApprovalEntryWH(int32_t requisitionId, const std::string& prefix, int32_t lineNumber,
                           int32_t consolidatedDocumentId, const std::string& userId, int32_t status, bool entryEmail,
                           const std::string& description, const std::string& sequenceNumber,
                           const std::string& detailedDescription, int16_t approvalType, bool progress,
                           const std::string& fromUserId, bool visibility, int32_t requisitionType,
                           InsertedEntry* inserted = nullptr);

// One basket-level entry (REQUISITIONTYPE 0). The approval type is stored as given (Null or
// Empty stores Null). The end date is written only for status 23, the action date only for 21
// and 22. `inserted`, when given, receives the new row's ids. Votes complete.
void InsertBasketApprovalEntryWH(int32_t requisitionId, const std::string& prefix, const std::string& userId,
                                 const Variant& approvalType, int32_t status, bool entryEmail,
                                 const std::string& description, const std::string& sequenceNumber,
                                 const std::string& detailedDescription, const std::string& fromUserId, bool progress,
                                 bool visibility, InsertedEntry* inserted = nullptr);

// Stores an approver set as waiting entries (PROGRESS and VISIBILITY 0, REQUISITIONTYPE 1,
// REVISION 0), in the set's order, in one batch. Without a line number the entries are
// basket-level. Descriptions are cut to 255 characters. Nothing (or an empty set) stores
// nothing. Casts no vote on success.
void InsertApprovalEntriesBatchUpdateWH(const ApproverDictionary& approvers, int32_t requisitionId,
                                        const std::string& prefix, const Variant& lineNumber = Variant::missing(),
                                        const Variant& consolidatedDocumentId = Variant::missing());

// Stores an ad hoc approver set of a revision: an entry naming a stored entry of the basket
// (approval id) only moves that row to the entry's sequence number; every other entry becomes
// a new waiting basket-level row. Rows not named stay as they are. Votes complete.
void InsertAdHocApprovalEntriesBatchUpdate(const ApproverDictionary& approvers, int32_t requisitionId, int32_t revision,
                                           const std::string& prefix);

// Reads the basket's stored explicit ("X...") and implicit ("I...") entries of a revision, in
// sequence number order, into the two sets (created when nothing; added to otherwise). Two
// rows of one set with the same approver fail (457).
void formApprovalEntries(int32_t requisitionId, int32_t revision, ApproverDictionary& implicitApprovers,
                         ApproverDictionary& explicitApprovers);

// Today, without a time; the argument is not used.
DateValue CalculateEndDate(int32_t status);

// A new entry id: 32 upper-case hexadecimal digits.
std::string GetGUID();

// "0" repeated width minus length times (5 when length exceeds width).
std::string PadWithZeros(int16_t width, int16_t length);

// ---- Deletion and history -------------------------------------------------------------------

// Copies the entries from the recordset's current row to its end into the history, all with
// the APPROVALID of the first as batch number, in one batch; then moves the recordset to its
// first row. A recordset at its end or without rows is left alone.
void MoveToApprovalHistory(db::RecordsetPtr& entries);

// Deletes the entries of one line. Without notice they go to the history first; with notice
// each active, visible entry with an approver is announced to that approver instead.
void DeleteApprovalEntries(int32_t requisitionId, const std::string& prefix, int32_t lineNumber, bool notify);

// Deletes every entry of a basket. ForNone, ForCancel and ForWithdraw keep the history;
// ForDelete mails the activated entries' approvers, ForCancel every entry's, ForWithdraw every
// entry's with an approver (one mail per entry).
void DeleteBasketApprovalEntries(int32_t requisitionId, const std::string& prefix, records::eSendMail mode);

// Deletes the history of a basket, or of one of its lines.
void DeleteApprovalEntriesWH(int32_t requisitionId, const Variant& lineNumber = Variant::missing());

// Deletes the basket's entries that were never activated (PROGRESS 0), without history or mail.
void DeleteNotRequiredApprovalEntry(int32_t requisitionId);

// Deletes the basket's rejected-line marks of every approver.
void DeleteEntryFromTempRejectedLineTable(int32_t requisitionId);

// Deletes the rejected-line marks of the listed lines ("( 3, 7)"; "( )" deletes nothing). Every
// element must be a 32-bit integer (13 otherwise).
void RemoveLineEntryFromTempRejectedLine(int32_t requisitionId, const std::string& lineList);

}  // namespace stovial::workflow
