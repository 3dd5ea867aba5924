// The requisition log and the small record readers many operations share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/recordset.h"
#include "platform/variant.h"

namespace stovial::records {

// ---- One basket, one change at a time --------------------------------------------------------
//
// An operation that changes a basket's workflow state takes the basket's lock as its first
// statement, so that everything it decides on is read under it; the lock is held until the call's
// transaction ends. An operation taking several takes the user's first, then baskets in ascending
// id. On PostgreSQL each is an advisory transaction lock of the session's schema (the users' keyed
// by a hash of the user id, baskets by their id in a key space of their own); on SQLite the lock
// statement is what begins the transaction, whose BEGIN IMMEDIATE takes the database's write
// lock. Holding one counts as holding the database: a unit of work of its own on it fails at once.
// Outside any transaction they do nothing.

// The lock of the user's baskets (adds: which basket is current, and the line to merge into).
void lockUsersBaskets(const std::string& userId);
// The lock of one basket.
void lockBasket(int32_t requisitionId);

// The basket's error-log id, "ID-PREFIX" with the prefix trimmed: entries are written and removed
// under it, so one written for a prefix stored with blanks is found again.
std::string basketLabel(int32_t requisitionId, const Variant& prefix);
// The basket's name in the result lists of withdraw and cancel, "ID-PREFIX" with the prefix as
// stored (untrimmed); a Null prefix gives "ID-".
std::string basketListLabel(int32_t requisitionId, const Variant& prefix);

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
