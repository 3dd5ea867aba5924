// The main road of the requisition component per basket (ten adds, submission, two approvals,
// the scheduled send, the ERP reporting the ordered positions at 30, the close), timed and
// counted per stage beside two floors that do the same row reads and writes by prepared SQL:
//
//   floor      what the design requires of the road besides its rows: each operation takes the
//              basket's lock, the send records its attempt in a unit of its own, makes the ERP
//              request with no write transaction open and writes each set in a unit, the close
//              reads the ERP before its write transaction, and the same mail files and XML
//              documents are written with plain file writes (temporary name, then rename);
//   sql_floor  the rows alone, one transaction per call of the component.
//
// Each run lays out a fresh sample site and drives N baskets of alice one after the other, on
// SQLite and, when STOVIAL_TEST_PG names a server, PostgreSQL. ROAD_BENCH_BASKETS lists the
// sizes (default "100"; "100,1000" adds the long run, whose last tenth is compared with its first);
// ROAD_BENCH_TRACE=FILE writes every statement counted into FILE.
// Then, on PostgreSQL, threads fill and submit baskets of users of their own (1 and 8 threads),
// and every basket is checked for its lines and approval entries.
//
// Statements are counted in the process: sqlite3_open_v2 is interposed to put a trace on every
// SQLite connection, and libpq's sending calls are interposed to count each statement and round
// trip. The benchmark's own look-ups (which entry to decide, which ERP positions to move) are
// made outside the counting and the timing.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/automation.h"
#include "platform/dictionary.h"
#include "platform/host.h"
#include "platform/system.h"
#include "platform/thread_cache.h"
#include "records/registration.h"
#include "records/requisition.h"
#include "records/requisition_t.h"
#include "suite/interfaces/log.h"
#include "suite/site.h"
#include "suite/stand_ins.h"
#include "support/site_fixture.h"
#include "support/test_host.h"

namespace probe {

// The stages of one basket's road.
enum Stage { kFill, kSubmit, kApprove, kSend, kErp, kClose, kStages };
// Indexed by Stage, so a new stage needs its name at the same position here; kStages is the number
// of stages and sizes the arrays.
const char* const kStageNames[kStages] = {"fill", "submit", "approve", "send", "erp30", "close"};

// Kinds of statements.
enum Kind { kControl, kMeta, kSelect, kInsert, kUpdate, kDelete, kOther, kKinds };
const char* const kKindNames[kKinds] = {"control", "meta", "select", "insert", "update", "delete", "other"};

// Databases.
enum Db { kReq, kCat, kSuite, kPg, kOtherDb, kDbs };
// Parallel to Db. With PostgreSQL the requisition and catalog connections both count as pg, while
// the suite tables stay in an SQLite file and count as suite.sqlite.
const char* const kDbNames[kDbs] = {"req.sqlite", "cat.sqlite", "suite.sqlite", "pg", "other"};

// The tally of one stage. Statements are split by database and kind so that the same numbers can
// be summed either way; triggers, prepares, opens and round trips are kept apart and don't enter
// total().
struct Counts {
  long statements[kDbs][kKinds] = {};
  long triggers = 0;      // SQLite trigger programs (reported by the trace, not statements of the caller)
  long opens[kDbs] = {};  // connections opened
  long prepares = 0;      // sqlite3_prepare calls (statement cache misses)
  long roundTrips = 0;    // libpq: PQexec, PQexecParams, PQexecPrepared, PQprepare, PQpipelineSync
  long total() const {
    long n = 0;
    for (auto& d : statements)
      for (long k : d) n += k;
    return n;
  }
  long ofKind(int kind) const {
    long n = 0;
    for (auto& d : statements) n += d[kind];
    return n;
  }
  long ofDb(int db) const {
    long n = 0;
    for (long k : statements[db]) n += k;
    return n;
  }
  // Used to build the total row of the statement table. A counter added to the struct has to be
  // summed here as well, or it would read as zero in that row.
  void add(const Counts& o) {
    for (int d = 0; d < kDbs; ++d) {
      for (int k = 0; k < kKinds; ++k) statements[d][k] += o.statements[d][k];
      opens[d] += o.opens[d];
    }
    triggers += o.triggers;
    prepares += o.prepares;
    roundTrips += o.roundTrips;
  }
};

// Counting is on for the calling thread while `stage` is a stage; the benchmark's look-ups run
// with it off. Only one thread counts at a time (the threaded mode counts nothing).
thread_local int stage = -1;
// Set while the real PQexecParams runs, so that the PQsendQueryParams it calls doesn't count the
// same statement a second time.
thread_local bool insideExec = false;
// A plain array without a lock: the threads of runThreads start with their own stage at -1 and so
// don't touch it.
Counts counts[kStages];

// Whether the statement names one of the databases' own catalogs, in one pass over its text.
bool readsCatalog(const char* sql) {
  // Folds ASCII letters without consulting the locale, since it runs on the characters of each
  // counted statement.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (const char* p = sql; *p; ++p) {
    char c = lower(*p);
    // The first two letters are tested before strncasecmp is called, so a position that can't
    // start a catalog name costs a few comparisons. Reading p[1] stays inside the text: at the
    // last character it is the terminating null.
    if (c != 's' && c != 'p' && c != 't') continue;
    char d = lower(p[1]);
    if (c == 's' && d == 'q' && strncasecmp(p, "sqlite_master", 13) == 0) return true;
    if (c == 'p' && d == 'g' && (strncasecmp(p, "pg_attribute", 12) == 0 || strncasecmp(p, "pg_class", 8) == 0))
      return true;
    if (c == 't' && d == 'o' && strncasecmp(p, "to_regclass", 11) == 0) return true;
  }
  return false;
}

int kindOf(const char* sql) {
  while (*sql == ' ' || *sql == '\n' || *sql == '\t' || *sql == '(') ++sql;
  auto starts = [&](const char* word) { return strncasecmp(sql, word, strlen(word)) == 0; };
  if (readsCatalog(sql) || starts("PRAGMA table_info")) return kMeta;
  if (starts("BEGIN") || starts("COMMIT") || starts("ROLLBACK") || starts("SAVEPOINT") || starts("RELEASE") ||
      starts("PRAGMA") || starts("SET ") || starts("END"))
    return kControl;
  if (starts("SELECT pg_advisory")) return kControl;
  // A statement that opens with WITH counts as a select whatever its main part does.
  if (starts("SELECT") || starts("WITH")) return kSelect;
  if (starts("INSERT")) return kInsert;
  if (starts("UPDATE")) return kUpdate;
  if (starts("DELETE")) return kDelete;
  return kOther;
}

// With ROAD_BENCH_TRACE=FILE, every counted statement is written to FILE with its stage and
// database, one a line.
FILE* traceFile() {
  // Opened once, at the first counted statement, and emptied by mode w. The pointer stays null
  // when the variable is unset or empty or the file can't be opened, and then count() writes no
  // trace.
  static FILE* file = [] {
    const char* path = std::getenv("ROAD_BENCH_TRACE");
    return path && *path ? std::fopen(path, "w") : nullptr;
  }();
  return file;
}

// The single place where a statement enters the tally: the SQLite trace, the libpq wrappers and
// RawPostgres come through here. With stage at -1 it does nothing, which keeps the look-ups out.
void count(int db, const char* sql) {
  if (stage < 0) return;
  ++counts[stage].statements[db][kindOf(sql)];
  if (FILE* trace = traceFile()) {
    std::string text(sql);
    // The trace is tab-separated with one statement a line, so breaks and tabs inside the SQL
    // become spaces.
    for (char& c : text)
      if (c == '\n' || c == '\t') c = ' ';
    std::fprintf(trace, "%s\t%s\t%s\n", kStageNames[stage], kDbNames[db], text.c_str());
  }
}

// The database a connection's file is: the site keeps data/requisition.db, catalog.db, suite.db.
intptr_t dbOfFile(const char* filename) {
  // Matches by part of the path, so the folder of the site doesn't matter. A null name or an
  // unknown file falls to kOtherDb; the result is an intptr_t because it travels through SQLite's
  // void* context.
  std::string f = filename ? filename : "";
  if (f.find("requisition.db") != std::string::npos) return kReq;
  if (f.find("catalog.db") != std::string::npos) return kCat;
  if (f.find("suite.db") != std::string::npos) return kSuite;
  return kOtherDb;
}

// SQLite calls this when a statement starts to run, not when it is prepared, so a cached statement
// counts at each execution. The context is the Db value that sqlite3_open_v2 below packed into the
// pointer, not an address.
int traceCallback(unsigned type, void* context, void* /*statement*/, void* text) {
  if (type != SQLITE_TRACE_STMT || stage < 0) return 0;
  const char* sql = static_cast<const char*>(text);
  // For a trigger SQLite passes a comment starting with two dashes in place of the SQL text, which
  // tells the two apart.
  if (sql && sql[0] == '-' && sql[1] == '-') {
    ++counts[stage].triggers;  // a trigger's program
    return 0;
  }
  int db = static_cast<int>(reinterpret_cast<intptr_t>(context));
  count(db, sql ? sql : "");
  return 0;
}

}  // namespace probe

// ---- Interposed entry points of libsqlite3 and libpq ---------------------------------------------

extern "C" {

// This definition in the program comes before the library's in the dynamic linker's search, so
// calls from the component reach it too; RTLD_NEXT then finds the library's own function. That
// works with a shared libsqlite3, not with a statically linked one.
int sqlite3_open_v2(const char* filename, sqlite3** db, int flags, const char* vfs) {
  using Fn = int (*)(const char*, sqlite3**, int, const char*);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "sqlite3_open_v2"));
  int rc = real(filename, db, flags, vfs);
  if (rc == SQLITE_OK && db && *db) {
    intptr_t which = probe::dbOfFile(filename);
    // The trace is attached even while counting is off, because a connection opened outside a
    // stage may be used inside one later; the callback itself looks at stage.
    sqlite3_trace_v2(*db, SQLITE_TRACE_STMT, probe::traceCallback, reinterpret_cast<void*>(which));
    if (probe::stage >= 0) ++probe::counts[probe::stage].opens[which];
  }
  return rc;
}

// Counts compilations of SQL text rather than executions: a statement reused from a cache adds to
// the trace's count but not here.
int sqlite3_prepare_v3(sqlite3* db, const char* sql, int bytes, unsigned flags, sqlite3_stmt** stmt,
                       const char** tail) {
  using Fn = int (*)(sqlite3*, const char*, int, unsigned, sqlite3_stmt**, const char**);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "sqlite3_prepare_v3"));
  if (probe::stage >= 0) ++probe::counts[probe::stage].prepares;
  return real(db, sql, bytes, flags, stmt, tail);
}

// Counts the attempt, whether or not the connection succeeds. openRaw connects with stage at -1,
// so the benchmark's own connections aren't counted.
PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values, int expand) {
  using Fn = PGconn* (*)(const char* const*, const char* const*, int);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "PQconnectdbParams"));
  if (probe::stage >= 0) ++probe::counts[probe::stage].opens[probe::kPg];
  return real(keywords, values, expand);
}

PGresult* PQexec(PGconn* conn, const char* query) {
  using Fn = PGresult* (*)(PGconn*, const char*);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "PQexec"));
  if (probe::stage >= 0) {
    // A text of several statements (the session's settings) counts each.
    std::string text(query);
    // Splits at each semicolon: SET a = 1; SET b = 2 gives two statements and one round trip. A
    // blank rest after the last semicolon is skipped.
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find(';', start);
      std::string one = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (one.find_first_not_of(" \n\t") != std::string::npos)
        probe::count(probe::kPg, one.c_str() + one.find_first_not_of(" \n\t"));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    // One for the whole text, since libpq sends it in a single message.
    ++probe::counts[probe::stage].roundTrips;
  }
  return real(conn, query);
}

PGresult* PQexecParams(PGconn* conn, const char* command, int n, const Oid* types, const char* const* values,
                       const int* lengths, const int* formats, int resultFormat) {
  using Fn = PGresult* (*)(PGconn*, const char*, int, const Oid*, const char* const*, const int*, const int*, int);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "PQexecParams"));
  // Counted here and not in the nested PQsendQueryParams, because the round trip belongs to this
  // blocking call.
  if (probe::stage >= 0) {
    probe::count(probe::kPg, command);
    ++probe::counts[probe::stage].roundTrips;
  }
  // libpq's PQexecParams sends through PQsendQueryParams, which is interposed too.
  probe::insideExec = true;
  PGresult* result = real(conn, command, n, types, values, lengths, formats, resultFormat);
  probe::insideExec = false;
  return result;
}

