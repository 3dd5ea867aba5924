/*
 * Holds a statement's rows in memory as shared Row objects and tracks what was done to each until
 * it is saved. The store owns the fields, rows and connection and is shared by clones, while each
 * recordset has its own view (pointers to the rows its filter let through), position and edit
 * mode. An edit writes straight into the row; Update ends it by marking the row's state, and
 * pendingRows later collects the marked rows for save. After the writer succeeds, the saved values
 * become the originals that later changes are compared with.
 */
#include "platform/db/recordset.h"

#include <algorithm>

#include "platform/db/errors.h"
#include "platform/db/row_writer.h"

namespace stovial::db {

namespace {

[[noreturn]] void noCurrentRecord() {
  raiseDbError(adoerr::kNoCurrentRecord, kRecordsetSource,
               "Either BOF or EOF is True, or the current record has been deleted; the operation requires a "
               "current record");
}

// With stored false, cancelling or deleting the row simply drops it, as the database has nothing
// to undo.
RowPtr newRow(size_t fieldCount) {
  auto row = std::make_shared<Row>();
  row->values.assign(fieldCount, Variant::null());
  row->original.assign(fieldCount, Variant::null());
  row->assigned.assign(fieldCount, false);
  row->state = RowState::New;
  row->stored = false;
  return row;
}

RowPtr storedRow(std::vector<Variant> values) {
  auto row = std::make_shared<Row>();
  // The copy must come before the move, which empties the parameter.
  row->original = values;
  row->values = std::move(values);
  row->assigned.assign(row->values.size(), false);
  return row;
}

}  // namespace

// ---- Field ----------------------------------------------------------------------------------

const std::string& Field::Name() const { return Info().name; }
const FieldInfo& Field::Info() const { return recordset_->store_->fields[index_]; }
ColumnKind Field::Kind() const { return Info().kind; }
// The row is looked up at each call, so a Field kept across MoveNext reads the new current row. It
// holds a plain pointer and must not outlive its recordset.
Variant Field::Value() const { return recordset_->currentRow().values[index_]; }
Variant Field::OriginalValue() const { return recordset_->currentRow().original[index_]; }
void Field::SetValue(const Variant& value) { recordset_->assign(index_, value); }

// ---- FieldCollection -------------------------------------------------------------------------

int32_t FieldCollection::Count() const {
  recordset_->requireOpen();
  return static_cast<int32_t>(recordset_->store_->fields.size());
}

Field FieldCollection::Item(int32_t index) const {
  recordset_->requireOpen();
  if (index < 0 || static_cast<size_t>(index) >= recordset_->store_->fields.size())
    raiseDbError(
        adoerr::kItemNotFound, kRecordsetSource,
        "Item cannot be found in the collection corresponding to the requested ordinal " + std::to_string(index));
  return Field(*recordset_, static_cast<size_t>(index));
}

Field FieldCollection::Item(std::string_view name) const {
  recordset_->requireOpen();
  const auto& fields = recordset_->store_->fields;
  // When a join returns two fields of the same name, the first in select order is found; the other
  // is reached by index.
  for (size_t i = 0; i < fields.size(); ++i)
    if (equalsNoCase(fields[i].name, name)) return Field(*recordset_, i);
  raiseDbError(adoerr::kItemNotFound, kRecordsetSource,
               "Item cannot be found in the collection corresponding to the requested name " + std::string(name));
}

bool FieldCollection::Contains(std::string_view name) const {
  recordset_->requireOpen();
  for (const auto& field : recordset_->store_->fields)
    if (equalsNoCase(field.name, name)) return true;
  return false;
}

// ---- Recordset: creation, properties ---------------------------------------------------------

Recordset::Recordset() : store_(std::make_shared<Store>()) {}

std::shared_ptr<Recordset> Recordset::fabricate(std::vector<FieldInfo> fields, std::vector<std::vector<Variant>> rows,
                                                int32_t lockType) {
  auto rs = create();
  rs->store_->fields = std::move(fields);
  for (auto& values : rows) {
    // A short row is filled up with nulls and a long one cut, so a field index is valid in each
    // row.
    values.resize(rs->store_->fields.size(), Variant::null());
    rs->store_->rows.push_back(storedRow(std::move(values)));
  }
  rs->cursorLocation_ = ado::adUseClient;
  rs->cursorType_ = ado::adOpenStatic;
  rs->lockType_ = lockType;
  rs->open_ = true;
  rs->rebuildView();
  return rs;
}

std::shared_ptr<Recordset> Recordset::fromResult(QueryResult result, ConnectionPtr connection) {
  auto rs = create();
  // A result without rows gives a closed recordset, on which navigation raises.
  if (result.returnsRows) rs->load(std::move(result), std::move(connection));
  return rs;
}

void Recordset::SetCursorLocation(int32_t location) {
  if (location != ado::adUseClient && location != ado::adUseServer)
    raiseDbError(adoerr::kInvalidArgument, kRecordsetSource,
                 "Cursor location " + std::to_string(location) + " is unknown");
  cursorLocation_ = location;
}

void Recordset::SetCursorType(int32_t type) {
  if (open_) raiseDbError(adoerr::kObjectOpen, kRecordsetSource, "Operation is not allowed when the object is open");
  if (type != ado::adOpenUnspecified) cursorType_ = type;
}

void Recordset::SetLockType(int32_t type) {
  if (open_) raiseDbError(adoerr::kObjectOpen, kRecordsetSource, "Operation is not allowed when the object is open");
  if (type != ado::adLockUnspecified) lockType_ = type;
}

ConnectionPtr Recordset::ActiveConnection() const { return store_->connection; }

// The connection sits in the shared store, so this attaches or disconnects the clones as well.
// Pending changes stay pending until an Update or UpdateBatch.
void Recordset::SetActiveConnection(ConnectionPtr connection) { store_->connection = std::move(connection); }

// ---- Opening and closing ---------------------------------------------------------------------

void Recordset::Open(const std::string& source, ConnectionPtr connection, int32_t cursorType, int32_t lockType,
                     int32_t) {
  if (open_) raiseDbError(adoerr::kObjectOpen, kRecordsetSource, "Operation is not allowed when the object is open");
  if (!connection) connection = store_->connection;
  if (!connection || connection->State() != ado::adStateOpen)
    raiseDbError(adoerr::kInvalidConnection, kRecordsetSource,
                 "The connection cannot be used to perform this operation: it is closed or missing");
  // Both types are set before the query because the lock type decides whether it is asked for an
  // updatable result. They stay set even if the query raises.
  if (cursorType != ado::adOpenUnspecified) cursorType_ = cursorType;
  if (lockType != ado::adLockUnspecified) lockType_ = lockType;
  QueryResult result = connection->query(source, lockType_ != ado::adLockReadOnly);
  source_ = source;
  if (!result.returnsRows) return;  // a statement without rows leaves the recordset closed
  load(std::move(result), std::move(connection));
}

void Recordset::load(QueryResult result, ConnectionPtr connection) {
  // The result goes into a new store instead of the old one, so a recordset still sharing the old
  // store keeps its rows.
  auto store = std::make_shared<Store>();
  for (auto& column : result.columns)
    store->fields.push_back(
        {std::move(column.name), column.kind, std::move(column.baseTable), std::move(column.baseColumn)});
  store->rows.reserve(result.rows.size());
  for (auto& values : result.rows) store->rows.push_back(storedRow(std::move(values)));
  store->connection = std::move(connection);
  store_ = std::move(store);
  open_ = true;
  editMode_ = ado::adEditNone;
  filter_.reset();
  filterValue_ = Variant(static_cast<int32_t>(ado::adFilterNone));
  rebuildView();
}

void Recordset::Close() {
  requireOpen();
  // Must come before the store is let go: a row being added has to be taken out of the shared
  // rows, or clones would keep it.
  if (editMode_ != ado::adEditNone) CancelUpdate();
  open_ = false;
  view_.clear();
  filter_.reset();
  filterValue_ = Variant(static_cast<int32_t>(ado::adFilterNone));
  // The connection goes with the old store, so the next Open needs one passed or attached again.
  // Clones stay open on the old store.
  store_ = std::make_shared<Store>();
}

std::shared_ptr<Recordset> Recordset::Clone(int32_t lockType) {
  requireOpen();
  auto clone = create();
  clone->store_ = store_;
  clone->open_ = true;
  clone->cursorLocation_ = cursorLocation_;
  clone->cursorType_ = cursorType_;
  clone->lockType_ = lockType == ado::adLockUnspecified ? lockType_ : lockType;
  clone->source_ = source_;
  // The clone's view is a list of its own. Edits to rows in both views show at once through the
  // shared pointers, but a row added later enters the other view only when that is rebuilt.
  clone->rebuildView();
  return clone;
}

// ---- Navigation ------------------------------------------------------------------------------

void Recordset::requireOpen() const {
  if (!open_)
    raiseDbError(adoerr::kObjectClosed, kRecordsetSource, "Operation is not allowed when the object is closed");
}

void Recordset::requireUpdatable() const {
  requireOpen();
  if (lockType_ == ado::adLockReadOnly)
    raiseDbError(adoerr::kNotUpdatable, kRecordsetSource,
                 "Current Recordset does not support updating: it was opened read-only");
}

// The position may rest on a row that was deleted after the view was built; that raises just like
// a position past the end.
Row& Recordset::currentRow() const {
  requireOpen();
  if (position_ >= view_.size() || !view_[position_]->visible()) noCurrentRecord();
  return *view_[position_];
}

// Gives view_.size() when no visible row is left, which is the position Eof looks for.
size_t Recordset::firstVisible(size_t from) const {
  while (from < view_.size() && !view_[from]->visible()) ++from;
  return from;
}

// The filter is applied only here. A row edited so that it no longer matches stays in the view
// until the next rebuild.
void Recordset::rebuildView() {
  view_.clear();
  for (const auto& row : store_->rows)
    if (row->visible() && (!filter_ || filter_->matches(row->values))) view_.push_back(row);
  position_ = 0;
}

bool Recordset::Bof() const {
  requireOpen();
  return std::none_of(view_.begin(), view_.end(), [](const RowPtr& r) { return r->visible(); });
}

bool Recordset::Eof() const {
  requireOpen();
  // A deleted current row is not the end while another row is visible, so a loop can delete and
  // then call MoveNext. With three rows and the first deleted, position 0 has no current record,
  // Eof is false and MoveNext goes to 1.
  return position_ >= view_.size() || Bof();
}

int32_t Recordset::RecordCount() const {
  requireOpen();
  return static_cast<int32_t>(std::count_if(view_.begin(), view_.end(), [](const RowPtr& r) { return r->visible(); }));
}

void Recordset::MoveFirst() {
  requireOpen();
  // Leaving a row saves or marks its edit first. If that raises, the position has not moved.
  finishEdit();
  position_ = firstVisible(0);
}

void Recordset::MoveNext() {
  if (Eof()) noCurrentRecord();
  finishEdit();
  position_ = firstVisible(position_ + 1);
}

// ---- Changes ---------------------------------------------------------------------------------

bool Recordset::connected() const { return store_->connection && store_->connection->State() == ado::adStateOpen; }

void Recordset::finishEdit() {
  if (editMode_ != ado::adEditNone) Update();
}

// Changes the value at once but not the row's state, which waits for Update.
void Recordset::assign(size_t field, const Variant& value) {
  requireUpdatable();
  Row& row = currentRow();
  if (editMode_ == ado::adEditNone) {
    // Only the first assignment of an edit takes the backup, so cancelling undoes them all. An
    // added row needs none, because cancelling drops it whole.
    backup_ = row;
    editMode_ = ado::adEditInProgress;
  }
  row.values[field] = value;
  row.assigned[field] = true;
}

void Recordset::AddNew() {
  requireUpdatable();
  // There is one edit mode and one backup, so an open edit has to end before the new row becomes
  // current.
  finishEdit();
  RowPtr row = newRow(store_->fields.size());
  store_->rows.push_back(row);
  positionBeforeAdd_ = position_;
  // Appended without asking the filter, so the new row can be edited even if it would not match.
  view_.push_back(row);
  position_ = view_.size() - 1;
  editMode_ = ado::adEditAdd;
}

void Recordset::Update() {
  requireUpdatable();
  if (editMode_ != ado::adEditNone) {
    Row& row = currentRow();
    // A row not yet in the database stays New however often it is edited, so it is inserted and
    // not updated.
    if (row.state != RowState::Deleted) row.state = row.stored ? RowState::Modified : RowState::New;
    // The edit ends before the save. If the save raises, the row stays pending, and another Update
    // tries it again even with no edit open.
    editMode_ = ado::adEditNone;
  }
  // Takes every pending row of the store, not just the current one, so changes made while
  // disconnected go out too.
  if (immediate()) save(pendingRows(ado::adAffectAll));
}

// Views may still point to the row, so it is marked as well as erased. Pass a pointer held outside
// store_->rows: std::remove shifts those elements while still comparing with it.
void Recordset::dropAddedRow(const RowPtr& row) {
  row->removed = true;
  auto& rows = store_->rows;
  rows.erase(std::remove(rows.begin(), rows.end(), row), rows.end());
}

void Recordset::CancelUpdate() {
  requireOpen();
  if (editMode_ == ado::adEditInProgress) {
    // Goes back to the start of this edit, not to the stored values. If a field read as 1 was set
    // to 2 and updated in batch mode, then set to 3, cancelling gives 2.
    currentRow() = backup_;
  } else if (editMode_ == ado::adEditAdd) {
    RowPtr row = view_[position_];
    dropAddedRow(row);
    view_.erase(view_.begin() + static_cast<std::ptrdiff_t>(position_));
    // AddNew put the row at the end, so the earlier position still fits: from position 1 of three
    // rows the new row stood at 3, and cancelling returns to 1.
    position_ = firstVisible(std::min(positionBeforeAdd_, view_.size()));
  }
  editMode_ = ado::adEditNone;
}

void Recordset::Delete(int32_t affect) {
  requireUpdatable();
  if (affect != ado::adAffectCurrent)
    raiseDbError(adoerr::kInvalidArgument, kRecordsetSource, "Delete removes the current row only");
  RowPtr row = view_.size() > position_ ? view_[position_] : nullptr;
  // Called for its check alone: it raises when row is null or no longer visible, so the lines
  // below can use the pointer.
  currentRow();
  // Drops the unfinished edit. It must come before the state is set, since the backup would
  // overwrite Deleted with the earlier state.
  if (editMode_ == ado::adEditInProgress) *row = backup_;
  editMode_ = ado::adEditNone;
  if (!row->stored) {
    dropAddedRow(row);
    return;
  }
  // The row stays in the view and the position stays on it. If the save below raises, the deletion
  // remains pending and CancelBatch can take it back.
  row->state = RowState::Deleted;
  if (immediate()) save(pendingRows(ado::adAffectAll));
}

std::vector<RowPtr> Recordset::pendingRows(int32_t affect) const {
  std::vector<RowPtr> rows;
  if (affect == ado::adAffectCurrent) {
    if (position_ < view_.size() && view_[position_]->pending()) rows.push_back(view_[position_]);
    return rows;
  }
  // Group means the rows of this view; other values take the whole store. With five changed rows
  // of which the filter shows two, group gives two and all gives five.
  const auto& source = affect == ado::adAffectGroup ? view_ : store_->rows;
  // Deletions first, then changes, then new rows, each in row order.
  for (RowState state : {RowState::Deleted, RowState::Modified, RowState::New})
    for (const auto& row : source)
      if (row->pending() && row->state == state) rows.push_back(row);
  return rows;
}

void Recordset::save(const std::vector<RowPtr>& rows) {
  if (rows.empty()) return;
  if (!connected())
    raiseDbError(adoerr::kInvalidConnection, kRecordsetSource,
                 "The recordset has no open connection to save to; attach one first");
  Connection& connection = *store_->connection;
  // No Row is touched until the whole unit has succeeded. If the writer raises, each row keeps its
  // values and state and can be saved again or cancelled.
  std::vector<std::vector<Variant>> saved = connection.runUnit(rows.size() > 1, [&] {
    RowWriter writer(connection.session(), store_->fields);
    return writer.save(rows);
  });
  // The batch is stored: its values become the rows' originals.
  for (size_t i = 0; i < rows.size(); ++i) {
    // saved runs parallel to rows, so the writer has to return an entry for deleted rows too, or
    // the later ones would get the wrong values.
    Row& row = *rows[i];
    if (row.state == RowState::Deleted) {
      dropAddedRow(rows[i]);
      continue;
    }
    // Takes the values the writer returned, not those assigned, so an identity read back on insert
    // reaches the row. They must be in place before the next line copies them as originals.
    row.values = std::move(saved[i]);
    row.original = row.values;
    row.assigned.assign(row.values.size(), false);
    row.state = RowState::Unchanged;
    row.stored = true;
  }
}

void Recordset::UpdateBatch(int32_t affect) {
  requireUpdatable();
  // Has to run before the rows are collected, because it gives the edited row its state. On a set
  // that saves at once it already saves everything, leaving nothing for the call below.
  finishEdit();
  // save would return quietly with no rows; this check raises without a connection even then.
  if (!connected())
    raiseDbError(adoerr::kInvalidConnection, kRecordsetSource,
                 "The recordset has no open connection to save to; attach one first");
  save(pendingRows(affect));
}

void Recordset::CancelBatch(int32_t affect) {
  requireOpen();
  // Settles the open edit first, so a row still being added leaves both store and view.
  if (editMode_ != ado::adEditNone) CancelUpdate();
  // pendingRows returns a list of its own, so rows can be dropped from the store inside the loop.
  for (const auto& row : pendingRows(affect)) {
    if (!row->stored) {
      dropAddedRow(row);
      continue;
    }
    // Goes back to the values last read or saved, past every Update since: 1 changed to 2 and then
    // to 3 becomes 1 again.
    row->values = row->original;
    row->assigned.assign(row->values.size(), false);
    row->state = RowState::Unchanged;
  }
  rebuildView();  // rows whose deletion was cancelled come back
  position_ = firstVisible(0);
}

// ---- Filter ----------------------------------------------------------------------------------

void Recordset::SetFilter(const Variant& criteria) {
  requireOpen();
  // Ends the edit while its row is still current, as the rebuild below moves the position.
  finishEdit();
  if (criteria.isText() && !trimBlanks(criteria.toText()).empty()) {
    // If the criteria do not parse, the raise comes before the assignment, so the old filter and
    // view stay in force.
    filter_ = db::Filter::parse(criteria.toText(), store_->fields);
  } else if ((criteria.isText() && trimBlanks(criteria.toText()).empty()) ||
             (criteria.isNumeric() && !criteria.isEmpty() && criteria.toDouble() == ado::adFilterNone)) {
    filter_.reset();
  } else {
    raiseDbError(adoerr::kInvalidArgument, kRecordsetSource,
                 "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one "
                 "another: a filter is a criteria text, \"\" or 0");
  }
  // Recorded only once the criteria were accepted, so Filter() reports the one in use.
  filterValue_ = criteria;
  rebuildView();
  position_ = firstVisible(0);
}

}  // namespace stovial::db
