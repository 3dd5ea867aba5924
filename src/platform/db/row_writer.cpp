/*
 * Turns the pending rows of a recordset into INSERT, UPDATE and DELETE statements, sends them as
 * one batch and checks the answers. save() first builds the list of writes, then runs it, then
 * matches the results to the writes by position. Insertions and deletions go to one table, the
 * primary one, while an update can give a statement for each table whose fields changed.
 * Parameters are numbered by their place in the list, so the clauses of a statement have to be
 * built in the order of its text. Conflicts come to light only after the batch has run, so the
 * caller must undo it.
 */
#include "platform/db/row_writer.h"

#include <map>

#include "platform/automation.h"
#include "platform/db/errors.h"

namespace stovial::db {

namespace {

std::string qualified(const TableInfo& table, const TableColumn& column) { return table.name + "." + column.name; }

// The kind from the table's schema wins, because it describes the stored column; the field's own
// kind serves only when the schema's is Unknown.
ColumnKind storageKind(const TableColumn& column, const FieldInfo& field) {
  return column.kind != ColumnKind::Unknown ? column.kind : field.kind;
}

// Text of a key value for conflict messages. These are built before the batch runs, so a value
// without a text form gives its type name instead of stopping a save that may well succeed.
std::string shown(const Variant& value) {
  if (value.isNull()) return "Null";
  try {
    return value.isText() ? "'" + value.toText() + "'" : value.toText();
  } catch (const AutomationError&) {
    return value.typeName();
  }
}

[[noreturn]] void cannotSave(const std::string& why) {
  raiseDbError(dberr::kCommandFailed, kRecordsetSource, "The row cannot be saved: " + why);
}

}  // namespace

std::vector<std::vector<Variant>> RowWriter::save(const std::vector<RowPtr>& rows) {
  std::vector<Write> writes;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = *rows[i];
    if (row.state == RowState::Deleted) {
      if (row.stored) remove(row, writes.emplace_back());
    } else if (!row.stored) {
      insert(row, writes.emplace_back());
    } else {
      // An update adds its own writes and sets their row index itself, since one row may need
      // several statements.
      update(row, i, writes);
      continue;
    }
    writes.back().row = i;
  }
  // The statements point into the params and kinds of `writes`, so that vector must not grow or
  // move until the batch has run.
  std::vector<Statement> statements;
  statements.reserve(writes.size());
  for (const auto& w : writes) statements.push_back(Statement{w.sql, &w.params, false, &w.kinds});
  std::vector<QueryResult> results = session_.runBatch(statements);

  std::vector<std::vector<Variant>> saved;
  saved.reserve(rows.size());
  // Starting from the row's own values keeps those that no statement reads back, such as
  // expressions and the values of a deleted row.
  for (const auto& row : rows) saved.push_back(row->values);
  for (size_t k = 0; k < writes.size(); ++k) {
    const Write& w = writes[k];
    const QueryResult& result = results[k];
    if ((w.check == Write::Check::RowReturned && result.rows.empty()) ||
        (w.check == Write::Check::RowAffected && result.rowsAffected == 0))
      raiseDbError(dberr::kRowConflict, kRecordsetSource, w.conflict);
    // The targets stand in the order of the RETURNING columns. Two writes of one row, for two
    // tables, fill different fields of the same saved entry.
    if (!result.rows.empty())
      for (size_t t = 0; t < w.targets.size(); ++t) saved[w.row][w.targets[t]] = result.rows[0][t];
  }
  return saved;
}

// The first field with a base table decides. In a recordset over a join, new and deleted rows
// therefore concern that table alone.
const TableInfo& RowWriter::primaryTable() {
  for (const auto& field : fields_)
    if (!field.baseTable.empty()) return session_.provider().table(field.baseTable);
  cannotSave("its fields are no columns of a table");
}

const TableColumn& RowWriter::columnOf(const TableInfo& table, size_t field) const {
  const TableColumn* column = table.find(fields_[field].baseColumn);
  if (!column) cannotSave("table " + table.name + " has no column " + fields_[field].baseColumn);
  return *column;
}

