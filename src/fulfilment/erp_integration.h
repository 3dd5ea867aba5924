// The ERP road of the scheduled send.
#pragma once

#include <string>

#include "platform/dictionary.h"

namespace stovial::fulfilment {

// Hands the set to the ERP as one warehouse order. Returns "" when the order was placed, or the
// reason the set is held back (its lines stay approved and the basket gets an error-log entry).
// This build has no ERP road: every ERP set is held back.
std::string ERPIntegration_SendBasketSetsToErpWH(DictionaryPtr& set);

}  // namespace stovial::fulfilment
