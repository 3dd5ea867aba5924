/*
 * Writes the STATUS of baskets, tests whether their lines have all reached given states, saves
 * callers' recordsets and moves approval entries to substitutes. A hand-over starts either in the
 * scheduled job, which lists entry ids and gives each its own transaction, or in
 * RequisitionT::TransferBasket, which takes one approver's basket-level entries. Both take the
 * basket's lock before they read its status, and both meet in transferRow, which picks the
 * line-level or the basket-level procedure. That procedure looks for a reason, chooses the new
 * approver, inserts the copy, sends any mail and marks the replaced entry last. An empty approver
 * id means "nothing changed" all the way up to the callers.
 */
#include "workflow/warehouse_utilities.h"

#include <cmath>
#include <vector>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "notifications/common_utilities.h"
#include "notifications/warehouse_utilities.h"
#include "platform/db/sql_format.h"
#include "platform/system.h"
#include "platform/text.h"
#include "records/basket_headers.h"
#include "records/enums.h"
#include "records/requisition_t.h"
#include "records/requisition_tables.h"
#include "records/requisition_utilities.h"
#include "records/user_authorization.h"
#include "workflow/approval_entries.h"
#include "workflow/line_state_machine.h"

namespace stovial::workflow {

using foundation::withTrap;

// The sign of requisitionId selects the scope: below 0 the rows are found by userId, otherwise by
// the id. The scope is tested before the closing state, so a call for a whole user writes STATUS
// alone, with no HEADERSTATUS and no log row, whichever state is passed.
void SetHeaderStateWH(std::string& userId, int32_t& requisitionId, std::string& prefix, int32_t& state) {
  db::ConnectionPtr connection;
  withTrap({"Stovial.warehouseutilities.SetHeaderStateWH", {}, [&] { foundation::closeAll(connection); }, true}, [&] {
    // Runs ahead of every branch, so the state 4 path, which returns early, is checked as well.
    records::UserAuthorized(userId, requisitionId, prefix, 0, "UpdateHeader");
    // State 4 is never written to STATUS here; the two records functions do the work, and the
    // return comes before a connection is opened.
    if (state == 4) {
      if (requisitionId < 0)
        records::SetHeaderNonCurrentByUserID(userId);
      else
        records::SetHeaderNonCurrentByReqID(requisitionId);
      return;
    }
    const db::SqlFormat& sql = db::sqlFormat();
    connection = foundation::getConnection();
    if (requisitionId < 0) {
      connection->Execute("UPDATE REQUISITIONHEADER SET STATUS = " + sql.Number(state) +
                          " WHERE USERID = " + sql.Text(userId));
    } else if (state == records::kClosedHeaderStatus) {
      // Both columns go in one UPDATE, so the row cannot show the closing STATUS without
      // HEADERSTATUS 26. The log row below repeats the same 26 and has to change together with it.
      connection->Execute("UPDATE REQUISITIONHEADER SET STATUS = " + sql.Number(state) +
                          ", HEADERSTATUS = " + sql.Number(26) + " WHERE REQUISITIONID = " + sql.Number(requisitionId));
      records::InsertRequisitionLog(requisitionId, 26);
    } else {
      connection->Execute("UPDATE REQUISITIONHEADER SET STATUS = " + sql.Number(state) +
                          " WHERE REQUISITIONID = " + sql.Number(requisitionId));
    }
    foundation::Sql_CloseConnection(connection);
  });
}

namespace {

// Whether no line of the basket matches the condition on LINESTATUS.
bool noLineWhere(const char* label, int32_t requisitionId, const std::string& condition) {
  db::RecordsetPtr rs;
  // The question is asked in the negative: the query looks for a line that breaks the rule, and an
  // empty result means yes. A basket without lines therefore gives true, and so does a line whose
  // LINESTATUS is NULL, because SQL matches NULL with neither <> nor NOT IN.
  return withTrap({label, {}, [&] { foundation::closeAll(rs); }, true}, [&] {
    rs = foundation::Sql_GetDisconnectedRecordset(
        "SELECT REQUISITIONLINENUMBER FROM REQUISITIONLINE WHERE REQUISITIONID = " +
            db::sqlFormat().Number(requisitionId) + " AND " + condition,
        nullptr);
    // Eof is read before the recordset is closed, since a closed one can no longer answer it.
    bool none = rs->Eof();
    foundation::CloseRecordset(rs);
    return none;
  });
}

}  // namespace

bool AllLinesWithStateWH(int32_t requisitionId, int32_t state) {
  return noLineWhere("Stovial.WarehouseUtilities.AllLinesWithStateWH", requisitionId,
                     "LINESTATUS <> " + db::sqlFormat().Number(state));
}

// With lines in 24, 26 and 22 the condition finds the line in 22 and the answer is false; once
// that line reaches 28 nothing is found and the answer is true.
bool AllLinesFinishedWH(int32_t requisitionId) {
  return noLineWhere("Stovial.WarehouseUtilities.AllLinesFinishedWH", requisitionId, "LINESTATUS NOT IN (24, 26, 28)");
}

// The cursor location decides how the changes are written. A server-side set is still tied to its
// own connection and updates its current row there; a client-side set may be disconnected, so it
// is given a connection and sends all its pending rows as a batch.
void SaveRecordset(const db::RecordsetPtr& recordset) {
  if (recordset->CursorLocation() != db::ado::adUseClient) {
    recordset->Update();
    return;
  }
  db::ConnectionPtr connection = foundation::getConnection();
  try {
    recordset->SetActiveConnection(connection);
    recordset->UpdateBatch(db::ado::adAffectAll);
  } catch (...) {
    // Closes the connection on failure too, then passes the same exception on to the caller.
    foundation::Sql_CloseConnection(connection);
    throw;
  }
  foundation::Sql_CloseConnection(connection);
}

// ---- Substitutes ------------------------------------------------------------------------------

namespace {

using Outcome = records::EntryTransferOutcome;

std::string nowText() {
  // The clock is read once for both parts; two reads around midnight could join one day's date to
  // the next day's time.
  DateValue now = sys::now();
  return sys::formatDateOnly(now) + " " + sys::formatTimeOnly(now);
}

bool blank(const Variant& value) {
  // The missing, null and empty tests come first so that toText runs only on a real value. Text
  // made up of blanks counts as blank too.
  return value.isMissing() || value.isNull() || value.isEmpty() || trimBlanks(value.toText()).empty();
}
// A null or empty column reads as false, so an unset ENTRYEMAIL sends no mail.
bool flagOf(const Variant& value) { return !value.isNull() && !value.isEmpty() && value.toBool(); }

// An approval type of 0; an empty one is not 0.
bool approvalTypeZero(const Variant& value) { return !value.isNull() && !value.isEmpty() && value.toInt32() == 0; }

// Whether the entry may be handed over at all: a substitute is named, its end date has passed,
// or its approver is out of office.
bool reasonToHandOver(suite::IUser& users, const db::RecordsetPtr& entry, const Variant& substitute) {
  if (!blank(substitute)) return true;
  Variant endDate = entry->Fields()["ENDDATE"].Value();
  // Floor drops the time of day, so an entry stays with its approver through its whole last day.
  // An ENDDATE of 45000.75 gives 45000, which is not below a today of 45000, but is below 45001
  // the day after. A blank ENDDATE never expires.
  if (!blank(endDate) && std::floor(endDate.toDate().days) < sys::today().days) return true;
  return users.IsOutOfOffice(foundation::Gen_NullToString(entry->Fields()["USERID"].Value()));
}

// The approver the entry goes to, "" for none. Nobody approves their own basket, and an entry
// never goes back to its own approver.
std::string newApproverOf(std::shared_ptr<suite::IUser>& users, const db::RecordsetPtr& entry,
                          const Variant& substitute, const std::string& requisitioner) {
  auto f = entry->Fields();
  std::string approver = trimBlanks(foundation::Gen_NullToString(f["USERID"].Value()));
  // Following the chain of substitutes needs both status 23 and a type stored as 0. Without them,
  // only a named substitute who is in the office can take the entry.
  bool chainAllowed =
      foundation::Gen_NullToLong(f["APPROVALSTATUS"].Value()) == 23 && approvalTypeZero(f["APPROVALTYPE"].Value());
  std::string chosen;
  if (!blank(substitute)) {
    std::string named = trimBlanks(substitute.toText());
    // A named substitute who is present is taken directly, whatever the status or type. If that
    // user is away, the search goes on along the substitute's own chain, not the approver's.
    if (!users->IsOutOfOffice(named))
      chosen = named;
    else if (chainAllowed)
      chosen = GetAvailableSubstitute(users, named);
  } else if (chainAllowed) {
    // The search starts behind the approver without asking whether the approver is away, so an
    // entry that is here only for its passed ENDDATE also moves along the chain.
    chosen = GetAvailableSubstitute(users, approver);
  }
  // A forbidden choice ends the search; no further user in the chain is tried. If the chain leads
  // to the requisitioner, the entry stays where it is.
  if (records::sameUserId(chosen, trimBlanks(requisitioner)) || records::sameUserId(chosen, approver)) return "";
  return chosen;
}

// The replaced entry after its hand-over; a copy handed on is hidden.
void markHandedOver(const db::RecordsetPtr& entry, bool basketLevel) {
  auto f = entry->Fields();
  // Status 24 takes the entry out of the selections on 23, so a later run does not hand it over
  // again. This only sets fields; the caller has to call Update.
  f["APPROVALSTATUS"].SetValue(Variant(24));
  f["ACTIONDATE"].SetValue(Variant(nowText()));
  // A filled FROMUSERID shows that the entry was itself received from someone. An original
  // line-level entry meets neither branch and keeps its VISIBILITY.
  if (!blank(f["FROMUSERID"].Value()))
    f["VISIBILITY"].SetValue(Variant(false));
  else if (basketLevel)
    f["VISIBILITY"].SetValue(Variant(true));
}

// A null REQUISITIONLINENUMBER marks an entry for the whole basket, any other value an entry for
// that line.
std::string transferRow(const db::RecordsetPtr& entry, const Variant& substitute) {
  return entry->Fields()["REQUISITIONLINENUMBER"].Value().isNull()
             ? TransferSingleBasketEntrytoSubstitute(entry, substitute)
             : TransferSingleEntryToSubstitute(entry, substitute);
}

// The entries the job takes: only their ids; each is read again in its unit.
std::vector<int32_t> entriesToTransfer() {
  db::RecordsetPtr rs = foundation::Sql_GetDisconnectedRecordset(
      "SELECT APPROVALID FROM APPROVALENTRY WHERE APPROVALSTATUS = 23 and VISIBILITY = 1  AND HOLDREQUISITION = 0  "
      "AND REQUISITIONTYPE = 1 AND REQUISITIONID IN (SELECT REQUISITIONID FROM REQUISITIONHEADER WHERE HEADERSTATUS = "
      "22) ORDER BY APPROVALID",
      nullptr);
  // The list is complete before the first hand-over, so copies inserted during the run are not
  // picked up by the same run.
  std::vector<int32_t> ids;
  for (; !rs->Eof(); rs->MoveNext()) ids.push_back(rs->Fields()["APPROVALID"].Value().toInt32());
  foundation::CloseRecordset(rs);
  return ids;
}

// One entry, inside its unit of work: under the basket's lock, handed over only while it is still
// an active warehouse entry awaiting a decision of a basket in 22.
void transferEntry(int32_t approvalId, Outcome& outcome) {
  const db::SqlFormat& sql = db::sqlFormat();
  // The basket an entry belongs to never changes: read before its lock, to name the lock.
  std::string basket = records::RetrieveField(
      "SELECT REQUISITIONID FROM APPROVALENTRY WHERE APPROVALID = " + sql.Number(approvalId), "REQUISITIONID");
  // The entry can disappear between the listing and this unit; the outcome then keeps its initial
  // kind.
  if (basket.empty()) return;
  int32_t requisitionId = Variant(basket).toInt32();
  // The lock comes before the status and the entry are read, so that both are judged as they stand
  // while the lock is held.
  records::lockBasket(requisitionId);
  StoredBasket stored = readStoredBasket(requisitionId);
  // The label is set before the status test, so the report also names the basket of a skipped
  // entry.
  outcome.label = records::basketLabel(requisitionId, Variant(stored.prefix));
  if (stored.status != 22) return;
  db::ConnectionPtr connection = foundation::getConnection();
  // The conditions of the listing are repeated because the entry may have been decided, hidden or
  // put on hold since then. No row simply means there is nothing to do.
  db::RecordsetPtr entry = foundation::Sql_GetUpdateableRecordset(
      std::string("SELECT ") + kApprovalEntryColumns +
          " FROM APPROVALENTRY WHERE APPROVALID = " + sql.Number(approvalId) +
          " AND APPROVALSTATUS = 23 AND VISIBILITY = 1 AND HOLDREQUISITION = 0 AND REQUISITIONTYPE = 1",
      connection, db::ado::adLockOptimistic);
  if (!entry->Eof()) {
    Variant line = entry->Fields()["REQUISITIONLINENUMBER"].Value();
    if (!line.isNull()) outcome.label += "-" + line.toText();
    outcome.approver = foundation::Gen_NullToString(entry->Fields()["USERID"].Value());
    // No substitute is named here, so the reason must be the approver's absence or a passed
    // ENDDATE, and the new approver must come from the approver's own chain.
    outcome.substitute = transferRow(entry, Variant::missing());
    if (!outcome.substitute.empty()) outcome.kind = Outcome::Kind::HandedOver;
  }
  foundation::closeAll(entry, connection);
}

}  // namespace

void TransferApprovalEntries(records::TransferReport& report) {
  withTrap({"Stovial.WarehouseUtilities.TransferApprovalEntries", {}, {}, false}, [&] {
    for (int32_t approvalId : entriesToTransfer()) {
      Outcome outcome;
      outcome.approvalId = approvalId;
      try {
        // An abort vote comes back as false, not as an exception. Throwing here sends it through
        // the same handler as other failures, so it is logged and counted too.
        if (!runInNewTransaction([&] { transferEntry(approvalId, outcome); }))
          throw AutomationError(records::kTransferEntriesFailed, "Stovial.WarehouseUtilities.TransferApprovalEntries",
                                "The hand-over of approval entry " + std::to_string(approvalId) + " voted abort");
      } catch (const AutomationError& e) {
        foundation::Err_LogError("Stovial.WarehouseUtilities.TransferApprovalEntries",
                                 Variant("approval entry " + std::to_string(approvalId)));
        // The unit may have set HandedOver and a substitute before it failed, so both are
        // overwritten; the label and the old approver stay for the report.
        outcome.kind = Outcome::Kind::Failed;
        outcome.substitute.clear();
        outcome.text = oneLine(e.description());
      }
      // Entries that were left alone are added as well, so the report has one outcome for each id
      // processed.
      report.entries.push_back(std::move(outcome));
    }
    // Raised after the loop, when the report is already filled. Two failures among five entries
    // give "2 of 5".
    if (int32_t failed = report.count(Outcome::Kind::Failed))
      throw AutomationError(records::kTransferEntriesFailed, "Stovial.WarehouseUtilities.TransferApprovalEntries",
                            std::to_string(failed) + " of " + std::to_string(report.entries.size()) +
                                " approval entries could not be handed over; each is in the operator log");
  });
}

int32_t TransferToSubstitute(db::RecordsetPtr& entries, const Variant& substitute) {
  return withTrap({"Stovial.WarehouseUtilities.TransferToSubstitute", {}, {}, true}, [&] {
    int32_t handedOver = 0;
    // The caller's own pointer is reset here, so it must not be used after a call made at the end
    // of the set. After a normal loop the pointer stays valid and stands at the end.
    if (entries->Eof()) {
      entries.reset();
      return handedOver;
    }
    // Starts at the current row without going back to the first. A row that is not handed over is
    // left uncounted and the loop continues.
    for (; !entries->Eof(); entries->MoveNext())
      if (!transferRow(entries, substitute).empty()) ++handedOver;
    return handedOver;
  });
}

std::string TransferSingleEntryToSubstitute(const db::RecordsetPtr& entry, const Variant& substitute) {
  db::ConnectionPtr connection;
  db::RecordsetPtr line;
  const foundation::Trap trap{"Stovial.WarehouseUtilities.TransferSingleEntryToSubstitute",
                              {},
                              [&] { foundation::closeAll(line, connection); },
                              false};
  return withTrap(trap, [&]() -> std::string {
    const db::SqlFormat& sql = db::sqlFormat();
    auto users = foundation::gen_getComponentAs<suite::IUser>(suite::kUserProgId);
    // Tested before any database access, so an entry without a reason costs no query and stays
    // unchanged.
    if (!reasonToHandOver(*users, entry, substitute)) return "";
    auto f = entry->Fields();
    int32_t requisitionId = f["REQUISITIONID"].Value().toInt32();
    int32_t lineNumber = f["REQUISITIONLINENUMBER"].Value().toInt32();
    std::string prefix = foundation::Gen_NullToString(f["REQUISITIONERPREFIX"].Value());
    connection = foundation::getConnection();
    // The line serves two purposes: its existence is a condition for the hand-over, and its
    // columns feed the mail details further down.
    line = foundation::Sql_GetDisconnectedRecordset(
        "SELECT " + records::lineColumnList() + " FROM REQUISITIONLINE  WHERE REQUISITIONID = " +
            sql.Number(requisitionId) + " And REQUISITIONLINENUMBER = " + sql.Number(lineNumber),
        connection);
    std::string newApprover;
    if (!line->Eof())
      newApprover = newApproverOf(users, entry, substitute, records::ReadRequisitionerID(requisitionId, true));
    if (newApprover.empty()) {
      foundation::closeAll(line, connection);
      return "";
    }
    // The old values are taken while the entry is unchanged. The copy must carry the status from
    // before the hand-over, not the 24 that markHandedOver sets.
    std::string replaced = foundation::Gen_NullToString(f["USERID"].Value());
    int32_t status = foundation::Gen_NullToLong(f["APPROVALSTATUS"].Value());
    bool entryEmail = flagOf(f["ENTRYEMAIL"].Value());
    Variant approvalType = f["APPROVALTYPE"].Value();
    InsertedEntry copy;
    // An entry without an approval type passes 2 to its copy. As 2 is not 0, such a copy does not
    // open the chain of substitutes in newApproverOf either. The call fills `copy` with the new
    // ids, which the mail needs.
    InsertApprovalEntryWH(requisitionId, prefix, lineNumber,
                          foundation::Gen_NullToLong(f["CONSOLIDATEDDOCUMENTID"].Value()), newApprover, status,
                          entryEmail, foundation::Gen_NullToString(f["DESCRIPTION"].Value()),
                          foundation::Gen_NullToString(f["SEQUENCENUMBER"].Value()),
                          foundation::Gen_NullToString(f["DETAILEDDESCRIPTION"].Value()),
                          approvalType.isNull() || approvalType.isEmpty() ? int16_t{2} : approvalType.toInt16(),
                          flagOf(f["PROGRESS"].Value()), replaced, flagOf(f["VISIBILITY"].Value()),
                          foundation::Gen_NullToLong(f["REQUISITIONTYPE"].Value()), &copy);
    // The flag is not enough here: an entry in a status other than 23 is copied without a mail.
    if (status == 23 && entryEmail) {
      std::string cc = replaced;
      notifications::SendTandrelEmail(
          newApprover, "", notifications::getLineApprovalSubject(newApprover, requisitionId, prefix, lineNumber),
          notifications::getLineApprovalEmailBody(newApprover, requisitionId, prefix, lineNumber, copy.approvalId,
                                                  copy.uniqueId, approvalType),
          notifications::GetLineMailDetails(newApprover, line), cc);
    }
    // Closed only now because GetLineMailDetails above still reads the line.
    foundation::closeAll(line, connection);
    connection = foundation::getConnection();
    // The entry is attached to the new connection just for its Update and detached before that
    // connection closes, so the caller is not left with a recordset bound to a closed connection.
    entry->SetActiveConnection(connection);
    markHandedOver(entry, false);
    entry->Update();
    entry->SetActiveConnection(nullptr);
    foundation::Sql_CloseConnection(connection);
    return newApprover;
  });
}

std::string TransferSingleBasketEntrytoSubstitute(const db::RecordsetPtr& entry, const Variant& substitute) {
  db::RecordsetPtr lines;
  const foundation::Trap trap{"Stovial.WarehouseUtilities.TransferSingleBasketEntrytoSubstitute",
                              {},
                              [&] { foundation::closeAll(lines); },
                              true};
  return withTrap(trap, [&]() -> std::string {
    auto users = foundation::gen_getComponentAs<suite::IUser>(suite::kUserProgId);
    if (!reasonToHandOver(*users, entry, substitute)) return "";
    auto f = entry->Fields();
    int32_t requisitionId = f["REQUISITIONID"].Value().toInt32();
    std::string prefix = foundation::Gen_NullToString(f["REQUISITIONERPREFIX"].Value());
    // Read only to see whether the basket has any line; the mail details are fetched by
    // requisition id instead.
    lines = foundation::Sql_GetDisconnectedRecordset(
        "SELECT " + records::lineColumnList() +
            " FROM REQUISITIONLINE  WHERE REQUISITIONID = " + db::sqlFormat().Number(requisitionId),
        nullptr);
    std::string newApprover;
    if (!lines->Eof())
      newApprover = newApproverOf(users, entry, substitute, records::ReadRequisitionerID(requisitionId, true));
    if (newApprover.empty()) {
      foundation::closeAll(lines);
      return "";
    }
    std::string replaced = foundation::Gen_NullToString(f["USERID"].Value());
    InsertedEntry copy;
    // The approval type is passed on as it stands, null included, unlike the line-level procedure
    // with its default of 2.
    InsertBasketApprovalEntryWH(requisitionId, prefix, newApprover, f["APPROVALTYPE"].Value(),
                                foundation::Gen_NullToLong(f["APPROVALSTATUS"].Value()),
                                flagOf(f["ENTRYEMAIL"].Value()), foundation::Gen_NullToString(f["DESCRIPTION"].Value()),
                                foundation::Gen_NullToString(f["SEQUENCENUMBER"].Value()),
                                foundation::Gen_NullToString(f["DETAILEDDESCRIPTION"].Value()), replaced,
                                flagOf(f["PROGRESS"].Value()), flagOf(f["VISIBILITY"].Value()), &copy);
    users->SubstituteNotice(newApprover);
    // Here the ENTRYEMAIL flag alone decides, without a test for status 23. The mail quotes the
    // ids of the copy, so it has to follow the insert.
    if (flagOf(f["ENTRYEMAIL"].Value())) {
      std::string cc = replaced;
      notifications::SendTandrelEmail(
          newApprover, "", notifications::getBasketApprovalSubject(newApprover, requisitionId, prefix),
          notifications::getBasketApprovalEmailBody(newApprover, requisitionId, prefix, copy.approvalId, copy.uniqueId),
          notifications::GetBasketDetails(newApprover, requisitionId, prefix), cc);
    }
    foundation::closeAll(lines);
    // Marked after the insert and the mail, which read the entry's old status and flags. Update
    // needs the entry's recordset to be updateable and still connected.
    markHandedOver(entry, true);
    entry->Update();
    return newApprover;
  });
}

std::string GetOutOfOfficeUSer(const std::string& userId, const Variant&, int32_t status) {
  return withTrap({"Stovial.WarehouseUtilities.GetOutOfOfficeUSer", {}, {}, false}, [&] {
    if (status == 23) {
      auto users = foundation::gen_getComponentAs<suite::IUser>(suite::kUserProgId);
      std::string substitute = users->GetSubstitute(userId);
      // Blanks are trimmed for the test only; the name is returned as the component gave it. A
      // single step is taken, with no walk along further substitutes.
      if (!trimBlanks(substitute).empty()) return substitute;
    }
    return userId;
  });
}

std::string GetAvailableSubstitute(std::shared_ptr<suite::IUser>& users, const std::string& userId) {
  // The starting user counts as passed, so a chain that returns to the start ends as well. The
  // list grows by a new user on each turn, so the loop cannot circle. If user1 names user2, who is
  // away, and user2 names user3, who is present, the result is user3; if user2 names user1, it is
  // "".
  std::vector<std::string> visited{trimBlanks(userId)};
  std::string current = visited.front();
  while (true) {
    std::string next = trimBlanks(users->GetSubstitute(current));
    if (next.empty()) return "";
    // Tested before the absence check, so a user already passed is never returned, even if
    // present.
    for (const std::string& user : visited)
      if (records::sameUserId(user, next)) return "";
    if (!users->IsOutOfOffice(next)) return next;
    visited.push_back(next);
    current = next;
  }
}

}  // namespace stovial::workflow

