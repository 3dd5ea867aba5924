// Marks code that traps a database failure and goes on. A unit of one statement runs without a
// savepoint of its own (SQLite undoes a failed statement alone, but PostgreSQL aborts the whole
// transaction), so a failure is survived only inside a marked region: each session of the
// transaction running when the region opened gets one savepoint at its first statement in the
// region (on both databases, so that they undo alike), and a failing statement rolls that session
// back to it at once, so the region's later statements and its caller go on. The region's work
// on that session before the failure is undone with it. Units of work of their own started inside
// the region are not covered. Outside any region a failed statement of a PostgreSQL transaction
// leaves it aborted: every later statement, and the commit, raise.
//
//   try {
//     db::RecoverableRegion region;
//     text = readReasons();
//   } catch (const AutomationError&) {
//     text = "";  // the transaction goes on
//   }
#pragma once

namespace stovial::db {

class RecoverableRegion {
 public:
  RecoverableRegion();
  ~RecoverableRegion();  // releases the region's savepoints
  RecoverableRegion(const RecoverableRegion&) = delete;
  RecoverableRegion& operator=(const RecoverableRegion&) = delete;
};

}  // namespace stovial::db