// Appends to `targets` and `kinds` in step with the column list, so position t means the same
// column in all three. A column selected twice is returned twice, which fills both fields.
std::string RowWriter::returning(const TableInfo& table, std::vector<size_t>& targets,
                                 std::vector<ColumnKind>& kinds) const {
  std::string sql;
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (!equalsNoCase(fields_[i].baseTable, table.name)) continue;
    const TableColumn& column = columnOf(table, i);
    sql += (sql.empty() ? " RETURNING " : ", ") + column.sqlName;
    targets.push_back(i);
    kinds.push_back(storageKind(column, fields_[i]));
  }
  return sql;
}

// Only assigned fields are named, so the database fills the other columns with their defaults, and
// RETURNING brings these back into the row.
void RowWriter::insert(const Row& row, Write& write) {
  const TableInfo& table = primaryTable();
  const Dialect& dialect = session_.dialect();
  std::string columns, values;
  std::vector<StoredValue>& params = write.params;
  std::map<std::string, bool> seen;
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (!row.assigned[i]) continue;
    const FieldInfo& field = fields_[i];
    if (field.baseTable.empty()) cannotSave("field " + field.name + " is no column of a table");
    if (!equalsNoCase(field.baseTable, table.name))
      cannotSave("field " + field.name + " belongs to " + field.baseTable + ", a new row goes to " + table.name);
    const TableColumn& column = columnOf(table, i);
    if (column.identity) {
      // A null or empty value in an identity column counts as not assigned; any other value is
      // refused.
      if (row.values[i].isNull() || row.values[i].isEmpty()) continue;
      cannotSave(qualified(table, column) + " is an identity column: the database assigns its values");
    }
    // SQL allows a column only once in the list, so when two fields show the same column the first
    // assigned one supplies the value.
    if (seen[upperCase(column.name)]) continue;
    seen[upperCase(column.name)] = true;
    // The value is added before its placeholder is made, so size() is its number counted from 1:
    // the second column written gets placeholder(2).
    params.push_back(toStored(row.values[i], storageKind(column, field), qualified(table, column)));
    columns += (columns.empty() ? "" : ", ") + column.sqlName;
    values += (values.empty() ? "" : ", ") + dialect.placeholder(static_cast<int>(params.size()));
  }
  write.sql = "INSERT INTO " + table.sqlName +
              (columns.empty() ? std::string(" DEFAULT VALUES") : " (" + columns + ") VALUES (" + values + ")") +
              returning(table, write.targets, write.kinds);
}

// Adds to `params` after what is already there: behind two SET values, the first key value gets
// placeholder(3). `described` collects the same keys in readable form for the conflict message.
std::string RowWriter::keyCondition(const TableInfo& table, const Row& row, std::vector<StoredValue>& params,
                                    std::string& described) {
  const Dialect& dialect = session_.dialect();
  std::string where;
  bool anyKey = false;
  for (const auto& column : table.columns) {
    if (!column.key) continue;
    anyKey = true;
    size_t field = fields_.size();
    for (size_t i = 0; i < fields_.size(); ++i)
      if (equalsNoCase(fields_[i].baseTable, table.name) && equalsNoCase(fields_[i].baseColumn, column.name)) {
        field = i;
        break;
      }
    if (field == fields_.size())
      cannotSave("the recordset does not select " + qualified(table, column) + ", the key that locates its rows");
    // The original value locates the row, because the key itself may be among the changed fields
    // and the database still holds the old one.
    const Variant& original = row.original[field];
    where += where.empty() ? " WHERE " : " AND ";
    described += (described.empty() ? "" : ", ") + column.name + " = " + shown(original);
    // In SQL a comparison with NULL by = is not true, so a null key needs IS NULL and takes no
    // parameter.
    if (original.isNull()) {
      where += column.sqlName + " IS NULL";
    } else {
      params.push_back(toStored(original, storageKind(column, fields_[field]), qualified(table, column)));
      where += column.sqlName + " = " + dialect.placeholder(static_cast<int>(params.size()));
    }
  }
  // Without a key the WHERE clause would be empty and the statement would reach every row of the
  // table.
  if (!anyKey) cannotSave("table " + table.name + " has no primary key to locate its rows by");
  return where;
}

