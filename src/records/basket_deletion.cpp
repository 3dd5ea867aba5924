// RequisitionT.DeleteLineRangeWH, DeleteLineWH, DeleteHeaderWH and DeleteRequisitionsWH: baskets
// and lines with everything that hangs on them.
//
// Each deletion checks first and deletes after: a range with a sent line (25), a basket an open
// send attempt holds, or a line folder holding a read-only file deletes nothing. The attachment
// folders go when the transaction (or the list's unit of that basket) commits, so no folder is
// lost for a basket whose deletion rolled back. Line numbers are given again after a deletion, so
// the lines' rejected-line marks go with them.
#include <set>
#include <vector>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "foundation/tandrel_utilities.h"
#include "platform/db/constants.h"
#include "platform/db/sql_format.h"
#include "platform/dictionary.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/text.h"
#include "records/basket_headers.h"
#include "records/enums.h"
#include "records/requisition_t.h"
#include "records/requisition_tables.h"
#include "records/requisition_utilities.h"
#include "records/user_authorization.h"
#include "records/warehouse_utilities.h"
#include "suite/interfaces/error_log.h"
#include "workflow/approval_entries.h"

namespace stovial::records {

using foundation::Gen_NullToString;
using foundation::withTrap;

namespace {

constexpr int32_t kSent = static_cast<int32_t>(MalvorStateWH::sendWH);

// A folder deleted when the transaction commits; at once outside any transaction. A failure
// after the commit is the operator's to see.
class FolderDeletion : public TransactionEffect {
 public:
  explicit FolderDeletion(std::string path) : path_(std::move(path)) {}
  void commit() noexcept override {
    try {
      if (files::FolderExists(path_)) files::DeleteFolder(path_);
    } catch (const AutomationError& e) {
      reportToOperator("Stovial.RequisitionT.DeleteLineRangeWH",
                       "The attachment folder " + path_ + " could not be deleted: " + oneLine(e.description()));
    }
  }
  void rollback() noexcept override {}

