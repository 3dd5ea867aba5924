// Single-row statements and recordset batches inside a host transaction (each statement in a
// savepoint of its own), beside the same work in a plain provider transaction and with no
// transaction at all, on SQLite and, when STOVIAL_TEST_PG names a server, on PostgreSQL.
#include <benchmark/benchmark.h>

#include <iostream>
#include <string>

#include "bench_support.h"
#include "platform/db/recordset.h"
#include "platform/host.h"
#include "support/test_host.h"

namespace {

using stovial::Variant;
using stovial::bench::database;
using stovial::testing::DbProvider;
namespace db = stovial::db;

// Both the rows in the table and the updates per iteration, so that the items per second of all
// the benchmarks can be compared.
constexpr int32_t kRows = 2000;

// Leaves exactly the rows P0 to P1999, each with the value "0". The library may call a benchmark
// function several times while it looks for an iteration count, so the old rows are deleted first
// instead of piling up.
void fillParameters(DbProvider provider) {
  auto& d = database(provider);
  d.execute("DELETE FROM REQUISITIONPARAMETER");
  auto c = d.connect();
  auto rs = db::Recordset::create();
  // The condition is never true: the query brings the columns that AddNew needs but no rows. In
  // batch mode the new rows wait in the recordset until UpdateBatch writes them together.
  rs->Open("SELECT * FROM REQUISITIONPARAMETER WHERE 0=1", c, db::ado::adOpenKeyset, db::ado::adLockBatchOptimistic);
  for (int32_t i = 0; i < kRows; ++i) {
    rs->AddNew();
    rs->Fields()["PARAMNAME"].SetValue("P" + std::to_string(i));
    rs->Fields()["PARAMVALUE"].SetValue("0");
  }
  rs->UpdateBatch();
}

std::string update(int32_t row, int64_t value) {
  // The row number has to match the names made by fillParameters: update(3, 7) sets PARAMVALUE to
  // '7' where PARAMNAME is 'P3'.
  return "UPDATE REQUISITIONPARAMETER SET PARAMVALUE = '" + std::to_string(value) + "' WHERE PARAMNAME = 'P" +
         std::to_string(row) + "'";
}

// The baseline: one provider session, BEGIN, the statements, COMMIT.
void plainTransaction(benchmark::State& state, DbProvider provider) {
  fillParameters(provider);
  auto session = db::openProvider(database(provider).connectionString(), "", "");
  // Goes on counting across iterations, so each update writes a value its row does not have yet:
  // row 0 gets 1 in the first pass and 2001 in the second.
  int64_t value = 0;
  for (auto _ : state) {
    // The opening statement comes from the dialect because it can differ between the providers,
    // while COMMIT is the same for both.
    session->run(session->dialect().beginStatement());
    for (int32_t i = 0; i < kRows; ++i) session->run(update(i, ++value));
    session->run("COMMIT");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void hostTransaction(benchmark::State& state, DbProvider provider) {
  fillParameters(provider);
  stovial::testing::TestHost host;
  int64_t value = 0;
  for (auto _ : state) {
    // The connection is opened inside the body, while the new transaction is current, and released
    // when the body ends. Its opening is therefore part of each measured iteration, unlike in the
    // plain baseline, which opens its session once before the loop.
    stovial::runInNewTransaction([&] {
      auto c = database(provider).connect();
      for (int32_t i = 0; i < kRows; ++i) c->Execute(update(i, ++value), nullptr, db::ado::adExecuteNoRecords);
    });
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void noTransaction(benchmark::State& state, DbProvider provider) {
  fillParameters(provider);
  // One connection serves all iterations. With no transaction around them, the database commits
  // each update by itself, 2,000 times per pass instead of once.
  auto c = database(provider).connect();
  int64_t value = 0;
  for (auto _ : state)
    for (int32_t i = 0; i < kRows; ++i) c->Execute(update(i, ++value), nullptr, db::ado::adExecuteNoRecords);
  state.SetItemsProcessed(state.iterations() * kRows);
}

// Every row of a recordset changed and saved in one UpdateBatch.
void batchSave(benchmark::State& state, DbProvider provider, bool inHostTransaction) {
  fillParameters(provider);
  stovial::testing::TestHost host;
  auto rs = db::Recordset::create();
  rs->Open("SELECT * FROM REQUISITIONPARAMETER", database(provider).connect(), db::ado::adOpenKeyset,
           db::ado::adLockBatchOptimistic);
  int64_t value = 0;
  for (auto _ : state) {
    // One value per pass for all rows, new each time, so that every row really differs from what
    // was saved before.
    ++value;
    // The previous pass left the cursor at the end, hence MoveFirst. The editing is timed in both
    // variants; only the save is put inside the host transaction.
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) rs->Fields()["PARAMVALUE"].SetValue(std::to_string(value));
    if (inHostTransaction)
      stovial::runInNewTransaction([&] { rs->UpdateBatch(); });
    else
      rs->UpdateBatch();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void registerProvider(const std::string& name, DbProvider provider) {
  // The names come out as "sqlite/updates/plain_transaction" and so on. The functions run long
  // after this one has returned, so the lambdas below must capture the provider by value.
  auto add = [&](const std::string& what, auto&& fn) {
    benchmark::RegisterBenchmark((name + "/" + what).c_str(), fn)->Unit(benchmark::kMillisecond)->MinTime(0.5);
  };
  add("updates/plain_transaction", [provider](benchmark::State& s) { plainTransaction(s, provider); });
  add("updates/host_transaction", [provider](benchmark::State& s) { hostTransaction(s, provider); });
  add("updates/no_transaction", [provider](benchmark::State& s) { noTransaction(s, provider); });
  add("batch/host_transaction", [provider](benchmark::State& s) { batchSave(s, provider, true); });
  add("batch/no_transaction", [provider](benchmark::State& s) { batchSave(s, provider, false); });
}

}  // namespace

int main(int argc, char** argv) {
  registerProvider("sqlite", DbProvider::SQLite);
  // Without a server the PostgreSQL benchmarks are not registered at all, so the functions above
  // need no check of their own.
  if (stovial::testing::TestDatabase::available(DbProvider::PostgreSQL))
    registerProvider("postgresql", DbProvider::PostgreSQL);
  else
    std::cerr << "STOVIAL_TEST_PG is not set: PostgreSQL is left out\n";
  benchmark::Initialize(&argc, argv);
  // The names leave out the provider prefix given by registerProvider. Each pair ends with its
  // baseline; the batch saves also use the plain updates, since they change the same number of
  // rows.
  stovial::bench::RatioReporter reporter({{"updates/host_transaction", "updates/plain_transaction"},
                                          {"updates/no_transaction", "updates/plain_transaction"},
                                          {"batch/host_transaction", "updates/plain_transaction"},
                                          {"batch/no_transaction", "updates/plain_transaction"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::cout << "\nTime relative to the same updates in one plain provider transaction (" << kRows << " rows):\n";
  reporter.printRatios(std::cout);
  benchmark::Shutdown();
  return 0;
}
