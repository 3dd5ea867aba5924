// Client-side recordsets: every row of a statement's result fetched into memory, with
// navigation, filters, edits kept as pending changes, and saves to the base table of the
// SELECT (immediately on a connected optimistic set, by UpdateBatch in batch mode).
//
// A new row is inserted with the identity column read back; a changed or deleted row is
// located by its key columns and the original values of its changed columns, so a row that
// someone else changed or deleted meanwhile fails the save with a conflict error instead of
// being overwritten. A batch that fails saves none of its rows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation.h"
#include "platform/db/connection.h"
#include "platform/db/constants.h"
#include "platform/db/filter.h"
#include "platform/db/rows.h"

namespace stovial::db {

class Recordset;

// One field of the current row.
class Field {
 public:
  const std::string& Name() const;
  Variant Value() const;  // 3021 without a current row
  void SetValue(const Variant& value);
  Variant OriginalValue() const;  // as read or last saved
  ColumnKind Kind() const;
  const FieldInfo& Info() const;

 private:
  friend class FieldCollection;
  Field(Recordset& recordset, size_t index) : recordset_(&recordset), index_(index) {}
  Recordset* recordset_;
  size_t index_;
};

// The fields of a recordset in select order, by 0-based index or by name (case-insensitive).
class FieldCollection {
 public:
  int32_t Count() const;
  Field Item(int32_t index) const;          // 3265 when out of range
  Field Item(std::string_view name) const;  // 3265 when absent
  Field operator[](int32_t index) const { return Item(index); }
  Field operator[](std::string_view name) const { return Item(name); }
  bool Contains(std::string_view name) const;

 private:
  friend class Recordset;
  explicit FieldCollection(Recordset& recordset) : recordset_(&recordset) {}
  Recordset* recordset_;
};

class Recordset : public AutomationObject {
 public:
  static constexpr const char* kTypeName = "Recordset";
  static std::shared_ptr<Recordset> create() { return std::make_shared<Recordset>(); }
  // An open, disconnected recordset built in memory (results of outside components).
  static std::shared_ptr<Recordset> fabricate(std::vector<FieldInfo> fields, std::vector<std::vector<Variant>> rows,
                                              int32_t lockType = ado::adLockBatchOptimistic);
  // An open read-only recordset on a result (Connection::Execute).
  static std::shared_ptr<Recordset> fromResult(QueryResult result, ConnectionPtr connection);

  Recordset();

  // ---- Properties --------------------------------------------------------------------------
  int32_t CursorLocation() const { return cursorLocation_; }
  void SetCursorLocation(int32_t location);
  int32_t CursorType() const { return cursorType_; }
  void SetCursorType(int32_t type);
  int32_t LockType() const { return lockType_; }
  void SetLockType(int32_t type);  // before Open only
  // The connection saves go to; nothing when disconnected.
  ConnectionPtr ActiveConnection() const;
  // Attaches to `connection`, or disconnects with nothing. Clones share their connection.
  void SetActiveConnection(ConnectionPtr connection);
  const std::string& Source() const { return source_; }

  // ---- Opening and closing -----------------------------------------------------------------
  // Runs `source` on `connection` (or the active connection) and fetches every row. A lock
  // type other than read-only makes the set updatable. Provider errors go to the connection's
  // Errors collection.
  void Open(const std::string& source, ConnectionPtr connection = nullptr, int32_t cursorType = ado::adOpenUnspecified,
            int32_t lockType = ado::adLockUnspecified, int32_t options = ado::adCmdText);
  // Closes; an edit in progress is dropped.
  void Close();
  int32_t State() const { return open_ ? ado::adStateOpen : ado::adStateClosed; }
  // A new recordset on the same rows (changes show in both), with its own position and no
  // filter; lock type unspecified keeps this one's.
  std::shared_ptr<Recordset> Clone(int32_t lockType = ado::adLockUnspecified);

  // ---- Navigation --------------------------------------------------------------------------
  bool Bof() const;  // no visible row
  bool Eof() const;  // past the last row
  int32_t RecordCount() const;
  void MoveFirst();
  void MoveNext();
  FieldCollection Fields() { return FieldCollection(*this); }

  // ---- Changes -----------------------------------------------------------------------------
  int32_t EditMode() const { return editMode_; }
  void AddNew();
  // Ends the current edit; on a connected set that is not batch optimistic saves it now.
  void Update();
  void CancelUpdate();
  // Deletes the current row: at once on a connected set that is not batch optimistic.
  void Delete(int32_t affect = ado::adAffectCurrent);
  // Saves the pending rows (affect all: also rows a filter hides) as one unit.
  void UpdateBatch(int32_t affect = ado::adAffectAll);
  void CancelBatch(int32_t affect = ado::adAffectAll);

  // ---- Filter ------------------------------------------------------------------------------
  const Variant& Filter() const { return filterValue_; }
  // Criteria text (see filter.h), or "" or adFilterNone (0) to clear. 3001 for anything else.
  void SetFilter(const Variant& criteria);

  std::string typeName() const override { return kTypeName; }

 private:
  friend class Field;
  friend class FieldCollection;

  struct Store {  // shared with clones
    std::vector<FieldInfo> fields;
    std::vector<RowPtr> rows;
    ConnectionPtr connection;
  };

  void requireOpen() const;
  void requireUpdatable() const;
  Row& currentRow() const;
  bool connected() const;
  bool immediate() const { return lockType_ != ado::adLockBatchOptimistic && connected(); }
  void finishEdit();
  void dropAddedRow(const RowPtr& row);
  void rebuildView();
  size_t firstVisible(size_t from) const;
  void assign(size_t field, const Variant& value);
  std::vector<RowPtr> pendingRows(int32_t affect) const;
  void save(const std::vector<RowPtr>& rows);
  void load(QueryResult result, ConnectionPtr connection);

  std::shared_ptr<Store> store_;
  bool open_ = false;
  int32_t cursorLocation_ = ado::adUseServer;
  int32_t cursorType_ = ado::adOpenForwardOnly;
  int32_t lockType_ = ado::adLockReadOnly;
  std::string source_;
  std::vector<RowPtr> view_;
  size_t position_ = 0;
  int32_t editMode_ = ado::adEditNone;
  Row backup_;  // the row as it was when the edit in progress began
  size_t positionBeforeAdd_ = 0;
  Variant filterValue_ = Variant(static_cast<int32_t>(ado::adFilterNone));
  std::optional<db::Filter> filter_;
};

using RecordsetPtr = std::shared_ptr<Recordset>;

}  // namespace stovial::db
