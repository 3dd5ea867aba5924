// Database access of the foundation: the requisition connection, the three recordset shapes,
// close procedures safe to call from traps, converters for database nulls, the field/value
// array lookup and the SQL escaping function (modules Lib_General and Lib_SQL).
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/variant.h"

namespace stovial::foundation {

// A new open connection to the requisition database at read committed; the caller closes it.
// The connection string is read from the configuration once per thread (again while blank).
db::ConnectionPtr getConnection();
// The connection string, read from the configuration on every call.
std::string Gen_GetConnectionString();

// Close `connection` when it is open; the reference is kept.
void Gen_CloseConnection(db::ConnectionPtr& connection);
// Close `connection` when it is open and then clear the reference (kept when it was not open).
void Sql_CloseConnection(db::ConnectionPtr& connection);
// Cancel pending edits, close when open, and clear the reference.
void CloseRecordset(db::RecordsetPtr& recordset);

// Closes what a trap opened, in the order given: recordsets through CloseRecordset, connections
// through Sql_CloseConnection. Like them, safe to call while an error is pending.
inline void closeHandle(db::RecordsetPtr& recordset) { CloseRecordset(recordset); }
inline void closeHandle(db::ConnectionPtr& connection) { Sql_CloseConnection(connection); }
template <class... Handles>
void closeAll(Handles&... handles) {
  (closeHandle(handles), ...);
}

// Saves every pending row of a disconnected set on a fresh connection, then closes the set and
// the connection. `connection` holds the fresh one meanwhile, so a failing save leaves both to
// the caller's closeAll.
void saveBatchAndClose(db::RecordsetPtr& recordset, db::ConnectionPtr& connection);

// A read-only, client-side, disconnected copy of the result. Without a connection it opens and
// closes one of its own; a caller's connection stays open.
db::RecordsetPtr Sql_GetDisconnectedRecordset(const std::string& sql, const db::ConnectionPtr& connection);
// A client-side keyset recordset with the lock type, disconnected. A failing statement closes
// the connection used, also the caller's.
db::RecordsetPtr SQL_GetWritableRecordset(const std::string& sql, const db::ConnectionPtr& connection,
                                          int32_t lockType);
// A client-side keyset recordset with the lock type, still connected to `connection`. A failing
// statement closes the caller's connection.
db::RecordsetPtr Sql_GetUpdateableRecordset(const std::string& sql, const db::ConnectionPtr& connection,
                                            int32_t lockType);

// "" / 0 / 0 for a Null value, else the value converted (the platform's conversion errors).
std::string Gen_NullToString(const Variant& value);
int32_t Gen_NullToLong(const Variant& value);
double Gen_NullToDouble(const Variant& value);

// The value at the index of the first name equal (exactly) to `column`, or Null.
Variant Gen_GetFieldValue(const std::string& column, const Variant& names, const Variant& values);

// Every "'" doubled, then every "%" written "[%]".
std::string Gen_EscapeSQLString(const std::string& text);

}  // namespace stovial::foundation
