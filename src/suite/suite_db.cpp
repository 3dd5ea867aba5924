#include "suite/suite_db.h"

#include "platform/automation.h"
#include "platform/db/injected_failures.h"
#include "platform/db/session.h"
#include "platform/db/values.h"
#include "platform/text.h"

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

}  // namespace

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
  requireDatabase(connectionString);
  auto provider = db::openProvider(connectionString, "", "");
  std::string text = withPlaceholders(sql, provider->dialect());
  std::vector<db::StoredValue> stored = storedValues(params);
  std::vector<db::Statement> statement{db::Statement{text, &stored}};
  db::countStatements(statement, provider->dialect().name());
  return provider->run(statement.front());
}

DetachedTransaction::DetachedTransaction(const std::string& connectionString, std::string_view lockKey) {
  requireDatabase(connectionString);
  provider_ = db::openProvider(connectionString, "", "");
  provider_->run(provider_->dialect().beginStatement());
  open_ = true;
  std::string lock = provider_->dialect().transactionLockStatement(provider_->dialect().textLiteral(lockKey));
  if (!lock.empty()) provider_->run(lock);
}

DetachedTransaction::~DetachedTransaction() {
  if (!open_) return;
  try {
    provider_->run("ROLLBACK");
  } catch (...) {
    // The connection closes with the provider, which ends the transaction all the same.
  }
}

db::QueryResult DetachedTransaction::run(std::string_view sql, const std::vector<Variant>& params) {
  std::string text = withPlaceholders(sql, provider_->dialect());
  std::vector<db::StoredValue> stored = storedValues(params);
  std::vector<db::Statement> statement{db::Statement{text, &stored}};
  db::countStatements(statement, provider_->dialect().name());
  return provider_->run(statement.front());
}

void DetachedTransaction::commit() {
  db::countCommit(provider_->dialect().name());
  provider_->run("COMMIT");
  open_ = false;
}

Variant cell(const db::QueryResult& result, size_t row, std::string_view column) {
  if (row >= result.rows.size()) return Variant::null();
  for (size_t i = 0; i < result.columns.size(); ++i)
    if (equalsNoCase(result.columns[i].name, column)) return result.rows[row][i];
  throw AutomationError(3265, "Stovial.Suite", "No column " + std::string(column) + " in the result");
}

}  // namespace stovial::suite
