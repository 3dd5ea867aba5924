/*
 * Ties a connection object to a shared Session and records the errors of failing work in errors_.
 * SQL text given to Execute goes through query, which splits it and runs it inside runUnit. Each
 * step asks session() where to run, because a running transaction can redirect work away from
 * session_. The mode and connection string can change only while session_ is empty.
 */
#include "platform/db/connection.h"

#include "platform/db/errors.h"
#include "platform/db/recordset.h"
#include "platform/db/statements.h"
#include "platform/text.h"

namespace stovial::db {

void Connection::Open(const std::string& connectionString, const std::string& user, const std::string& password,
                      int32_t) {
  if (session_)
    raiseDbError(adoerr::kObjectOpen, kConnectionSource, "Operation is not allowed when the object is open");
  if (!connectionString.empty()) connectionString_ = connectionString;
  errors_.clear();
  try {
    // Checked inside the try so that a missing connection string is also recorded in errors_.
    if (trimBlanks(connectionString_).empty())
      raiseDbError(dberr::kUnspecified, kConnectionSource, "No connection string was given");
    session_ = Session::acquire(connectionString_, user, password, access());
    user_ = user;
    password_ = password;
  } catch (const AutomationError& e) {
    // Recorded numbers stay negative: a positive one becomes kUnspecified here, while the rethrown
    // exception keeps its own.
    errors_ = {{e.description(), e.number() < 0 ? e.number() : dberr::kUnspecified}};
    throw;
  }
}

void Connection::Close() {
  if (!session_)
    raiseDbError(adoerr::kObjectClosed, kConnectionSource, "Operation is not allowed when the object is closed");
  session_.reset();
  password_.clear();
}

void Connection::SetMode(int32_t mode) {
  if (session_)
    raiseDbError(adoerr::kObjectOpen, kConnectionSource, "Operation is not allowed when the object is open");
  mode_ = mode;
}

void Connection::SetConnectionString(std::string connectionString) {
  if (session_)
    raiseDbError(adoerr::kObjectOpen, kConnectionSource, "Operation is not allowed when the object is open");
  connectionString_ = std::move(connectionString);
}

Session& Connection::session() const {
  if (!session_)
    raiseDbError(adoerr::kInvalidConnection, kConnectionSource,
                 "The connection cannot be used to perform this operation: it is closed");
  auto running = currentTransaction();
  // Redirects only when the unfinished transaction holds a different session for this key, and
  // session_ is not enlisted or its own transaction is shadowed. The kept user and password serve
  // this second acquire.
  if (running && !running->ended() && running->resource(session_->key()) != session_) {
    auto own = session_->transaction();
    if (!session_->enlisted() || (own && running->shadows(own.get())))
      return *Session::acquire(connectionString_, user_, password_, access());
  }
  return *session_;
}

const Dialect& Connection::dialect() const { return session().dialect(); }

void Connection::recordFailure(Session& session, const AutomationError& error) {
  errors_ = session.lastErrors();
  if (errors_.empty()) errors_ = {{error.description(), error.number()}};
}

QueryResult Connection::query(std::string_view sql, bool describeBase, int64_t* rowsAffected) {
  std::vector<std::string> statements = splitStatements(sql);
  if (statements.empty()) {
    // Called for its check alone: a closed connection reports kInvalidConnection before the
    // missing command is considered.
    session();
    errors_ = {{"Command text was not set for the command object", dberr::kNoCommand}};
    raiseDbError(dberr::kNoCommand, kConnectionSource, "Command text was not set for the command object");
  }
  // An isolation level already in effect is not set again.
  bool one = statements.size() == 1;
  if (one && session().settingInEffect(statements.front())) {
    if (rowsAffected) *rowsAffected = 0;
    return {};
  }
  int64_t affected = 0;
  QueryResult first = runUnit(!one, [&] {
    QueryResult kept;
    bool have = false;
    // Every statement runs, but only the first row-returning result is kept. Counts add up:
    // updates of 3 and 2 rows report 5.
    for (const auto& statement : statements) {
      QueryResult result = session().run(Statement{statement, nullptr, describeBase});
      affected += result.rowsAffected;
      if (!have && result.returnsRows) {
        kept = std::move(result);
        have = true;
      }
    }
    return kept;
  });
  // Reached only after success, so a failed setting is never noted as in effect.
  if (one) session().noteSetting(statements.front());
  if (rowsAffected) *rowsAffected = affected;
  return first;
}

RecordsetPtr Connection::Execute(const std::string& sql, int32_t* recordsAffected, int32_t options) {
  int64_t affected = 0;
  QueryResult result = query(sql, false, &affected);
  if (recordsAffected) *recordsAffected = static_cast<int32_t>(affected);
  // -1 has every bit set, adExecuteNoRecords included, so it must be excluded before the bit test.
  if (options != -1 && (options & ado::adExecuteNoRecords)) return nullptr;
  auto self = std::static_pointer_cast<Connection>(shared_from_this());
  return Recordset::fromResult(std::move(result), self);
}

void Connection::holdTransactionLock(const std::string& statement) {
  Session& s = session();
  errors_.clear();
  try {
    // Emptied first so that recordFailure does not pick up errors of earlier work.
    s.provider().setLastErrors({});
    s.holdLock(statement);
  } catch (const AutomationError& e) {
    recordFailure(s, e);
    throw;
  }
}

}  // namespace stovial::db
