// The PostgreSQL provider (libpq). Names that PostgreSQL folded to lower case are reported in
// upper case, as the schema declares them.
#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/db/errors.h"
#include "platform/db/lru_cache.h"
#include "platform/db/provider.h"
#include "platform/db/statements.h"
#include "platform/text.h"

namespace stovial::db {

namespace {

constexpr std::string_view kSource = "PostgreSQL";
// Statements sent before their results are read: few enough that their results fit the socket
// buffers, so a blocking connection cannot stall on its own pipeline.
constexpr size_t kPipelineDepth = 64;
// Statement texts kept prepared on a connection, and texts remembered as seen once.
constexpr size_t kPreparedCacheSize = 128;
constexpr size_t kSeenTextsSize = 512;
// What the server answers when a prepared statement's result columns changed with the schema.
constexpr std::string_view kResultTypeChanged = "0A000";

struct ConnectionCloser {
  void operator()(PGconn* conn) const { PQfinish(conn); }
};
struct ResultClearer {
  void operator()(PGresult* result) const { PQclear(result); }
};
using PgConnectionPtr = std::unique_ptr<PGconn, ConnectionCloser>;
using PgResultPtr = std::unique_ptr<PGresult, ResultClearer>;

// Type OIDs of the built-in types (pg_type.dat).
ColumnKind kindOfType(Oid type) {
  switch (type) {
    case 16:  // bool
    case 21:  // int2
      return ColumnKind::Flag;
    case 20:  // int8
    case 23:  // int4
    case 26:  // oid
      return ColumnKind::Integer;
    case 700:   // float4
    case 701:   // float8
    case 1700:  // numeric
      return ColumnKind::Double;
    case 1082:
      return ColumnKind::Date;
    case 1114:  // timestamp
    case 1184:  // timestamptz
      return ColumnKind::DateTime;
    default:
      return ColumnKind::Text;  // text, varchar, citext and everything else read as text
  }
}

// Unquoted identifiers come back folded to lower case; the schema declares them in upper case.
std::string declaredName(std::string_view name) {
  for (char c : name)
    if (c >= 'A' && c <= 'Z') return std::string(name);
  return upperCase(name);
}

std::string quoteIdentifier(std::string_view name) { return "\"" + replaceAll(name, "\"", "\"\"") + "\""; }

// The SQLSTATE packed six bits a character, as the server does; negative as provider errors are.
int32_t sqlStateNumber(const char* state) {
  if (!state) return dberr::kUnspecified;
  int32_t packed = 0;
  for (int i = 0; i < 5 && state[i]; ++i) packed |= ((state[i] - '0') & 0x3F) << (6 * i);
  return -packed;
}

std::string trimmedMessage(const char* message) {
  std::string s = message ? message : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

class PostgresDialect final : public Dialect {
 public:
  std::string_view name() const override { return kSource; }
  std::string isolationLevelStatement(int32_t level) const override {
    const char* name = nullptr;
    switch (level) {
      case 16:
      case 256:
        name = "READ UNCOMMITTED";
        break;
      case -1:
      case 4096:
        name = "READ COMMITTED";
        break;
      case 65536:
        name = "REPEATABLE READ";
        break;
      case 1048576:
        name = "SERIALIZABLE";
        break;
      default:
        raiseDbError(adoerr::kInvalidArgument, kConnectionSource,
                     "Isolation level " + std::to_string(level) + " is not supported");
    }
    // Valid at any point of a session, also inside a transaction already under way.
    return std::string("SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL ") + name;
  }
  Top top(int32_t rows) const override { return {"", " LIMIT " + std::to_string(rows)}; }
  std::string addDays(std::string_view date, std::string_view days) const override {
    return "(" + std::string(date) + " + (" + std::string(days) + ") * INTERVAL '1 day')";
  }
  std::string placeholder(int index) const override { return "$" + std::to_string(index); }
  std::string_view isolationLevelPrefix() const override {
    return "SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL ";
  }
  std::string beginStatement() const override { return "BEGIN"; }
  std::string beginReadOnlyStatement() const override { return "BEGIN READ ONLY"; }
  std::string readOnlySessionStatement() const override { return "SET default_transaction_read_only = on"; }
  // The one-bigint advisory keys for text, the two-int4 ones for numbers in a space: the server
  // keeps the two forms apart.
  std::string transactionLockStatement(std::string_view keyLiteral) const override {
    return "SELECT pg_advisory_xact_lock(hashtext(" + schemaPart() + std::string(keyLiteral) + "))";
  }
  std::string transactionLockStatement(std::string_view spaceLiteral, int32_t key) const override {
    return "SELECT pg_advisory_xact_lock(hashtext(" + schemaPart() + std::string(spaceLiteral) + "), " +
           std::to_string(key) + ")";
  }
  std::string trySessionLockStatement(std::string_view keyLiteral) const override {
    return "SELECT pg_try_advisory_lock(hashtext(" + schemaPart() + std::string(keyLiteral) + "))";
  }
  std::string sessionUnlockStatement(std::string_view keyLiteral) const override {
    return "SELECT pg_advisory_unlock(hashtext(" + schemaPart() + std::string(keyLiteral) + "))";
  }

 private:
  static std::string schemaPart() { return "coalesce(current_schema(), '') || ':' || "; }
};

const PostgresDialect& postgresDialect() {
  static const PostgresDialect dialect;
  return dialect;
}

void ignoreNotice(void*, const char*) {}

class PostgresSession final : public ProviderSession {
 public:
  explicit PostgresSession(PgConnectionPtr conn) : conn_(std::move(conn)) {}

  const Dialect& dialect() const override { return postgresDialect(); }

  // A text run a second time on the connection is prepared and from then on runs prepared.
  QueryResult run(const Statement& st) override {
    ParameterTexts params(st.params);
    const std::string* name = preparedName(st.sql, true);
    PgResultPtr result(
        name ? PQexecPrepared(conn_.get(), name->c_str(), params.count(), params.values(), nullptr, nullptr, 0)
             : PQexecParams(conn_.get(), std::string(st.sql).c_str(), params.count(), nullptr, params.values(), nullptr,
                            nullptr, 0));
    if (name && resultTypeChanged(result.get())) {
      prepared_.erase(st.sql);
      // Outside a transaction nothing was aborted: the text runs again as it is now.
      if (PQtransactionStatus(conn_.get()) == PQTRANS_IDLE)
        result.reset(PQexecParams(conn_.get(), std::string(st.sql).c_str(), params.count(), nullptr, params.values(),
                                  nullptr, nullptr, 0));
    }
    check(result.get());
    return toResult(result.get(), st);
  }

  // The statements go out in pipelines of kPipelineDepth, each answered in one round trip; the
  // server skips what follows a failure up to the pipeline's end.
  std::vector<QueryResult> runBatch(const std::vector<Statement>& statements) override {
    std::vector<QueryResult> out;
    out.reserve(statements.size());
    for (size_t first = 0; first < statements.size(); first += kPipelineDepth) {
      size_t count = std::min(kPipelineDepth, statements.size() - first);
      if (count == 1) {
        out.push_back(run(statements[first]));
        continue;
      }
      std::vector<PgResultPtr> results = pipeline(&statements[first], count);
      for (size_t i = 0; i < count; ++i) {
        check(results[i].get());
        out.push_back(toResult(results[i].get(), statements[first + i]));
      }
    }
    return out;
  }

  void runScript(const std::string& script) override {
    PgResultPtr result(PQexec(conn_.get(), script.c_str()));
    check(result.get());
  }

  const TableInfo& table(const std::string& name) override {
    if (!tablesChecked_) checkTables();
    std::string key = upperCase(name);
    auto it = oidsByName_.find(key);
    if (it != oidsByName_.end()) return tables_.at(it->second);
    std::vector<StoredValue> params{name};
    QueryResult found = run(Statement{"SELECT to_regclass($1)::oid", &params});
    if (found.rows.empty() || found.rows[0][0].isNull())
      raiseDbError(dberr::kCommandFailed, kSource, "There is no table named " + name);
    auto oid = static_cast<Oid>(found.rows[0][0].toDouble());
    const TableInfo& info = tableByOid(oid);
    oidsByName_[key] = oid;
    return info;
  }

  // The statements that gave way in the cache are deallocated while the connection is idle.
  void pooled() override {
    tablesChecked_ = false;
    if (unused_.empty()) return;
    std::string deallocate;
    for (const auto& name : unused_) deallocate += "DEALLOCATE " + name + ";";
    unused_.clear();
    PgResultPtr result(PQexec(conn_.get(), deallocate.c_str()));
  }

  std::string databaseName() const override {
    const char* host = PQhost(conn_.get());
    std::string name = "the database " + std::string(PQdb(conn_.get()));
    if (host && *host) name += std::string(" on ") + (host[0] == '/' ? "the local server" : host);
    return name;
  }
  bool idle() const override {
    return PQstatus(conn_.get()) == CONNECTION_OK && PQtransactionStatus(conn_.get()) == PQTRANS_IDLE;
  }
  bool failedStatementAbortsTransaction() const override { return true; }
  // The server answers COMMIT of a failed transaction with ROLLBACK and no error.
  bool transactionFailed() const override { return PQtransactionStatus(conn_.get()) == PQTRANS_INERROR; }

 private:
  // Parameter values as the text protocol sends them (a null pointer for NULL).
  class ParameterTexts {
   public:
    explicit ParameterTexts(const std::vector<StoredValue>* params) {
      if (!params) return;
      texts_.reserve(params->size());
      for (const auto& p : *params) {
        if (std::holds_alternative<std::monostate>(p)) {
          texts_.emplace_back();
        } else if (auto* n = std::get_if<int64_t>(&p)) {
          texts_.push_back(std::to_string(*n));
        } else if (auto* d = std::get_if<double>(&p)) {
          char buf[40];
          std::snprintf(buf, sizeof buf, "%.17g", *d);
          texts_.emplace_back(buf);
        } else {
          texts_.push_back(std::get<std::string>(p));
        }
      }
      for (size_t i = 0; i < params->size(); ++i)
        values_.push_back(std::holds_alternative<std::monostate>((*params)[i]) ? nullptr : texts_[i].c_str());
    }
    int count() const { return static_cast<int>(values_.size()); }
    const char* const* values() const { return values_.empty() ? nullptr : values_.data(); }

   private:
    std::vector<std::string> texts_;
    std::vector<const char*> values_;
  };

  // Sends `count` statements as one pipeline and collects one result for each (an aborted or
  // missing one as a failed result). The extended protocol runs exactly one statement each.
  std::vector<PgResultPtr> pipeline(const Statement* statements, size_t count) {
    PGconn* conn = conn_.get();
    if (!PQenterPipelineMode(conn))
      raiseDbError(dberr::kUnspecified, kSource, "Cannot send a pipeline: " + trimmedMessage(PQerrorMessage(conn)));
    size_t sent = 0;
    for (; sent < count; ++sent) {
      ParameterTexts params(statements[sent].params);
      const std::string* name = preparedName(statements[sent].sql, false);
      if (name ? !PQsendQueryPrepared(conn, name->c_str(), params.count(), params.values(), nullptr, nullptr, 0)
               : !PQsendQueryParams(conn, std::string(statements[sent].sql).c_str(), params.count(), nullptr,
                                    params.values(), nullptr, nullptr, 0))
        break;
    }
    PQpipelineSync(conn);
    std::vector<PgResultPtr> results(count);
    for (size_t i = 0; i < sent; ++i) {
      // One result a statement, then a null that ends it.
      while (PGresult* r = PQgetResult(conn)) {
        if (!results[i])
          results[i].reset(r);
        else
          PQclear(r);
      }
    }
    while (PGresult* r = PQgetResult(conn)) {
      bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
      PQclear(r);
      if (sync) break;
    }
    PQexitPipelineMode(conn);
    return results;
  }

  // The rows and the counts of one statement's result.
  QueryResult toResult(PGresult* result, const Statement& st) {
    QueryResult out;
    int columns = PQnfields(result);
    out.returnsRows = PQresultStatus(result) == PGRES_TUPLES_OK;
    std::vector<ColumnKind> kinds;
    for (int i = 0; i < columns; ++i) {
      ResultColumn column;
      column.name = declaredName(PQfname(result, i));
      if (st.resultKinds && static_cast<size_t>(i) < st.resultKinds->size())
        column.kind = (*st.resultKinds)[static_cast<size_t>(i)];
      else
        column.kind = kindOfType(PQftype(result, i));
      Oid table = PQftable(result, i);
      if (st.describeBase && table != InvalidOid) {
        const TableInfo& info = tableByOid(table);
        auto attnum = static_cast<size_t>(PQftablecol(result, i));
        auto found = attributes_[table].find(attnum);
        if (found != attributes_[table].end()) {
          column.baseTable = info.name;
          column.baseColumn = info.columns[found->second].name;
        }
      }
      kinds.push_back(column.kind);
      out.columns.push_back(std::move(column));
    }
    int rows = PQntuples(result);
    out.rows.reserve(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
      std::vector<Variant> row;
      row.reserve(static_cast<size_t>(columns));
      for (int i = 0; i < columns; ++i) {
        if (PQgetisnull(result, r, i))
          row.push_back(Variant::null());
        else
          row.push_back(fromText(std::string(PQgetvalue(result, r, i), static_cast<size_t>(PQgetlength(result, r, i))),
                                 kinds[static_cast<size_t>(i)]));
      }
      out.rows.push_back(std::move(row));
    }
    std::string command = PQcmdStatus(result);
    std::string verb = command.substr(0, command.find(' '));
    out.wrote = verb == "INSERT" || verb == "UPDATE" || verb == "DELETE" || verb == "MERGE" || verb == "CREATE" ||
                verb == "ALTER" || verb == "DROP" || verb == "TRUNCATE" || verb == "COPY";
    const char* affected = PQcmdTuples(result);
    if (out.wrote && affected && *affected) out.rowsAffected = std::atoll(affected);
    return out;
  }

  // The name of the prepared statement of `sql`: one prepared before, or (with `prepare`) one
  // prepared now for a text seen once before; nothing for a text run unprepared. Texts that
  // select "*" are never prepared, so their columns follow the table's.
  const std::string* preparedName(std::string_view sql, bool prepare) {
    if (std::string* name = prepared_.find(sql)) return name;
    if (sql.find('*') != std::string_view::npos || !isDataStatement(sql)) return nullptr;
    if (!seen_.find(sql)) {
      seen_.insert(std::string(sql), true);
      return nullptr;
    }
    if (!prepare || PQtransactionStatus(conn_.get()) == PQTRANS_INERROR) return nullptr;
    std::string name = "stovial_" + std::to_string(++preparedCount_);
    PgResultPtr result(PQprepare(conn_.get(), name.c_str(), std::string(sql).c_str(), 0, nullptr));
    if (!result || PQresultStatus(result.get()) != PGRES_COMMAND_OK) return nullptr;
    seen_.erase(sql);
    if (auto evicted = prepared_.insert(std::string(sql), std::move(name))) unused_.push_back(std::move(*evicted));
    return prepared_.find(sql);
  }

  static bool resultTypeChanged(PGresult* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state && state == kResultTypeChanged;
  }

  void check(PGresult* result) {
    ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    if (status == PGRES_EMPTY_QUERY) {
      lastErrors_ = {{"The SQL text holds no statement", dberr::kNoCommand}};
      raiseDbError(dberr::kNoCommand, kSource, "The SQL text holds no statement");
    }
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    std::string description;
    if (result && PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)) {
      description = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
      if (const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL))
        description += std::string(" (") + detail + ")";
    } else {
      description = trimmedMessage(PQerrorMessage(conn_.get()));
    }
    if (state) description += std::string(" [SQLSTATE ") + state + "]";
    lastErrors_ = {{description, sqlStateNumber(state)}};
    std::string cls = state ? std::string(state, 2) : "";
    int32_t number = cls == "23"                    ? dberr::kIntegrityViolation
                     : (cls == "40" || cls == "55") ? dberr::kUnspecified
                                                    : dberr::kCommandFailed;
    raiseDbError(number, kSource, description);
  }

