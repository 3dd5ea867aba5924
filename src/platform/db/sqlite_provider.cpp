// The SQLite provider: WAL mode, a busy timeout, BEGIN IMMEDIATE for transactions, and the SQL
// Server functions the statements use (getdate, LEFT) registered on every connection.
#include <sqlite3.h>

#include <cstring>
#include <map>

#include "platform/db/errors.h"
#include "platform/db/lru_cache.h"
#include "platform/db/provider.h"
#include "platform/db/statements.h"
#include "platform/system.h"
#include "platform/text.h"

namespace stovial::db {

namespace {

// How long a statement may wait for another connection's lock before SQLite reports SQLITE_BUSY,
// which fail raises as kUnspecified.
constexpr int kBusyTimeoutMs = 10000;
constexpr size_t kStatementCacheSize = 256;
constexpr std::string_view kSource = "SQLite";

struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using DatabasePtr = std::unique_ptr<sqlite3, DatabaseCloser>;
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// A prepared statement and its columns, described when SQLite had prepared it that many times
// (a schema change prepares it again, and the description is read anew).
struct CachedStatement {
  StatementPtr stmt;
  std::vector<ResultColumn> columns;
  // -1 matches no count SQLite reports, so the first run always reads the columns.
  int describedAt = -1;
};

// Leaves a cached statement ready for its next use.
class StatementReset {
 public:
  explicit StatementReset(sqlite3_stmt* stmt) : stmt_(stmt) {}
  // Runs on every way out of SqliteSession::run, also when fail raises. The reset ends the
  // statement's read, which would otherwise stay open, and clearing drops the bound values, which
  // a reset alone keeps for the next run.
  ~StatementReset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  StatementReset(const StatementReset&) = delete;
  StatementReset& operator=(const StatementReset&) = delete;

