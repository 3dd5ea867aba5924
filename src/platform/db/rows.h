// The data of a client-side recordset: its fields and rows with their pending changes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/db/values.h"
#include "platform/variant.h"

namespace stovial::db {

// One field of a recordset, in select order.
struct FieldInfo {
  std::string name;
  ColumnKind kind = ColumnKind::Unknown;
  std::string baseTable = {};  // "" for an expression
  std::string baseColumn = {};
};

enum class RowState { Unchanged, New, Modified, Deleted };

struct Row {
  std::vector<Variant> values;
  std::vector<Variant> original;  // as last read from or saved to the database
  std::vector<bool> assigned;     // changed since then
  RowState state = RowState::Unchanged;
  bool stored = true;    // the database has the row (false for a row added and not saved yet)
  bool removed = false;  // gone from the recordset (deleted and saved, or an added row cancelled)

  bool pending() const { return !removed && state != RowState::Unchanged; }
  bool visible() const { return !removed && state != RowState::Deleted; }
};

using RowPtr = std::shared_ptr<Row>;

}  // namespace stovial::db
