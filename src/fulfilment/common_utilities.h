// Clause builders over a send set (module CommonUtilities).
//
// A set's entries name a basket (REQUISITIONID) and one of its lines (REQUISITIONLINENUMBER).
// Each basket is named once, in the order of its first entry, however many lines it has, and a
// basket's line numbers go into lists of at most kLineNumbersPerList: the clause of a set of any
// size stays within what both databases parse. Repeated entries count once.
#pragma once

#include <string>

#include "platform/dictionary.h"

namespace stovial::fulfilment {

inline constexpr size_t kLineNumbersPerList = 500;

// " REQUISITIONID = " id for each basket of the set, joined with " OR " ("" for an empty set).
std::string FormRequisitionOrClause(DictionaryPtr& set);
// " (REQUISITIONID = " id " AND REQUISITIONLINENUMBER IN (" lines "))" for each basket, joined
// with " OR "; a basket with more lines than one list holds has its lists joined with " OR " in
// parentheses: " (REQUISITIONID = 7 AND (REQUISITIONLINENUMBER IN (1,...,500) OR
// REQUISITIONLINENUMBER IN (501,...)))".
std::string FormRequisitionLineOrClause(DictionaryPtr& set);

// " Where" followed by FormRequisitionOrClause.
std::string FormRequisitionWhereClause(DictionaryPtr& set);
// " Where" followed by FormRequisitionLineOrClause.
std::string FormRequisitionLineWhereClause(DictionaryPtr& set);

}  // namespace stovial::fulfilment
