// The scheduled send: approved baskets, their lines as send entries with a document rule each,
// grouped into sets that travel as one document or ERP order (RequisitionT.run and
// SendBasketsWH are defined with these procedures).
//
// Each basket is a unit of work of its own: its documents or orders with its write-back (lines
// and header to 25, error-log entries) commit or roll back alone. A failing basket gets a type-2
// error-log entry and an operator log entry in a unit of its own, and the send goes on.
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

// What the sets of one basket came to.
struct SetOutcomes {
  int32_t sent = 0;                   // sets sent (documents, ERP orders)
  std::vector<std::string> heldBack;  // why each held-back set was (a back end without orders, a refused path)
  int32_t reported = 0;               // ERP orders refused, with their own entries and mail
};

// Sends the entries set by set and empties `sendLines`; returns the count of what was sent (ERP
// orders and lines exported). Held-back sets leave their lines approved.
int16_t SendDictionaryforBasketsWH(DictionaryPtr& sendLines, SetOutcomes& outcomes);

// Stores a shallow copy of `source` in `target` under `key`.
void SetDictionaryItemCopy(DictionaryPtr& target, DictionaryPtr& source, int16_t& key);

// Removes the basket's source-2 entries matching `messageId` (a label or a pattern ending in
// "%"; none when it is ""), then writes one type-2 entry per text under the BasketLabel.
void ErrorLogEntry(const std::string& basketLabel, const std::string& removeId, const std::vector<std::string>& texts);

}  // namespace stovial::fulfilment
