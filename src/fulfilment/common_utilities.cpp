#include "fulfilment/common_utilities.h"

#include "platform/db/sql_format.h"

namespace stovial::fulfilment {

namespace {

template <class Term>
std::string joinEntries(const DictionaryPtr& set, Term term) {
  std::string clause;
  for (const auto& [key, item] : set->entries()) {
    if (!clause.empty()) clause += " OR ";
    const Variant& value = item;
    clause += term(*value.as<Dictionary>());
  }
  return clause;
}

}  // namespace

std::string FormRequisitionOrClause(DictionaryPtr& set) {
  return joinEntries(set, [](const Dictionary& entry) {
    return " REQUISITIONID = " + db::sqlFormat().Number(entry.Item(Variant("REQUISITIONID")));
  });
}

std::string FormRequisitionLineOrClause(DictionaryPtr& set) {
  return joinEntries(set, [](const Dictionary& entry) {
    return " (REQUISITIONID = " + db::sqlFormat().Number(entry.Item(Variant("REQUISITIONID"))) +
           " AND REQUISITIONLINENUMBER = " + db::sqlFormat().Number(entry.Item(Variant("REQUISITIONLINENUMBER"))) + ")";
  });
}

std::string FormRequisitionWhereClause(DictionaryPtr& set) { return " Where" + FormRequisitionOrClause(set); }

std::string FormRequisitionLineWhereClause(DictionaryPtr& set) { return " Where" + FormRequisitionLineOrClause(set); }

}  // namespace stovial::fulfilment
