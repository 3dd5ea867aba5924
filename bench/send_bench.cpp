// The scheduled send of 100, 1,000 and 10,000 approved one-line PAPER baskets, all taken in one
// run, on the sample site with SQLite and, when STOVIAL_TEST_PG names a server, PostgreSQL. The
// time per basket must stay flat as the batch grows. Then a run taking 10 baskets with 8,000
// held-back baskets before them, against the same run without them: the held-back baskets may
// cost a run no more than its own work.
#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "records/requisition_t.h"
#include "records/requisition_tables.h"
#include "support/site_fixture.h"

namespace {

using stovial::Variant;
using stovial::testing::DbProvider;
namespace records = stovial::records;

// `columns` with the item REQUISITIONID replaced by `replacement`.
std::string withId(const std::string& columns, const std::string& replacement) {
  // Splits on commas and trims leading spaces only, so "REQUISITIONID, LINENO" with the
  // replacement "REQUISITIONID + k" becomes "REQUISITIONID + k, LINENO". Items must hold more than
  // blanks: for a blank one find_first_not_of gives npos and substr throws. An empty list gives an
  // empty string.
  std::stringstream in(columns);
  std::string item, out;
  while (std::getline(in, item, ',')) {
    size_t start = item.find_first_not_of(' ');
    std::string name = item.substr(start);
    out += (out.empty() ? "" : ", ") + (name == "REQUISITIONID" ? replacement : name);
  }
  return out;
}

// Basket 1 (one approved PAPER line) and `count - 1` copies of it with the following ids.
void approvedBaskets(stovial::testing::SiteFixture& site, int32_t count) {
  std::string cs = site.requisitionConnectionString();
  auto writer = stovial::CreateObject(records::kRequisitionTProgId);
  writer->invoke("AddToRequisitionWH", {Variant("alice"), Variant(100), Variant(2)});
  // These updates have no WHERE and so reach every row. They run before the copying below, which
  // lets the copies take status 23 over from basket 1.
  site.execute(cs, "UPDATE REQUISITIONHEADER SET HEADERSTATUS = 23");
  site.execute(cs, "UPDATE REQUISITIONLINE SET LINESTATUS = 23");
  site.execute(cs, "DELETE FROM CURRENTHEADERS");
  // PostgreSQL refuses explicit values for an identity column that is always generated unless the
  // insert says this; SQLite does not know the clause.
  std::string overriding = site.provider() == DbProvider::PostgreSQL ? " OVERRIDING SYSTEM VALUE" : "";
  std::string numbers =
      "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < " + std::to_string(count - 1) + ") ";
  // With a count of 100, k runs from 1 to 99 and the copies get ids 2 to 100. The first row of the
  // recursion is there whatever the limit, so a count of 1 must skip the insert or it would still
  // add basket 2.
  for (const auto& [table, columns] :
       {std::pair{"REQUISITIONHEADER", records::headerColumnList()}, {"REQUISITIONLINE", records::lineColumnList()}})
    if (count > 1)
      site.execute(cs, numbers + "INSERT INTO " + table + " (" + columns + ")" + overriding + " SELECT " +
                           withId(columns, "REQUISITIONID + k") + " FROM " + table + ", n WHERE REQUISITIONID = 1");
  // Lets one run take the whole batch. A caller that wants a smaller run has to set the parameter
  // again after this call.
  site.execute(cs, "UPDATE REQUISITIONPARAMETER SET PARAMVALUE = '" + std::to_string(count) +
                       "' WHERE PARAMNAME = 'NUMBEROFDOCUMENTSTOPROCESS'");
}

void BM_Send(benchmark::State& state, DbProvider provider) {
  if (!stovial::testing::TestDatabase::available(provider)) {
    state.SkipWithError("no PostgreSQL server (STOVIAL_TEST_PG)");
    return;
  }
  auto count = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    // The library starts the loop body with the clock running, so building the site and its
    // baskets is taken out here, and only the call to run is meant to be measured.
    state.PauseTiming();
    // Each iteration gets a site of its own, so no run starts from the state an earlier one left.
    // It is held by pointer so that it can be torn down below while the clock is stopped.
    auto site = std::make_unique<stovial::testing::SiteFixture>(provider);
    approvedBaskets(*site, count);
    auto sender = stovial::CreateObjectAs<records::RequisitionT>(records::kRequisitionTProgId);
    records::SendReport report;
    state.ResumeTiming();
    sender->run(report);
    state.PauseTiming();
    // A run that took fewer baskets or failed on some would do less work and look fast, so both
    // the number and the failures are checked.
    if (static_cast<int32_t>(report.baskets.size()) != count || report.failures() != 0)
      state.SkipWithError("not every basket was sent");
    site.reset();
    state.ResumeTiming();
  }
  // The library multiplies the count by the iterations, divides by the time and inverts the
  // result, which gives seconds per basket: 1,000 baskets in 2 s are 500 per second, shown as
  // 0.002 s.
  state.counters["per_basket"] = benchmark::Counter(
      static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

constexpr int32_t kTaken = 10;

// `held` approved baskets held back by two type-2 entries each (ids 1..held), then kTaken
// sendable ones; the run takes kTaken.
void BM_SendPastHeldBack(benchmark::State& state, DbProvider provider) {
  if (!stovial::testing::TestDatabase::available(provider)) {
    state.SkipWithError("no PostgreSQL server (STOVIAL_TEST_PG)");
    return;
  }
  auto held = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto site = std::make_unique<stovial::testing::SiteFixture>(provider);
    approvedBaskets(*site, held + kTaken);
    std::string cs = site->requisitionConnectionString();
    // approvedBaskets has just set the limit to held + kTaken, 8,010 for 8,000 held back, so this
    // must come after it to bring the run down to 10.
    site->execute(cs, "UPDATE REQUISITIONPARAMETER SET PARAMVALUE = '" + std::to_string(kTaken) +
                          "' WHERE PARAMNAME = 'NUMBEROFDOCUMENTSTOPROCESS'");
    // Each text adds one entry per basket, with keys from "1-AL" up to held, so 8,000 baskets get
    // 16,000 entries. Without the check, a held of 0 would still yield k = 1 and hold back basket
    // 1.
    if (held > 0)
      for (const char* text : {"no document rule applies to the line", "the date required has passed"})
        site->execute(cs, "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < " +
                              std::to_string(held) +
                              ") INSERT INTO ERRORLOG (ERRORMESSAGEID, ERRORSOURCE, ERRORTYPE, ERRORTEXT) "
                              "SELECT CAST(k AS VARCHAR(12)) || '-AL', 2, 2, '" +
                              text + "' FROM n");
    auto sender = stovial::CreateObjectAs<records::RequisitionT>(records::kRequisitionTProgId);
    records::SendReport report;
    state.ResumeTiming();
    sender->run(report);
    state.PauseTiming();
    // The first basket sent must be the one right after the held-back ids: 8001 for 8,000 held
    // back, 1 for none. The size is tested first, so front() is not reached on an empty list.
    if (static_cast<int32_t>(report.baskets.size()) != kTaken || report.failures() != 0 ||
        report.baskets.front().requisitionId != held + 1)
      state.SkipWithError("the run did not send the sendable baskets");
    site.reset();
    state.ResumeTiming();
  }
}

void sizes(benchmark::internal::Benchmark* b) {
  // Fixing the iterations keeps the library from repeating the costly setup until it has enough
  // measured time. Wall time is used because CPU time would miss the waiting for a database
  // server.
  b->Arg(100)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void heldBack(benchmark::internal::Benchmark* b) {
  // The argument name puts "held_back:0" and "held_back:8000" into the benchmark names, and main
  // pairs the results by these strings.
  b->ArgName("held_back")->Arg(0)->Arg(8000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_CAPTURE(BM_Send, sqlite, DbProvider::SQLite)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Send, postgresql, DbProvider::PostgreSQL)->Apply(sizes);
BENCHMARK_CAPTURE(BM_SendPastHeldBack, sqlite, DbProvider::SQLite)->Apply(heldBack);
BENCHMARK_CAPTURE(BM_SendPastHeldBack, postgresql, DbProvider::PostgreSQL)->Apply(heldBack);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Both strings must follow the name and the values given in heldBack, as must the 8,000 in the
  // text printed below. The limit of 2 is printed for the reader; the exit code does not depend on
  // it.
  stovial::bench::RatioReporter reporter({stovial::bench::RatioReporter::Pair{"held_back:8000", "held_back:0"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::cout << "\nA run of " << kTaken
            << " baskets with 8,000 held-back baskets, relative to the same run without them "
            << "(at most 2):\n";
  reporter.printRatios(std::cout);
  benchmark::Shutdown();
  return 0;
}
