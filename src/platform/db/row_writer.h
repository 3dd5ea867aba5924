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

  // Writes the pending rows in one batch of statements and gives each row's values as the
  // database now holds them (the row's values for a deletion). Raises a conflict error when a
  // row is no longer as it was read; the caller's unit then undoes the batch.
  std::vector<std::vector<Variant>> save(const std::vector<RowPtr>& rows);

 private:
  // One statement that saves (part of) a row, and how its answer is read.
  struct Write {
    size_t row = 0;
    std::string sql;
    std::vector<StoredValue> params;
    std::vector<ColumnKind> kinds;  // of the RETURNING columns
    std::vector<size_t> targets;    // the fields the RETURNING columns fill
    enum class Check { None, RowReturned, RowAffected } check = Check::None;
    std::string conflict;  // the error when the check fails
  };

  void insert(const Row& row, Write& write);
  void update(const Row& row, size_t index, std::vector<Write>& writes);
  void remove(const Row& row, Write& write);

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