  // The columns of a table as they stand: their count and the sum of their catalogue rows'
  // transaction ids, which any change of a column (added, dropped, renamed, retyped) moves.
  static std::string signatureOf(const QueryResult& attrs, size_t xminColumn) {
    double sum = 0;
    for (const auto& row : attrs.rows) sum += row[xminColumn].toDouble();
    return std::to_string(attrs.rows.size()) + ":" + formatDouble(sum);
  }

  // Forgets the descriptions of tables whose columns changed (or that are gone) since they were
  // read: one query for all of them.
  void checkTables() {
    tablesChecked_ = true;
    if (tables_.empty()) return;
    std::string oids = "{";
    for (const auto& [oid, info] : tables_) oids += (oids.size() > 1 ? "," : "") + std::to_string(oid);
    oids += "}";
    std::vector<StoredValue> params{oids};
    QueryResult now =
        run(Statement{"SELECT a.attrelid::bigint, count(*), sum(a.xmin::text::bigint) "
                      "FROM pg_attribute a WHERE a.attrelid = ANY ($1::oid[]) AND a.attnum > 0 "
                      "AND NOT a.attisdropped GROUP BY a.attrelid",
                      &params});
    std::map<Oid, std::string> current;
    for (const auto& row : now.rows)
      current[static_cast<Oid>(row[0].toDouble())] = row[1].toText() + ":" + formatDouble(row[2].toDouble());
    for (auto it = tables_.begin(); it != tables_.end();) {
      auto found = current.find(it->first);
      if (found != current.end() && found->second == signatures_[it->first]) {
        ++it;
        continue;
      }
      Oid gone = it->first;
      attributes_.erase(gone);
      signatures_.erase(gone);
      std::erase_if(oidsByName_, [&](const auto& entry) { return entry.second == gone; });
      it = tables_.erase(it);
    }
  }

