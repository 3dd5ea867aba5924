// Writing N rows through a recordset (AddNew + UpdateBatch) against the same rows through one
// prepared INSERT in one transaction, on SQLite and, when STOVIAL_TEST_PG names a server, on
// PostgreSQL. Prints the time ratio of the two per provider and row count.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdlib>
#include <iostream>
#include <memory>

#include "bench_support.h"
#include "platform/db/recordset.h"
#include "platform/system.h"
#include "support/db_fixture.h"

namespace {

using stovial::Variant;
using stovial::testing::DbProvider;
using stovial::testing::TestDatabase;
namespace db = stovial::db;

using stovial::bench::database;

// Empties the table between iterations through the shared test database, not through the
// benchmark's own connection, so sqlitePrepared and postgresPrepared must have committed before
// they call it: on SQLite their open write transaction would lock this DELETE out.
void clearLog(DbProvider provider) { database(provider).execute("DELETE FROM REQUISITIONLOG"); }

void recordsetBatch(benchmark::State& state, DbProvider provider) {
  const auto rows = static_cast<int32_t>(state.range(0));
  // The same moment as the text 2024-01-31 10:00:00 that the prepared variants bind, so both sides
  // write equal dates.
  const Variant when(stovial::sys::makeDate(2024, 1, 31, 10, 0, 0));
  for (auto _ : state) {
    auto rs = db::Recordset::create();
    rs->SetCursorLocation(db::ado::adUseClient);
    // WHERE 0=1 selects no row but still gives the recordset its columns, which Fields() needs;
    // with the batch lock type the added rows are kept on the client until UpdateBatch sends them.
    rs->Open("SELECT * FROM REQUISITIONLOG WHERE 0=1", database(provider).connect(), db::ado::adOpenKeyset,
             db::ado::adLockBatchOptimistic);
    for (int32_t i = 0; i < rows; ++i) {
      rs->AddNew();
      rs->Fields()["REQUISITIONID"].SetValue(i);
      rs->Fields()["REQUISITIONLINENUMBER"].SetValue(i % 7);
      rs->Fields()["LOGSTATUS"].SetValue(21);
      rs->Fields()["ACTIONDATE"].SetValue(when);
    }
    rs->UpdateBatch();
    // The cleanup is kept out of the measured time; without it later iterations would insert into
    // an ever larger table.
    state.PauseTiming();
    clearLog(provider);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

void sqlitePrepared(benchmark::State& state) {
  const auto rows = static_cast<int>(state.range(0));
  std::string path = database(DbProvider::SQLite).connectionString().substr(std::string("sqlite:").size());
  sqlite3* raw = nullptr;
  sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> handle(raw, sqlite3_close_v2);
  sqlite3_exec(raw, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
  for (auto _ : state) {
    sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    // Prepared once per iteration inside the timed part, then reused for the rows: 1000 rows cost
    // one parse and 1000 executions.
    sqlite3_prepare_v2(raw,
                       "INSERT INTO REQUISITIONLOG (REQUISITIONID, REQUISITIONLINENUMBER, LOGSTATUS, ACTIONDATE) "
                       "VALUES (?1, ?2, ?3, ?4) RETURNING LOGID",
                       -1, &stmt, nullptr);
    for (int i = 0; i < rows; ++i) {
      sqlite3_bind_int(stmt, 1, i);
      sqlite3_bind_int(stmt, 2, i % 7);
      sqlite3_bind_int(stmt, 3, 21);
      sqlite3_bind_text(stmt, 4, "2024-01-31 10:00:00", -1, SQLITE_STATIC);
      while (sqlite3_step(stmt) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_int(stmt, 0));
      // A stepped statement refuses new bindings until it is reset, so without this the second
      // row's binds would fail.
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    state.PauseTiming();
    clearLog(DbProvider::SQLite);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

void postgresPrepared(benchmark::State& state) {
  const auto rows = static_cast<int>(state.range(0));
  std::unique_ptr<PGconn, decltype(&PQfinish)> conn(
      PQconnectdb(database(DbProvider::PostgreSQL).connectionString().c_str()), PQfinish);
  auto exec = [&](const char* sql) { PQclear(PQexec(conn.get(), sql)); };
  for (auto _ : state) {
    exec("BEGIN");
    PQclear(PQprepare(conn.get(), "ins",
                      "INSERT INTO REQUISITIONLOG (REQUISITIONID, REQUISITIONLINENUMBER, LOGSTATUS, ACTIONDATE) "
                      "VALUES ($1, $2, $3, $4) RETURNING LOGID",
                      4, nullptr));
    for (int i = 0; i < rows; ++i) {
      // The two strings must outlive the call below, because values holds just pointers into them.
      std::string id = std::to_string(i), line = std::to_string(i % 7);
      const char* values[] = {id.c_str(), line.c_str(), "21", "2024-01-31 10:00:00"};
      PQclear(PQexecPrepared(conn.get(), "ins", 4, values, nullptr, nullptr, 0));
    }
    // A prepared statement belongs to the session, not to the transaction, so the name has to be
    // freed before the next iteration prepares ins again.
    exec("DEALLOCATE ins");
    exec("COMMIT");
    state.PauseTiming();
    clearLog(DbProvider::PostgreSQL);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

}  // namespace

int main(int argc, char** argv) {
  // RatioReporter finds the baseline by swapping recordset_batch for prepared_insert in the name,
  // so the pair must share the rest: sqlite/recordset_batch/100 is divided by
  // sqlite/prepared_insert/100.
  benchmark::RegisterBenchmark("sqlite/recordset_batch", recordsetBatch, DbProvider::SQLite)
      ->Arg(100)
      ->Arg(1000)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("sqlite/prepared_insert", sqlitePrepared)
      ->Arg(100)
      ->Arg(1000)
      ->Unit(benchmark::kMillisecond);
  if (TestDatabase::available(DbProvider::PostgreSQL)) {
    benchmark::RegisterBenchmark("postgresql/recordset_batch", recordsetBatch, DbProvider::PostgreSQL)
        ->Arg(100)
        ->Arg(1000)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("postgresql/prepared_insert", postgresPrepared)
        ->Arg(100)
        ->Arg(1000)
        ->Unit(benchmark::kMillisecond);
  } else {
    std::cerr << "STOVIAL_TEST_PG is not set: PostgreSQL is left out\n";
  }
  benchmark::Initialize(&argc, argv);
  stovial::bench::RatioReporter reporter({stovial::bench::RatioReporter::Pair{"recordset_batch", "prepared_insert"}});
  // The ratios can be printed only after this returns, since the reporter collects the times while
  // the benchmarks run; a measured name whose baseline was filtered out gets no ratio line.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::cout << "\nTime of the recordset batch relative to one prepared INSERT in one transaction:\n";
  reporter.printRatios(std::cout);
  benchmark::Shutdown();
  return 0;
}
