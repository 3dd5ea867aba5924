// Reply mails to approval requests: the lines of a reply's text that name the approval entry and
// the basket, and the mails that must get no answer. RequisitionT.checkmails (reply_mail.cpp)
// reads the drop folder with them.
//
// The approval request carries the identification line "UAEIDCODE = ", the entry's UNIQUEID (32
// characters) and the approver's user id, and the requisition key line (the text of
// "SLBRE0201", " : ", the basket); a reply may quote both lines behind quoting characters.
#pragma once

#include <string>

#include "platform/mail.h"

namespace stovial::workflow {

inline constexpr const char* kIdentificationMarker = "UAEIDCODE = ";

// The 32 characters after the first "UAEIDCODE = " of the body (exact); "" without the marker
// or when fewer than 32 characters follow it on its line.
std::string mailUniqueId(const std::string& body);

// The user id of the identification line: the text after the first occurrence of the unique id
// (up to a second occurrence, ignoring case), up to the next CR or the end, trimmed of blanks
// and tabs; "" for an empty unique id or a body without it.
std::string mailUserId(const std::string& body, const std::string& uniqueId);

// The requisition key line quoted in the body: `key` and up to 21 characters after its first
// occurrence (exact); without the key, the body's first characters (the key's length plus 20).
// Either is cut at the first CR or LF.
std::string mailLabelLine(const std::string& body, const std::string& key);

// Why a message is automatic mail, which gets no answer: an Auto-Submitted header other than
// "no", Precedence bulk, junk or list, a multipart/report (a delivery report), Return-Path <>,
// or `fromAddress` equal to `ownAddress` (the application's own mails), letter case aside. ""
// for a person's mail.
std::string automaticMailReason(mail::IMessage& message, const std::string& fromAddress, const std::string& ownAddress);

}  // namespace stovial::workflow