int PQsendQueryParams(PGconn* conn, const char* command, int n, const Oid* types, const char* const* values,
                      const int* lengths, const int* formats, int resultFormat) {
  using Fn = int (*)(PGconn*, const char*, int, const Oid*, const char* const*, const int*, const int*, int);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "PQsendQueryParams"));
  // A direct call counts its statement but no round trip: in pipeline mode several of them share
  // the one that PQpipelineSync counts.
  if (probe::stage >= 0 && !probe::insideExec) probe::count(probe::kPg, command);
  return real(conn, command, n, types, values, lengths, formats, resultFormat);
}

int PQpipelineSync(PGconn* conn) {
  using Fn = int (*)(PGconn*);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "PQpipelineSync"));
  if (probe::stage >= 0) ++probe::counts[probe::stage].roundTrips;
  return real(conn);
}

}  // extern "C"

namespace {

using stovial::Variant;
using stovial::VariantArray;
using stovial::testing::DbProvider;
using stovial::testing::SiteFixture;
namespace records = stovial::records;
namespace suite = stovial::suite;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
// CPU time of the calling thread alone. SQLite runs in this thread and is included; what a
// PostgreSQL server spends on a statement is not, so there the wall time also holds the waiting.
double threadCpu() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// ---- Raw access: prepared statements straight through sqlite3 or libpq -----------------------------

using Param = std::variant<std::monostate, int64_t, double, std::string>;
using Row = std::vector<std::optional<std::string>>;
using Rows = std::vector<Row>;

// Common face of the two raw drivers: statements are named by the index that prepare() returns,
// and rows come back as text with an empty optional for NULL. The floor and the look-ups are
// written once against it and run on either database.
class RawDb {
 public:
  virtual ~RawDb() = default;
  // `sql` uses ?1, ?2, ... (SQLite) which become $1, $2, ... on PostgreSQL.
  virtual int prepare(const std::string& sql) = 0;
  // The default for params applies to calls through RawDb; the overrides don't repeat it.
  virtual Rows exec(int statement, const std::vector<Param>& params = {}) = 0;
  virtual void run(const std::string& sql) = 0;  // not prepared (BEGIN, COMMIT, set-up)
  // Rows touched by the last exec(), to be read right after a write: PostgreSQL also reports the
  // row count of a SELECT here, while SQLite keeps the count of the last write.
  virtual long changes() const = 0;
  virtual bool postgres() const = 0;
  // Caches the prepared statement under its SQL text, so a text is prepared once per connection.
  // Values must therefore go into params: put into the text they would make a new cached statement
  // for each value. A failing prepare throws before the map gets its entry.
  Rows query(const std::string& sql, const std::vector<Param>& params = {}) {
    auto it = adhoc_.find(sql);
    int id = it != adhoc_.end() ? it->second : (adhoc_[sql] = prepare(sql));
    return exec(id, params);
  }
  // Gives an empty string for no row, for NULL and for an empty value alike; callers that use it
  // for ids and counts test for an empty string or rely on COUNT returning a row.
  std::string one(const std::string& sql, const std::vector<Param>& params = {}) {
    Rows r = query(sql, params);
    if (r.empty() || r[0].empty() || !r[0][0]) return "";
    return *r[0][0];
  }

 private:
  std::map<std::string, int> adhoc_;
};

class RawSqlite final : public RawDb {
 public:
  explicit RawSqlite(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) fail("cannot open " + path);
    sqlite3_busy_timeout(db_, 10000);
    run("PRAGMA journal_mode = WAL");
    run("PRAGMA synchronous = NORMAL");
  }
  ~RawSqlite() override {
    // Statements go first: sqlite3_close_v2 with statements left would keep the connection alive
    // until they were finalized.
    for (auto* s : statements_) sqlite3_finalize(s);
    sqlite3_close_v2(db_);
  }
  int prepare(const std::string& sql) override {
    sqlite3_stmt* stmt = nullptr;
    // The persistent flag tells SQLite that the statement will be kept for long. The call goes
    // through the wrapper above, so a prepare inside a stage is counted for the floors too.
    if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
      fail("prepare: " + std::string(sqlite3_errmsg(db_)) + ": " + sql);
    statements_.push_back(stmt);
    return static_cast<int>(statements_.size() - 1);
  }
  Rows exec(int statement, const std::vector<Param>& params) override {
    sqlite3_stmt* stmt = statements_.at(static_cast<size_t>(statement));
    // Parameters count from 1 in SQL and from 0 in the vector: params[0] is bound to ?1.
    for (size_t i = 0; i < params.size(); ++i) {
      int at = static_cast<int>(i) + 1;
      const Param& p = params[i];
      if (std::holds_alternative<std::monostate>(p))
        sqlite3_bind_null(stmt, at);
      else if (auto* n = std::get_if<int64_t>(&p))
        sqlite3_bind_int64(stmt, at, *n);
      else if (auto* d = std::get_if<double>(&p))
        sqlite3_bind_double(stmt, at, *d);
      else
        sqlite3_bind_text(stmt, at, std::get<std::string>(p).c_str(), -1, SQLITE_TRANSIENT);
    }
    Rows rows;
    int columns = sqlite3_column_count(stmt);
    // An INSERT with RETURNING hands back its row first and is finished only at SQLITE_DONE, so
    // the loop has to run on until then.
    for (;;) {
      int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        // Copied before the reset, as SQLite may overwrite its message buffer in a later call.
        std::string message = sqlite3_errmsg(db_);
        sqlite3_reset(stmt);
        fail("step: " + message + ": " + sqlite3_sql(stmt));
      }
      Row row;
      for (int c = 0; c < columns; ++c) {
        // NULL becomes an empty optional; other types are read as text, so callers convert with
        // stoi or stoll.
        if (sqlite3_column_type(stmt, c) == SQLITE_NULL)
          row.emplace_back();
        else
          row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)));
      }
      rows.push_back(std::move(row));
    }
    changes_ = sqlite3_changes64(db_);
    // Reset ends the statement's hold on the database, and clearing the bindings keeps a value of
    // this call from reaching the next one that passes fewer parameters.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rows;
  }
  void run(const std::string& sql) override {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = message ? message : "?";
      // The message was allocated by SQLite and copied above; fail() throws, so it has to be
      // released first.
      sqlite3_free(message);
      fail("exec: " + text + ": " + sql);
    }
  }
  long changes() const override { return changes_; }
  bool postgres() const override { return false; }

 private:
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
  long changes_ = 0;
};

class RawPostgres final : public RawDb {
 public:
  explicit RawPostgres(const std::string& conninfo) {
    // The whole connection string is passed as dbname: with expand_dbname at 1 libpq unpacks it
    // into its parts. The call also passes through the PQconnectdbParams wrapper above.
    const char* keywords[] = {"dbname", nullptr};
    const char* values[] = {conninfo.c_str(), nullptr};
    conn_ = PQconnectdbParams(keywords, values, 1);
    if (PQstatus(conn_) != CONNECTION_OK) fail("cannot connect: " + std::string(PQerrorMessage(conn_)));
    run("SET client_min_messages = warning");
  }
  ~RawPostgres() override { PQfinish(conn_); }
  int prepare(const std::string& sql) override {
    std::string text;
    // Turns ?1 into $1 by exchanging every question mark, so the SQL texts can't hold one for
    // another purpose, such as inside a string literal.
    for (size_t i = 0; i < sql.size(); ++i) text += sql[i] == '?' ? '$' : sql[i];
    std::string name = "s" + std::to_string(next_++);
    // Zero parameter types leaves the server to infer them from the statement, which is why exec()
    // can send every value as text.
    PGresult* r = PQprepare(conn_, name.c_str(), text.c_str(), 0, nullptr);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
      std::string message = PQerrorMessage(conn_);
      PQclear(r);
      fail("prepare: " + message + ": " + text);
    }
    PQclear(r);
    // names_ and texts_ grow together; the index returned is valid in both, and the text is what
    // probeRoundTrip counts by.
    names_.push_back(name);
    texts_.push_back(text);
    return static_cast<int>(names_.size() - 1);
  }
  Rows exec(int statement, const std::vector<Param>& params) override {
    // Sized up front and filled in place: values points into these strings, which mustn't move or
    // end before PQexecPrepared returns.
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      const Param& p = params[i];
      if (std::holds_alternative<std::monostate>(p)) {
        // A null pointer is SQL NULL for libpq, distinct from a pointer to an empty string.
        values[i] = nullptr;
        continue;
      }
      if (auto* n = std::get_if<int64_t>(&p))
        texts[i] = std::to_string(*n);
      else if (auto* d = std::get_if<double>(&p))
        texts[i] = std::to_string(*d);
      else
        texts[i] = std::get<std::string>(p);
      values[i] = texts[i].c_str();
    }
    // Adds the statement and the round trip in one step: the call counts the text and returns the
    // counter that is raised here.
    ++probeRoundTrip(statement);
    PGresult* r = PQexecPrepared(conn_, names_.at(static_cast<size_t>(statement)).c_str(),
                                 static_cast<int>(params.size()), values.data(), nullptr, nullptr, 0);
    ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      std::string message = PQerrorMessage(conn_);
      PQclear(r);
      fail("exec: " + message);
    }
    Rows rows;
    for (int t = 0; t < PQntuples(r); ++t) {
      Row row;
      for (int c = 0; c < PQnfields(r); ++c) {
        if (PQgetisnull(r, t, c))
          row.emplace_back();
        else
          row.emplace_back(PQgetvalue(r, t, c));
      }
      rows.push_back(std::move(row));
    }
    const char* affected = PQcmdTuples(r);
    // PQcmdTuples gives the count as text, 3 for an UPDATE of three rows, and an empty string for
    // commands without one, which becomes 0.
    changes_ = affected && *affected ? std::atol(affected) : 0;
    PQclear(r);
    return rows;
  }
  void run(const std::string& sql) override {
    PGresult* r = PQexec(conn_, sql.c_str());
    ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      std::string message = PQerrorMessage(conn_);
      PQclear(r);
      fail("exec: " + message + ": " + sql);
    }
    PQclear(r);
  }
  long changes() const override { return changes_; }
  bool postgres() const override { return true; }

 private:
  // PQexecPrepared is not interposed: its statements are counted here, by their text.
  long& probeRoundTrip(int statement) {
    // Takes the increment while counting is off, so the caller needs no test of its own.
    static long ignored = 0;
    if (probe::stage >= 0) {
      probe::count(probe::kPg, texts_.at(static_cast<size_t>(statement)).c_str());
      return probe::counts[probe::stage].roundTrips;
    }
    return ignored;
  }
  std::vector<std::string> texts_;
  PGconn* conn_ = nullptr;
  std::vector<std::string> names_;
  int next_ = 0;
  long changes_ = 0;
};

// The site's databases as raw connections: requisition (with the catalog on PostgreSQL) and suite.
struct RawSite {
  // On PostgreSQL req and cat are two connections, so catalog reads don't take part in the
  // transaction open on req.
  std::unique_ptr<RawDb> req;    // requisition tables
  std::unique_ptr<RawDb> cat;    // catalog tables (the same connection's database on PostgreSQL)
  std::unique_ptr<RawDb> suite;  // the stand-ins' tables: always an SQLite file
};

std::string sqlitePath(const std::string& connectionString) {
  // rfind with position 0 is a starts-with test; the 7 below is the length of sqlite:, so
  // sqlite:/tmp/a/requisition.db gives /tmp/a/requisition.db.
  if (connectionString.rfind("sqlite:", 0) != 0) fail("not an SQLite connection string: " + connectionString);
  return connectionString.substr(7);
}

RawSite openRaw(const SiteFixture& site) {
  RawSite raw;
  int saved = probe::stage;
  probe::stage = -1;
  if (site.provider() == DbProvider::PostgreSQL) {
    raw.req = std::make_unique<RawPostgres>(site.requisitionConnectionString());
    raw.cat = std::make_unique<RawPostgres>(site.catalogConnectionString());
  } else {
    raw.req = std::make_unique<RawSqlite>(sqlitePath(site.requisitionConnectionString()));
    raw.cat = std::make_unique<RawSqlite>(sqlitePath(site.catalogConnectionString()));
  }
  raw.suite = std::make_unique<RawSqlite>(sqlitePath(site.suiteConnectionString()));
  probe::stage = saved;
  return raw;
}

// ---- Measurements -----------------------------------------------------------------------------

struct StageTimes {
  std::vector<std::array<double, probe::kStages>> wall;  // per basket
  std::vector<std::array<double, probe::kStages>> cpu;
  // All times start at zero, which timed() relies on because it adds to them.
  explicit StageTimes(int baskets) : wall(static_cast<size_t>(baskets)), cpu(static_cast<size_t>(baskets)) {}
  double total() const {
    double sum = 0;
    for (const auto& basket : wall)
      for (double w : basket) sum += w;
    return sum;
  }
};

