// Notification texts of the workflow (module WarehouseUtilities): the basket notice and its line
// block, the approval-request mail with its subject, identification line and basket-details
// attachment, the line notices, the links into the web application, the mail between two parties
// given by address or user id, and the working-day due dates of approval entries.
//
// Every text is composed in the language, number and date format of the user named first. The
// builders of line blocks and approval-request bodies share this thread's append buffer: each
// resets it, fills it and cuts its result, and none calls another between its reset and its cut.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/recordset.h"
#include "platform/variant.h"

namespace stovial::notifications {

// ---- Mail between two parties --------------------------------------------------------------

// Sends a plain-text MIME mail. Sender and recipient are each a mail address (when they contain
// "@") or a user id whose address the user component gives. A recipient without an address
// gets nothing and no vote is cast; a successful send votes complete. Failures are raised.
// `headers` are further header fields of the mail (mail::OutgoingMail::headers).
void SendAdvancedMail(const std::string& recipient, const std::string& sender, const std::string& subject,
                      const std::string& body, const std::vector<std::pair<std::string, std::string>>& headers = {});

// ---- Append buffer -------------------------------------------------------------------------

// Writes `text` into `buffer` at this thread's used length and advances it; the buffer grows by
// blanks, at least 150 at a time. Lengths count the bytes of the UTF-8 texts.
void AppendToBuffer(std::string& buffer, const std::string& text);
// Empties the buffer and sets the used length to 0.
void resetAppendBuffer(std::string& buffer);
// The buffer cut to the used length.
std::string cutAppendBuffer(const std::string& buffer);
int32_t appendBufferUsedLength();

// ---- Basket notices ------------------------------------------------------------------------

// The basket notice: the introduction label's text (none for a blank code), the approvers'
// reasons, every line's block and the link to the basket's page with `role` (3 requisitioner,
// 4 approver). A failure votes abort and is raised.
std::string GetBasketEmailBody(const std::string& userId, const std::string& introductionLabel, int32_t requisitionId,
                               const std::string& prefix, int32_t role);
// The text block of the line row the recordset stands on (all columns of REQUISITIONLINE).
std::string GetBasketLineEmailText(const std::string& userId, const db::RecordsetPtr& line);
// The basket's page: base URL & "/Pellary/EndUser/Requisition_detail_WH.asp?requisitionid=" ...
std::string GetRequisitionDetailLink(const std::string& userId, int32_t requisitionId, const std::string& prefix,
                                     int32_t role);

// ---- Approval-request mails ----------------------------------------------------------------

// The body of the approval request of a basket-level entry, with the identification line
// "UAEIDCODE = " & uniqueId & approver. A failure votes abort and is raised.
std::string getBasketApprovalEmailBody(const std::string& approverId, int32_t requisitionId, const std::string& prefix,
                                       int32_t approvalId, const std::string& uniqueId);
// The same for a line-level entry; the requisition key names the line. `approvalType` is not used.
std::string getLineApprovalEmailBody(const std::string& approverId, int32_t requisitionId, const std::string& prefix,
                                     int32_t lineNumber, int32_t approvalId, const std::string& uniqueId,
                                     const Variant& approvalType);
// The attachment of an approval request: the requisitioner and the block of every line of the
// basket, in the user's language and formats. A failure votes abort and is raised.
std::string GetBasketDetails(const std::string& userId, int32_t requisitionId, const std::string& prefix);
// The attachment's block of the line row the recordset stands on, with its properties and the
// number of its attached files.
std::string GetLineMailDetails(const std::string& userId, const db::RecordsetPtr& line);
// The USERID of the basket's header. A basket that does not exist fails (abort vote).
std::string getRequisitionerName(int32_t requisitionId);
// The approval list: base URL & "/Pellary/EndUser/BasketListing_WH.asp?mode=approval&view=review&ROLE=4".
std::string GetApprovalListLink(const std::string& userId, int32_t requisitionId, const std::string& prefix,
                                int32_t approvalId);

// Subjects of approval requests in the approver's language; the prefix is written as stored.
// "Approval request [Requisition : 12 - AL]"
std::string getBasketApprovalSubject(const std::string& approverId, int32_t requisitionId, const std::string& prefix);
// "Approval request [Requisition : 12 - AL - 3]"
std::string getLineApprovalSubject(const std::string& approverId, int32_t requisitionId, const std::string& prefix,
                                   int32_t lineNumber);
// "Reminder :  Approval request [Requisition : 12 - AL]"
std::string getApprovalReminderSubject(const std::string& approverId, int32_t requisitionId, const std::string& prefix);

// ---- Line notices --------------------------------------------------------------------------

// The notice to the other approvers of a line: introduction, the line's reasons (lines in state
// 23 or 24 only), the line block, the approver link and the application's address.
Variant GetLineApproverMailBody(const std::string& userId, const std::string& introductionLabel, int32_t requisitionId,
                                const std::string& prefix, int32_t lineNumber, const db::RecordsetPtr& line);
// The notice to the requisitioner: introduction, reasons as above, the line summary and the
// requisitioner link.
Variant GetLineRequisitionerMailBody(std::string& userId, std::string& introductionLabel, int32_t& requisitionId,
                                     std::string& prefix, int32_t& lineNumber, db::RecordsetPtr& line);
// The line's key data as stored: quantity and date in the server's formats, the date hint
// always month/day/year.
std::string GetLineMailSummary(const std::string& userId, db::RecordsetPtr& line);
// base URL & "/Pellary/EndUser/Requisition_Detail_WH.asp?requisitionid=" & id & "&mode=edit&ROLE=4"
std::string GetApproverDetailLink(const std::string& userId, int32_t requisitionId, const std::string& prefix,
                                  int32_t lineNumber);
// base URL & "/Pellary/enduser/Requisition_Detail_wh.asp?requisitionid=" & id & "&mode=edit&ROLE=3"
std::string GetRequisitionerDetailLink(const std::string& userId, int32_t requisitionId, const std::string& prefix,
                                       int32_t lineNumber);

// ---- Working-day due dates -----------------------------------------------------------------
// The weekdays named by the parameters NonWorkingDay1 and NonWorkingDay2 do not count.

// The largest number of working days a due date is computed for.
inline constexpr int32_t kMaxDueDays = 3650;

// `start` plus `days` working days, the start day not counted and its time of day kept; `days` of
// 0 or less gives `start`. With both parameters empty, calendar days. A missing parameter row or
// more than kMaxDueDays days fails (error 5); failures are raised.
DateValue GetRequiredDate(DateValue start, int32_t days);

// Whether the weekday of `date` (Sunday = 1) is none of the first `count` numbers.
bool IsNextDayWorkingDay(DateValue date, const std::vector<int16_t>& weekdays, int32_t count);

}  // namespace stovial::notifications
