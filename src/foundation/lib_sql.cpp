#include "foundation/lib_sql.h"

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "platform/automation.h"
#include "suite/interfaces/configuration.h"

namespace stovial::foundation {

namespace {

constexpr const char* kApplication = "Tandrel";
constexpr const char* kSection = "CONNECTIONS";
constexpr const char* kKey = "TandrelConnection_ConnectionString";

std::string readConnectionString() {
  auto configuration = gen_getComponentAs<suite::IConfiguration>(suite::kConfigurationProgId);
  configuration->SelectApplication(kApplication, 0);
  return configuration->GetValue(kSection, kKey).toText();
}

db::ConnectionPtr openOwnConnection() {
  auto connection = db::Connection::create();
  connection->Open(Gen_GetConnectionString(), "", "", -1);
  return connection;
}

Information statementInfo(const db::ConnectionPtr& connection, const std::string& sql) {
  return Variant(Err_GetConnectionErrors(connection.get()) + " executing: '" + sql + "'");
}

void closeConnection(db::ConnectionPtr& connection, bool clear) {
  if (connection && connection->State() == db::ado::adStateOpen) {
    connection->Close();
    if (clear) connection.reset();
  }
}

void closeRecordset(db::RecordsetPtr& recordset) {
  if (recordset && recordset->State() == db::ado::adStateOpen) {
    if (!recordset->Bof() && !recordset->Eof() && recordset->EditMode() != db::ado::adEditNone) {
      if (recordset->LockType() == db::ado::adLockBatchOptimistic)
        recordset->CancelBatch(db::ado::adAffectAll);
      else
        recordset->CancelUpdate();
    }
    recordset->Close();
  }
  recordset.reset();
}

// The connection string getConnection keeps for the thread.
std::string& keptConnectionString() {
  thread_local std::string kept;
  return kept;
}

}  // namespace

void forgetKeptConnectionString() { keptConnectionString().clear(); }

db::ConnectionPtr getConnection() {
  std::string& kept = keptConnectionString();
  try {
    if (trimBlanks(kept).empty()) kept = readConnectionString();
    auto connection = db::Connection::create();
    connection->SetIsolationLevel(db::ado::adXactReadCommitted);
    connection->Open(kept, "", "", -1);
    // The provider's own statement for read committed.
    connection->Execute(connection->dialect().isolationLevelStatement(db::ado::adXactReadCommitted), nullptr, -1);
    return connection;
  } catch (...) {
    Err_HandleError("Malvor.RequisitionUtilities.getConnection");
    throw;
  }
}

std::string Gen_GetConnectionString() { return readConnectionString(); }

// The close procedures trap their own failures only when no error is pending; called from a
// trap they leave the pending error to it.
void Gen_CloseConnection(db::ConnectionPtr& connection) {
  if (pendingError()) return closeConnection(connection, false);
  try {
    closeConnection(connection, false);
  } catch (...) {
    connection.reset();
    Err_HandleError("Lib_General.Gen_CloseConnection");
    throw;
  }
}

void Sql_CloseConnection(db::ConnectionPtr& connection) {
  if (pendingError()) return closeConnection(connection, true);
  try {
    closeConnection(connection, true);
  } catch (...) {
    connection.reset();
    Err_HandleError("Lib_General.Gen_CloseConnection");
    throw;
  }
}

void CloseRecordset(db::RecordsetPtr& recordset) {
  if (pendingError()) return closeRecordset(recordset);
  try {
    closeRecordset(recordset);
  } catch (...) {
    Err_HandleError("Lib_SQL.CloseRecordset");
    throw;
  }
}

db::RecordsetPtr Sql_GetDisconnectedRecordset(const std::string& sql, const db::ConnectionPtr& connection) {
  db::ConnectionPtr own;
  db::RecordsetPtr recordset;
  try {
    db::ConnectionPtr used = connection;
    if (!used) used = own = openOwnConnection();
    recordset = db::Recordset::create();
    recordset->SetCursorLocation(db::ado::adUseClient);
    recordset->Open(sql, used, db::ado::adOpenForwardOnly, db::ado::adLockReadOnly, db::ado::adCmdText);
    recordset->SetActiveConnection(nullptr);
    db::RecordsetPtr copy = recordset->Clone(db::ado::adLockUnspecified);
    CloseRecordset(recordset);
    if (own) Sql_CloseConnection(own);
    return copy;
  } catch (...) {
    Information info = statementInfo(own, sql);
    CloseRecordset(recordset);
    if (own) Sql_CloseConnection(own);
    Err_HandleError("Lib_SQL.Sql_GetDisconnectedRecordset", info);
    throw;
  }
}

db::RecordsetPtr SQL_GetWritableRecordset(const std::string& sql, const db::ConnectionPtr& connection,
                                          int32_t lockType) {
  db::ConnectionPtr used = connection;
  // Opened before the trap: a failure to open reaches the caller unwrapped.
  if (!used) used = openOwnConnection();
  db::RecordsetPtr recordset = db::Recordset::create();
  try {
    recordset->SetCursorLocation(db::ado::adUseClient);
    recordset->Open(sql, used, db::ado::adOpenKeyset, lockType, db::ado::adCmdText);
    recordset->SetActiveConnection(nullptr);
    return recordset;
  } catch (...) {
    Information info = statementInfo(used, sql);
    recordset.reset();
    Sql_CloseConnection(used);
    Err_HandleError("Lib_SQL.SQL_GetWritableRecordset", info);
    throw;
  }
}

db::RecordsetPtr Sql_GetUpdateableRecordset(const std::string& sql, const db::ConnectionPtr& connection,
                                            int32_t lockType) {
  db::ConnectionPtr used = connection;
  db::RecordsetPtr recordset;
  try {
    recordset = db::Recordset::create();
    recordset->SetCursorLocation(db::ado::adUseClient);
    recordset->Open(sql, used, db::ado::adOpenKeyset, lockType, db::ado::adCmdText);
    return recordset;
  } catch (...) {
    Information info = statementInfo(used, sql);
    recordset.reset();
    Sql_CloseConnection(used);
    Err_HandleError("Lib_SQL.Sql_GetUpdateableRecordset", info);
    throw;
  }
}

std::string Gen_NullToString(const Variant& value) { return value.isNull() ? std::string() : value.toText(); }

int32_t Gen_NullToLong(const Variant& value) { return value.isNull() ? 0 : value.toInt32(); }

double Gen_NullToDouble(const Variant& value) { return value.isNull() ? 0.0 : value.toDouble(); }

Variant Gen_GetFieldValue(const std::string& column, const Variant& names, const Variant& values) {
  const VariantArray& nameArray = names.array();
  int32_t lower = nameArray.lowerBound(), upper = nameArray.upperBound();
  // The index is a 16-bit integer.
  if (lower < INT16_MIN || lower > INT16_MAX || upper > INT16_MAX) raiseRuntimeError(vberr::kOverflow);
  const Variant name(column);
  for (int32_t i = lower; i <= upper; ++i)
    if (nameArray.at(i).equals(name)) return values.array().at(i);
  return Variant::null();
}

std::string Gen_EscapeSQLString(const std::string& text) { return replaceAll(replaceAll(text, "'", "''"), "%", "[%]"); }

}  // namespace stovial::foundation
