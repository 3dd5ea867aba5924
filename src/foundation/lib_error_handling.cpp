#include "foundation/lib_error_handling.h"

#include "foundation/lib_mts.h"
#include "platform/db/errors.h"
#include "platform/host.h"
#include "platform/text.h"
#include "suite/interfaces/log.h"

namespace stovial::foundation {

namespace {

const char* const kCrLf = "\r\n";

// Creates the operator log without routing a failure back into the sink.
std::shared_ptr<suite::ILog> createLogQuietly() {
  try {
    std::shared_ptr<AutomationObject> object;
    if (auto context = GetObjectContext())
      object = context->CreateInstance(suite::kLogProgId);
    else
      object = CreateObject(suite::kLogProgId);
    return std::dynamic_pointer_cast<suite::ILog>(object);
  } catch (...) {
    return nullptr;
  }
}

void writeEntry(std::string source, std::string message, int32_t level) {
  auto log = createLogQuietly();
  if (!log) return;
  log->Write(source, message, level);
}

}  // namespace

std::string Err_FormatMessage(const std::string& description, int32_t number, const std::string& label,
                              const Information& info) {
  std::string text;
  text.reserve(description.size() + label.size() + 48);
  text += kCrLf;
  text += "ERROR 0x";
  text += hexUpper(number);
  text += kCrLf;
  text += " METHOD: ";
  text += label;
  text += kCrLf;
  text += " DESC: ";
  text += description;
  text += ".";
  text += kCrLf;
  if (info) {
    text += " INFO: ";
    text += info->toText();
    text += ".";
    text += kCrLf;
  }
  return text;
}

void Err_GetErrorInfo(const std::string& label, const Information& info, ErrInfo& out) {
  ErrInfo pending = pendingError().value_or(ErrInfo{});
  out.Number = pending.Number;
  out.Source = pending.Source;
  out.HelpFile = pending.HelpFile;
  out.HelpContext = pending.HelpContext;
  out.Description = Err_FormatMessage(pending.Description, pending.Number, label, info);
}

void Err_WriteLog(int32_t level, const std::string& label, const Information& info) {
  std::optional<ErrInfo> pending = pendingError();
  if (pending && pending->Number != 0) {
    writeEntry(pending->Source, Err_FormatMessage(pending->Description, pending->Number, label, info), level);
  } else {
    writeEntry(label, Err_FormatMessage("Not an actual error", 0, label, info), level);
  }
}

void Err_LogError(const std::string& label, const Information& info) { Err_WriteLog(0, label, info); }

void Err_HandleError(const std::string& label, const Information& info) {
  ErrInfo wrapped;
  Err_GetErrorInfo(label, info, wrapped);
  if (wrapped.Number == 0) {
    Err_LogError(label, info);
    return;
  }
  // The pending error now carries the wrapped description; the log entry is written for it.
  try {
    throw AutomationError(wrapped);
  } catch (...) {
    try {
      Err_LogError(label, info);
    } catch (...) {
    }
  }
  throw AutomationError(wrapped);
}

std::string Err_GetConnectionErrors(const AutomationObject* connection) {
  auto* source = dynamic_cast<const db::ProviderErrorSource*>(connection);
  if (!source) return "";
  std::vector<db::ProviderError> errors = source->providerErrors();
  if (errors.empty()) return "";
  std::string text = "Error(s) from connection object: ";
  int i = 0;
  for (const auto& e : errors) {
    text += " (" + std::to_string(++i) + ")" + e.Description + "[" + std::to_string(e.Number) + "]";
  }
  return text;
}

void handleTrapped(const Trap& trap) {
  if (trap.cleanup) trap.cleanup();
  if (trap.voteAbort) MTS_SetAbort();
  Information info = trap.info ? trap.info() : std::nullopt;
  Err_HandleError(trap.label, info);
  throw;  // unreachable: an error is pending
}

}  // namespace stovial::foundation
