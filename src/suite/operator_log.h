// Orvane.Log stand-in: appends one entry per Write to the site's log file.
#pragma once

#include <string>
#include <string_view>

#include "platform/host.h"
#include "suite/interfaces/log.h"

namespace stovial::suite {

// Host setting naming the log file; without it entries go to standard error.
inline constexpr const char* kLogFileSetting = "log.file";

// An entry is its header line "[time] level N source S" and one line of message. Control
// characters of the source and the message are written escaped (\r, \n, \t, \xHH, \u00HH), so
// no text handed to the log can start a line of its own; each of the two is then capped
// (capEntryText). A file that cannot be written raises, and is reported once on standard error.
class OperatorLog : public ILog {
 public:
  explicit OperatorLog(std::string path) : path_(std::move(path)) {}
  void Write(std::string& source, std::string& message, int32_t& level) override;

 private:
  std::string path_;
};

// Registers "Orvane.Log" and makes it the host's operator report (level 0 entries), reached by
// ProgID at each report, so that a component registered under it later receives them.
void registerOperatorLog(Host& host);

// The text with its control characters (C0, DEL and C1) escaped as the log writes them.
std::string escapeControls(std::string_view text);

// The longest text an entry keeps of its source or message, in bytes.
inline constexpr size_t kMaxEntryText = 4096;
// A text over kMaxEntryText bytes without its middle: its first and last kMaxEntryText / 2 bytes
// (a few fewer, so as not to split a UTF-8 character) around " [... N bytes cut ...] ".
std::string capEntryText(std::string_view text);

}  // namespace stovial::suite
