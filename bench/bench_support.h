// What the benchmark programs share: one test database per provider for the whole run, and a
// reporter that prints each benchmark's time relative to its baseline.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/db_fixture.h"

namespace stovial::bench {

// The run's database of `provider`, made at first use.
inline testing::TestDatabase& database(testing::DbProvider provider) {
  static std::map<testing::DbProvider, std::unique_ptr<testing::TestDatabase>> databases;
  auto& slot = databases[provider];
  if (!slot) slot = std::make_unique<testing::TestDatabase>(provider);
  return *slot;
}

// Prints, at the end, each benchmark's time relative to its baseline: the benchmark whose name
// has `baseline` where the measured one has `measured`.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Pair {
    std::string measured;
    std::string baseline;
  };
  explicit RatioReporter(std::vector<Pair> pairs) : pairs_(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }

  void printRatios(std::ostream& out) const {
    for (const auto& [name, time] : times_) {
      for (const auto& pair : pairs_) {
        auto at = name.find(pair.measured);
        if (at == std::string::npos) continue;
        std::string baseline = name.substr(0, at) + pair.baseline + name.substr(at + pair.measured.size());
        auto it = times_.find(baseline);
        if (it != times_.end() && it->second > 0)
          out << name << " / " << baseline << " = " << time / it->second << "\n";
      }
    }
  }

 private:
  std::vector<Pair> pairs_;
  std::map<std::string, double> times_;
};

}  // namespace stovial::bench
