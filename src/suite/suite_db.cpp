#include "suite/suite_db.h"

#include <sys/stat.h>

#include <map>

#include "platform/automation.h"
#include "platform/db/injected_failures.h"
#include "platform/db/session.h"
#include "platform/db/values.h"
#include "platform/text.h"
#include "platform/thread_cache.h"

namespace stovial::suite {

namespace {

void requireDatabase(const std::string& connectionString) {
  if (connectionString.empty())
    throw AutomationError(static_cast<int32_t>(0x80004005), "Stovial.Suite", "No database is configured");
}

// The SQL text with each "?" replaced by the dialect's placeholder.
std::string withPlaceholders(std::string_view sql, const db::Dialect& dialect) {
  std::string text;
  int index = 0;
  for (char c : sql) {
    if (c == '?')
      text += dialect.placeholder(++index);
    else
      text += c;
  }
  return text;
}

std::vector<db::StoredValue> storedValues(const std::vector<Variant>& params) {
  std::vector<db::StoredValue> stored;
  stored.reserve(params.size());
  for (const auto& p : params) stored.push_back(db::toStored(p, db::ColumnKind::Unknown, "parameter"));
  return stored;
}

// The file an SQLite connection string names, as the file system identifies it (device and
// inode); {0, 0} for a server or a missing file.
std::pair<dev_t, ino_t> fileIdentity(const std::string& connectionString) {
  if (db::providerOf(connectionString) != db::ProviderKind::SQLite) return {0, 0};
  struct stat info {};
  if (::stat(connectionString.substr(connectionString.find(':') + 1).c_str(), &info) != 0) return {0, 0};
  return {info.st_dev, info.st_ino};
}

// The idle connections of the stand-ins' own (those that never join the caller's transaction),
// by connection string, one pool a thread. A connection goes back only when it is outside any
// transaction, and is taken again only while its database is the same file, so that a site laid
// out anew at the same path gets connections of its own.
struct IdleConnection {
  std::unique_ptr<db::ProviderSession> provider;
  std::pair<dev_t, ino_t> file;
};
using IdleConnections = std::map<std::string, std::vector<IdleConnection>>;
constexpr size_t kIdleConnectionsPerDatabase = 4;

IdleConnections& idleConnections() {
  thread_local ThreadCache<IdleConnections> idle;
  return *idle;
}

}  // namespace

PooledConnection::PooledConnection(const std::string& connectionString)
    : connectionString_(connectionString), file_(fileIdentity(connectionString)) {
  requireDatabase(connectionString);
  auto& idle = idleConnections()[connectionString];
  while (!idle.empty()) {
    IdleConnection connection = std::move(idle.back());
    idle.pop_back();
    if (connection.file == file_) {
      provider_ = std::move(connection.provider);
      return;
    }
  }
  provider_ = db::openProvider(connectionString, "", "");
}

PooledConnection::~PooledConnection() {
  if (!provider_ || !provider_->idle()) return;
  auto& idle = idleConnections()[connectionString_];
  if (idle.size() < kIdleConnectionsPerDatabase) idle.push_back({std::move(provider_), file_});
}

db::QueryResult PooledConnection::run(std::string_view sql, const std::vector<Variant>& params) {
  std::string text = withPlaceholders(sql, provider_->dialect());
  std::vector<db::StoredValue> stored = storedValues(params);
  std::vector<db::Statement> statement{db::Statement{text, &stored}};
  db::countStatements(statement, provider_->dialect().name());
  return provider_->run(statement.front());
}

namespace {

db::QueryResult runOnSession(const std::string& connectionString, std::string_view sql,
                             const std::vector<Variant>& params, db::Access access) {
  requireDatabase(connectionString);
  auto session = db::Session::acquire(connectionString, "", "", access);
  std::string text = withPlaceholders(sql, session->dialect());
  std::vector<db::StoredValue> stored = storedValues(params);
  return session->unit(false, [&] { return session->run(db::Statement{text, &stored}); });
}

}  // namespace

db::QueryResult runStatement(const std::string& connectionString, std::string_view sql,
                             const std::vector<Variant>& params) {
  return runOnSession(connectionString, sql, params, db::Access::ReadWrite);
}

db::QueryResult readStatement(const std::string& connectionString, std::string_view sql,
                              const std::vector<Variant>& params) {
  return runOnSession(connectionString, sql, params, db::Access::ReadOnly);
}

db::QueryResult runDetached(const std::string& connectionString, std::string_view sql,
                            const std::vector<Variant>& params) {
  return PooledConnection(connectionString).run(sql, params);
}

DetachedTransaction::DetachedTransaction(const std::string& connectionString, std::string_view lockKey)
    : connection_(connectionString) {
  db::ProviderSession& provider = connection_.provider();
  provider.run(provider.dialect().beginStatement());
  open_ = true;
  std::string lock = provider.dialect().transactionLockStatement(provider.dialect().textLiteral(lockKey));
  if (!lock.empty()) provider.run(lock);
}

DetachedTransaction::~DetachedTransaction() {
  if (!open_) return;
  try {
    connection_.provider().run("ROLLBACK");
  } catch (...) {
    // A connection still in its transaction is not pooled: it closes, which ends the
    // transaction all the same.
  }
}

db::QueryResult DetachedTransaction::run(std::string_view sql, const std::vector<Variant>& params) {
  return connection_.run(sql, params);
}

void DetachedTransaction::commit() {
  db::countCommit(connection_.provider().dialect().name());
  connection_.provider().run("COMMIT");
  open_ = false;
}

Variant cell(const db::QueryResult& result, size_t row, std::string_view column) {
  if (row >= result.rows.size()) return Variant::null();
  for (size_t i = 0; i < result.columns.size(); ++i)
    if (equalsNoCase(result.columns[i].name, column)) return result.rows[row][i];
  throw AutomationError(3265, "Stovial.Suite", "No column " + std::string(column) + " in the result");
}

}  // namespace stovial::suite