 private:
  std::string path_;
};

void deleteFolderAtCommit(const std::string& path) {
  auto deletion = std::make_shared<FolderDeletion>(path);
  if (auto transaction = innermostTransaction())
    transaction->addEffect(deletion);
  else
    deletion->commit();
}

// What a deletion found before it deleted anything.
struct Checked {
  bool refused = false;
  std::vector<int32_t> lines;
  std::vector<std::string> folders;  // existing attachment folders of the lines (and the header)
};

// Adds the folder of the line (0: the header) when it exists; a read-only file in it refuses.
void checkFolder(int32_t requisitionId, const std::string& prefix, int32_t line, Checked& checked) {
  const std::string folder = GetAttachmentFolderPath(requisitionId, prefix, line);
  if (!files::FolderExists(folder)) return;
  if (files::holdsReadOnlyFile(folder)) checked.refused = true;
  checked.folders.push_back(folder);
}

bool openSendAttempt(int32_t requisitionId) {
  const std::string open =
      RetrieveField("SELECT COUNT(*) AS OPENATTEMPTS FROM SENDATTEMPT WHERE STATE = " + db::sqlFormat().Text("open") +
                        " AND REQUISITIONID = " + db::sqlFormat().Number(requisitionId),
                    "OPENATTEMPTS");
  return Variant(open).toInt32() > 0;
}

// The lines of the range, refused when one is sent, when an open send attempt holds the basket,
// or when a line folder holds a read-only file. `prefix` is the stored one.
Checked checkRange(int32_t requisitionId, const std::string& prefix, int32_t from, int32_t to) {
  const db::SqlFormat& sql = db::sqlFormat();
  db::RecordsetPtr rs = foundation::Sql_GetDisconnectedRecordset(
      "SELECT REQUISITIONLINENUMBER, LINESTATUS FROM REQUISITIONLINE WHERE REQUISITIONID = " +
          sql.Number(requisitionId) + " AND REQUISITIONLINENUMBER >= " + sql.Number(from) +
          " AND REQUISITIONLINENUMBER <= " + sql.Number(to),
      nullptr);
  Checked checked;
  for (; !rs->Eof(); rs->MoveNext()) {
    const int32_t line = rs->Fields()["REQUISITIONLINENUMBER"].Value().toInt32();
    if (foundation::Gen_NullToLong(rs->Fields()["LINESTATUS"].Value()) == kSent) checked.refused = true;
    checked.lines.push_back(line);
    checkFolder(requisitionId, prefix, line, checked);
  }
  foundation::CloseRecordset(rs);
  if (!checked.lines.empty() && openSendAttempt(requisitionId)) checked.refused = true;
  return checked;
}

void deleteLines(int32_t requisitionId, const std::string& prefix, const std::vector<int32_t>& lines) {
  const db::SqlFormat& sql = db::sqlFormat();
  db::ConnectionPtr connection = foundation::getConnection();
  for (int32_t line : lines) {
    const std::string key =
        " WHERE REQUISITIONID = " + sql.Number(requisitionId) + " AND REQUISITIONLINENUMBER = " + sql.Number(line);
    connection->Execute("DELETE FROM REQUISITIONPROPERTIES" + key, nullptr, db::ado::adExecuteNoRecords);
    connection->Execute("DELETE FROM REQUISITIONATTACHEDFILE" + key, nullptr, db::ado::adExecuteNoRecords);
    workflow::DeleteApprovalEntries(requisitionId, prefix, line, true);
    workflow::DeleteApprovalEntriesWH(requisitionId, Variant(line));
    DeleteLogEntries(requisitionId, Variant(line));
    workflow::RemoveLineEntryFromTempRejectedLine(requisitionId, "( " + std::to_string(line) + ")");
    connection->Execute("DELETE FROM REQUISITIONLINE" + key, nullptr, db::ado::adExecuteNoRecords);
  }
  foundation::Sql_CloseConnection(connection);
}

std::string storedPrefix(int32_t requisitionId) {
  return RetrieveField("SELECT REQUISITIONERPREFIX FROM REQUISITIONHEADER WHERE REQUISITIONID = " +
                           db::sqlFormat().Number(requisitionId),
                       "REQUISITIONERPREFIX");
}

// The header row of the basket, disconnected; raises eRequisitionNotFound when there is none.
db::RecordsetPtr readHeader(const std::string& userId, int32_t requisitionId) {
  db::RecordsetPtr header = foundation::Sql_GetDisconnectedRecordset(
      "SELECT " + headerColumnList() +
          " FROM REQUISITIONHEADER WHERE REQUISITIONID = " + db::sqlFormat().Number(requisitionId),
      nullptr);
  if (header->Eof())
    throw AutomationError(eRequisitionNotFound, "Stovial.Header.DeleteWH", foundation::getI18N(userId, "SLBRE0410"));
  return header;
}

// Only the basket's requisitioner or its creator deletes it (a Null column never matches).
void requireOwner(const std::string& userId, db::Recordset& header) {
  auto f = header.Fields();
  Variant owner = f["USERID"].Value(), creator = f["REQCREATEDBY"].Value();
  if ((!owner.isNull() && sameUserId(owner.toText(), userId)) ||
      (!creator.isNull() && sameUserId(creator.toText(), userId)))
    return;
  throw AutomationError(eUserNotAuthorized, "Stovial.User Authorization", foundation::getI18N(userId, "SLBRE0411"));
}

std::string deletionLabel(int32_t requisitionId, const Variant& prefix) {
  return std::to_string(requisitionId) + " - " + Gen_NullToString(prefix);
}

// Deletes the basket under its lock; false (nothing deleted) when part of it cannot go. The
// stored prefix names its folders and notices, never one a caller gives. Casts no vote.
bool deleteBasket(RequisitionT& writer, const std::string& userId, int32_t requisitionId) {
  lockBasket(requisitionId);
  db::RecordsetPtr header = readHeader(userId, requisitionId);
  requireOwner(userId, *header);
  const std::string prefix = Gen_NullToString(header->Fields()["REQUISITIONERPREFIX"].Value());
  foundation::CloseRecordset(header);
  Checked checked = checkRange(requisitionId, prefix, 0, INT32_MAX);
  checkFolder(requisitionId, prefix, 0, checked);
  if (checked.refused) return false;
  deleteLines(requisitionId, prefix, checked.lines);
  const db::SqlFormat& sql = db::sqlFormat();
  const std::string key = " WHERE REQUISITIONID = " + sql.Number(requisitionId);
  SetHeaderNonCurrentByReqID(requisitionId);
  workflow::DeleteBasketApprovalEntries(requisitionId, prefix, eSendMail::ForDelete);
  workflow::DeleteApprovalEntriesWH(requisitionId);
  DeleteLogEntries(requisitionId);
  workflow::DeleteEntryFromTempRejectedLineTable(requisitionId);
  foundation::gen_getComponentAs<suite::IErrorLog>(suite::kErrorLogProgId)
      ->RemoveEntries(2, sql.KeyText(std::to_string(requisitionId) + "-") + "%");
  db::ConnectionPtr connection = foundation::getConnection();
  connection->Execute("DELETE FROM REQUISITIONHEADERPROPERTIES" + key, nullptr, db::ado::adExecuteNoRecords);
  connection->Execute("DELETE FROM REQUISITIONATTACHEDFILE" + key + " AND REQUISITIONLINENUMBER IS NULL", nullptr,
                      db::ado::adExecuteNoRecords);
  Variant noApprover = Variant::missing();
  writer.DeleteAdHocApprover(requisitionId, Variant::missing(), noApprover);
  connection->Execute("DELETE FROM REQUISITIONHEADER" + key, nullptr, db::ado::adExecuteNoRecords);
  foundation::closeAll(connection);
  for (const std::string& folder : checked.folders) deleteFolderAtCommit(folder);
  return true;
}

}  // namespace

bool RequisitionT::DeleteLineRangeWH(std::string iUserID, int32_t iReqId, std::string iPrefix, int32_t iLineFrom,
                                     int32_t iLineTo) {
  return inCall(*this, [&]() -> bool {
    return withTrap({"Stovial.RequisitionT.DeleteLineRangeWH", {}, {}, true}, [&] {
      UserAuthorized(iUserID, iReqId, iPrefix, 0, "DeleteLine");
      lockBasket(iReqId);
      const std::string prefix = storedPrefix(iReqId);
      Checked checked = checkRange(iReqId, prefix, iLineFrom, iLineTo);
      if (checked.refused) {
        foundation::MTS_SetAbort();
        return false;
      }
      deleteLines(iReqId, prefix, checked.lines);
      for (const std::string& folder : checked.folders) deleteFolderAtCommit(folder);
      foundation::MTS_SetComplete();
      return true;
    });
  });
}

bool RequisitionT::DeleteLineWH(std::string iUserID, int32_t iReqId, std::string iPrefix, int32_t iLineNumber) {
  return DeleteLineRangeWH(iUserID, iReqId, iPrefix, iLineNumber, iLineNumber);
}

bool RequisitionT::DeleteHeaderWH(std::string iUserID, int32_t iReqId, std::string) {
  return inCall(*this, [&]() -> bool {
    return withTrap({"Stovial.RequisitionT.DeleteHeaderWH", {}, {}, true}, [&] {
      const bool deleted = deleteBasket(*this, iUserID, iReqId);
      if (deleted)
        foundation::MTS_SetComplete();
      else
        foundation::MTS_SetAbort();
      return deleted;
    });
  });
}

void RequisitionT::DeleteRequisitionsWH(std::string i_sUserID, Variant i_arrRequisitionIDs,
                                        Variant& o_arrSuccessfullReqn, Variant& o_arrFailureReqns) {
  return inCall(*this, [&] {
    const char* const label = "Stovial.RequisitionT.DeleteRequisitionsWH";
    withTrap({label, {}, {}, true}, [&] {
      const VariantArray& list = i_arrRequisitionIDs.array();
      if (list.upperBound() < 0) {
        foundation::MTS_SetComplete();
        return;
      }
      // Every listed basket's owner is checked before the first deletion; an id naming no basket
      // is left out.
      std::vector<std::pair<int32_t, std::string>> baskets;
      std::set<int32_t> seen;
      for (int32_t i = list.lowerBound(); i <= list.upperBound(); ++i) {
        const int32_t id = list.at(i).toInt32();
        if (!seen.insert(id).second) continue;
        db::RecordsetPtr rs = foundation::Sql_GetDisconnectedRecordset(
            "SELECT " + headerColumnList() +
                " FROM REQUISITIONHEADER WHERE REQUISITIONID = " + db::sqlFormat().Number(id),
            nullptr);
        if (!rs->Eof()) {
          requireOwner(i_sUserID, *rs);
          baskets.emplace_back(id, deletionLabel(id, rs->Fields()["REQUISITIONERPREFIX"].Value()));
        }
        foundation::CloseRecordset(rs);
      }
      DictionaryPtr deleted = Dictionary::create(), refused = Dictionary::create();
      int32_t failed = 0;
      for (const auto& [id, basketLabel] : baskets) {
        bool done = false;
        try {
          runInNewTransaction([&, id = id] { done = deleteBasket(*this, i_sUserID, id); });
        } catch (const AutomationError& e) {
          ++failed;
          reportToOperator(label, "Basket " + basketLabel + " was not deleted: " + oneLine(e.description()));
        }
        (done ? deleted : refused)->Add(Variant(basketLabel), Variant(""));
      }
      o_arrSuccessfullReqn = Variant(deleted->Keys());
      o_arrFailureReqns = Variant(refused->Keys());
      if (failed > 0)
        throw AutomationError(eInvalidParameter, label,
                              std::to_string(failed) + " of " + std::to_string(baskets.size()) +
                                  " baskets could not be deleted; each is named in the operator log");
      foundation::MTS_SetComplete();
    });
  });
}

}  // namespace stovial::records
