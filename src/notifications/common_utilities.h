// Notification mails of the application (module CommonUtilities): the mail to a user from the
// application's sender address with its text attachment, the approvers' reasons of a basket or
// line, and the one-line captions of baskets and lines.
#pragma once

#include <cstdint>
#include <string>

#include "platform/variant.h"

namespace stovial::notifications {

// Sends a plain-text MIME mail from the configured application address (Tandrel / GLOBAL /
// TandrelAppEmail, read on every call) to the recipient's address, with a copy to the copy
// user's address when `copyUserId` is not blank. A non-blank attachment text travels as a
// Unicode ".txt" attachment named namePart & "_" & recipient & ".txt"; its temporary file is
// removed after the send, also when the send fails. A recipient without an address gets
// nothing and no vote is cast; a successful send votes complete. Failures are raised.
void SendTandrelEmail(const std::string& recipientId, const std::string& namePart, const std::string& subject,
                      const std::string& body, const std::string& attachmentText, std::string& copyUserId);

// Writes `text` as a Unicode file (UTF-16LE with byte-order mark) named secondPart & "_" &
// firstPart & extension into a private folder of its own inside the temporary folder, and
// returns the file's path. Characters that cannot stand in a file name (path separators, ":",
// "*", "?", quotes, "<", ">", "|", control characters) become "_" in both name parts.
Variant CreateAttachment(const std::string& firstPart, const std::string& secondPart, const std::string& text,
                         std::string& extension);
// Deletes an attachment file of CreateAttachment together with its private folder. Never fails.
void removeAttachment(const std::string& path) noexcept;
// A name part with every character that cannot stand in a file name replaced by "_".
std::string attachmentNamePart(const std::string& part);

// The approvers' reasons, two lines per entry with a user and a reason, in SEQUENCENUMBER order:
// of the consolidated document `id` when `consolidated` is set, else of the basket `id` (line
// number 0: the basket's and all its lines' entries) or of one of its lines. A failure is
// written to the operator log and gives "" without a vote: the mail goes out without reasons.
Variant GetApprovalReasonsText(int32_t id, const std::string& userId, bool& consolidated, int32_t lineNumber);

// "Requisition 12 - AL" in the user's language (the prefix trimmed).
std::string getRequisitionText(const std::string& userId, int32_t requisitionId, const std::string& prefix);
// getRequisitionText & " - " & line number.
std::string getRequisitionLineText(std::string& userId, int32_t& requisitionId, std::string& prefix,
                                   int32_t& lineNumber);

}  // namespace stovial::notifications
