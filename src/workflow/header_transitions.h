// The switch of a basket's header and lines to a new workflow state, with the owner's mails and
// the logs of each target state, and the cancel notice to the approvers.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/recordset.h"
#include "records/enums.h"

namespace stovial::workflow {

// Moves the header in `header` (the basket's REQUISITIONHEADER row) and its lines to `toState`.
// The switches to 21-24 leave lines that were sent, closed or cancelled (25, 26, 28) as they are:
// 21 every other line, 22 those not in 24, 23 (from 22) those not in 24 with the owner's approval
// mail, 24 those not in 24 through the line state machine after the owner's rejection mail; 28
// takes every line and also tells the approvers. Other states only save the header row. The
// owner's mails go to `mailRecipient` (the owner when empty), in that user's name and language.
// No trap; votes complete.
void UpdateHeaderAndLineStatusWH(int32_t requisitionId, const std::string& prefix, const std::string& owner,
                                 int32_t fromState, int32_t toState, const db::RecordsetPtr& header,
                                 const std::string& mailRecipient = "");

// One notice per approver whose step was reached (ForCancel: "SLBRE2945"/"SLBRE2946"), in the
// recipient's language, through the application's mail. Votes complete; abort in the trap.
void SendMailToApproversWH(const std::string& userId, int32_t requisitionId, const std::string& prefix,
                           records::eSendMail mode);

}  // namespace stovial::workflow
