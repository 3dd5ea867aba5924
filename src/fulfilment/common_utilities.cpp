/*
 * Turns a send set into SQL conditions on baskets and their lines. All four builders start from
 * basketsOf, which groups the entries and drops repeats; the line variants then pass each basket's
 * numbers through linesCondition, which splits long lists. The result is text only: nothing is
 * queried, and the set is not changed.
 */
#include "fulfilment/common_utilities.h"

#include <map>
#include <set>
#include <vector>

#include "platform/db/sql_format.h"

namespace stovial::fulfilment {

namespace {

// The baskets of a set in the order of their first entries, each with its line numbers (as SQL
// literals) in the order of theirs.
struct BasketLines {
  std::string id;
  std::vector<std::string> lines;
};

std::vector<BasketLines> basketsOf(const DictionaryPtr& set) {
  std::vector<BasketLines> baskets;
  // Maps an id to its position in `baskets`; the vector keeps the order of first entries, which
  // the sorted map would lose.
  std::map<std::string, size_t> index;
  std::set<std::pair<std::string, std::string>> seen;
  for (const auto& [key, item] : set->entries()) {
    const Dictionary& entry = *item.as<Dictionary>();
    std::string id = db::sqlFormat().Number(entry.Item(Variant("REQUISITIONID")));
    auto [at, added] = index.emplace(id, baskets.size());
    if (added) baskets.push_back({id, {}});
    std::string number = db::sqlFormat().Number(entry.Item(Variant("REQUISITIONLINENUMBER")));
    if (seen.emplace(id, number).second) baskets[at->second].lines.push_back(number);
  }
  return baskets;
}

// "REQUISITIONLINENUMBER IN (...)" for each list of at most kLineNumbersPerList numbers.
std::vector<std::string> lineLists(const std::vector<std::string>& lines) {
  std::vector<std::string> lists;
  // 1200 lines give lists starting at 0, 500 and 1000, holding 500, 500 and 200 numbers.
  for (size_t start = 0; start < lines.size(); start += kLineNumbersPerList) {
    std::string list = "REQUISITIONLINENUMBER IN (";
    for (size_t i = start; i < lines.size() && i < start + kLineNumbersPerList; ++i)
      list += (i == start ? "" : ",") + lines[i];
    lists.push_back(list + ")");
  }
  return lists;
}

std::string linesCondition(const std::vector<std::string>& lines) {
  std::vector<std::string> lists = lineLists(lines);
  if (lists.size() == 1) return lists[0];
  std::string any;
  // The outer parentheses are needed because AND binds tighter than OR: without them, the second
  // list would match lines of any basket.
  for (const std::string& list : lists) any += (any.empty() ? "(" : " OR ") + list;
  return any + ")";
}

}  // namespace

std::string FormRequisitionOrClause(DictionaryPtr& set) {
  std::string clause;
  for (const BasketLines& basket : basketsOf(set))
    clause += (clause.empty() ? "" : " OR ") + std::string(" REQUISITIONID = ") + basket.id;
  return clause;
}

std::string FormRequisitionLineOrClause(DictionaryPtr& set) {
  std::string clause;
  for (const BasketLines& basket : basketsOf(set)) {
    if (!clause.empty()) clause += " OR ";
    clause += " (REQUISITIONID = " + basket.id + " AND " + linesCondition(basket.lines) + ")";
  }
  return clause;
}

// Needs a set with at least one entry; an empty one yields only the word Where.
std::string FormRequisitionWhereClause(DictionaryPtr& set) { return " Where" + FormRequisitionOrClause(set); }

std::string FormRequisitionLineWhereClause(DictionaryPtr& set) { return " Where" + FormRequisitionLineOrClause(set); }

}  // namespace stovial::fulfilment
