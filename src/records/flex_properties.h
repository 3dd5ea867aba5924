// Flexible property values: the current value of every database link of a basket header or of
// one line, handed to the approval-rule engine.
//
// A FlexiblePropertyValues collection holds one text per link of the link list, in the list's
// order, keyed by the trimmed link name; values are trimmed and a Null reads as "". The values
// are collected afresh on every call.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dictionary.h"

namespace stovial::records {

// The values of the basket links (basket link list) for a header. A missing header fails.
CollectionPtr GetFlexibleRequisitionPropertiesWH(int32_t requisitionId);

// The values of the line links (line link list) for one line; the user id is not used. A
// missing line fails.
CollectionPtr FlexProperties_GetFlexibleRequisitionPropertiesWH(int32_t requisitionId, const std::string& userId,
                                                                int32_t lineNumber);

}  // namespace stovial::records