// One run of the road or a floor, kept for the report printed after the benchmarks.
struct RunReport {
  std::string title;
  int baskets = 0;
  StageTimes times{0};
  std::array<probe::Counts, probe::kStages> counts;
  long files = -1;  // the floor's files written (mails and documents)
  // Times are held in seconds and reported in milliseconds.
  double ms() const { return 1e3 * times.total(); }
  double cpuMs() const {
    double sum = 0;
    for (const auto& basket : times.cpu)
      for (double c : basket) sum += c;
    return 1e3 * sum;
  }
  long statements() const {
    long n = 0;
    for (const auto& c : counts) n += c.total();
    return n;
  }
};
// Written by BM_Road and read by printReport once the benchmarks are over; a run that was skipped
// or filtered out has no entry.
std::map<std::string, RunReport> reports;  // by "mode provider baskets"

void printStatementTable(const RunReport& r) {
  std::printf("\n%s: statements per basket (and kinds), over %d baskets\n", r.title.c_str(), r.baskets);
  std::printf("%-8s %8s %8s %8s %8s %8s %8s %8s %8s | %7s %7s %7s %7s | %6s %6s %6s %6s\n", "stage", "total", "control",
              "meta", "select", "insert", "update", "delete", "other", "req", "cat", "suite", "pg", "opens", "prep",
              "trips", "trig");
  probe::Counts all;
  auto row = [&](const char* name, const probe::Counts& c) {
    // A double, so the divisions below keep fractions: 250 statements over 100 baskets print as
    // 2.5.
    double b = r.baskets;
    long opens = 0;
    for (long o : c.opens) opens += o;
    std::printf(
        "%-8s %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f | %7.1f %7.1f %7.1f %7.1f | %6.1f %6.1f %6.1f %6.1f\n",
        name, c.total() / b, c.ofKind(probe::kControl) / b, c.ofKind(probe::kMeta) / b, c.ofKind(probe::kSelect) / b,
        c.ofKind(probe::kInsert) / b, c.ofKind(probe::kUpdate) / b, c.ofKind(probe::kDelete) / b,
        c.ofKind(probe::kOther) / b, c.ofDb(probe::kReq) / b, c.ofDb(probe::kCat) / b, c.ofDb(probe::kSuite) / b,
        c.ofDb(probe::kPg) / b, opens / b, c.prepares / b, c.roundTrips / b, c.triggers / b);
  };
  for (int s = 0; s < probe::kStages; ++s) {
    row(probe::kStageNames[s], r.counts[static_cast<size_t>(s)]);
    all.add(r.counts[static_cast<size_t>(s)]);
  }
  row("total", all);
  // files stays at -1 except for the floor that writes files, so the line appears for that one
  // alone.
  if (r.files >= 0) std::printf("files written per basket: %.1f\n", static_cast<double>(r.files) / r.baskets);
}

// The time per basket and stage, with the first and the last tenth of the run.
void printTimes(const RunReport& r) {
  const StageTimes& t = r.times;
  size_t n = t.wall.size();
  // At least one basket: 100 baskets give tenths of 10, a run of 5 gives 1, and with a single
  // basket the first and last tenth are the same one.
  size_t tenth = std::max<size_t>(1, n / 10);
  std::printf("\n%s: time per basket over %zu baskets (ms); first and last tenth (%zu baskets each)\n", r.title.c_str(),
              n, tenth);
  std::printf("%-8s %10s %10s %10s %10s %10s\n", "stage", "wall", "cpu", "first10%", "last10%", "last/first");
  // One slot more than there are stages; the last slot collects the total over the stages.
  std::array<double, probe::kStages + 1> sumWall{}, sumCpu{}, first{}, last{};
  for (size_t i = 0; i < n; ++i) {
    for (size_t s = 0; s < probe::kStages; ++s) {
      // Each time goes into its stage's slot and into the total's.
      for (size_t into : {s, size_t{probe::kStages}}) {
        sumWall[into] += t.wall[i][s];
        sumCpu[into] += t.cpu[i][s];
        if (i < tenth) first[into] += t.wall[i][s];
        if (i >= n - tenth) last[into] += t.wall[i][s];
      }
    }
  }
  for (size_t s = 0; s <= probe::kStages; ++s) {
    const char* name = s < probe::kStages ? probe::kStageNames[s] : "total";
    double f = first[s] / static_cast<double>(tenth), l = last[s] / static_cast<double>(tenth);
    std::printf("%-8s %10.3f %10.3f %10.3f %10.3f %10.2f\n", name, 1e3 * sumWall[s] / static_cast<double>(n),
                1e3 * sumCpu[s] / static_cast<double>(n), 1e3 * f, 1e3 * l, f > 0 ? l / f : 0.0);
  }
}

// The last tenth's time per basket over the first tenth's.
double lastTenthOverFirst(const StageTimes& t) {
  // Both tenths hold the same number of baskets, so dividing the sums equals dividing the
  // averages. With 100 baskets, 0.20 s for baskets 0 to 9 and 0.23 s for 90 to 99 give 1.15. Used
  // for the benchmark counter and the closing comparison.
  size_t n = t.wall.size(), tenth = std::max<size_t>(1, n / 10);
  double first = 0, last = 0;
  for (size_t i = 0; i < n; ++i)
    for (double w : t.wall[i]) {
      if (i < tenth) first += w;
      if (i >= n - tenth) last += w;
    }
  // 0 stands for a first tenth without measurable time, instead of a division by zero.
  return first > 0 ? last / first : 0.0;
}

void resetCounts() {
  // The tallies are global and shared by all runs; runRoad and runFloor clear them after the site
  // is laid out and copy them out at the end.
  for (auto& c : probe::counts) c = probe::Counts{};
}

// Runs `body` as stage `s` of basket `b`: timed and counted.
template <class Body>
void timed(StageTimes& times, size_t b, int s, Body&& body) {
  // Setting stage turns counting on for what body calls in this thread, and -1 turns it off again.
  // The wall clock is read inside the two CPU readings, so its own cost falls on the CPU side.
  probe::stage = s;
  double c0 = threadCpu();
  auto t0 = Clock::now();
  body();
  auto t1 = Clock::now();
  double c1 = threadCpu();
  probe::stage = -1;
  // Added rather than assigned, because a stage can be run several times for a basket: the two
  // approvals each add to approve.
  times.wall[b][static_cast<size_t>(s)] += seconds(t1 - t0);
  times.cpu[b][static_cast<size_t>(s)] += c1 - c0;
}

std::string today() { return stovial::sys::formatDateOnly(stovial::sys::today()); }

// The ten adds of a basket: paper (100) once, then safety gloves (200) nine times. Paper has no
// line properties, so a second add of it would raise the quantity of line 1; every add of the
// gloves (two properties) makes a line of its own.
constexpr int kLines = 10;
int32_t productOfLine(int line) { return line == 0 ? 100 : 200; }

// ---- The files the road leaves: mails and documents, per call ----------------------------------

// The calls of one basket's road that may leave files.
enum Call { kFillCall, kSubmitCall, kCarlaCall, kDmitriCall, kSendCall, kErpCall, kCloseCall, kCalls };

struct SiteFile {
  std::string folder;     // in the site ("/mail/pickup")
  std::string extension;  // with its dot
  std::string bytes;
};
using CallFiles = std::array<std::vector<SiteFile>, kCalls>;

// The regular files of the site outside its databases and log, by path.
std::map<std::string, std::filesystem::file_time_type> siteFiles(const std::string& site) {
  std::map<std::string, std::filesystem::file_time_type> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(site)) {
    if (!entry.is_regular_file()) continue;
    std::string path = entry.path().string();
    // The site's path is cut off, leaving names such as /data/requisition.db, so the two tests
    // look at the top folder inside the site.
    std::string relative = path.substr(site.size());
    if (relative.rfind("/data/", 0) == 0 || relative.rfind("/log/", 0) == 0) continue;
    files[path] = entry.last_write_time();
  }
  return files;
}

