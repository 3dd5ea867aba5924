// The requisition log and the small record readers many operations share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/recordset.h"
#include "platform/variant.h"

namespace stovial::records {

// Writes the log row of a basket (line missing) or of one line. A line row replaces the line's
// newest row when that row already holds the same state; with `allLines` a header row is
// followed by one row per line of revision 0, all with the same action date. Votes complete.
void InsertRequisitionLog(int32_t requisitionId, int16_t state, const Variant& line = Variant::missing(),
                          const Variant& actionDate = Variant::missing(), bool allLines = false);

// Deletes the basket's log rows, or only those of one line.
void DeleteLogEntries(int32_t requisitionId, const Variant& line = Variant::missing());

// REQUISITIONTYPE of the header; a missing header fails.
int32_t getRequisitionType(int32_t requisitionId);

// USERID of the header, "" when there is none. The last basket asked on this thread is kept;
// `fresh` reads it again (authorization must never decide on a stale owner).
std::string ReadRequisitionerID(int32_t requisitionId, bool fresh = false);

// The requisitioner ReadRequisitionerID keeps for this thread: the last basket asked and its owner.
struct KeptRequisitioner {
  int32_t requisitionId = 0;
  std::string requisitioner;
  // Forgets the owner when it is the basket's (its owner changed).
  void forget(int32_t basket);
};
KeptRequisitioner& keptRequisitioner();

// RUSHREQUISITION of a line as a Boolean; Null reads as False.
bool ReadRushOrNot(int32_t requisitionId, int32_t lineNumber);

// The named field of the query's first row as text, "" when there is no row.
std::string RetrieveField(const std::string& sql, const std::string& field);

// The ids of an array of basket ids, in its order, each naming a basket. A value that is not a
// one-dimensional array, an item that is not a number and an id that names no basket raise
// eInvalidParameter from `source`; an empty array gives no ids.
std::vector<int32_t> existingBasketIds(const Variant& ids, const std::string& source);

// Saves the current row: on its own connection, or a disconnected set on a fresh one.
void UpdateRecordset(const db::RecordsetPtr& recordset);

}  // namespace stovial::records
