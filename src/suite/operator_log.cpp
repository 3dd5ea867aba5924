#include "suite/operator_log.h"

#include <cstdio>
#include <fstream>
#include <iostream>

#include "platform/system.h"

namespace stovial::suite {

void OperatorLog::Write(std::string& source, std::string& message, int32_t& level) {
  std::string entry = "[" + sys::formatDate(sys::now()) + "] level " + std::to_string(level) + " source " + source +
                      "\n" + replaceAll(message, "\r\n", "\n") + "\n";
  if (path_.empty()) {
    std::cerr << entry;
    return;
  }
  std::ofstream out(path_, std::ios::app | std::ios::binary);
  if (!out) throw AutomationError(static_cast<int32_t>(0x80070005), "Orvane.Log", "Cannot open log file " + path_);
  out << entry;
}

void registerOperatorLog(Host& host) {
  host.registry().add(kLogProgId, TransactionAttribute::None,
                      [&host] { return std::make_shared<OperatorLog>(host.setting(kLogFileSetting)); });
}

}  // namespace stovial::suite
