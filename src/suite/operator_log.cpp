/*
 * Builds log entries and appends them to the file at path_, or to standard error when the path is
 * empty. Write escapes the source and message first and caps them second, so the cap counts
 * escaped bytes. A failed open or write ends in failWrite, which throws. registerOperatorLog adds
 * the log to the host's registry and routes operator reports through a log created anew for each
 * report.
 */
#include "suite/operator_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>

#include "platform/system.h"

namespace stovial::suite {

namespace {

// Reports the first failure of each log file on the thread on standard error; later ones only raise.
[[noreturn]] void failWrite(const std::string& path, const std::string& what, int code) {
  // One set per thread needs no lock. The insert below yields true just the first time a path is
  // added, while the throw happens either way.
  thread_local std::set<std::string> reported;
  std::string text = what + " " + path + (code ? " (" + std::string(std::strerror(code)) + ")" : "");
  if (reported.insert(path).second)
    std::cerr << "warning: " << escapeControls(text) << ": the operator log's entries are lost\n" << std::flush;
  throw AutomationError(static_cast<int32_t>(0x80070005), kLogProgId, text);
}

}  // namespace

std::string escapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char buffer[8];
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
      out += buffer;
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080 to U+009F in UTF-8: terminals take some of them for escape sequences.
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned char>(text[++i]));
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string capEntryText(std::string_view text) {
  if (text.size() <= kMaxEntryText) return std::string(text);
  // A UTF-8 character is at most four bytes: step over at most three continuation bytes.
  auto continuation = [&](size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  // Example: 5000 bytes give headEnd 2048 and tailStart 2952, so 904 bytes are cut. The head end
  // moves back and the tail start moves forward, so neither half grows past 2048 bytes.
  size_t headEnd = kMaxEntryText / 2;
  for (int k = 0; k < 3 && continuation(headEnd); ++k) --headEnd;
  size_t tailStart = text.size() - kMaxEntryText / 2;
  for (int k = 0; k < 3 && tailStart < text.size() && continuation(tailStart); ++k) ++tailStart;
  return std::string(text.substr(0, headEnd)) + " [... " + std::to_string(tailStart - headEnd) + " bytes cut ...] " +
         std::string(text.substr(tailStart));
}

void OperatorLog::Write(std::string& source, std::string& message, int32_t& level) {
  std::string entry = "[" + sys::formatDate(sys::now()) + "] level " + std::to_string(level) + " source " +
                      capEntryText(escapeControls(source)) + "\n" + capEntryText(escapeControls(message)) + "\n";
  if (path_.empty()) {
    std::cerr << entry;
    return;
  }
  std::ofstream out(path_, std::ios::app | std::ios::binary);
  if (!out) failWrite(path_, "Cannot open log file", errno);
  out << entry;
  // Flushing here brings errors of the buffered write out before the check below; the stream's
  // destructor would swallow them.
  out.flush();
  if (!out) failWrite(path_, "Cannot write log file", errno);
}

void registerOperatorLog(Host& host) {
  // The setting is read when a log is created, not at registration.
  host.registry().add(kLogProgId, TransactionAttribute::None,
                      [&host] { return std::make_shared<OperatorLog>(host.setting(kLogFileSetting)); });
  host.setOperatorReport([&host](const std::string& source, const std::string& message) {
    auto log = std::dynamic_pointer_cast<ILog>(host.create(kLogProgId));
    if (!log) throw AutomationError(static_cast<int32_t>(0x80004002), kLogProgId, "The operator log is not installed");
    // Write takes non-const references, so it gets copies of the const texts.
    std::string s = source, m = message;
    int32_t level = 0;
    log->Write(s, m, level);
  });
}

}  // namespace stovial::suite