 private:
  sqlite3_stmt* stmt_;
};

class SqliteDialect final : public Dialect {
 public:
  std::string_view name() const override { return kSource; }
  std::string isolationLevelStatement(int32_t level) const override {
    // SQLite isolates by snapshot; read_uncommitted only matters with a shared cache.
    if (level == 256 || level == 16) return "PRAGMA read_uncommitted = 1";
    if (level == 4096 || level == 65536 || level == 1048576 || level == -1) return "PRAGMA read_uncommitted = 0";
    raiseDbError(adoerr::kInvalidArgument, kConnectionSource,
                 "Isolation level " + std::to_string(level) + " is not supported");
  }
  Top top(int32_t rows) const override { return {"", " LIMIT " + std::to_string(rows)}; }
  // Both arguments are pasted in as SQL expressions. Going through julianday lets the days carry a
  // fraction (0.5 adds twelve hours), and the result is text in whole seconds.
  std::string addDays(std::string_view date, std::string_view days) const override {
    return "datetime(julianday(" + std::string(date) + ") + (" + std::string(days) + "))";
  }
  std::string placeholder(int index) const override { return "?" + std::to_string(index); }
  // Both statements of isolationLevelStatement start with this text, so a change to one has to be
  // made in the other.
  std::string_view isolationLevelPrefix() const override { return "PRAGMA read_uncommitted = "; }
  // IMMEDIATE takes the write lock at the start. A deferred transaction that had read first could
  // fail at its first write because another connection had committed in between.
  std::string beginStatement() const override { return "BEGIN IMMEDIATE"; }
  // DEFERRED asks for no write lock, so in WAL mode a reading transaction runs beside a writer.
  std::string beginReadOnlyStatement() const override { return "BEGIN DEFERRED"; }
  std::string readOnlySessionStatement() const override { return "PRAGMA query_only = ON"; }
};

const SqliteDialect& sqliteDialect() {
  static const SqliteDialect dialect;
  return dialect;
}

// SQLITE_TRANSIENT makes SQLite copy the text, which is needed because the local string ends with
// this call.
void getdateFunction(sqlite3_context* context, int, sqlite3_value**) {
  std::string text = isoDateTime(sys::now());
  sqlite3_result_text(context, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Called as stovial_left(text, count). A NULL in either argument gives NULL, and a negative count
// fails the statement.
void leftFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  sqlite3_int64 count = sqlite3_value_int64(argv[1]);
  if (count < 0) {
    sqlite3_result_error(context, "Invalid length parameter passed to the LEFT function", -1);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  std::string result = charLeft(text ? text : "", static_cast<size_t>(count));
  sqlite3_result_text(context, result.c_str(), static_cast<int>(result.size()), SQLITE_TRANSIENT);
}

// A quote inside the name is doubled so that it cannot end the identifier: a"b becomes "a""b".
std::string quoteIdentifier(std::string_view name) { return "\"" + replaceAll(name, "\"", "\"\"") + "\""; }

// A statement that may change the schema (its first word).
bool changesSchema(std::string_view sql) {
  size_t start = sql.find_first_not_of(" \t\r\n(");
  if (start == std::string_view::npos) return false;
  // Six characters hold the longest of the words, CREATE. A shorter word brings some of what
  // follows it ("DROP T"), hence the comparison by prefix.
  std::string word = upperCase(sql.substr(start, 6));
  return word.starts_with("CREATE") || word.starts_with("ALTER") || word.starts_with("DROP");
}

// A null or empty text counts as separators only. A comment does not, so prepare has SQLite
// compile such a rest to find out what it is.
bool onlySeparators(const char* text) {
  for (; text && *text; ++text)
    if (*text != ' ' && *text != ';' && *text != '\n' && *text != '\r' && *text != '\t') return false;
  return true;
}

// One SQLite connection with two caches: prepared statements by their SQL text, and table
// descriptions by upper-case name. SQLite's own errors go through fail, which records them in
// lastErrors_ before raising. schemaChecked_ tells whether the descriptions may be used without
// asking for the schema version again.
class SqliteSession final : public ProviderSession {
 public:
  SqliteSession(DatabasePtr db, std::string path) : db_(std::move(db)), path_(std::move(path)) {}

  const Dialect& dialect() const override { return sqliteDialect(); }

  QueryResult run(const Statement& st) override {
    // Nothing else is prepared before run returns, so no insert can push this entry out of the
    // cache while it is in use.
    CachedStatement& cached = prepare(st.sql);
    sqlite3_stmt* stmt = cached.stmt.get();
    StatementReset reset(stmt);
    // Without params the placeholders stay unbound, which SQLite reads as NULL.
    if (st.params) bind(stmt, *st.params);

    // The columns are read after the first step: a statement prepared before a schema change is
    // prepared again by that step, and then describes the new columns.
    int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) fail(rc);
    QueryResult result;
    // SQLite's count of how often it prepared this statement again. The 0 leaves the counter
    // running, so it can be compared from one run to the next.
    int reprepared = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (cached.describedAt != reprepared) {
      cached.columns = describe(stmt);
      cached.describedAt = reprepared;
    }
    // A copy, because the kinds this call asks for are written into it below and must not stay in
    // the cached description.
    result.columns = cached.columns;
    int columns = static_cast<int>(result.columns.size());
    // Judged by the columns, not the rows: a SELECT that finds nothing still returns rows.
    result.returnsRows = columns > 0;
    std::vector<ColumnKind> kinds;
    kinds.reserve(result.columns.size());
    for (size_t i = 0; i < result.columns.size(); ++i) {
      ResultColumn& column = result.columns[i];
      // resultKinds may be shorter than the columns; those beyond it keep their declared kind.
      if (st.resultKinds && i < st.resultKinds->size()) column.kind = (*st.resultKinds)[i];
      kinds.push_back(column.kind);
    }
    // The step above already stands on the first row, so each pass reads a row before it steps on.
    for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) {
      std::vector<Variant> row;
      row.reserve(static_cast<size_t>(columns));
      for (int i = 0; i < columns; ++i) row.push_back(readValue(stmt, i, kinds[static_cast<size_t>(i)]));
      result.rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) fail(rc);
    // Judged by the compiled statement, not by its effect: an UPDATE that matches no row counts as
    // a write, and so does BEGIN IMMEDIATE.
    result.wrote = sqlite3_stmt_readonly(stmt) == 0;
    // Asked only after a write, since after a SELECT the counter still holds the count of an
    // earlier change.
    if (result.wrote) result.rowsAffected = sqlite3_changes64(db_.get());
    if (result.wrote && changesSchema(st.sql)) schemaChecked_ = false;
    return result;
  }

  void runScript(const std::string& script) override {
    // Cleared before the script runs, because a script that fails halfway may already have changed
    // tables.
    schemaChecked_ = false;
    char* message = nullptr;
    int rc = sqlite3_exec(db_.get(), script.c_str(), nullptr, nullptr, &message);
    if (message) sqlite3_free(message);
    if (rc != SQLITE_OK) fail(rc);
  }

  // Finds a table or view whatever the case of its name, and raises when there is none. The
  // reference points into tables_: adding other tables leaves it valid, but it ends when
  // checkSchema clears the map.
  const TableInfo& table(const std::string& name) override {
    if (!schemaChecked_) checkSchema();
    std::string key = upperCase(name);
    auto it = tables_.find(key);
    if (it != tables_.end()) return it->second;

    std::vector<StoredValue> params{name};
    QueryResult master = run(Statement{
        "SELECT name, sql FROM sqlite_master WHERE type IN ('table', 'view') AND name = ?1 COLLATE NOCASE", &params});
    if (master.rows.empty())
      raiseDbError(dberr::kCommandFailed, kSource, "There is no table named " + name + " in " + path_);
    TableInfo info;
    info.name = master.rows[0][0].toText();
    info.sqlName = quoteIdentifier(info.name);
    std::string definition = master.rows[0][1].isNull() ? "" : upperCase(master.rows[0][1].toText());

    std::string pragma = "PRAGMA table_info(" + quoteIdentifier(info.name) + ")";
    QueryResult columns = run(Statement{pragma});
    int keyCount = 0;
    for (const auto& row : columns.rows) {
      TableColumn column;
      column.name = row[1].toText();
      column.sqlName = quoteIdentifier(column.name);
      column.kind = kindFromDeclaredType(row[2].isNull() ? "" : row[2].toText());
      // Field 5 of a table_info row is the column's position in the primary key, counted from 1,
      // and 0 for a column outside it.
      column.key = row[5].toInt32() > 0;
      if (column.key) ++keyCount;
      info.columns.push_back(std::move(column));
    }
    // A single INTEGER PRIMARY KEY declared AUTOINCREMENT is the table's identity.
    if (keyCount == 1 && definition.find("AUTOINCREMENT") != std::string::npos) {
      for (size_t i = 0; i < info.columns.size(); ++i) {
        // Both lists were filled in the same order, so i names the same column in each.
        const auto& declared = columns.rows[i][2];
        if (info.columns[i].key && !declared.isNull() && upperCase(declared.toText()) == "INTEGER")
          info.columns[i].identity = true;
      }
    }
    return tables_.emplace(key, std::move(info)).first->second;
  }

  // Other connections may change the schema while this one waits in the pool, so the next table
  // call asks for the version again.
  void pooled() override { schemaChecked_ = false; }

  // Autocommit is off while a transaction is open. SQLite turns it on again when an error makes it
  // roll back by itself, so this also notices a transaction that ended without a COMMIT or
  // ROLLBACK being run.
  bool idle() const override { return sqlite3_get_autocommit(db_.get()) != 0; }
  std::string databaseName() const override { return "the database " + path_; }

 private:
  // The table descriptions are kept while the schema version stays as it was when they were read.
  void checkSchema() {
    QueryResult version = run(Statement{"PRAGMA schema_version"});
    int64_t now = version.rows.empty() ? -1 : static_cast<int64_t>(version.rows[0][0].toDouble());
    // The version changes with a schema change made by any connection: 7 before and 8 now drops
    // all descriptions, 7 both times keeps them.
    if (now != schemaVersion_) tables_.clear();
    schemaVersion_ = now;
    schemaChecked_ = true;
  }

  // The columns of a statement as its program describes them, each with its declared kind.
  static std::vector<ResultColumn> describe(sqlite3_stmt* stmt) {
    std::vector<ResultColumn> described;
    int columns = sqlite3_column_count(stmt);
    for (int i = 0; i < columns; ++i) {
      ResultColumn column;
      const char* name = sqlite3_column_name(stmt, i);
      // The origin and table names are null for an expression such as COUNT(*), which then gets no
      // base table or column. SQLite offers these two calls only when built with
      // SQLITE_ENABLE_COLUMN_METADATA.
      const char* origin = sqlite3_column_origin_name(stmt, i);
      const char* table = sqlite3_column_table_name(stmt, i);
      const char* declared = sqlite3_column_decltype(stmt, i);
      column.name = name ? name : "";
      // A column selected as NAME but created as Name is reported as Name; a different alias stays
      // as written.
      if (origin && equalsNoCase(column.name, origin)) column.name = origin;
      column.kind = kindFromDeclaredType(declared ? declared : "");
      if (table && origin) {
        column.baseTable = table;
        column.baseColumn = origin;
      }
      described.push_back(std::move(column));
    }
    return described;
  }

  CachedStatement& prepare(std::string_view sql) {
    if (CachedStatement* cached = statements_.find(sql)) return *cached;
    // The cache goes by the caller's text, not the rewritten one, so that the lookup above finds
    // it next time.
    std::string key(sql);
    // SQLite's grammar has no function named LEFT: calls go to the registered stovial_left.
    std::string text = renameFunction(key, "LEFT", "stovial_left");
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    // PERSISTENT tells SQLite that the statement will be kept for long. The tail points into text,
    // which therefore has to outlive the check for a second statement.
    int rc = sqlite3_prepare_v3(db_.get(), text.c_str(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &raw,
                                &tail);
    if (rc != SQLITE_OK) fail(rc);
    StatementPtr stmt(raw);
    // For a text of blanks or comments SQLite reports success but gives no statement.
    if (!stmt) {
      // SQLite has no error to report here, so lastErrors_ is filled by hand.
      lastErrors_ = {{"The SQL text holds no statement", dberr::kNoCommand}};
      raiseDbError(dberr::kNoCommand, kSource, "The SQL text holds no statement");
    }
    if (!onlySeparators(tail)) {
      sqlite3_stmt* next = nullptr;
      // Compiling the rest tells a comment from a statement: "SELECT 1; -- note" passes, "SELECT
      // 1; SELECT 2" is refused.
      sqlite3_prepare_v2(db_.get(), tail, -1, &next, nullptr);
      StatementPtr second(next);
      if (second) {
        std::string text = "Only one statement can be run at a time: " + key;
        lastErrors_ = {{text, dberr::kCommandFailed}};
        raiseDbError(dberr::kCommandFailed, kSource, text);
      }
    }
    statements_.insert(std::move(key), CachedStatement{std::move(stmt), {}, -1});
    // key was moved into the cache, so the entry is looked up by sql.
    return *statements_.find(sql);
  }

  void bind(sqlite3_stmt* stmt, const std::vector<StoredValue>& params) {
    for (size_t i = 0; i < params.size(); ++i) {
      // SQLite numbers parameters from 1, so params[0] fills ?1, as placeholder writes it. A value
      // beyond the last placeholder makes the bind fail.
      int index = static_cast<int>(i) + 1;
      int rc = SQLITE_OK;
      const StoredValue& v = params[i];
      if (std::holds_alternative<std::monostate>(v))
        rc = sqlite3_bind_null(stmt, index);
      else if (auto* n = std::get_if<int64_t>(&v))
        rc = sqlite3_bind_int64(stmt, index, *n);
      else if (auto* d = std::get_if<double>(&v))
        rc = sqlite3_bind_double(stmt, index, *d);
      else {
        const auto& s = std::get<std::string>(v);
        rc = sqlite3_bind_text(stmt, index, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      }
      if (rc != SQLITE_OK) fail(rc);
    }
  }

  // SQLite types each value rather than each column, so the stored type decides how a value is
  // read and kind what it becomes: the integer 5 in a Text column is returned as the text "5".
  static Variant readValue(sqlite3_stmt* stmt, int i, ColumnKind kind) {
    // Asked before the value is read, because reading it as text may convert it and leave its type
    // undefined.
    int type = sqlite3_column_type(stmt, i);
    if (type == SQLITE_NULL) return Variant::null();
    if (kind == ColumnKind::Text || type == SQLITE_TEXT || type == SQLITE_BLOB) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      // The length is asked after the text, so it counts the bytes of the converted text.
      std::string s(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
      return kind == ColumnKind::Text ? Variant(std::move(s)) : fromText(std::move(s), kind);
    }
    if (type == SQLITE_INTEGER) return fromInteger(sqlite3_column_int64(stmt, i), kind);
    return fromDouble(sqlite3_column_double(stmt, i), kind);
  }

  [[noreturn]] void fail(int rc) {
    int extended = sqlite3_extended_errcode(db_.get());
    if (extended == SQLITE_OK) extended = rc;
    std::string description = sqlite3_errmsg(db_.get());
    // The extended code is stored negated: a UNIQUE violation, 2067, becomes -2067.
    lastErrors_ = {{description, -extended}};
    // The low byte of an extended code is its primary code: 2067 & 0xff is 19, SQLITE_CONSTRAINT.
    int primary = rc & 0xff;
    int32_t number = primary == SQLITE_CONSTRAINT                           ? dberr::kIntegrityViolation
                     : (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) ? dberr::kUnspecified
                                                                            : dberr::kCommandFailed;
    raiseDbError(number, kSource, description);
  }

  // Declared before statements_ and so destroyed after it: the cached statements are finalized
  // while the connection is still open.
  DatabasePtr db_;
  std::string path_;
  LruCache<CachedStatement> statements_{kStatementCacheSize};
  std::map<std::string, TableInfo> tables_;
  int64_t schemaVersion_ = -1;
  bool schemaChecked_ = false;
};

}  // namespace

// Opens and prepares a connection, raising kUnspecified when a step it checks fails. Without
// create, a missing file is an error instead of a new, empty database.
std::unique_ptr<ProviderSession> openSqlite(const std::string& path, bool create) {
  if (path.empty()) raiseDbError(dberr::kUnspecified, kSource, "The connection string names no SQLite database file");
  sqlite3* raw = nullptr;
  // A session is used by one thread at a time, so SQLite need not lock the connection on every call.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // Owned before the result is checked, because SQLite usually hands out a connection even when
  // opening fails, and it must be closed. It is null only when memory ran out, hence
  // sqlite3_errstr.
  DatabasePtr db(raw);
  if (rc != SQLITE_OK) {
    std::string reason = db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc);
    raiseDbError(dberr::kUnspecified, kSource, "Cannot open the SQLite database '" + path + "': " + reason);
  }
  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  // The journal mode is stored in the database file, while synchronous holds for this connection
  // only. With NORMAL in WAL mode a power loss may undo the latest commits but does not damage the
  // database.
  for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL"}) {
    char* message = nullptr;
    rc = sqlite3_exec(db.get(), pragma, nullptr, nullptr, &message);
    // Copied into a string before message is freed.
    std::string reason = message ? message : sqlite3_errstr(rc);
    if (message) sqlite3_free(message);
    if (rc != SQLITE_OK)
      raiseDbError(dberr::kUnspecified, kSource, "Cannot prepare the SQLite database '" + path + "': " + reason);
  }
  sqlite3_create_function_v2(db.get(), "getdate", 0, SQLITE_UTF8, nullptr, getdateFunction, nullptr, nullptr, nullptr);
  // DETERMINISTIC lets SQLite reuse a result for equal arguments. getdate goes without it, since
  // its result changes with the clock.
  sqlite3_create_function_v2(db.get(), "stovial_left", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, leftFunction,
                             nullptr, nullptr, nullptr);
  return std::make_unique<SqliteSession>(std::move(db), path);
}

}  // namespace stovial::db
