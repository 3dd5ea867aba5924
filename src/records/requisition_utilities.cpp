/*
 * Reads and writes basket headers, lines and log rows, and takes the transaction locks that put
 * changes to a basket in sequence. Most database functions run their body in withTrap, with a
 * label for the failure and a cleanup that closes what is still open. Single-value reads go
 * through retrieveValue; RetrieveField turns its result into text, and ReadRequisitionerID keeps
 * the last such answer per thread. A lock has to come before the reads it protects, because rows
 * read earlier may already have changed.
 */
#include "records/requisition_utilities.h"

#include <set>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "platform/db/connection.h"
#include "platform/db/sql_format.h"
#include "platform/host.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/thread_cache.h"
#include "records/enums.h"

namespace stovial::records {

using foundation::Information;
using foundation::withTrap;

namespace {

// The key space of the baskets' locks, apart from every other lock on the database.
constexpr const char* kBasketLockSpace = "Stovial.basket";

// Holds the lock `statementOf` gives for the connection's dialect until the call's transaction
// ends.
template <class StatementOf>
void holdLock(const char* label, StatementOf statementOf) {
  if (!currentTransaction()) return;
  db::ConnectionPtr connection;
  withTrap({label, {}, [&] { foundation::closeAll(connection); }, false}, [&] {
    connection = foundation::getConnection();
    connection->holdTransactionLock(statementOf(connection->dialect()));
    // Closing the connection does not give up the lock, which belongs to the transaction.
    foundation::Sql_CloseConnection(connection);
  });
}

// The first row's value of `field` (as text when `asText`; a Null then fails); nothing when the
// query returns no row.
std::optional<Variant> retrieveValue(const std::string& sql, const std::string& field, bool asText) {
  // Declared outside the body so that the cleanup can still reach the recordset when the body
  // throws.
  db::RecordsetPtr rs;
  return withTrap(
      {"Stovial.Requisition.RetrieveField: " + sql + " Field: " + field, {}, [&] { foundation::closeAll(rs); }, true},
      [&]() -> std::optional<Variant> {
        rs = foundation::Sql_GetDisconnectedRecordset(sql, nullptr);
        // An unset optional means no row, while a set one may hold Null; ReadRushOrNot depends on
        // the difference.
        std::optional<Variant> value;
        if (!rs->Eof()) {
          value = rs->Fields()[field].Value();
          // Converted inside the trap, so a failing Null is reported with the query and field
          // named in the label.
          if (asText) value = Variant(value->toText());
        }
        foundation::CloseRecordset(rs);
        return value;
      });
}

}  // namespace

// The current basket is read by a Requisition created plainly, outside the transaction: read
// after the lock, it and the lines to merge into show every add of the user that came first.
void lockUsersBaskets(const std::string& userId) {
  holdLock("Stovial.RequisitionT.lockUsersBaskets", [&](const db::Dialect& dialect) {
    // Trimming and lower-casing make "USR1 " and "usr1" share the key "Stovial.basket:usr1";
    // without it, two spellings of one user would not block each other.
    return dialect.transactionLockStatement(db::sqlFormat().Text("Stovial.basket:" + lowerCase(trimBlanks(userId))));
  });
}

void lockBasket(int32_t requisitionId) {
  holdLock("Stovial.RequisitionUtilities.lockBasket", [&](const db::Dialect& dialect) {
    return dialect.transactionLockStatement(db::sqlFormat().Text(kBasketLockSpace), requisitionId);
  });
}

std::string basketLabel(int32_t requisitionId, const Variant& prefix) {
  // Basket 12 with the prefix "AB " gives "12-AB" here but "12-AB " from basketListLabel, so one
  // cannot stand in for the other as a key.
  return std::to_string(requisitionId) + "-" +
         trimBlanks(prefix.isNull() || prefix.isEmpty() ? std::string() : prefix.toText());
}

std::string basketListLabel(int32_t requisitionId, const Variant& prefix) {
  return std::to_string(requisitionId) + "-" + (prefix.isNull() || prefix.isEmpty() ? std::string() : prefix.toText());
}

void InsertRequisitionLog(int32_t requisitionId, int16_t state, const Variant& line, const Variant& actionDate,
                          bool allLines) {
  db::ConnectionPtr connection;
  db::RecordsetPtr rs;
  withTrap(
      {"Stovial.RequisitionUtilities.InsertRequisitionLog", {}, [&] { foundation::closeAll(rs, connection); }, true},
      [&] {
    const db::SqlFormat& sql = db::sqlFormat();
    // A missing date is resolved once, before any insert, so the rows of one call cannot drift
    // apart in time.
    DateValue when = actionDate.isMissing() ? sys::now() : actionDate.toDate();
    connection = foundation::getConnection();
    const std::string id = sql.Number(requisitionId);
    const std::string status = sql.Number(state);
    const std::string date = sql.DateTime(when);
    if (line.isMissing()) {
      connection->Execute(
          "Insert into REQUISITIONLOG(REQUISITIONID,LOGSTATUS,ACTIONDATE, REQREVISITIONNUMBER) "
          "VALUES(" +
          id + "," + status + "," + date + ", " + "0" + ")");
      // The flag counts only when no line is given; the branch for a single line ignores it.
      if (allLines) {
        // The line numbers are read into a disconnected set, so the loop can run its inserts on
        // the same connection while stepping through them.
        rs = foundation::Sql_GetDisconnectedRecordset(
            "SELECT REQUISITIONLINENUMBER FROM  REQUISITIONLINE WHERE REQUISITIONID=" + id + " AND REVISION = 0",
            connection);
        for (; !rs->Eof(); rs->MoveNext()) {
          connection->Execute(
              "Insert into REQUISITIONLOG(REQUISITIONID,REQUISITIONLINENUMBER, LOGSTATUS,ACTIONDATE, "
              "REQREVISITIONNUMBER) VALUES(" +
              id + "," + sql.Number(rs->Fields()["REQUISITIONLINENUMBER"].Value()) + "," + status + "," + date + ", " +
              "0" + ")");
        }
        foundation::CloseRecordset(rs);
      }
    } else {
      const std::string lineNumber = sql.Number(line);
      // Opened updateable because the newest row may be deleted through it; the descending LOGID
      // puts that row first.
      rs = foundation::Sql_GetUpdateableRecordset(
          "SELECT * FROM REQUISITIONLOG WHERE REQUISITIONID=" + id + " AND REQUISITIONLINENUMBER=" + lineNumber +
              " AND REQREVISITIONNUMBER =" + sql.Number(0) + " ORDER BY LOGID DESC",
          connection, db::ado::adLockOptimistic);
      // Only the newest row is compared. Logging 21, 22, 22 leaves 21 and 22 with the later date,
      // while 21, 22, 21 keeps all three rows, so a return to an earlier state stays in the
      // history.
      if (!rs->Eof() && rs->Fields()["LOGSTATUS"].Value().toInt32() == state) rs->Delete();
      foundation::CloseRecordset(rs);
      connection->Execute(
          "Insert into REQUISITIONLOG(REQUISITIONID,REQUISITIONLINENUMBER,  LOGSTATUS,ACTIONDATE, "
          "REQREVISITIONNUMBER) VALUES(" +
          id + "," + lineNumber + "," + status + "," + date + ", " + "0" + ")");
    }
    // Reached only after every statement has succeeded; an exception skips the vote.
    foundation::MTS_SetComplete();
    foundation::Sql_CloseConnection(connection);
      });
}

void DeleteLogEntries(int32_t requisitionId, const Variant& line) {
  db::ConnectionPtr connection;
  withTrap({"Stovial.RequisitionUtilities.DeleteLogEntries", {}, [&] { foundation::closeAll(connection); }, true}, [&] {
    // There is no filter on REQREVISITIONNUMBER, so rows of every revision go, although
    // InsertRequisitionLog writes only revision 0.
    std::string statement = "DELETE FROM REQUISITIONLOG WHERE REQUISITIONID=" + db::sqlFormat().Number(requisitionId);
    if (!line.isMissing()) statement += " AND REQUISITIONLINENUMBER=" + db::sqlFormat().Number(line);
    connection = foundation::getConnection();
    connection->Execute(statement);
    foundation::Sql_CloseConnection(connection);
  });
}

int32_t getRequisitionType(int32_t requisitionId) {
  db::RecordsetPtr rs;
  return withTrap({"Stovial.RequisitionUtilities.getRequisitionType", {}, [&] { foundation::closeAll(rs); }, false},
                  [&] {
    rs = foundation::Sql_GetDisconnectedRecordset(
        "SELECT REQUISITIONTYPE FROM REQUISITIONHEADER WHERE REQUISITIONID= " + db::sqlFormat().Number(requisitionId),
        nullptr);
    // Eof is not tested first: with no header there is no current row, and reading the field
    // raises the failure callers rely on.
    int32_t type = rs->Fields()["REQUISITIONTYPE"].Value().toInt32();
    foundation::CloseRecordset(rs);
    return type;
  });
}

std::string ReadRequisitionerID(int32_t requisitionId, bool fresh) {
  KeptRequisitioner& cache = keptRequisitioner();
  // A fresh read skips this shortcut but still renews the kept entry below. The id 0 matches the
  // initial entry and gives "" without a query.
  if (!fresh && requisitionId == cache.requisitionId) return cache.requisitioner;
  std::string requisitioner = RetrieveField(
      "SELECT USERID FROM REQUISITIONHEADER WHERE REQUISITIONID=" + db::sqlFormat().Number(requisitionId), "USERID");
  // Stored only after the read has succeeded, so a failed query leaves the earlier pair intact. A
  // basket without a header is kept with the owner "".
  cache.requisitionId = requisitionId;
  cache.requisitioner = requisitioner;
  return requisitioner;
}

KeptRequisitioner& keptRequisitioner() {
  // Each thread has its own entry, so no mutex is needed, but forget clears only the entry of the
  // thread that calls it.
  thread_local ThreadCache<KeptRequisitioner> kept;
  return *kept;
}

void KeptRequisitioner::forget(int32_t basket) {
  // An entry for another basket stays, since its owner is not affected.
  if (requisitionId == basket) *this = KeptRequisitioner{};
}

bool ReadRushOrNot(int32_t requisitionId, int32_t lineNumber) {
  // The value is fetched without text conversion, so a Null flag arrives as Null and can be told
  // from a line that does not exist.
  std::optional<Variant> rush = retrieveValue(
      "SELECT RUSHREQUISITION FROM REQUISITIONLINE  WHERE REQUISITIONID = " + db::sqlFormat().Number(requisitionId) +
          " AND REQUISITIONLINENUMBER=" + db::sqlFormat().Number(lineNumber),
      "RUSHREQUISITION", false);
  if (!rush) return Variant("").toBool();  // no such line: "" is no truth value
  if (rush->isNull()) return false;
  return Variant(rush->toText()).toBool();
}

std::string RetrieveField(const std::string& sql, const std::string& field) {
  std::optional<Variant> value = retrieveValue(sql, field, true);
  // No row gives "", but a row whose field is Null has already raised in retrieveValue.
  return value ? value->toText() : "";
}

std::vector<int32_t> existingBasketIds(const Variant& ids, const std::string& source) {
  auto refuse = [&](const std::string& text) { throw AutomationError(eInvalidParameter, source, text); };
  // The test for an array comes first because the code below calls ids.array() without checking
  // again.
  if (!ids.isArray() || ids.array().dimensions() != 1) refuse("The baskets are not given as an array of basket ids");
  const VariantArray& array = ids.array();
  std::vector<int32_t> result;
  std::string in;
  // The array's own bounds are used, so an array starting at 1 works and a refusal names the
  // caller's index.
  for (int32_t i = array.lowerBound(); i <= array.upperBound(); ++i) {
    const Variant& item = array.at(i);
    if (item.isEmpty() || !item.isNumericText()) refuse("The item " + std::to_string(i) + " is not a basket id");
    result.push_back(item.toInt32());
    in += (in.empty() ? "" : ",") + db::sqlFormat().Number(result.back());
  }
  // Without ids the query would contain "IN ()", which is not valid SQL on every database.
  if (result.empty()) return result;
  db::RecordsetPtr rs = foundation::Sql_GetDisconnectedRecordset(
      "SELECT REQUISITIONID FROM REQUISITIONHEADER WHERE REQUISITIONID IN (" + in + ")", nullptr);
  // The query returns each basket once and in no set order, so it serves only as a lookup. The ids
  // 5, 3, 5 find two rows, and the result is still 5, 3, 5.
  std::set<int32_t> found;
  for (; !rs->Eof(); rs->MoveNext()) found.insert(rs->Fields()["REQUISITIONID"].Value().toInt32());
  foundation::CloseRecordset(rs);
  // Walking the caller's list makes the refusal name the first unknown id in the caller's order.
  for (int32_t id : result)
    if (!found.contains(id)) refuse("No basket has the id " + std::to_string(id));
  return result;
}

void UpdateRecordset(const db::RecordsetPtr& recordset) {
  auto save = [&] {
    recordset->Update();
    // Under batch locking Update changes only the local copy; UpdateBatch sends it to the
    // database, here for the current row alone.
    if (recordset->LockType() == db::ado::adLockBatchOptimistic) recordset->UpdateBatch(db::ado::adAffectCurrent);
  };
  // A set without a client-side cursor is still tied to its connection and saves there.
  if (recordset->CursorLocation() != db::ado::adUseClient) {
    save();
    return;
  }
  db::ConnectionPtr connection = foundation::getConnection();
  try {
    recordset->SetActiveConnection(connection);
    save();
    // Detached before the connection closes, so the caller gets back a disconnected set it can go
    // on using.
    recordset->SetActiveConnection(nullptr);
  } catch (...) {
    // The fresh connection is closed on failure too, and the same exception goes on to the caller.
    foundation::Sql_CloseConnection(connection);
    throw;
  }
  foundation::Sql_CloseConnection(connection);
}

}  // namespace stovial::records
