// A requisition's property values in one dictionary, and the address a new basket gets.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dictionary.h"

namespace stovial::foundation {

// Line property values keyed by id "^_^" line number "^_^" property name (REQVALUE as text,
// Null as "").
DictionaryPtr BuildRequisitionPropertyValueDictionary(int32_t requisitionId);
// Header property values keyed by id "^_^" property name.
DictionaryPtr BuildHeaderPropertyValueDictionary(int32_t requisitionId);

// The user's address: the membership record's, else the office's, else the business partner's;
// -1 when none of them has one.
int32_t getTandrelUserAddressID(const std::string& userId);

}  // namespace stovial::foundation
