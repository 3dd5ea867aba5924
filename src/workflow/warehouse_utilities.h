// Header states of baskets (STATUS and the current basket), the all-lines test and the save of a
// caller's header row.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/recordset.h"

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

}  // namespace stovial::workflow
