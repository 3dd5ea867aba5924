// Basket header properties: the definitions of the requisitioner's and the office's groups.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dictionary.h"

namespace stovial::records {

// The user's property group first, then the office's group for properties not yet present.
DictionaryPtr getRequisitionHeaderPropertiesWH(const std::string& userId);

// Creates the basket's missing header property rows from the user's definitions.
void CreateRequisitionHeaderPropertiesWH(int32_t requisitionId, const std::string& prefix, const std::string& userId);

}  // namespace stovial::records
