// Error numbers and raising helpers of the database layer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace stovial::db {

// Errors of the data-access objects themselves (connection, recordset, fields).
namespace adoerr {
constexpr int32_t kInvalidArgument = 3001;  // also: a filter criteria text that cannot be read
constexpr int32_t kNoCurrentRecord = 3021;  // BOF or EOF, or the current row was deleted
constexpr int32_t kNotAllowedHere = 3219;   // operation not allowed in this context
constexpr int32_t kNotUpdatable = 3251;     // the recordset does not support updating
constexpr int32_t kItemNotFound = 3265;     // no field of that name or ordinal
constexpr int32_t kObjectClosed = 3704;
constexpr int32_t kObjectOpen = 3705;
constexpr int32_t kInvalidConnection = 3709;  // no open connection for the operation
}  // namespace adoerr

// Errors reported for the provider's work (statements, saves, conversions).
namespace dberr {
constexpr int32_t kUnspecified = static_cast<int32_t>(0x80004005);
constexpr int32_t kNoCommand = static_cast<int32_t>(0x80040E0C);
constexpr int32_t kCannotConvert = static_cast<int32_t>(0x80040E07);
constexpr int32_t kCommandFailed = static_cast<int32_t>(0x80040E14);
constexpr int32_t kIntegrityViolation = static_cast<int32_t>(0x80040E2F);
constexpr int32_t kRowConflict = static_cast<int32_t>(0x80040E38);
}  // namespace dberr

// Raises an AutomationError with the given number, source and description.
[[noreturn]] void raiseDbError(int32_t number, std::string_view source, std::string description);

inline constexpr std::string_view kConnectionSource = "Stovial.Connection";
inline constexpr std::string_view kRecordsetSource = "Stovial.Recordset";

}  // namespace stovial::db
