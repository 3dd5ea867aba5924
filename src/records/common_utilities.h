// Requisition properties: the catalog's property definitions and the line property rows.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/dictionary.h"

namespace stovial::records {

// An open connection to the catalog database at read committed; the caller closes it.
db::ConnectionPtr GetCatalogConnection();

// Property id (decimal text) to a collection of "PROPERTYNAME", "VALUE", "MANDATORY", "DATATYPE",
// in property name order. An enumerated property (DATATYPE 3) offers its first listed value.
DictionaryPtr getProperties(int32_t propertyGroupId);

// The definitions of the commodity's property group; empty for an unknown commodity.
DictionaryPtr getRequisitionLineProperties(const std::string& commodityCode);

// 16-bit index of the first element equal to `value`, or -1.
int16_t FindIndexInArray(int32_t value, const Variant& array);

// Creates the line's missing property rows from its commodity's definitions; caller values
// (parallel arrays, each may be missing) replace the defaults of the rows created.
void CreateRequisitionProperties(int32_t requisitionId, const std::string& prefix, int32_t lineNumber,
                                 const std::string& commodityCode, const Variant& propertyIds = Variant::missing(),
                                 const Variant& values = Variant::missing(),
                                 const Variant& mandatories = Variant::missing(),
                                 const Variant& names = Variant::missing());

// ---- Copies of a basket's rows -----------------------------------------------------------------
//
// The copy procedures work in the caller's transaction and vote abort in their traps. Prefixes
// are the stored ones of the source and target rows.

// Copies every field of the source row into the target's new row by name, except the table's key
// columns ("REQUISITIONHEADER": REQUISITIONID; "REQUISITIONLINE": REQUISITIONID and
// REQUISITIONLINENUMBER; "REQUISITIONATTACHEDFILE": REQUISITIONFILEID; names compared exactly)
// and fields the target does not have.
void CopyFields(const std::string& table, db::Recordset& source, db::Recordset& target);

// Adds a copy of each row of `table` meeting `sourceCondition` (the named columns) to the rows
// meeting `targetCondition`, keyed to the target's id, prefix and line; traps under `label`.
void copyRows(const std::string& label, const std::string& table, const std::string& columns,
              const std::string& sourceCondition, const std::string& targetCondition, int32_t targetId,
              const std::string& targetPrefix, const Variant& targetLine);
// The columns of an attachment row that a copy takes (REQUISITIONFILEID is generated anew).
extern const char* const kAttachmentColumns;
// Replaces the target's attachment folder with a copy of the source's (none when it has none).
void copyAttachmentFolder(int32_t sourceId, const std::string& sourcePrefix, int32_t sourceLine, int32_t targetId,
                          const std::string& targetPrefix, int32_t targetLine);

// Adds the source line's REQUISITIONPROPERTIES rows to the target line.
void CopyRequisitionProperties(int32_t sourceId, const std::string& sourcePrefix, int32_t sourceLine, int32_t targetId,
                               const std::string& targetPrefix, int32_t targetLine);

// Adds the source line's REQUISITIONATTACHEDFILE rows to the target line (new file ids, the
// column default for INTERNALATTACHMENT) and copies the line's folder over the target's.
void CopyFileAttachments(int32_t sourceId, const std::string& sourcePrefix, int32_t sourceLine, int32_t targetId,
                         const std::string& targetPrefix, int32_t targetLine);

// Whether the catalog's product is not available today: before or on its effectivity date, on or
// after its expiry date, or disabled. A failure of the catalog raises.
bool IsProductUnavailable(int32_t productId);

}  // namespace stovial::records
