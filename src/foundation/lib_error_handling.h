// The error sink: one operator log entry per trapped error, and the error raised again with its
// description wrapped in the label and information of the procedure that trapped it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/automation.h"
#include "platform/variant.h"

namespace stovial::foundation {

using Information = std::optional<Variant>;

// The wrapped text: CR LF "ERROR 0x" number CR LF " METHOD: " label CR LF " DESC: " description
// "." CR LF, and " INFO: " information "." CR LF when information is present.
std::string Err_FormatMessage(const std::string& description, int32_t number, const std::string& label,
                              const Information& info = std::nullopt);

// The pending error's record with the wrapped description (Number 0 when nothing is pending).
void Err_GetErrorInfo(const std::string& label, const Information& info, ErrInfo& out);

// One operator log entry for the pending error, or a "Not an actual error" entry.
void Err_WriteLog(int32_t level, const std::string& label, const Information& info = std::nullopt);
void Err_LogError(const std::string& label, const Information& info = std::nullopt);

// With an error pending (inside a catch block): logs it and raises it again, wrapped.
// With nothing pending: writes the "Not an actual error" entry and returns.
void Err_HandleError(const std::string& label, const Information& info = std::nullopt);

// Text of a connection's pending provider errors, or "" (connection may be nothing).
std::string Err_GetConnectionErrors(const AutomationObject* connection);

// ---- Traps ----------------------------------------------------------------------------------
//
// A trap closes what its procedure opened, votes abort where the procedure votes, and hands the
// error to the sink with its label and information:
//
//   return withTrap({"Stovial.RequisitionT.CreateHeaderWH", {}, [&] { CloseRecordset(rs); }, true},
//                   [&] { ... body ... });
struct Trap {
  std::string label;
  std::function<Information()> info;  // evaluated when the error is trapped
  std::function<void()> cleanup;      // closes what was opened
  bool voteAbort = false;
};

// Runs the trap for the error being handled; raises it again through the sink.
[[noreturn]] void handleTrapped(const Trap& trap);

template <class Body>
decltype(auto) withTrap(const Trap& trap, Body&& body) {
  try {
    return body();
  } catch (...) {
    handleTrapped(trap);
  }
}

}  // namespace stovial::foundation
