// The basket tables: the header and line column lists every whole-row select uses, and the
// value domains of their state columns.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/db/recordset.h"

namespace stovial::records {

// Whole-row column lists, in the order the system selects them ("REQUISITIONID, ...").
const std::string& headerColumnList();
const std::string& lineColumnList();

// Values a new header and a new line receive.
inline constexpr int32_t kNewHeaderStatus = 3;     // MalvorHeaderState::CurrentRequisition
inline constexpr int32_t kClosedHeaderStatus = 2;  // MalvorHeaderState::ClosedRequisition
inline constexpr int32_t kWarehouseRequisitionType = 1;
inline constexpr int32_t kCreatedState = 21;  // MalvorStateWH::CreatedWH

// The number of a new line: the highest existing number plus 1, or 1. `linesNewestFirst` holds
// the basket's lines ordered by REQUISITIONLINENUMBER descending.
int32_t nextLineNumber(db::Recordset& linesNewestFirst);

// Sets the column to Null when it holds -1 (the user and partner lookups' "none").
void nullWhenMinusOne(db::Recordset& rs, const char* column);

// True for the states a header, line or log row may hold (21 to 28).
bool isStoredState(int32_t state);

// Whether a caller's field name names one of the columns: compared as the recordset finds a
// column, without regard to case.
bool namesOneOf(std::string_view name, std::initializer_list<std::string_view> columns);

// Whether a prefix a caller gives names the basket whose REQUISITIONERPREFIX is `stored`: both
// trimmed, without regard to letter case.
bool samePrefix(const Variant& stored, std::string_view given);

// Whether a caller's value leaves a column as it is stored: a blank value (Null, Empty or "")
// matches a blank column, dates and numbers compare as values, texts exactly.
bool sameAsStored(const Variant& value, const Variant& stored);

// The line columns that record what the send did (order keys, back end, document, send flags and
// date); the send and the close write them, callers never do.
bool isSendRecordColumn(std::string_view name);
// What a new line holds in a send-record column: 0 for the flags SENDPO and SENDTOFILE, else Null.
Variant newLineSendRecord(std::string_view name);
// Refuses, with eInvalidParameter raised from `source`, a caller value for a send-record column
// that differs from `stored`.
void requireSendRecordKept(const std::string& name, const Variant& value, const Variant& stored, const char* source);

}  // namespace stovial::records
