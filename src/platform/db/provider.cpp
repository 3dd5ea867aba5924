/*
 * Decides from the start of a connection string whether it names a SQLite file or a PostgreSQL
 * database, and lets that choice steer both the canonical form of the string and the session
 * opened for it. Canonical SQLite paths are shared between threads through a small memo under a
 * mutex. It also forms SQL literals and runs lists of statements through the session's run.
 */
#include "platform/db/provider.h"

#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "platform/text.h"

namespace stovial::db {

namespace {
constexpr std::string_view kSqlitePrefix = "sqlite:";
}

// The pointer goes into columns, so it is good only until that vector changes.
const TableColumn* TableInfo::find(std::string_view column) const {
  for (const auto& c : columns)
    if (equalsNoCase(c.name, column)) return &c;
  return nullptr;
}

// Results stand in statement order. A statement that raises ends the batch, and the caller gets
// none of the earlier results; no transaction is opened here.
std::vector<QueryResult> ProviderSession::runBatch(const std::vector<Statement>& statements) {
  std::vector<QueryResult> results;
  results.reserve(statements.size());
  for (const auto& statement : statements) results.push_back(run(statement));
  return results;
}

// Doubling each quote keeps the text inside its literal: it's becomes 'it''s'.
std::string Dialect::textLiteral(std::string_view text) const { return "'" + replaceAll(text, "'", "''") + "'"; }
std::string Dialect::dateLiteral(DateValue date) const { return "'" + isoDate(date) + "'"; }
std::string Dialect::dateTimeLiteral(DateValue date) const { return "'" + isoDateTime(date) + "'"; }

ProviderKind providerOf(std::string_view connectionString) {
  std::string_view s = connectionString;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  if (s.size() >= kSqlitePrefix.size() && equalsNoCase(s.substr(0, kSqlitePrefix.size()), kSqlitePrefix))
    return ProviderKind::SQLite;
  // Whatever lacks the prefix counts as PostgreSQL, an empty string too.
  return ProviderKind::PostgreSQL;
}

namespace {
// Only for strings that providerOf calls SQLite, since the prefix is cut off by length, unchecked.
std::string sqlitePath(std::string_view connectionString) {
  std::string s = trimBlanks(connectionString);
  return s.substr(kSqlitePrefix.size());
}
}  // namespace

namespace {

// The canonical forms of the connection strings naming absolute paths, computed once each (a
// relative path depends on the working folder and is computed every time).
constexpr size_t kCanonicalMemoSize = 64;

std::string canonicalSqlite(std::string_view connectionString) {
  std::error_code ec;
  // weakly_canonical accepts a path whose last parts do not exist yet, so a database file can be
  // named before it is created.
  auto path = std::filesystem::weakly_canonical(std::filesystem::absolute(sqlitePath(connectionString)), ec);
  if (ec) return trimBlanks(connectionString);
  return std::string(kSqlitePrefix) + path.string();
}

}  // namespace

std::string canonicalConnectionString(std::string_view connectionString) {
  if (providerOf(connectionString) == ProviderKind::PostgreSQL) return trimBlanks(connectionString);
  if (!std::filesystem::path(sqlitePath(connectionString)).is_absolute()) return canonicalSqlite(connectionString);
  static std::mutex mutex;
  static std::unordered_map<std::string, std::string> memo;
  std::string key(connectionString);
  {
    std::lock_guard lock(mutex);
    if (auto it = memo.find(key); it != memo.end()) return it->second;
  }
  // Computed with the mutex free, so slow file system access holds up no other thread. Two threads
  // may both compute one key; emplace then keeps the first entry.
  std::string canonical = canonicalSqlite(connectionString);
  std::lock_guard lock(mutex);
  if (memo.size() >= kCanonicalMemoSize) memo.clear();
  memo.emplace(std::move(key), canonical);
  return canonical;
}

std::unique_ptr<ProviderSession> openProvider(const std::string& connectionString, const std::string& user,
                                              const std::string& password, bool create) {
  // SQLite takes no user or password, and PostgreSQL ignores create.
  if (providerOf(connectionString) == ProviderKind::SQLite) return openSqlite(sqlitePath(connectionString), create);
  return openPostgres(trimBlanks(connectionString), user, password);
}

}  // namespace stovial::db