  const TableInfo& tableByOid(Oid oid) {
    if (!tablesChecked_) checkTables();
    auto it = tables_.find(oid);
    if (it != tables_.end()) return it->second;
    std::vector<StoredValue> params{static_cast<int64_t>(oid)};
    QueryResult rel =
        run(Statement{"SELECT c.oid::regclass::text, c.relname FROM pg_class c WHERE c.oid = $1", &params});
    if (rel.rows.empty()) raiseDbError(dberr::kCommandFailed, kSource, "There is no table " + std::to_string(oid));
    TableInfo info;
    info.sqlName = rel.rows[0][0].toText();
    info.name = declaredName(rel.rows[0][1].toText());
    QueryResult attrs =
        run(Statement{"SELECT a.attnum::integer, a.attname, a.atttypid, "
                      "a.attidentity <> '' OR COALESCE(pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%', false), "
                      "EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = a.attrelid AND i.indisprimary "
                      "AND a.attnum = ANY (i.indkey)), a.xmin::text::bigint "
                      "FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
                      "WHERE a.attrelid = $1 AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
                      &params});
    auto& byNumber = attributes_[oid];
    for (const auto& row : attrs.rows) {
      TableColumn column;
      std::string raw = row[1].toText();
      column.name = declaredName(raw);
      column.sqlName = quoteIdentifier(raw);
      column.kind = kindOfType(static_cast<Oid>(row[2].toDouble()));
      column.identity = row[3].toBool();
      column.key = row[4].toBool();
      byNumber[static_cast<size_t>(row[0].toInt32())] = info.columns.size();
      info.columns.push_back(std::move(column));
    }
    signatures_[oid] = signatureOf(attrs, 5);
    return tables_.emplace(oid, std::move(info)).first->second;
  }

