// Basket lines: adding products, new lines and their defaults.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/recordset.h"
#include "platform/dictionary.h"

namespace stovial::records {

// The line key: "REQUISITIONID", "REQUISITIONERPREFIX", "REQUISITIONLINENUMBER".
DictionaryPtr makeLineKey(int32_t requisitionId, const std::string& prefix, int32_t lineNumber);

// Copies the header's ADDRESSID and REQUISITIONERPREFIX, and the id, into the line row.
void getHeaderInfo(const std::string& userId, int32_t requisitionId, db::Recordset& row);

// True when the product's commodity has at least one property definition.
bool RequisitionPropertiesPresent(int32_t productId, const std::string& userId);

// Updates the existing property rows of a line from the four parallel arrays.
void UpdateRequisitionProperties(const Variant& requisitionId, const Variant& lineNumber, const Variant& propertyIds,
                                 const Variant& values, const Variant& mandatories, const Variant& names);

// Applies the caller's fields to a new line row: never the key columns, LINESTATUS or
// REQUISITIONTYPE (whatever the case of the name), nor Null values; a zero DATEREQUIRED becomes
// today.
void applyLineFields(db::Recordset& row, const Variant& names, const Variant& values);

}  // namespace stovial::records
