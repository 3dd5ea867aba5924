// Recordset filters: the criteria texts the callers use, read once and evaluated on rows.
//
//   criteria   := condition { OR condition }
//   condition  := term { AND term }
//   term       := "(" criteria ")" | field operator literal
//   operator   := = | <> | < | > | <= | >=
//   literal    := number | 'text' ('' for a quote) | #date#
//
// A field is a name (case-insensitive) or a [bracketed name]. Texts compare without regard to
// case, flags as 0 and 1, a 'text' against a date field as the date it reads as. A Null value
// matches no condition.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/db/rows.h"

namespace stovial::db {

class Filter {
 public:
  // Raises 3001 for a text it cannot read, an unknown field, a literal the field cannot hold or
  // parentheses nested more than 64 deep. Chains of AND and OR have no such limit.
  static Filter parse(std::string_view criteria, const std::vector<FieldInfo>& fields);
  bool matches(const std::vector<Variant>& values) const;

  struct Node;

 private:
  explicit Filter(std::shared_ptr<const Node> root) : root_(std::move(root)) {}
  std::shared_ptr<const Node> root_;
};

}  // namespace stovial::db