std::string fileBytes(const std::string& path) {
  // Binary mode keeps the bytes as they are, so the floor writes files of the same size and
  // content.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Watches the site while the road runs one basket, keeping the files each call added.
struct FileWatch {
  std::string site;
  // Null turns the watch off, and then start() and done() don't walk the site's folders.
  CallFiles* into = nullptr;
  std::map<std::string, std::filesystem::file_time_type> before;
  void start() {
    if (into) before = siteFiles(site);
  }
  // Call it once after each call of the component, in their order: a path that wasn't there at the
  // previous snapshot is credited to call. The walk runs outside timed(), so it costs the stages
  // nothing.
  void done(Call call) {
    if (!into) return;
    auto after = siteFiles(site);
    for (const auto& [path, _] : after)
      if (!before.count(path)) {
        std::filesystem::path p(path);
        (*into)[call].push_back(
            {p.parent_path().string().substr(site.size()), p.extension().string(), fileBytes(path)});
      }
    // This snapshot is the base for the next call, which keeps a file from being credited twice.
    before = std::move(after);
  }
};

// ---- The component's road ------------------------------------------------------------------------

struct Road {
  // Both references must outlive the road; runRoad declares what they refer to first.
  SiteFixture& site;
  RawSite& raw;
  suite::SitePtr loaded;
  FileWatch watch;
  std::string user = "alice";

  int32_t idOf(const Variant& result) {
    // The cast gives null for another kind of object, which is reported here instead of being
    // followed.
    auto dictionary = std::dynamic_pointer_cast<stovial::Dictionary>(result.toObject());
    if (!dictionary) fail("the add returned no dictionary");
    return dictionary->Item(Variant("REQUISITIONID")).toInt32();
  }

  // Ten adds in one timed stage, each through a writer object of its own. The first add decides
  // the basket and the other nine must land in it. The snapshot that the later calls are compared
  // against is begun here.
  int32_t fill(StageTimes& t, size_t b) {
    int32_t id = 0;
    watch.start();
    timed(t, b, probe::kFill, [&] {
      for (int line = 0; line < kLines; ++line) {
        auto writer = stovial::CreateObject(records::kRequisitionTProgId);
        Variant result =
            writer->invoke("AddToRequisitionWH", {Variant(user), Variant(productOfLine(line)), Variant(2)});
        int32_t got = idOf(result);
        if (line == 0) id = got;
        if (got != id) fail("an add went to another basket");
      }
    });
    watch.done(kFillCall);
    return id;
  }
  void submit(StageTimes& t, size_t b, int32_t id) {
    timed(t, b, probe::kSubmit, [&] {
      auto requisition = stovial::CreateObject(records::kRequisitionProgId);
      requisition->invoke("ApproveRequisitionsWH", {Variant(user), Variant(VariantArray({Variant(id)}))});
    });
    watch.done(kSubmitCall);
  }
  void approve(StageTimes& t, size_t b, int32_t id, const std::string& prefix) {
    for (const char* approver : {"carla", "dmitri"}) {
      // Looked up through the raw connection before timed(), so neither its time nor its statement
      // counts. REQUISITIONLINENUMBER IS NULL picks the approver's entry for the whole basket.
      std::string entry = raw.req->one(
          "SELECT APPROVALID FROM APPROVALENTRY WHERE REQUISITIONID = ?1 AND REQUISITIONLINENUMBER IS NULL AND "
          "USERID = ?2",
          {int64_t{id}, std::string(approver)});
      if (entry.empty()) fail(std::string(approver) + " has no approval entry");
      timed(t, b, probe::kApprove, [&] {
        auto writer = stovial::CreateObject(records::kRequisitionTProgId);
        // 22 is the status that Floor::approve writes into the entry as well, so both roads take
        // the same decision.
        writer->invoke("UpdateBasketApprovalEntryWH", {Variant(id), Variant(prefix), Variant(std::stoi(entry)),
                                                       Variant(std::string(approver)), Variant(22), Variant("")});
      });
      watch.done(std::string(approver) == "carla" ? kCarlaCall : kDmitriCall);
    }
  }
  void send(StageTimes& t, size_t b, int32_t id) {
    records::SendReport report;
    timed(t, b, probe::kSend,
          [&] { stovial::CreateObjectAs<records::RequisitionT>(records::kRequisitionTProgId)->run(report); });
    // A wrong send must not pass as a fast one: the report has to name exactly this basket, as
    // sent, with two documents. That can hold because a basket is closed before the next is
    // filled, so no other waits for sending.
    if (report.baskets.size() != 1 || report.baskets[0].requisitionId != id ||
        report.baskets[0].kind != records::BasketSendOutcome::Kind::Sent || report.baskets[0].documents != 2)
      fail("the send did not send basket " + std::to_string(id) + " as two documents");
    watch.done(kSendCall);
  }
  void erp(StageTimes& t, size_t b, int32_t id) {
    Rows positions = raw.req->query(
        "SELECT WHORDERNUMBER, WHORDERLINENUMBER FROM REQUISITIONLINE WHERE REQUISITIONID = ?1 AND WHORDERNUMBER IS "
        "NOT NULL ORDER BY REQUISITIONLINENUMBER",
        {int64_t{id}});
    // Nine, not ten: the paper line isn't ordered from the ERP and has no WHORDERNUMBER.
    if (positions.size() != kLines - 1) fail("the basket has " + std::to_string(positions.size()) + " ERP positions");
    timed(t, b, probe::kErp, [&] {
      for (const Row& p : positions)
        if (!suite::erpSetStatus(loaded, *p[0], std::stoi(*p[1]), 30)) fail("no ERP position " + *p[0]);
    });
    watch.done(kErpCall);
  }
  void close(StageTimes& t, size_t b) {
    Variant closedCount;
    timed(t, b, probe::kClose, [&] {
      auto writer = stovial::CreateObject(records::kRequisitionTProgId);
      closedCount = writer->invoke("CloseRequisitionsWH", {Variant(today()), Variant(user)});
    });
    // All ten lines have to close, the paper line included, although erp() moved just nine
    // positions.
    if (closedCount.toInt32() != kLines) fail("close closed " + closedCount.toText() + " lines");
    watch.done(kCloseCall);
  }
};

// Counts over the whole database, so it needs a site that held no closed basket before the run:
// 100 baskets must give 100 headers and 1000 lines at 26.
void checkClosed(RawSite& raw, int baskets) {
  std::string headers = raw.req->one("SELECT COUNT(*) FROM REQUISITIONHEADER WHERE HEADERSTATUS = 26");
  std::string lines = raw.req->one("SELECT COUNT(*) FROM REQUISITIONLINE WHERE LINESTATUS = 26");
  if (std::stoi(headers) != baskets || std::stoi(lines) != baskets * kLines)
    fail("closed: " + headers + " baskets, " + lines + " lines");
}

// Doubles as the key into reports, through reportKey. The mode words that runRoad and runFloor
// pass are the same as modeName's, so title and key agree.
std::string titleOf(const char* mode, DbProvider provider, int baskets) {
  return std::string(mode) + " " + stovial::testing::providerName(provider) + " " + std::to_string(baskets);
}

// The component's road for `baskets` baskets on a fresh site. With `capture`, the files each
// call of the first basket leaves are kept there.
RunReport runRoad(DbProvider provider, int baskets, CallFiles* capture = nullptr) {
  // Each run gets a site of its own, so its numbers don't depend on rows left by earlier runs.
  SiteFixture site(provider);
  RawSite raw = openRaw(site);
  // With capture null the watch is off for the whole run.
  Road road{site, raw, suite::Site::load(site.path()), FileWatch{site.path(), capture, {}}};
  RunReport report{titleOf("component", provider, baskets), baskets, StageTimes(baskets), {}};
  resetCounts();
  for (int b = 0; b < baskets; ++b) {
    auto i = static_cast<size_t>(b);
    int32_t id = road.fill(report.times, i);
    road.submit(report.times, i, id);
    road.approve(report.times, i, id, "AL");
    road.send(report.times, i, id);
    road.erp(report.times, i, id);
    road.close(report.times, i);
    // From the second basket on no files are collected, which keeps the captured set to one
    // basket's.
    road.watch.into = nullptr;
  }
  std::copy(std::begin(probe::counts), std::end(probe::counts), report.counts.begin());
  checkClosed(raw, baskets);
  return report;
}

// The files the road leaves per call, from one basket on a site of its own.
const CallFiles& roadFiles(DbProvider provider) {
  // Kept for the life of the program, so the extra run for a provider happens once. That run goes
  // through runRoad and overwrites the global counts, so a caller must ask for the files before it
  // clears the counts for its own run, as runFloor does.
  static std::map<DbProvider, CallFiles> files;
  auto it = files.find(provider);
  if (it == files.end()) {
    CallFiles captured;
    runRoad(provider, 1, &captured);
    it = files.emplace(provider, std::move(captured)).first;
  }
  return it->second;
}

// ---- The floor: the road's row reads and writes by raw prepared SQL -------------------------------
//
// One transaction on the requisition database per call of the component (the ten adds, the
// submission, each approval, the send's selection and its unit of work per basket, the close);
// the stand-ins' tables (users, rules, ERP) read and written on the suite file as the stand-ins
// do, the catalog on its own connection. Each distinct row the component reads in a call is read
// once, each row it writes is written once with its final values. The SQL-only floor stops
// there. The floor (`design`) adds what the design requires besides the rows: the basket's lock
// in each call's transaction (PostgreSQL: the header FOR UPDATE; SQLite: BEGIN IMMEDIATE holds
// the write lock already), the send's attempt committed in a unit before the ERP request, the
// request with no write transaction open, one unit per set, the close's ERP reads before its
// write transaction, and the files of the road's calls written with plain file writes under a
// temporary name, renamed once the call's transaction has committed. No operator log.

// The labels of the texts each call reads (LOCALEID 1033), as the component read them on the
// sample site: 28 for the submission mail, 28 and 25 for the two approvals' mails, 16 for the
// send, 1 for the close.
const std::vector<std::string> kSubmitTexts = {
    "SLBRE2775", "SLBRE0715", "SLBRE2756", "SLBRE1130", "SLBRE2393", "SLBRE0201", "SLBRE0203",
    "SLBRE0204", "SLBRE0205", "SLBRE2385", "SLBRE2386", "SLBRE2387", "SLBRE0210", "SLBRE0559",
    "SLBRE0535", "SLBRE2362", "SLBRE2350", "SLBRE2352", "SLBRE2353", "SLBRE2354", "SLBRE2355",
    "SLBRE2356", "SLBRE2357", "SLBRE2358", "SLBRE2359", "SLBRE2360", "SLBRE2361", "SLBRE2351"};
// A reference to the same list: changing the submission's labels changes the first approval's too.
const std::vector<std::string>& kFirstApprovalTexts = kSubmitTexts;
const std::vector<std::string> kLastApprovalTexts = {
    "SLBRE0407", "SLBRE0051", "SLBRE0052", "SLBRE2775", "SLBRE2756", "SLBRE2393", "SLBRE0201", "SLBRE0203", "SLBRE0204",
    "SLBRE0205", "SLBRE2387", "SLBRE2385", "SLBRE2386", "SLBRE0210", "SLBRE0519", "SLBRE0307", "SLBRE0312", "SLBRE0310",
    "SLBRE0308", "SLBRE0314", "SLBRE0313", "SLBRE0311", "SLBRE0536", "SLBPO0003", "SLBRE0406"};
const std::vector<std::string> kSendTexts = {
    "SLBRE2621", "SLBRE1134", "SLBRE0932", "SLBRE1136", "SLBRE1137", "SLBRE1138", "SLBRE1139", "SLBRE2393",
    "SLBRE0201", "SLBRE0207", "SLBRE0106", "SLBRE0206", "SLBRE0203", "SLBRE0560", "SLBRE0506", "SLBRE0535"};
const std::vector<std::string> kCloseTexts = {"SLBRE2621"};

// The date is today's and the time a fixed noon, so the log rows of a day carry the same text;
// lastLog orders by LOGID, which still tells them apart.
std::string nowText() { return stovial::sys::formatDateOnly(stovial::sys::today()) + " 12:00:00"; }

struct Floor {
  RawSite& raw;
  bool design = false;
  const CallFiles* files = nullptr;  // with `design`
  std::string sitePath;
  std::string user = "alice";
  struct Pending {
    std::string temporary, final;
  };
  std::vector<Pending> pending;  // files waiting for their call's commit
  // Numbers the files through the whole run, which keeps their names apart, and ends as the file
  // count of the report.
  long written = 0;

  void lock(int32_t id) {
    // A row lock lasts until the transaction ends, so this has to follow begin() and be taken
    // again in each new transaction.
    if (design && req().postgres())
      req().query("SELECT REQUISITIONID FROM REQUISITIONHEADER WHERE REQUISITIONID = ?1 FOR UPDATE", {int64_t{id}});
  }
  // Writes the call's files under temporary names; commitFiles() gives them their names.
  void writeFiles(Call call) {
    if (!design) return;
    for (const SiteFile& file : (*files)[call]) {
      // The third file of a run becomes floor-3.tmp in its folder and gets its real extension in
      // place of .tmp at the rename.
      std::string name = sitePath + file.folder + "/floor-" + std::to_string(++written);
      Pending p{name + ".tmp", name + file.extension};
      std::ofstream out(p.temporary, std::ios::binary | std::ios::trunc);
      out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
      // Closed before the test, because buffered bytes may be written, and fail, only at this
      // point.
      out.close();
      if (!out) fail("cannot write " + p.temporary);
      pending.push_back(std::move(p));
    }
  }
  // Runs after commit(), so a file shows under its final name only once its rows are in the
  // database. Clearing the list matters: the next call would otherwise try to rename files that
  // are gone.
  void commitFiles() {
    for (const Pending& p : pending) std::filesystem::rename(p.temporary, p.final);
    pending.clear();
  }

  RawDb& req() { return *raw.req; }
  RawDb& cat() { return *raw.cat; }
  RawDb& sui() { return *raw.suite; }
  // IMMEDIATE takes SQLite's write lock at the start, where the busy timeout can wait for it; a
  // plain BEGIN would read first and might fail when it turns to writing.
  void begin() { req().run(req().postgres() ? "BEGIN" : "BEGIN IMMEDIATE"); }
  void commit() { req().run("COMMIT"); }
  void texts(const std::vector<std::string>& labels) {
    // One statement a label, so the submission's list alone makes 28 statements.
    for (const auto& label : labels)
      req().query("SELECT TEXT FROM I18NTEXT WHERE LOCALEID = ?1 AND LABEL = ?2", {int64_t{1033}, label});
  }
  Row userRow(const std::string& who) {
    // Callers pick columns by position: 5 and 6 are the formats, 9 the prefix, 11 the office, 12
    // the business partner, 13 the ship-to contact, 14 the cost center and 15 the warehouse. A
    // change to the select list has to keep these places.
    Rows r = sui().query(
        "SELECT USERID, FIRSTNAME, LASTNAME, EMAIL, LOCALEID, DATEFORMAT, NUMBERFORMAT, REQUISITIONRIGHT, "
        "REQUISITIONADMINRIGHT, REQUISITIONPREFIX, ADDRESSID, OFFICEDESCRIPTION, BUSINESSPARTNERID, SHIPTOCONTACT, "
        "COSTCENTER, WAREHOUSECODE, APPROVERID FROM SUITEUSER WHERE USERID = ?1",
        {who});
    if (r.empty()) fail("no user " + who);
    return r[0];
  }
  void formats(const Row& u) {
    // The pattern and the symbol aren't used; the reads count for their cost alone. A user without
    // a format reads format 1.
    sui().query("SELECT PATTERN FROM DATEFORMAT WHERE DATEFORMATID = ?1", {std::stoll(u[5].value_or("1"))});
    sui().query("SELECT DECIMALSYMBOL FROM NUMBERFORMAT WHERE NUMBERFORMATID = ?1", {std::stoll(u[6].value_or("1"))});
  }
  void lastLog(int32_t id, int32_t line) {
    // The result is dropped: the floor makes the read that goes with a log entry without using its
    // value.
    req().query(
        "SELECT LOGID, LOGSTATUS FROM REQUISITIONLOG WHERE REQUISITIONID = ?1 AND REQUISITIONLINENUMBER = ?2 AND "
        "REQREVISITIONNUMBER = 0 ORDER BY LOGID DESC LIMIT 1",
        {int64_t{id}, int64_t{line}});
  }
  void lineLog(int32_t id, int32_t line, int status) {
    req().query(
        "INSERT INTO REQUISITIONLOG (REQUISITIONID, REQUISITIONLINENUMBER, LOGSTATUS, ACTIONDATE, "
        "REQREVISITIONNUMBER) VALUES (?1, ?2, ?3, ?4, 0)",
        {int64_t{id}, int64_t{line}, int64_t{status}, nowText()});
  }
  void headerLog(int32_t id, int status) {
    // Leaves REQUISITIONLINENUMBER out, so a row for the whole basket has NULL there.
    req().query(
        "INSERT INTO REQUISITIONLOG (REQUISITIONID, LOGSTATUS, ACTIONDATE, REQREVISITIONNUMBER) VALUES (?1, ?2, ?3, 0)",
        {int64_t{id}, int64_t{status}, nowText()});
  }
  // Each of the lines from state `from` to `to`, with its log row.
  void linesTo(int32_t id, const Rows& lines, int from, int to) {
    for (const Row& l : lines) {
      int32_t line = std::stoi(*l[1]);
      // The condition on the old status lets the update touch a line just while it is still in
      // from; moving ten lines costs ten updates and ten log rows.
      req().query(
          "UPDATE REQUISITIONLINE SET LINESTATUS = ?3 WHERE REQUISITIONID = ?1 AND REQUISITIONLINENUMBER = ?2 AND "
          "LINESTATUS = ?4",
          {int64_t{id}, int64_t{line}, int64_t{to}, int64_t{from}});
      lineLog(id, line, to);
    }
  }
  Rows lines(int32_t id) {
    // Position 1 is the line number and 3 the commodity code, which linesTo, erpOrder and lineSent
    // read. The order by line number fixes the positions in the ERP order.
    return req().query(
        "SELECT REQUISITIONID, REQUISITIONLINENUMBER, PRODUCTID, COMMODITYCODE, LINESTATUS, LINEQUANTITY, "
        "WHORDERNUMBER, WHORDERLINENUMBER, TQSID, UNITCODE, PARTNUMBERLINE, ITEMDESCRIPTION, WAREHOUSECODE, "
        "WORKCENTER, SHIPTOCONTACTINFORMATION, DATEREQUIRED FROM REQUISITIONLINE WHERE REQUISITIONID = ?1 ORDER BY "
        "REQUISITIONLINENUMBER",
        {int64_t{id}});
  }

  // One add as one requisition transaction. The reads of user, product and properties come before
  // begin(), so the write lock isn't held during them; just the partner's name is read inside, and
  // only when a basket has to be made. id is set for the caller.
  void add(int32_t product, double quantity, int32_t& id) {
    Row u = userRow(user);
    Rows office = sui().query("SELECT ADDRESSID, PROPERTYGROUPID FROM OFFICE WHERE OFFICEDESCRIPTION = ?1", {*u[11]});
    // Positions used below: 1 the description, 2 the commodity, 3 the unit, 4 the part number and
    // 5 the buy-from part number.
    Rows p = cat().query(
        "SELECT PRODUCTID, PRODUCTDESCRIPTION, COMMODITYCODE, UNITCODE, PARTNUMBER, BUYFROMPARTNUMBER, MANUFACTURER, "
        "PRODUCTEFFECTIVITYDATE, PRODUCTEXPIRYDATE, DISABLED FROM PRODUCT WHERE PRODUCTID = ?1",
        {int64_t{product}});
    if (p.empty()) fail("no product");
    Rows commodity = cat().query(
        "SELECT COMMODITYCODE, COMMODITYDESCRIPTION, PROPERTYGROUPID FROM COMMODITY WHERE COMMODITYCODE = ?1",
        {*p[0][2]});
    // Stays empty for a product whose commodity has no property group. That decides further down
    // whether a second add of the product may raise a quantity.
    Rows properties;
    if (!commodity.empty() && commodity[0][2]) {
      properties = cat().query(
          "SELECT P.DEFAULTVALUE, P.DATATYPE, P.PROPERTYNAME, P.MANDATORY, P.PROPERTYID FROM PROPERTY P JOIN "
          "PROPSBYPROPGROUP G ON P.PROPERTYID = G.PROPERTYID WHERE G.PROPERTYGROUPID = ?1 ORDER BY P.PROPERTYID",
          {std::stoll(*commodity[0][2])});
      // Properties of data type 3 have a list of values in PROPERTYENUM, which is read for them
      // alone.
      for (const Row& property : properties)
        if (property[1] && *property[1] == "3")
          cat().query("SELECT VALUE FROM PROPERTYENUM WHERE PROPERTYID = ?1 ORDER BY VALUE",
                      {std::stoll(*property[4])});
    }
    begin();
    Rows current =
        req().query("SELECT REQUISITIONID FROM CURRENTHEADERS WHERE USERID = ?1 AND REQUISITIONTYPE = 1", {user});
    // No open basket for this user: the first of the ten adds makes the header at 21 and enters it
    // in CURRENTHEADERS, where the other nine find it.
    if (current.empty()) {
      Rows partner = sui().query("SELECT NAME FROM BUSINESSPARTNER WHERE BUSINESSPARTNERID = ?1",
                                 {u[12] ? Param(std::stoll(*u[12])) : Param()});
      std::string billTo = partner.empty() || !partner[0][0] ? "" : *partner[0][0];
      Rows created = req().query(
          "INSERT INTO REQUISITIONHEADER (REQUISITIONERPREFIX, BUSINESSPARTNERID, ADDRESSID, DATECREATED, STATUS, "
          "USERID, OFFICEDESCRIPTION, BILLTONAME, REQUISITIONTYPE, HEADERSTATUS, REQCREATEDBY) VALUES (?1, ?2, ?3, ?4, "
          "3, ?5, ?6, ?7, 1, 21, ?5) RETURNING REQUISITIONID",
          {*u[9], u[12] ? Param(std::stoll(*u[12])) : Param(),
           office.empty() ? Param() : Param(std::stoll(*office[0][0])), today(), user, *u[11], billTo});
      id = std::stoi(*created[0][0]);
      headerLog(id, 21);
      // Deleted before the insert, so the user keeps one current basket of type 1.
      req().query("DELETE FROM CURRENTHEADERS WHERE REQUISITIONID = ?1 OR (USERID = ?2 AND REQUISITIONTYPE = 1)",
                  {int64_t{id}, user});
      req().query("INSERT INTO CURRENTHEADERS (USERID, REQUISITIONTYPE, REQUISITIONID) VALUES (?1, 1, ?2)",
                  {user, int64_t{id}});
    } else {
      id = std::stoi(*current[0][0]);
    }
    // Possible only now that the id is known, and taken before the lines are read, so that the
    // merge test and the next line number are made under the lock.
    lock(id);
    Rows header = req().query(
        "SELECT ADDRESSID, REQUISITIONERPREFIX, USERID, HEADERSTATUS FROM REQUISITIONHEADER WHERE REQUISITIONID = ?1",
        {int64_t{id}});
    Rows merge = req().query(
        "SELECT LINEQUANTITY, REQUISITIONLINENUMBER FROM REQUISITIONLINE WHERE REQUISITIONID = ?1 AND PRODUCTID = ?2 "
        "AND LINESTATUS = 21",
        {int64_t{id}, int64_t{product}});
    // Merging needs a line of the same product and a product without properties. The gloves find
    // earlier lines from their second add on but have properties, so they go on to a new line.
    if (!merge.empty() && properties.empty()) {
      req().query(
          "UPDATE REQUISITIONLINE SET LINEQUANTITY = ?3 WHERE REQUISITIONID = ?1 AND REQUISITIONLINENUMBER = ?2",
          {int64_t{id}, std::stoll(*merge[0][1]), std::stod(*merge[0][0]) + quantity});
      // The early way out has to commit too, or its transaction would stay open into the next
      // call.
      commit();
      return;
    }
    // The highest number so far plus one: COALESCE turns the NULL of an empty basket into 0, so
    // the first line is 1.
    int32_t line = std::stoi(
        req().one("SELECT COALESCE(MAX(REQUISITIONLINENUMBER), 0) + 1 FROM REQUISITIONLINE WHERE REQUISITIONID = ?1",
                  {int64_t{id}}));
    req().query(
        "INSERT INTO REQUISITIONLINE (REQUISITIONID, REQUISITIONLINENUMBER, REQUISITIONTYPE, ADDRESSID, PRODUCTID, "
        "COMMODITYCODE, UNITCODE, PARTNUMBERLINE, ITEMDESCRIPTION, LINEQUANTITY, BUYFROMITEMCODE, "
        "SHIPTOCONTACTINFORMATION, LINESTATUS, LINECOSTCENTER, DATEREQUIRED, DATEUPDATED, REQUISITIONERPREFIX, "
        "WAREHOUSECODE, WORKCENTER) VALUES (?1, ?2, 1, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 21, ?12, ?13, ?14, ?15, "
        "?16, ?12)",
        {int64_t{id}, int64_t{line}, header[0][0] ? Param(std::stoll(*header[0][0])) : Param(), int64_t{product},
         *p[0][2], *p[0][3], *p[0][4], *p[0][1], quantity, *p[0][5], u[13] ? Param(*u[13]) : Param(),
         u[14] ? Param(*u[14]) : Param(), nowText(), today() + " 00:00:00", *header[0][1],
         u[15] ? Param(*u[15]) : Param()});
    // Read before lineLog writes, so it looks at what was logged earlier for the line.
    lastLog(id, line);
    lineLog(id, line, 21);
    for (const Row& property : properties)
      req().query(
          "INSERT INTO REQUISITIONPROPERTIES (REQUISITIONID, REQUISITIONERPREFIX, REQUISITIONLINENUMBER, PROPERTYID, "
          "REQVALUE, PROPERTYNAME, MANDATORY) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
          {int64_t{id}, *header[0][1], int64_t{line}, std::stoll(*property[4]), property[0].value_or(""), *property[2],
           std::stoll(property[3].value_or("0"))});
    commit();
  }

  int32_t fill(StageTimes& t, size_t b) {
    int32_t id = 0;
    timed(t, b, probe::kFill, [&] {
      for (int line = 0; line < kLines; ++line) {
        int32_t got = 0;
        // Every add is a transaction of its own, while the ten together make one timed stage.
        add(productOfLine(line), 2, got);
        if (line == 0) id = got;
        if (got != id) fail("an add went to another basket");
      }
    });
    return id;
  }

  // The reads of the basket a mail or a document shows: header, lines, their properties.
  Rows basketReads(int32_t id, bool attachments) {
    // The header and the properties are read and dropped, as the floor builds no mail; the lines
    // are returned because callers change them.
    req().query("SELECT * FROM REQUISITIONHEADER WHERE REQUISITIONID = ?1", {int64_t{id}});
    Rows l = lines(id);
    req().query("SELECT * FROM REQUISITIONPROPERTIES WHERE REQUISITIONID = ?1", {int64_t{id}});
    if (attachments)
      req().query(
          "SELECT REQUISITIONLINENUMBER, COUNT(*) FROM REQUISITIONATTACHEDFILE WHERE REQUISITIONID = ?1 GROUP BY "
          "REQUISITIONLINENUMBER",
          {int64_t{id}});
    return l;
  }

  // Moves the basket and its lines from 21 to 22 and writes an approval entry per header rule.
  // Everything on the suite and catalog connections is read before begin(), so the transaction
  // spans requisition statements alone.
  void submit(StageTimes& t, size_t b, int32_t id) {
    timed(t, b, probe::kSubmit, [&] {
      Row u = userRow(user);
      // Read by position later on: 1 is the document type, 7 the approver, 9 and 10 the
      // descriptions and 11 the sequence number.
      Rows rules = sui().query(
          "SELECT RULEID, DOCUMENTTYPE, OFFICEDESCRIPTION, COMMODITYCODE, LINKNAME, COMPARISON, LINKVALUE, APPROVERID, "
          "APPROVALID, DESCRIPTION, DETAILEDDESCRIPTION, SEQUENCENUMBER, APPROVALTYPE, ENTRYEMAIL, APPROVALSTATUS FROM "
          "APPROVALRULE ORDER BY RULEID");
      Row carla = userRow("carla");
      userRow("dmitri");
      sui().query("SELECT NAME1, NAME2, STREET, POSTALCODE, CITY, COUNTRYCODE FROM ADDRESS WHERE ADDRESSID = ?1",
                  {int64_t{1}});
      formats(carla);
      cat().query(
          "SELECT PRODUCTID, PRODUCTDESCRIPTION, MANUFACTURER, PRODUCTEFFECTIVITYDATE, PRODUCTEXPIRYDATE, DISABLED "
          "FROM PRODUCT WHERE PRODUCTID IN (?1, ?2)",
          {int64_t{100}, int64_t{200}});
      cat().query(
          "SELECT PROPERTYID, PROPERTYNAME, DATATYPE, DEFAULTVALUE, MANDATORY FROM PROPERTY ORDER BY PROPERTYID");
      begin();
      lock(id);
      Rows l = basketReads(id, true);
      req().query("SELECT * FROM REQUISITIONHEADERPROPERTIES WHERE REQUISITIONID = ?1", {int64_t{id}});
      req().query(
          "SELECT APPROVERID, SEQUENCENUMBER, PARALLELAPPROVER FROM ADHOCAPPROVER WHERE REQUISITIONID = ?1 AND "
          "REVISION = 0 ORDER BY SEQUENCENUMBER, APPROVERID",
          {int64_t{id}});
      req().query("SELECT * FROM APPROVALENTRY WHERE REQUISITIONID = ?1 ORDER BY APPROVALID", {int64_t{id}});
      texts(kSubmitTexts);
      // The error log is keyed by basket and prefix, 17-AL for basket 17.
      req().query("DELETE FROM ERRORLOG WHERE ERRORSOURCE = 2 AND ERRORMESSAGEID = ?1", {std::to_string(id) + "-AL"});
      linesTo(id, l, 21, 22);
      // The header rules of the office: carla (I1, in progress at once) and dmitri (X1).
      int sequence = 0;
      for (const Row& rule : rules) {
        // Rules of another document type make no entry and don't advance sequence.
        if (*rule[1] != "5") continue;
        // The first matching rule in RULEID order starts in progress with an end date; a later one
        // waits with PROGRESS 0 and no end date, and approve() opens dmitri's.
        bool first = sequence++ == 0;
        req().query(
            "INSERT INTO APPROVALENTRY (REQUISITIONID, REQUISITIONERPREFIX, APPROVALSTATUS, DESCRIPTION, USERID, "
            "SEQUENCENUMBER, ENTRYEMAIL, PROGRESS, DETAILEDDESCRIPTION, APPROVALTYPE, FROMUSERID, VISIBILITY, "
            "REQUISITIONTYPE, SUBMITTEDDATE, ENDDATE, HOLDREQUISITION, UNIQUEID, REVISION) VALUES (?1, 'AL', 23, ?2, "
            "?3, "
            "?4, 1, ?5, ?6, 0, '', ?5, 1, ?7, ?8, 0, ?9, 0) RETURNING APPROVALID",
            {int64_t{id}, *rule[9], *rule[7], *rule[11], int64_t{first ? 1 : 0}, *rule[10], nowText(),
             first ? Param(today() + " 00:00:00") : Param(), stovial::sys::newGuidHex()});
      }
      req().query("UPDATE REQUISITIONHEADER SET HEADERSTATUS = 22 WHERE REQUISITIONID = ?1 AND HEADERSTATUS = 21",
                  {int64_t{id}});
      headerLog(id, 22);
      // Takes the basket out of the user's current ones, so the first add of the next round makes
      // a new basket instead of extending this one.
      req().query("DELETE FROM CURRENTHEADERS WHERE REQUISITIONID = ?1", {int64_t{id}});
      // The bytes are written while the transaction is open and get their final names after the
      // commit.
      writeFiles(kSubmitCall);
      commit();
      commitFiles();
    });
  }

  void approve(StageTimes& t, size_t b, int32_t id) {
    for (const char* approver : {"carla", "dmitri"}) {
      // carla decides first and dmitri last: the first decision opens the next entry, the last one
      // moves the basket on.
      bool last = std::string(approver) == "dmitri";
      timed(t, b, probe::kApprove, [&] {
        Row a = userRow(approver);
        userRow(user);
        if (!last) userRow("dmitri");  // the next approver's mail
        formats(a);
        begin();
        lock(id);
        // Read inside the timing, unlike in Road::approve, where the benchmark finds the entry's
        // id before the stage starts.
        Rows entry = req().query(
            "SELECT APPROVALID, APPROVALSTATUS, ACTIONDATE, DESCRIPTION, SEQUENCENUMBER, PROGRESS, VISIBILITY FROM "
            "APPROVALENTRY WHERE REQUISITIONID = ?1 AND REQUISITIONLINENUMBER IS NULL AND USERID = ?2",
            {int64_t{id}, std::string(approver)});
        if (entry.empty()) fail("no entry");
        Rows entries = req().query(
            "SELECT APPROVALID, USERID, APPROVALSTATUS, SEQUENCENUMBER, PROGRESS, VISIBILITY, DESCRIPTION, REASONS "
            "FROM "
            "APPROVALENTRY WHERE REQUISITIONID = ?1 ORDER BY SEQUENCENUMBER",
            {int64_t{id}});
        req().query("SELECT REQUISITIONLINENUMBER FROM TEMPREJECTEDLINE WHERE REQUISITIONID = ?1 AND USERID = ?2",
                    {int64_t{id}, std::string(approver)});
        Rows l = basketReads(id, !last);
        texts(last ? kLastApprovalTexts : kFirstApprovalTexts);
        // The old status in the condition keeps an entry from being decided twice.
        req().query(
            "UPDATE APPROVALENTRY SET APPROVALSTATUS = 22, ACTIONDATE = ?2 WHERE APPROVALID = ?1 AND APPROVALSTATUS = "
            "23",
            {std::stoll(*entry[0][0]), nowText()});
        if (!last) {
          // Opens dmitri's entry, which submit() left with PROGRESS 0.
          for (const Row& e : entries)
            if (*e[1] == "dmitri")
              req().query(
                  "UPDATE APPROVALENTRY SET PROGRESS = 1, VISIBILITY = 1, SUBMITTEDDATE = ?2, ENDDATE = ?3 WHERE "
                  "APPROVALID = ?1",
                  {std::stoll(*e[0]), nowText(), today() + " 00:00:00"});
        } else {
          // With the last decision the ten lines and the header go to 23, the status by which
          // send() selects its baskets.
          linesTo(id, l, 22, 23);
          req().query("UPDATE REQUISITIONHEADER SET HEADERSTATUS = 23 WHERE REQUISITIONID = ?1 AND HEADERSTATUS = 22",
                      {int64_t{id}});
          headerLog(id, 23);
        }
        writeFiles(last ? kDmitriCall : kCarlaCall);
        commit();
        commitFiles();
      });
    }
  }

  // The ERP order of the basket's safety gloves, on the stand-in's tables, in one transaction
  // there: the order number and each line's position.
  std::string erpOrder(int32_t id, const Rows& lines, const Row& u, const Rows& backend,
                       std::vector<std::pair<int32_t, int32_t>>& ordered) {
    // Lines of commodity PPE are the gloves; their position is filled in below once the order
    // exists.
    for (const Row& line : lines)
      if (*line[3] == "PPE") ordered.push_back({std::stoi(*line[1]), 0});
    // A transaction on the suite file, apart from those on the requisition database, so the two
    // don't commit together.
    sui().run("BEGIN IMMEDIATE");
    // Raised first and read after, inside one write transaction, so two orders can't get the same
    // number. On an empty table the update touches no row, the read gives an empty string and
    // numbering starts at 1.
    sui().query("UPDATE ERPORDERNUMBER SET LASTNUMBER = LASTNUMBER + 1");
    std::string last = sui().one("SELECT LASTNUMBER FROM ERPORDERNUMBER");
    if (last.empty()) {
      sui().query("INSERT INTO ERPORDERNUMBER (LASTNUMBER) VALUES (1)");
      last = "1";
    }
    char number[32];
    // Pads to seven digits: order 12 becomes WF0000012.
    std::snprintf(number, sizeof number, "WF%07d", std::stoi(last));
    std::string order = number;
    sui().query("INSERT INTO ERPORDER (ORDERNUMBER, COMPONENTID, ORDERDATE) VALUES (?1, ?2, ?3)",
                {order, *backend[0][2], today()});
    int32_t position = 0;
    for (auto& [lineNumber, at] : ordered) {
      at = ++position;
      sui().query(
          "INSERT INTO ERPORDERPOSITION (ORDERNUMBER, POSITIONNUMBER, ITEM, QUANTITY, UNIT, WAREHOUSECODE, "
          "SHIPTOCODE, ORDERTYPE, PLANNEDRECEIPTDATE, ORDERTEXT, STATUS) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'WHO', "
          "?8, ?9, 20)",
          {order, int64_t{at}, std::string("G-200"), 2.0, std::string("PAIR"), *u[15], *u[14], today(),
           std::string("Requisition: " + std::to_string(id) + " - AL - " + std::to_string(lineNumber))});
    }
    sui().run("COMMIT");
    return order;
  }
  // Line `line` of the basket to 25: an ordered line with its order position, the others as sent
  // to a file.
  void lineSent(int32_t id, const Row& line, const std::string& order,
                const std::vector<std::pair<int32_t, int32_t>>& ordered) {
    int32_t number = std::stoi(*line[1]);
    lastLog(id, number);
    if (*line[3] == "PPE") {
      // Would stay 0 for a line that isn't among the ordered ones; erpOrder selects by the same
      // PPE test, so the line is found.
      int32_t at = 0;
      for (auto& [n, p] : ordered)
        if (n == number) at = p;
      // WHORDERNUMBER and WHORDERLINENUMBER are what erp() and close() later find the position by,
      // and DATESEND puts the line into close()'s selection.
      req().query(
          "UPDATE REQUISITIONLINE SET LINESTATUS = 25, SENDPO = 1, TQSID = 1, INSTALLATIONID = NULL, WHORDERNUMBER "
          "= ?3, WHORDERLINENUMBER = ?4, DATESEND = ?5 WHERE REQUISITIONID = ?1 AND REQUISITIONLINENUMBER = ?2 AND "
          "LINESTATUS = 23",
          {int64_t{id}, int64_t{number}, order, std::to_string(at), today()});
    } else {
      // Leaves WHORDERNUMBER NULL, by which close() knows that there is no ERP position to ask
      // for.
      req().query(
          "UPDATE REQUISITIONLINE SET LINESTATUS = 25, DOCUMENTRULEID = 1, DATESEND = ?3, SENDTOFILE = 1 WHERE "
          "REQUISITIONID = ?1 AND REQUISITIONLINENUMBER = ?2 AND LINESTATUS = 23",
          {int64_t{id}, int64_t{number}, today()});
    }
    lineLog(id, number, 25);
  }
  void headerSent(int32_t id) {
    // The count's result isn't used, so the order of calls has to make sure that no line is left
    // at 23: headerSent comes after the last lineSent.
    req().query("SELECT COUNT(*) FROM REQUISITIONLINE WHERE REQUISITIONID = ?1 AND LINESTATUS IN (21, 22, 23)",
                {int64_t{id}});
    req().query("UPDATE REQUISITIONHEADER SET HEADERSTATUS = 25 WHERE REQUISITIONID = ?1 AND HEADERSTATUS = 23",
                {int64_t{id}});
    headerLog(id, 25);
  }
  // The reads of the basket's send under its lock: the basket, its rules and texts.
  Rows sendReads(int32_t id) {
    // Returns the lines as they stood at 23; both variants of send() go through here, so they read
    // the same rows.
    Rows l = basketReads(id, false);
    req().query("SELECT * FROM REQUISITIONHEADERPROPERTIES WHERE REQUISITIONID = ?1", {int64_t{id}});
    req().query("SELECT * FROM DOCUMENTRULES ORDER BY DOCUMENTRULEID");
    req().query("SELECT DOCUMENTRULEID, PRODUCTID FROM PRODUCTSBYDOCUMENTRULES");
    texts(kSendTexts);
    return l;
  }

  // The SQL-only floor uses two requisition transactions, the selection and one for the rest. With
  // design there are four: the selection, the attempt, the ERP set and the file set.
  void send(StageTimes& t, size_t b, int32_t id) {
    timed(t, b, probe::kSend, [&] {
      // The selection, in a transaction of its own.
      begin();
      req().query("SELECT PARAMVALUE FROM REQUISITIONPARAMETER WHERE PARAMNAME = ?1",
                  {std::string("NUMBEROFDOCUMENTSTOPROCESS")});
      req().query("SELECT PARAMVALUE FROM REQUISITIONPARAMETER WHERE PARAMNAME = ?1", {std::string("SendDirectoryWH")});
      Rows taken = req().query(
          "SELECT REQUISITIONID FROM REQUISITIONHEADER WHERE HEADERSTATUS = 23 AND REQUISITIONTYPE = 1 ORDER BY "
          "REQUISITIONID LIMIT 100");
      commit();
      // A single basket at 23 is expected, as each one is closed before the next is filled.
      if (taken.size() != 1 || std::stoi(*taken[0][0]) != id) fail("the floor's send took another basket");
      // The basket's unit of work.
      Row u = userRow(user);
      sui().query("SELECT WORKCENTERDESCRIPTION FROM WORKCENTER WHERE WORKCENTERCODE = ?1", {*u[14]});
      sui().query("SELECT WAREHOUSECODE, WAREHOUSEDESCRIPTION, TQSID FROM WAREHOUSE WHERE WAREHOUSECODE = ?1",
                  {*u[15]});
      sui().query("SELECT NAME1, NAME2, STREET, POSTALCODE, CITY, COUNTRYCODE FROM ADDRESS WHERE ADDRESSID = ?1",
                  {int64_t{1}});
      sui().query("SELECT ISOCODE FROM COUNTRY WHERE COUNTRYCODE = ?1", {std::string("USA")});
      // Column 2 is the component id, which goes into the order and the attempt.
      Rows backend =
          sui().query("SELECT TQSID, BACKENDTYPE, COMPONENTID FROM ERPBACKEND WHERE TQSID = ?1", {int64_t{1}});
      sui().query("SELECT 1 AS FOUND FROM ERPSTOCK WHERE ITEM = ?1", {std::string("G-200")});
      sui().query("SELECT 1 AS FOUND FROM ERPSTOCK WHERE WAREHOUSECODE = ?1", {*u[15]});
      cat().query(
          "SELECT PRODUCTID, PRODUCTDESCRIPTION, COMMODITYCODE, UNITCODE, PARTNUMBER, BUYFROMPARTNUMBER, MANUFACTURER, "
          "UNSPSCCode FROM PRODUCT WHERE PRODUCTID = ?1",
          {int64_t{100}});
      cat().query("SELECT DESCRIPTION FROM UNSPSC WHERE UNSPSCCODE = ?1", {std::string("14111507")});
      std::vector<std::pair<int32_t, int32_t>> ordered;  // line, position
      // The ERP order is written here while the requisition transaction is open, which the
      // design's path below avoids.
      if (!design) {
        begin();
        Rows l = sendReads(id);
        std::string order = erpOrder(id, l, u, backend, ordered);
        for (const Row& line : l) lineSent(id, line, order, ordered);
        headerSent(id);
        commit();
        return;
      }
      // The ERP set: its attempt committed, the request with no write transaction open, the
      // answer in a unit of its own.
      begin();
      lock(id);
      Rows l = sendReads(id);
      // Collects the gloves' line numbers as text, 2,3,4 and so on up to 10 for the sample basket.
      std::string lineList;
      for (const Row& line : l)
        if (*line[3] == "PPE") lineList += (lineList.empty() ? "" : ",") + *line[1];
      std::string attempt = req().one(
          "INSERT INTO SENDATTEMPT (REQUISITIONID, REQUISITIONERPREFIX, LINENUMBERS, OPENLINES, KIND, BACKEND, TQSID, "
          "ATTEMPTDATE, STATE) VALUES (?1, 'AL', ?2, ?2, 'order', ?3, 1, ?4, 'open') RETURNING SENDATTEMPTID",
          {int64_t{id}, lineList, *backend[0][2], nowText()});
      // Committed before the request goes out, so the attempt is on record even if the request
      // fails, and the basket's lock isn't held while the ERP works.
      commit();
      std::string order = erpOrder(id, l, u, backend, ordered);
      begin();
      // The commit released the first lock, so the new transaction takes it again.
      lock(id);
      for (const Row& line : l)
        if (*line[3] == "PPE") lineSent(id, line, order, ordered);
      // Closed in the same transaction as its lines: the answer and the lines' new state are
      // stored together or not at all.
      req().query("UPDATE SENDATTEMPT SET OPENLINES = '', STATE = 'closed', ANSWER = ?2 WHERE SENDATTEMPTID = ?1",
                  {std::stoll(attempt), order});
      commit();
      // The file set: its document, the lines and the header.
      begin();
      lock(id);
      for (const Row& line : l)
        if (*line[3] != "PPE") lineSent(id, line, order, ordered);
      writeFiles(kSendCall);
      // Placed in the last unit, when the gloves have been at 25 since the unit before and the
      // paper line has just followed.
      headerSent(id);
      commit();
      commitFiles();
    });
  }

  void erp(StageTimes& t, size_t b, int32_t id) {
    Rows positions = raw.req->query(
        "SELECT WHORDERNUMBER, WHORDERLINENUMBER FROM REQUISITIONLINE WHERE REQUISITIONID = ?1 AND WHORDERNUMBER IS "
        "NOT NULL ORDER BY REQUISITIONLINENUMBER",
        {int64_t{id}});
    // One update a position, nine for a basket, moving them from 20 to 30, which close() asks for.
    timed(t, b, probe::kErp, [&] {
      for (const Row& p : positions) {
        sui().query(
            "UPDATE ERPORDERPOSITION SET STATUS = ?1, STATUSDATE = ?2 WHERE ORDERNUMBER = ?3 AND POSITIONNUMBER = ?4",
            {int64_t{30}, today(), *p[0], std::stoll(*p[1])});
        // A missing position wouldn't make the UPDATE fail, so the count of changed rows is
        // tested.
        if (sui().changes() != 1) fail("no ERP position");
      }
    });
  }

  void close(StageTimes& t, size_t b) {
    timed(t, b, probe::kClose, [&] {
      userRow(user);
      sui().query("SELECT TQSID, BACKENDTYPE, COMPONENTID FROM ERPBACKEND WHERE TQSID = ?1", {int64_t{1}});
      const char* selection =
          "SELECT L.REQUISITIONID, L.REQUISITIONLINENUMBER, L.REQUISITIONERPREFIX, L.PRODUCTID, L.LINESTATUS, "
          "L.WHORDERNUMBER, L.WHORDERLINENUMBER, L.TQSID, L.UNITCODE FROM REQUISITIONLINE L JOIN REQUISITIONHEADER H "
          "ON H.REQUISITIONID = L.REQUISITIONID WHERE H.USERID = ?1 AND L.REQUISITIONTYPE = 1 AND L.DATESEND <= ?2 AND "
          "L.LINESTATUS = 25";
      // The design reads the lines and the ERP before its write transaction.
      if (!design) begin();
      // Finds what send() left: lines of the user at 25 with a DATESEND up to today.
      Rows sent = req().query(selection, {user, today()});
      // Pointers into sent, which therefore mustn't change until the updates are done.
      std::vector<const Row*> done;
      for (const Row& line : sent) {
        // A line with an order number is closed once its ERP position stands at 30, and otherwise
        // left at 25 for a later close. The paper line has none and passes without a question to
        // the ERP.
        if (line[5]) {
          Rows status = sui().query(
              "SELECT P.ITEM, P.QUANTITY, P.UNIT, P.STATUS, P.STATUSDATE FROM ERPORDERPOSITION P JOIN ERPORDER O ON "
              "O.ORDERNUMBER = P.ORDERNUMBER WHERE P.ORDERNUMBER = ?1 AND P.POSITIONNUMBER = ?2",
              {*line[5], std::stoll(*line[6])});
          if (status.empty() || *status[0][3] != "30") continue;
        }
        done.push_back(&line);
      }
      // In the design's variant the lines were read before this transaction, so the test of
      // LINESTATUS = 25 in the update below guards against a change in between.
      if (design) begin();
      std::map<int32_t, bool> baskets;
      for (const Row* line : done) {
        int32_t id = std::stoi(*(*line)[0]), number = std::stoi(*(*line)[1]);
        // Once a basket, before its first write; the map gets the id when that line is done.
        if (!baskets.count(id)) lock(id);
        lastLog(id, number);
        req().query(
            "UPDATE REQUISITIONLINE SET LINESTATUS = 26 WHERE REQUISITIONID = ?1 AND REQUISITIONLINENUMBER = ?2 AND "
            "LINESTATUS = 25",
            {int64_t{id}, int64_t{number}});
        lineLog(id, number, 26);
        baskets[id] = true;
      }
      texts(kCloseTexts);
      for (const auto& [id, _] : baskets) {
        // The header follows only when no line stands outside 26, 27 and 28, so a basket with a
        // line still at the ERP stays open.
        std::string open = req().one(
            "SELECT COUNT(*) FROM REQUISITIONLINE WHERE REQUISITIONID = ?1 AND LINESTATUS NOT IN (26, 27, 28)",
            {int64_t{id}});
        if (open == "0") {
          req().query("UPDATE REQUISITIONHEADER SET STATUS = 2, HEADERSTATUS = 26 WHERE REQUISITIONID = ?1",
                      {int64_t{id}});
          headerLog(id, 26);
        }
      }
      writeFiles(kCloseCall);
      commit();
      commitFiles();
      if (done.size() != kLines) fail("the floor closed " + std::to_string(done.size()) + " lines");
    });
  }
};

// A floor for `baskets` baskets on a fresh site: the design's (`design`) or the SQL-only one.
RunReport runFloor(DbProvider provider, int baskets, bool design) {
  // Fetched first: for a provider not seen yet this runs the component for a basket and uses the
  // global counts, which are cleared below.
  const CallFiles* files = design ? &roadFiles(provider) : nullptr;
  SiteFixture site(provider);
  RawSite raw = openRaw(site);
  Floor floor{raw, design, files, site.path(), "alice", {}, 0};
  RunReport report{titleOf(design ? "floor" : "sql_floor", provider, baskets), baskets, StageTimes(baskets), {}};
  resetCounts();
  for (int b = 0; b < baskets; ++b) {
    auto i = static_cast<size_t>(b);
    int32_t id = floor.fill(report.times, i);
    floor.submit(report.times, i, id);
    floor.approve(report.times, i, id);
    floor.send(report.times, i, id);
    floor.erp(report.times, i, id);
    floor.close(report.times, i);
  }
  std::copy(std::begin(probe::counts), std::end(probe::counts), report.counts.begin());
  // Left at -1 for the SQL-only floor, which writes no files.
  if (design) report.files = floor.written;
  checkClosed(raw, baskets);
  return report;
}

// ---- Threads: each fills and submits baskets of a user of its own ---------------------------------

// Users t1, t2, ... as copies of alice (prefix T1, T2, ...), in the suite database of the site.
void addThreadUsers(RawSite& raw, int count) {
  // run() takes no parameters, so the values are set into the text; id and prefix are built from a
  // number and need no quoting.
  for (int i = 1; i <= count; ++i) {
    std::string id = "t" + std::to_string(i), prefix = "T" + std::to_string(i);
    raw.suite->run(
        "INSERT INTO SUITEUSER (USERID, FIRSTNAME, LASTNAME, EMAIL, LOCALEID, DATEFORMAT, NUMBERFORMAT, "
        "REQUISITIONRIGHT, REQUISITIONADMINRIGHT, REQUISITIONPREFIX, ADDRESSID, OFFICEDESCRIPTION, "
        "BUSINESSPARTNERID, PROPERTYGROUPID, SHIPTOCONTACT, COSTCENTER, WAREHOUSECODE, APPROVERID, "
        "OUTOFOFFICE, SUBSTITUTE) SELECT '" +
        id + "', FIRSTNAME, LASTNAME, '" + id +
        "@example.com', LOCALEID, DATEFORMAT, NUMBERFORMAT, REQUISITIONRIGHT, REQUISITIONADMINRIGHT, '" + prefix +
        "', ADDRESSID, OFFICEDESCRIPTION, BUSINESSPARTNERID, PROPERTYGROUPID, SHIPTOCONTACT, COSTCENTER, "
        "WAREHOUSECODE, APPROVERID, OUTOFOFFICE, SUBSTITUTE FROM SUITEUSER WHERE USERID = 'alice'");
    raw.suite->run("INSERT INTO USERWAREHOUSE (USERID, WAREHOUSECODE) SELECT '" + id +
                   "', WAREHOUSECODE FROM USERWAREHOUSE WHERE USERID = 'alice'");
  }
}

struct ThreadRun {
  double seconds = 0;
  bool complete = false;
};

// `threads` threads, each filling and submitting `perThread` baskets of its own user, on one
// site; then every basket is checked.
ThreadRun runThreads(DbProvider provider, int threads, int perThread) {
  SiteFixture site(provider);
  RawSite raw = openRaw(site);
  // Done before the threads start. They share the site but not a user, and a current basket is
  // kept per user, so one thread's adds don't land in another's basket.
  addThreadUsers(raw, threads);
  std::string sitePath = site.path();
  // One slot a thread, sized beforehand, so the threads write without a lock; an empty text means
  // success.
  std::vector<std::string> failures(static_cast<size_t>(threads));
  std::vector<double> busy(static_cast<size_t>(threads));
  // ready and go form a start gate: the threads set up their hosts, report in and wait, so the
  // measured time leaves the set-up out.
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) {
    // i is captured by value, since the loop changes it while the threads run.
    pool.emplace_back([&, i] {
      try {
        // Each thread has a host of its own with its classes registered on it; host and scope live
        // until the thread's work is done.
        stovial::Host host;
        stovial::HostScope scope(host);
        records::registerClasses(host);
        suite::registerStandIns(host, sitePath);
        auto log = std::make_shared<std::vector<stovial::testing::LogEntry>>();
        host.registry().add(suite::kLogProgId, stovial::TransactionAttribute::None,
                            [log] { return std::make_shared<stovial::testing::RecordingLog>(log); });
        std::string user = "t" + std::to_string(i + 1);
        ++ready;
        while (!go) std::this_thread::yield();
        auto t0 = Clock::now();
        for (int b = 0; b < perThread; ++b) {
          int32_t id = 0;
          for (int line = 0; line < kLines; ++line) {
            auto writer = stovial::CreateObject(records::kRequisitionTProgId);
            Variant result =
                writer->invoke("AddToRequisitionWH", {Variant(user), Variant(productOfLine(line)), Variant(2)});
            auto dictionary = std::dynamic_pointer_cast<stovial::Dictionary>(result.toObject());
            int32_t got = dictionary->Item(Variant("REQUISITIONID")).toInt32();
            if (line == 0) id = got;
            if (got != id) fail("an add of " + user + " went to another basket");
          }
          auto requisition = stovial::CreateObject(records::kRequisitionProgId);
          requisition->invoke("ApproveRequisitionsWH", {Variant(user), Variant(VariantArray({Variant(id)}))});
        }
        busy[static_cast<size_t>(i)] = seconds(Clock::now() - t0);
      } catch (const stovial::AutomationError& e) {
        // Kept as text for the main thread, because an exception that left the thread function
        // would end the program.
        failures[static_cast<size_t>(i)] = e.description();
      } catch (const std::exception& e) {
        failures[static_cast<size_t>(i)] = e.what();
      }
    });
  }
  while (ready < threads) std::this_thread::yield();
  // Read before go is set, so no thread can start ahead of the clock.
  auto start = Clock::now();
  go = true;
  for (auto& thread : pool) thread.join();
  // Runs to the end of the slowest thread.
  double elapsed = seconds(Clock::now() - start);
  int failed = 0;
  for (int i = 0; i < threads; ++i)
    if (!failures[static_cast<size_t>(i)].empty()) {
      ++failed;
      std::printf("thread %d failed: %s\n", i + 1, failures[static_cast<size_t>(i)].c_str());
    }
  // Nothing lost: every basket of every thread's user has its 10 lines, is submitted (22), and
  // has the approval entries of carla and dmitri.
  for (int i = 1; i <= threads; ++i) {
    std::string user = "t" + std::to_string(i);
    // Both counts must equal perThread: too few submitted means a lost basket, too many in all
    // means an add that opened a second one.
    std::string headers =
        raw.req->one("SELECT COUNT(*) FROM REQUISITIONHEADER WHERE USERID = ?1 AND HEADERSTATUS = 22", {user});
    std::string allHeaders = raw.req->one("SELECT COUNT(*) FROM REQUISITIONHEADER WHERE USERID = ?1", {user});
    // LINESTATUS = 22 stands in the join condition, not in WHERE, so a basket with no such line
    // still forms a group and is counted as bad. The 10 is kLines written out and has to follow
    // it.
    std::string badLines = raw.req->one(
        "SELECT COUNT(*) FROM (SELECT H.REQUISITIONID FROM REQUISITIONHEADER H LEFT JOIN REQUISITIONLINE L ON "
        "L.REQUISITIONID = H.REQUISITIONID AND L.LINESTATUS = 22 WHERE H.USERID = ?1 GROUP BY H.REQUISITIONID "
        "HAVING COUNT(L.REQUISITIONLINENUMBER) <> 10) X",
        {user});
    // Built the same way: a basket passes with two whole-basket entries of carla and dmitri
    // together, and one without entries counts as bad.
    std::string badEntries = raw.req->one(
        "SELECT COUNT(*) FROM (SELECT H.REQUISITIONID FROM REQUISITIONHEADER H LEFT JOIN APPROVALENTRY E ON "
        "E.REQUISITIONID = H.REQUISITIONID AND E.REQUISITIONLINENUMBER IS NULL AND E.USERID IN ('carla', 'dmitri') "
        "WHERE H.USERID = ?1 GROUP BY H.REQUISITIONID HAVING COUNT(E.APPROVALID) <> 2) X",
        {user});
    bool ok =
        std::stoi(headers) == perThread && std::stoi(allHeaders) == perThread && badLines == "0" && badEntries == "0";
    if (!ok) {
      ++failed;
      std::printf("check %s: %s of %s baskets submitted, %s without 10 submitted lines, %s without both entries\n",
                  user.c_str(), headers.c_str(), allHeaders.c_str(), badLines.c_str(), badEntries.c_str());
    }
  }
  // A failed thread or a failed check makes the run incomplete.
  return ThreadRun{elapsed, failed == 0};
}