namespace stovial::records {

using foundation::withTrap;

void RequisitionT::TransferBasket(std::string i_sUserID, int32_t i_lReqID, std::string i_sSubstitute) {
  return inCall(*this, [&] {
    db::ConnectionPtr connection;
    db::RecordsetPtr rs;
    const foundation::Trap trap{
        "Stovial.RequisitionT.TransferBasket", {}, [&] { foundation::closeAll(rs, connection); }, true};
    withTrap(trap, [&] {
      // Taken before the requisitioner, the status and the entries are read, so the checks and the
      // hand-over see the same basket.
      lockBasket(i_lReqID);
      const std::string substitute = trimBlanks(i_sSubstitute);
      const std::string requisitioner = ReadRequisitionerID(i_lReqID, true);
      // An unknown requisitioner is left out of the comparison, so an empty id cannot count as a
      // match. newApproverOf applies the same rule silently; here the caller gets an error
      // instead.
      if (sameUserId(substitute, trimBlanks(i_sUserID)) ||
          (!requisitioner.empty() && sameUserId(substitute, trimBlanks(requisitioner))))
        throw AutomationError(eUserNotAuthorized, "Stovial.TransferBasket",
                              "An approval entry of basket " + std::to_string(i_lReqID) +
                                  " cannot be handed to its own approver or to the basket's requisitioner");
      auto users = foundation::gen_getComponentAs<suite::IUser>(suite::kUserProgId);
      // Checked before anything is written, so a refusal leaves the entries as they were.
      if (trimBlanks(users->GetEmailAddress(substitute)).empty())
        throw AutomationError(eInvalidParameter, "Stovial.TransferBasket",
                              "The substitute " + substitute + " has no mail address to receive the approval request");
      // In any other header status nothing is handed over, and the call still completes without an
      // error.
      if (workflow::readHeaderStatus(i_lReqID) == 22) {
        const db::SqlFormat& sql = db::sqlFormat();
        connection = foundation::getConnection();
        // Takes the user's visible basket-level entries awaiting a decision; line-level ones are
        // not selected. The set stays open on this connection because the basket-level hand-over
        // saves each row through it.
        rs = foundation::Sql_GetUpdateableRecordset(
            std::string("SELECT * FROM APPROVALENTRY ") + " WHERE REQUISITIONID = " + sql.Number(i_lReqID) +
                " AND REQUISITIONLINENUMBER is Null " + " AND APPROVALSTATUS = " + sql.Number(23) +
                " AND VISIBILITY = 1 AND USERID = " + sql.Text(i_sUserID),
            connection, db::ado::adLockOptimistic);
        // The named substitute is not necessarily the one who gets the entry: if that user is
        // away, an entry of type 0 goes on along the chain, and one of another type stays with its
        // approver.
        if (!rs->Eof()) workflow::TransferToSubstitute(rs, Variant(substitute));
      }
      foundation::closeAll(rs, connection);
      // Reached only when nothing above has thrown, so the complete vote is given after all the
      // writes.
      foundation::MTS_SetComplete();
    });
  });
}

}  // namespace stovial::records
