// The ERP road of warehouse fulfilment: back-end selection (getLdapComponentWH of
// WarehouseUtilities, getLdapComponentForTQSID of ERPIntegration) and the warehouse order of a
// send set.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dictionary.h"

namespace stovial::fulfilment {

// The wrapper component id of the back end serving the warehouse: the one its numeric TQSID
// names, else the default. `tqsId` and `generation` ("VK5" or "VK4", upper case) are written on
// success only. No usable back end raises eNoProperTQSLinkedWH; the trap votes abort.
std::string getLdapComponentWH(const std::string& warehouseCode, int32_t& tqsId, std::string& generation);

// The wrapper component id of the "VK5" back end of an integration server; any other
// generation raises eNoProperTQSLinkedWH (no fall-back to the default).
std::string getLdapComponentForTQSID(int32_t tqsId);

// Hands the set to the ERP as one warehouse order. Returns "" when the order was placed, or the
// reason the set is held back (its lines stay approved and the basket gets an error-log entry).
// This build has no ERP road: every ERP set is held back.
std::string ERPIntegration_SendBasketSetsToErpWH(DictionaryPtr& set);

}  // namespace stovial::fulfilment
