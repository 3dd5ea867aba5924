// Connections: open on a connection string, run SQL text, keep the provider errors of the last
// failure. Inside a host transaction a connection is a handle on the transaction's session for
// its connection string; closing it leaves the session to the transaction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation.h"
#include "platform/db/constants.h"
#include "platform/db/errors.h"
#include "platform/db/provider.h"
#include "platform/db/session.h"

namespace stovial::db {

class Recordset;
using RecordsetPtr = std::shared_ptr<Recordset>;

class Connection : public AutomationObject, public ProviderErrorSource {
 public:
  static constexpr const char* kTypeName = "Connection";
  static std::shared_ptr<Connection> create() { return std::make_shared<Connection>(); }

  // Opens on `connectionString` (or the one set before): "sqlite:PATH", a PostgreSQL URI
  // ("postgresql://...") or conninfo ("host=... dbname=..."). User and password, when given,
  // are passed to PostgreSQL.
  void Open(const std::string& connectionString = {}, const std::string& user = {}, const std::string& password = {},
            int32_t options = -1);
  void Close();  // 3704 when not open
  int32_t State() const { return session_ ? ado::adStateOpen : ado::adStateClosed; }

  const std::string& ConnectionString() const { return connectionString_; }
  void SetConnectionString(std::string connectionString);
  int32_t IsolationLevel() const { return isolationLevel_; }
  // adModeRead: the connection only reads, and never takes a write lock (set before Open).
  int32_t Mode() const { return mode_; }
  void SetMode(int32_t mode);
  void SetIsolationLevel(int32_t level) { isolationLevel_ = level; }

  // Runs SQL text: one statement, or several (separated by ";" or, as SQL Server batches allow,
  // by nothing before an INSERT, UPDATE or DELETE), which then succeed or fail together. Gives
  // the rows of the first statement that returns rows as an open read-only recordset, a closed
  // recordset when none does, and nothing with adExecuteNoRecords.
  RecordsetPtr Execute(const std::string& sql, int32_t* recordsAffected = nullptr, int32_t options = -1);

  // Takes a lock held until the transaction ends on the session the connection's work runs on
  // (`statement` from Dialect::transactionLockStatement; see Session::holdLock).
  void holdTransactionLock(const std::string& statement);

  // The provider errors of the last failing operation, numbers negative as provider errors are.
  const std::vector<ProviderError>& Errors() const { return errors_; }
  std::vector<ProviderError> providerErrors() const override { return errors_; }

  // The provider's dialect fragments (3709 when not open).
  const Dialect& dialect() const;
  std::string typeName() const override { return kTypeName; }

  // ---- For recordsets ----------------------------------------------------------------------
  // The first row-returning result of SQL text, run as one unit.
  QueryResult query(std::string_view sql, bool describeBase, int64_t* rowsAffected = nullptr);
  // The session the connection's work runs on. Inside a host transaction, a connection opened
  // outside it, or in a transaction that the running unit of work shadows, works on the running
  // transaction's session, so that no write waits on the call's own transaction.
  Session& session() const;
  // Runs `work` as one unit of the session, keeping the provider errors when it fails.
  template <class Work>
  auto runUnit(bool atomic, Work&& work) -> std::invoke_result_t<Work&> {
    Session& s = session();
    errors_.clear();
    try {
      s.provider().setLastErrors({});
      return s.unit(atomic, work);
    } catch (const AutomationError& e) {
      recordFailure(s, e);
      throw;
    }
  }

 private:
  void recordFailure(Session& session, const AutomationError& error);
  Access access() const { return mode_ == ado::adModeRead ? Access::ReadOnly : Access::ReadWrite; }

  std::string connectionString_;
  std::string user_;
  std::string password_;
  int32_t isolationLevel_ = ado::adXactReadCommitted;
  int32_t mode_ = ado::adModeUnknown;
  std::shared_ptr<Session> session_;
  std::vector<ProviderError> errors_;
};

using ConnectionPtr = std::shared_ptr<Connection>;

}  // namespace stovial::db
