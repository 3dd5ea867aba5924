// The values of the data-access enumerations that callers pass and test.
#pragma once

#include <cstdint>

namespace stovial::db::ado {

// Cursor location.
constexpr int32_t adUseServer = 2;
constexpr int32_t adUseClient = 3;
// Cursor types.
constexpr int32_t adOpenUnspecified = -1;
constexpr int32_t adOpenForwardOnly = 0;
constexpr int32_t adOpenKeyset = 1;
constexpr int32_t adOpenDynamic = 2;
constexpr int32_t adOpenStatic = 3;
// Lock types.
constexpr int32_t adLockUnspecified = -1;
constexpr int32_t adLockReadOnly = 1;
constexpr int32_t adLockPessimistic = 2;
constexpr int32_t adLockOptimistic = 3;
constexpr int32_t adLockBatchOptimistic = 4;
// Command types and execute options.
constexpr int32_t adCmdText = 1;
constexpr int32_t adExecuteNoRecords = 128;
// Object state.
constexpr int32_t adStateClosed = 0;
constexpr int32_t adStateOpen = 1;
// Edit mode.
constexpr int32_t adEditNone = 0;
constexpr int32_t adEditInProgress = 1;
constexpr int32_t adEditAdd = 2;
// Rows affected by Delete, UpdateBatch, CancelBatch.
constexpr int32_t adAffectCurrent = 1;
constexpr int32_t adAffectGroup = 2;
constexpr int32_t adAffectAll = 3;
// Filter.
constexpr int32_t adFilterNone = 0;
// Connection modes: adModeRead opens a session that only reads.
constexpr int32_t adModeUnknown = 0;
constexpr int32_t adModeRead = 1;
constexpr int32_t adModeWrite = 2;
constexpr int32_t adModeReadWrite = 3;
// Isolation levels.
constexpr int32_t adXactReadUncommitted = 256;
constexpr int32_t adXactReadCommitted = 4096;
constexpr int32_t adXactRepeatableRead = 65536;
constexpr int32_t adXactSerializable = 1048576;

}  // namespace stovial::db::ado
