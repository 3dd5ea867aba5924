// Orvane.Log stand-in: appends one entry per Write to the site's log file.
#pragma once

#include <string>

#include "platform/host.h"
#include "suite/interfaces/log.h"

namespace stovial::suite {

// Host setting naming the log file; without it entries go to standard error.
inline constexpr const char* kLogFileSetting = "log.file";

class OperatorLog : public ILog {
 public:
  explicit OperatorLog(std::string path) : path_(std::move(path)) {}
  void Write(std::string& source, std::string& message, int32_t& level) override;

 private:
  std::string path_;
};

void registerOperatorLog(Host& host);

}  // namespace stovial::suite