// Builds one UPDATE for each table with a changed field. For key id and changed column a, the text
// is SET a = placeholder(1) WHERE id = placeholder(2) AND a = placeholder(3), the last two holding
// original values.
void RowWriter::update(const Row& row, size_t index, std::vector<Write>& writes) {
  const Dialect& dialect = session_.dialect();
  // Changed fields grouped by the table they belong to, in select order.
  std::vector<std::string> tables;
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (!row.assigned[i]) continue;
    if (fields_[i].baseTable.empty()) cannotSave("field " + fields_[i].name + " is no column of a table");
    bool known = false;
    for (const auto& t : tables) known = known || equalsNoCase(t, fields_[i].baseTable);
    if (!known) tables.push_back(fields_[i].baseTable);
  }
  for (const auto& tableName : tables) {
    const TableInfo& table = session_.provider().table(tableName);
    Write& write = writes.emplace_back();
    write.row = index;
    std::vector<StoredValue>& params = write.params;
    std::string set, changedCondition, described;
    std::map<std::string, bool> seen;
    for (size_t i = 0; i < fields_.size(); ++i) {
      if (!row.assigned[i] || !equalsNoCase(fields_[i].baseTable, table.name)) continue;
      const TableColumn& column = columnOf(table, i);
      if (seen[upperCase(column.name)]) continue;
      seen[upperCase(column.name)] = true;
      if (column.identity) cannotSave(qualified(table, column) + " is an identity column and cannot be changed");
      ColumnKind kind = storageKind(column, fields_[i]);
      params.push_back(toStored(row.values[i], kind, qualified(table, column)));
      set += (set.empty() ? " SET " : ", ") + column.sqlName + " = " +
             dialect.placeholder(static_cast<int>(params.size()));
    }
    std::string where = keyCondition(table, row, params, described);
    // The changed columns must still hold what was read.
    seen.clear();
    // Key columns are left out here since keyCondition already compares them. Columns that this
    // row did not change are not compared, so another user's change to them is no conflict.
    for (size_t i = 0; i < fields_.size(); ++i) {
      if (!row.assigned[i] || !equalsNoCase(fields_[i].baseTable, table.name)) continue;
      const TableColumn& column = columnOf(table, i);
      if (column.key || seen[upperCase(column.name)]) continue;
      seen[upperCase(column.name)] = true;
      const Variant& original = row.original[i];
      if (original.isNull() || original.isEmpty()) {
        changedCondition += " AND " + column.sqlName + " IS NULL";
      } else {
        params.push_back(toStored(original, storageKind(column, fields_[i]), qualified(table, column)));
        changedCondition += " AND " + column.sqlName + " = " + dialect.placeholder(static_cast<int>(params.size()));
      }
    }
    write.sql =
        "UPDATE " + table.sqlName + set + where + changedCondition + returning(table, write.targets, write.kinds);
    // The table was taken from an assigned field, so RETURNING names at least one column, and an
    // empty answer means that no row matched.
    write.check = Write::Check::RowReturned;
    write.conflict = "The row of " + table.name + " with " + described +
                     " cannot be located for updating: it was changed or deleted since it was read";
  }
}

// Only the key is compared, so a row whose other columns have changed since it was read is still
// deleted. There is no RETURNING, so the check goes by the count of affected rows.
void RowWriter::remove(const Row& row, Write& write) {
  const TableInfo& table = primaryTable();
  std::string described;
  write.sql = "DELETE FROM " + table.sqlName + keyCondition(table, row, write.params, described);
  write.check = Write::Check::RowAffected;
  write.conflict = "The row of " + table.name + " with " + described +
                   " cannot be located for deletion: it was deleted since it was read";
}

}  // namespace stovial::db