// ---- The benchmarks ---------------------------------------------------------------------------

enum class Mode { Component, Floor, SqlFloor };

const char* modeName(Mode mode) {
  // The words appear in the benchmark names and in the keys of reports.
  switch (mode) {
    case Mode::Component:
      return "component";
    case Mode::Floor:
      return "floor";
    case Mode::SqlFloor:
      return "sql_floor";
  }
  return "";
}

std::string reportKey(Mode mode, DbProvider provider, int baskets) {
  return titleOf(modeName(mode), provider, baskets);
}

// The road (or a floor) over state.range(0) baskets: the time is that of the timed stages.
void BM_Road(benchmark::State& state, DbProvider provider, Mode mode) {
  // PostgreSQL runs are registered without asking for a server, so the check is made here and the
  // run shows as skipped.
  if (!stovial::testing::TestDatabase::available(provider)) {
    state.SkipWithError("no PostgreSQL server (STOVIAL_TEST_PG)");
    return;
  }
  int baskets = static_cast<int>(state.range(0));
  RunReport report;
  for (auto _ : state) {
    try {
      report = mode == Mode::Component ? runRoad(provider, baskets) : runFloor(provider, baskets, mode == Mode::Floor);
    } catch (const stovial::AutomationError& e) {
      state.SkipWithError(("error " + std::to_string(e.number()) + ": " + e.description()).c_str());
      // Leaves without an entry in reports, so the closing comparison passes over this size.
      return;
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
    // The iteration also lays out the site, looks things up and checks the result, but its
    // reported time is just the sum of the timed stages.
    state.SetIterationTime(report.times.total());
  }
  state.counters["ms_per_basket"] = report.ms() / baskets;
  state.counters["statements_per_basket"] = static_cast<double>(report.statements()) / baskets;
  state.counters["last_tenth_over_first"] = lastTenthOverFirst(report.times);
  // Comes last, because the move empties the report that the counters are taken from.
  reports[reportKey(mode, provider, baskets)] = std::move(report);
}

constexpr int kPerThread = 10;
std::map<int, ThreadRun> threadRuns;  // by thread count (PostgreSQL)

// state.range(0) threads each filling and submitting kPerThread baskets on PostgreSQL.
void BM_FillAndSubmitThreads(benchmark::State& state) {
  if (!stovial::testing::TestDatabase::available(DbProvider::PostgreSQL)) {
    state.SkipWithError("no PostgreSQL server (STOVIAL_TEST_PG)");
    return;
  }
  int threads = static_cast<int>(state.range(0));
  ThreadRun run;
  for (auto _ : state) {
    run = runThreads(DbProvider::PostgreSQL, threads, kPerThread);
    state.SetIterationTime(run.seconds);
  }
  if (!run.complete) state.SkipWithError("a basket lost its lines or entries");
  // Eight threads with 10 baskets each in 4 s give 20 baskets a second.
  state.counters["baskets_per_s"] = threads * kPerThread / run.seconds;
  // Stored even when the check failed, so the closing line can say so.
  threadRuns[threads] = run;
}

// The basket counts of the runs: ROAD_BENCH_BASKETS ("100" unless set, "100,1000" for the long run).
std::vector<int> basketCounts() {
  const char* text = std::getenv("ROAD_BENCH_BASKETS");
  // An empty variable counts as unset. 100,1000 gives two sizes, empty items are passed over, and
  // an item that doesn't start with a number makes stoi throw.
  std::stringstream in(text && *text ? text : "100");
  std::vector<int> counts;
  std::string item;
  while (std::getline(in, item, ','))
    if (!item.empty()) counts.push_back(std::stoi(item));
  return counts;
}

void registerBenchmarks() {
  for (DbProvider provider : {DbProvider::SQLite, DbProvider::PostgreSQL})
    for (Mode mode : {Mode::Component, Mode::Floor, Mode::SqlFloor}) {
      std::string name = std::string("BM_Road/") + stovial::testing::providerName(provider) + "/" + modeName(mode);
      auto* b = benchmark::RegisterBenchmark(name.c_str(), BM_Road, provider, mode);
      for (int count : basketCounts()) b->Arg(count);
      // One iteration, as it is already a whole run over a fresh site; the length is set by the
      // basket count instead. Manual time makes the benchmark take what SetIterationTime was
      // given.
      b->ArgName("baskets")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
  benchmark::RegisterBenchmark("BM_FillAndSubmitThreads/PostgreSQL", BM_FillAndSubmitThreads)
      ->ArgName("threads")
      ->Arg(1)
      ->Arg(8)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

std::string cpuModel() {
  // Works on Linux, where the name follows a colon and a space, which the + 2 skips. Where the
  // file can't be opened or has no such line, unknown is returned.
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown";
}

void printReport() {
  std::printf("\nmachine: %u hardware threads (nproc), %s\n", std::thread::hardware_concurrency(), cpuModel().c_str());
  for (const auto& [key, report] : reports) {
    printTimes(report);
    printStatementTable(report);
  }
  std::printf(
      "\nThe road against its floors (at most 3x the floor's time, 2x its statements; last tenth within 15 %% of "
      "the first):\n");
  for (DbProvider provider : {DbProvider::SQLite, DbProvider::PostgreSQL})
    for (int baskets : basketCounts()) {
      auto road = reports.find(reportKey(Mode::Component, provider, baskets));
      auto floor = reports.find(reportKey(Mode::Floor, provider, baskets));
      auto sqlFloor = reports.find(reportKey(Mode::SqlFloor, provider, baskets));
      // All three runs are needed for the ratios; a filter or a skipped run leaves a gap and then
      // no line is printed.
      if (road == reports.end() || floor == reports.end() || sqlFloor == reports.end()) continue;
      const RunReport &r = road->second, &f = floor->second, &q = sqlFloor->second;
      double b = baskets;
      std::printf(
          "%-10s %5d baskets: component %9.1f ms, floor %7.1f ms (%5.2fx), sql floor %7.1f ms (%5.2fx); "
          "statements per basket %7.1f, floor %6.1f (%5.2fx), sql floor %6.1f (%5.2fx); last/first tenth %.2f\n",
          stovial::testing::providerName(provider).c_str(), baskets, r.ms(), f.ms(), r.ms() / f.ms(), q.ms(),
          r.ms() / q.ms(), static_cast<double>(r.statements()) / b, static_cast<double>(f.statements()) / b,
          static_cast<double>(r.statements()) / static_cast<double>(f.statements()),
          static_cast<double>(q.statements()) / b,
          static_cast<double>(r.statements()) / static_cast<double>(q.statements()), lastTenthOverFirst(r.times));
      // The benchmark thread's own CPU time, without a PostgreSQL server's.
      std::printf(
          "%-10s %5d baskets: cpu time component %9.1f ms, floor %7.1f ms (%5.2fx), sql floor %7.1f ms (%5.2fx)\n",
          stovial::testing::providerName(provider).c_str(), baskets, r.cpuMs(), f.cpuMs(), r.cpuMs() / f.cpuMs(),
          q.cpuMs(), r.cpuMs() / q.cpuMs());
    }
  // Speed-up in baskets per second: eight threads do eight times the work, so 2 s for one thread
  // and 4 s for eight give 8 * 2 / 4 = 4x. The line needs both thread counts to have run.
  auto one = threadRuns.find(1), eight = threadRuns.find(8);
  if (one != threadRuns.end() && eight != threadRuns.end())
    std::printf(
        "postgresql fill+submit, %d baskets a thread: 8 threads %.2fx one thread (%s; at least 6x on 12 cores or "
        "more)\n",
        kPerThread, 8 * one->second.seconds / eight->second.seconds,
        eight->second.complete && one->second.complete ? "every basket has its lines and entries" : "BASKETS LOST");
}

}  // namespace

int main(int argc, char** argv) {
  // Takes the benchmark flags out of argv before the registration; the filter is applied when the
  // benchmarks run. printReport reads what those runs collected and so has to follow them.
  benchmark::Initialize(&argc, argv);
  registerBenchmarks();
  benchmark::RunSpecifiedBenchmarks();
  printReport();
  benchmark::Shutdown();
  return 0;
}
