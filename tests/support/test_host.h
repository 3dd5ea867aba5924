// A host for tests: the component's classes registered, an operator log that records entries.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "suite/interfaces/log.h"

namespace stovial::testing {

struct LogEntry {
  std::string source;
  std::string message;
  int32_t level = 0;
};

// Orvane.Log fake: keeps the entries in memory.
class RecordingLog : public suite::ILog {
 public:
  explicit RecordingLog(std::shared_ptr<std::vector<LogEntry>> entries) : entries_(std::move(entries)) {}
  void Write(std::string& source, std::string& message, int32_t& level) override {
    entries_->push_back({source, message, level});
  }

 private:
  std::shared_ptr<std::vector<LogEntry>> entries_;
};

class TestHost {
 public:
  TestHost();
  Host& host() { return host_; }
  const std::vector<LogEntry>& logEntries() const { return *entries_; }
  void clearLog() { entries_->clear(); }
  // Removes the operator log, as on a machine where it is not installed.
  void removeLog();

 private:
  Host host_;
  HostScope scope_;
  std::shared_ptr<std::vector<LogEntry>> entries_;
};

}  // namespace stovial::testing
