// Send attempts (table SENDATTEMPT): what the send hands to a system outside the database and
// cannot take back, an ERP order or a publisher hand-over. An attempt is committed, open, in a
// unit of its own before the call, and closed with the answer in the unit that writes the answer
// back. While it is open it holds its lines: no send offers them again, the run skips their
// basket and keeps a type-2 entry naming it, until an operator resolves it (done, with the order
// keys or the document id, or not done, so that the next send sends again).
//
// The store's connections join the caller's transaction (the unit that takes the basket's lock).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/db/process_lock.h"
#include "platform/dictionary.h"
#include "platform/variant.h"

namespace stovial::fulfilment {

// What a send attempt hands over.
enum class AttemptKind { Order, Publish };

struct SendAttempt {
  int32_t id = 0;
  int32_t requisitionId = 0;
  std::string prefix;              // as stored on the header
  std::vector<int32_t> lines;      // in the order placed (position p is lines[p - 1])
  std::vector<int32_t> openLines;  // those it still holds
  AttemptKind kind = AttemptKind::Order;
  std::string backend;  // the ERP back end's component id, or the publisher's ProgID
  int32_t tqsId = 0;    // the back end's integration server (orders)
  int32_t ruleId = 0;   // the set's document rule (hand-overs)
  DateValue date;
  bool open = true;
  std::string answer;  // what the outside system answered, or how the attempt was resolved
};

// ---- The run lock ------------------------------------------------------------------------------

// The run lock of the send on the requisition database (see db::ProcessLock): at once, or within
// the lock wait when `wait`. Nothing when another send keeps it.
std::unique_ptr<db::ProcessLock> takeRunLock(bool wait);

// The table on a database made by an earlier build: created when missing (idempotent), on a
// connection of its own; the caller's read-only sessions are ended first.
void prepareSendAttempts();

// Runs `work` as a unit of work of its own (see runInNewTransaction); a unit that ended with an
// abort vote raises, naming `what`.
void sendUnit(const std::string& what, const std::function<void()>& work);

// ---- The store ---------------------------------------------------------------------------------

// Commits nothing itself: writes the new open attempt (every line open) and returns its id.
int32_t recordAttempt(SendAttempt& attempt);
// Records the answer: the attempt keeps `stillOpen` of its lines, and closes when that is empty.
void recordAnswer(int32_t attemptId, const std::vector<int32_t>& stillOpen, const std::string& answer);
// Records the answer alone (the attempt stays as it was).
void noteAnswer(int32_t attemptId, const std::string& answer);

std::optional<SendAttempt> findAttempt(int32_t attemptId);
// The open attempts, of one basket or (0) of all, by id.
std::vector<SendAttempt> openAttempts(int32_t requisitionId = 0);
// The basket's lines an open attempt holds.
std::set<int32_t> heldLines(int32_t requisitionId);
// The ids without an open attempt, in their order.
std::vector<int32_t> withoutOpenAttempts(const std::vector<int32_t>& requisitionIds);

// "1, 3" for lines {1, 3}.
std::string lineList(const std::vector<int32_t>& lines);

// ---- The basket's entry ------------------------------------------------------------------------

// The type-2 entry that holds the basket back while the attempt is open (under the trimmed
// label): "Send attempt N is open: ...".
std::string attemptEntryText(const SendAttempt& attempt);
// Writes the entry of each open attempt of the basket that has none, each with an operator log
// entry; the basket's other entries stay. Returns how many it wrote.
int32_t writeMissingAttemptEntries(int32_t requisitionId);

// ---- The re-check of a unit --------------------------------------------------------------------

// Takes the lock of the set's basket and keeps the entries of the set whose header and line are
// still approved (23) and whose line no open attempt holds; the others leave the set. Returns the
// set as it remains (empty: nothing to send).
DictionaryPtr lockAndRecheck(const DictionaryPtr& set);

// ---- An operator's resolution ------------------------------------------------------------------

// Closes the open attempt as done: each of its open lines gets its key and moves to 25 as the
// write-back would (orders: one "ORDER/POSITION" per open line, in the attempt's order; hand-
// overs: the one document id), the header too when no line is left in 21-23. Removes the
// attempt's entry and writes an operator log entry; in a unit under the basket's lock and the
// run lock. Raises for an attempt that is not open and for keys that do not fit.
void resolveDone(int32_t attemptId, const std::vector<std::string>& keys);
// Closes the open attempt as not done: its lines are free, and the next send sends them again.
// Removes its entry and writes an operator log entry, as resolveDone.
void resolveNotDone(int32_t attemptId);

}  // namespace stovial::fulfilment
