#include "fulfilment/erp_integration.h"

namespace stovial::fulfilment {

std::string ERPIntegration_SendBasketSetsToErpWH(DictionaryPtr& set) {
  Variant rule =
      set->Count() == 0 ? Variant(0) : set->entries().front().second.as<Dictionary>()->Item(Variant("RULEID"));
  return "the lines of document rule " + rule.toText() +
         " go to the ERP, which this installation cannot reach yet; they wait for it";
}

}  // namespace stovial::fulfilment
