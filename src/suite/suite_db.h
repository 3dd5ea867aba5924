// Statements of the stand-ins on a database: the suite database of the site, or the requisition
// database on the caller's session.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/provider.h"
#include "platform/variant.h"

namespace stovial::suite {

// Runs one statement whose "?" marks take `params` in order. Inside a host transaction it runs
// on the transaction's session for the connection string (so its work commits or rolls back
// with the caller's), outside on a session of its own, committing at once.
db::QueryResult runStatement(const std::string& connectionString, std::string_view sql,
                             const std::vector<Variant>& params = {});

// Runs one statement that only reads, on a read-only session (never a write lock; inside a host
// transaction it sees what is committed, not the caller's own changes).
db::QueryResult readStatement(const std::string& connectionString, std::string_view sql,
                              const std::vector<Variant>& params = {});

// A connection of the stand-ins' own that never joins the caller's transaction, taken from
// this thread's idle connections for the connection string (opened when there is none) and
// given back when it ends outside any transaction. Statements take "?" marks as runStatement
// does and commit at once unless the caller began a transaction on provider().
class PooledConnection {
 public:
  explicit PooledConnection(const std::string& connectionString);
  ~PooledConnection();
  PooledConnection(const PooledConnection&) = delete;
  PooledConnection& operator=(const PooledConnection&) = delete;

  db::QueryResult run(std::string_view sql, const std::vector<Variant>& params = {});
  db::ProviderSession& provider() { return *provider_; }

 private:
  std::string connectionString_;
  std::pair<dev_t, ino_t> file_;
  std::unique_ptr<db::ProviderSession> provider_;
};

// Runs one statement like runStatement, on a pooled connection of the stand-ins' own (see
// PooledConnection): for the suite database read by stand-ins that take part in the caller's
// transaction on the requisition database. Like the sessions' statements, these and the
// DetachedTransaction's statements and commit are counted by db::InjectFailures.
db::QueryResult runDetached(const std::string& connectionString, std::string_view sql,
                            const std::vector<Variant>& params = {});

// A transaction of its own on a connection that never joins the caller's transaction, for a
// stand-in that keeps what it was given whatever the caller does (the ERP's orders). It begins
// holding the database's write lock on SQLite (BEGIN IMMEDIATE, waiting as the busy timeout
// allows) and, on a server, the transaction lock `lockKey` until it ends, so that two such
// transactions with one key, in any two processes, run one after the other. Statements take
// "?" marks as runStatement does. Rolls back when it ends without commit().
class DetachedTransaction {
 public:
  DetachedTransaction(const std::string& connectionString, std::string_view lockKey);
  ~DetachedTransaction();
  DetachedTransaction(const DetachedTransaction&) = delete;
  DetachedTransaction& operator=(const DetachedTransaction&) = delete;

  db::QueryResult run(std::string_view sql, const std::vector<Variant>& params = {});
  void commit();

 private:
  PooledConnection connection_;
  bool open_ = false;
};

// The value of column `column` of row `row` of a result (Null when the row is missing).
Variant cell(const db::QueryResult& result, size_t row, std::string_view column);

}  // namespace stovial::suite
