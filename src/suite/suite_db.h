// Statements of the stand-ins on a database: the suite database of the site, or the requisition
// database on the caller's session.
#pragma once

#include <memory>
#include <string>
#include <string_view>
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

// Runs one statement like runStatement, on a connection of its own that never joins the
// caller's transaction: for the suite database read by stand-ins that take part in the
// caller's transaction on the requisition database. Like the sessions' statements, these and
// the DetachedTransaction's statements and commit are counted by db::InjectFailures.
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
  std::unique_ptr<db::ProviderSession> provider_;
  bool open_ = false;
};

// The value of column `column` of row `row` of a result (Null when the row is missing).
Variant cell(const db::QueryResult& result, size_t row, std::string_view column);

}  // namespace stovial::suite
