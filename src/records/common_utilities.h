// Requisition properties: the catalog's property definitions and the line property rows.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/connection.h"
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

}  // namespace stovial::records
