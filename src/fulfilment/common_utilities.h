// Clause builders over a send set (module CommonUtilities).
#pragma once

#include <string>

#include "platform/dictionary.h"

namespace stovial::fulfilment {

// " REQUISITIONID = " id for each entry of the set, joined with " OR " ("" for an empty set).
std::string FormRequisitionOrClause(DictionaryPtr& set);
// " (REQUISITIONID = " id " AND REQUISITIONLINENUMBER = " line ")" for each entry, joined with " OR ".
std::string FormRequisitionLineOrClause(DictionaryPtr& set);

// " Where" followed by FormRequisitionOrClause.
std::string FormRequisitionWhereClause(DictionaryPtr& set);
// " Where" followed by FormRequisitionLineOrClause.
std::string FormRequisitionLineWhereClause(DictionaryPtr& set);

}  // namespace stovial::fulfilment