  PgConnectionPtr conn_;
  std::map<Oid, TableInfo> tables_;
  std::map<Oid, std::map<size_t, size_t>> attributes_;  // attnum -> index into columns
  std::map<std::string, Oid> oidsByName_;
  std::map<Oid, std::string> signatures_;               // signatureOf the columns when they were read
  LruCache<std::string> prepared_{kPreparedCacheSize};  // statement text -> prepared name
  LruCache<bool> seen_{kSeenTextsSize};                 // texts run once, unprepared
  std::vector<std::string> unused_;                     // prepared names to deallocate
  int64_t preparedCount_ = 0;
  bool tablesChecked_ = true;
};

}  // namespace

std::unique_ptr<ProviderSession> openPostgres(const std::string& conninfo, const std::string& user,
                                              const std::string& password) {
  std::vector<const char*> keywords{"connect_timeout", "fallback_application_name", "dbname"};
  std::vector<const char*> values{"10", "stovial", conninfo.c_str()};
  if (!user.empty()) {
    keywords.push_back("user");
    values.push_back(user.c_str());
  }
  if (!password.empty()) {
    keywords.push_back("password");
    values.push_back(password.c_str());
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  PgConnectionPtr conn(PQconnectdbParams(keywords.data(), values.data(), 1));
  if (!conn || PQstatus(conn.get()) != CONNECTION_OK) {
    std::string reason = conn ? trimmedMessage(PQerrorMessage(conn.get())) : "out of memory";
    raiseDbError(dberr::kUnspecified, kSource, "Cannot connect to the PostgreSQL server: " + reason);
  }
  PQsetNoticeProcessor(conn.get(), ignoreNotice, nullptr);
  // Backslashes stay literal in quoted texts; dates travel as ISO texts; a lock wait is bounded
  // as SQLite's busy wait is.
  PgResultPtr setup(PQexec(conn.get(),
                           "SET client_encoding = 'UTF8'; SET standard_conforming_strings = on; "
                           "SET DateStyle = 'ISO, YMD'; SET extra_float_digits = 1; "
                           "SET client_min_messages = warning; SET lock_timeout = '10s'"));
  if (PQresultStatus(setup.get()) != PGRES_COMMAND_OK)
    raiseDbError(dberr::kUnspecified, kSource,
                 "Cannot prepare the PostgreSQL session: " + trimmedMessage(PQerrorMessage(conn.get())));
  return std::make_unique<PostgresSession>(std::move(conn));
}

}  // namespace stovial::db
