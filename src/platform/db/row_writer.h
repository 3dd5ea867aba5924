// Saving the pending rows of a recordset: INSERT into the base table with the identity and
// defaults read back, UPDATE and DELETE located by key and original values.
#pragma once

#include <vector>

#include "platform/db/rows.h"
#include "platform/db/session.h"

namespace stovial::db {

class RowWriter {
 public:
  RowWriter(Session& session, const std::vector<FieldInfo>& fields) : session_(session), fields_(fields) {}

  // Writes one pending row and gives its values as the database now holds them (the row's
  // values for a deletion). Raises a conflict error when the row is no longer as it was read.
  std::vector<Variant> save(const Row& row);

 private:
  std::vector<Variant> insert(const Row& row);
  std::vector<Variant> update(const Row& row);
  void remove(const Row& row);

  const TableInfo& primaryTable();
  const TableColumn& columnOf(const TableInfo& table, size_t field) const;
  // The WHERE clause locating the stored row by the table's key columns.
  std::string keyCondition(const TableInfo& table, const Row& row, std::vector<StoredValue>& params,
                           std::string& described);
  // RETURNING of every selected column of `table`; `targets` receives their field indexes.
  std::string returning(const TableInfo& table, std::vector<size_t>& targets, std::vector<ColumnKind>& kinds) const;

  Session& session_;
  const std::vector<FieldInfo>& fields_;
};

}  // namespace stovial::db
