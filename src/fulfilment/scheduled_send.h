// The scheduled send: approved baskets, their lines as send entries with a document rule each,
// grouped into sets that travel as one document or ERP order (RequisitionT.run and
// SendBasketsWH are defined with these procedures).
//
// One send runs at a time: run and SendBasketsWH hold the run lock (takeRunLock); a run that finds
// it taken ends at once, a direct SendBasketsWH waits for it up to the lock wait. A basket's send
// runs in units of work, each under the basket's lock and re-reading what it decides on: the rule
// and problem pass, the units of each set (see SendToCollaborationWH and
// ERPIntegration_SendBasketSetsToErpWH), and a last unit for the held-back sets' entry and mail,
// the stuck basket's entry and the header's move to 25. A later unit's failure leaves the earlier
// ones committed; a failing basket gets a type-2 entry ("The send failed: ...") and an operator
// log entry in a unit of its own, beside the entries its committed units wrote, and the send goes
// on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dictionary.h"

namespace stovial::fulfilment {

// Fills `sendLines` with one SendLineEntry per approved line of the basket (keys 1, 2, ...) and
// returns the problem dictionary: the line keys that stop the basket (no document rule, a past
// or missing required date), whose error-log entries (and for missing rules the mail to the
// requisitioner) are written here.
DictionaryPtr CreateSendDictionaryforBasketsWH(int32_t requisitionId, DictionaryPtr& sendLines);

// What the sets of one basket came to (also when a later set failed).
struct SetOutcomes {
  int32_t sent = 0;                   // sets sent (documents, ERP orders)
  std::vector<std::string> heldBack;  // why each held-back set was (a back end without orders, a refused path)
  int32_t reported = 0;               // ERP orders refused, with their own entries and mail
  std::vector<int32_t> leftOpen;      // send attempts left open for lines of unknown outcome, with their entries
};

// Sends the entries set by set, each in units of its own, and empties `sendLines`; returns the
// count of what was sent (ERP orders and lines exported). Held-back sets leave their lines
// approved. A failing set raises; the sets before it stay sent.
int16_t SendDictionaryforBasketsWH(DictionaryPtr& sendLines, SetOutcomes& outcomes);

// Moves the header of an approved basket to 25, with its log row, once no line of it is left in
// 21-23; answers whether it did.
bool closeHeaderWhenSent(int32_t requisitionId);

// Stores a shallow copy of `source` in `target` under `key`.
void SetDictionaryItemCopy(DictionaryPtr& target, DictionaryPtr& source, int16_t& key);

// Removes the basket's source-2 entries matching `messageId` (a label or a pattern ending in
// "%"; none when it is ""), then writes one type-2 entry per text under the BasketLabel.
void ErrorLogEntry(const std::string& basketLabel, const std::string& removeId, const std::vector<std::string>& texts);

}  // namespace stovial::fulfilment
