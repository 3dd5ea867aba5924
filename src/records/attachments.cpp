// RequisitionT.DeleteAttachment and Requisition.deleteAttachmentsWH: attachment rows and their
// files; Requisition.UpdateAttachmentsWH: attachments marked internal (kept with the basket) or
// external (published with the warehouse-order document).
#include <set>
#include <vector>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "platform/db/constants.h"
#include "platform/db/sql_format.h"
#include "platform/files.h"
#include "records/enums.h"
#include "records/requisition.h"
#include "records/requisition_t.h"
#include "records/requisition_utilities.h"
#include "records/user_authorization.h"
#include "records/warehouse_utilities.h"

namespace stovial::records {

using foundation::withTrap;

namespace {

// The elements of a list as file ids, each a 32-bit integer; none when it is no array.
std::vector<int32_t> fileIds(const Variant& list) {
  // The loop runs between the array's own bounds, both included, so it works for any lower bound.
  // An element that does not convert raises, and no partial list is returned.
  std::vector<int32_t> ids;
  if (!list.isArray()) return ids;
  const VariantArray& a = list.array();
  for (int32_t i = a.lowerBound(); i <= a.upperBound(); ++i) ids.push_back(a.at(i).toInt32());
  return ids;
}

// No ids give an empty text, which SQL does not accept between the brackets of IN, so callers
// check for an empty list first.
std::string joined(const std::vector<int32_t>& ids) {
  std::string text;
  for (int32_t id : ids) text += (text.empty() ? "" : ",") + db::sqlFormat().Number(id);
  return text;
}

// Locks the baskets of the files, then refuses when one of them is past approval or being
// approved: what is published with an approved basket is what was approved.
void lockEditableBaskets(const std::string& files) {
  // Ids that match no row are passed over here; when none matches there is nothing to lock or
  // refuse.
  db::RecordsetPtr rs = foundation::Sql_GetDisconnectedRecordset(
      "SELECT DISTINCT REQUISITIONID FROM REQUISITIONATTACHEDFILE WHERE REQUISITIONFILEID IN (" + files + ")", nullptr);
  std::set<int32_t> baskets;
  for (; !rs->Eof(); rs->MoveNext()) baskets.insert(rs->Fields()["REQUISITIONID"].Value().toInt32());
  foundation::CloseRecordset(rs);
  if (baskets.empty()) return;
  // The set is walked in ascending order, so two calls that share baskets ask for the locks in the
  // same order and do not end up each waiting for the other.
  for (int32_t basket : baskets) lockBasket(basket);
  // The states are read only once the locks are held; read earlier, a state could change between
  // the check and the update that follows it.
  rs = foundation::Sql_GetDisconnectedRecordset(
      "SELECT REQUISITIONID, HEADERSTATUS FROM REQUISITIONHEADER WHERE REQUISITIONID IN (" +
          joined(std::vector<int32_t>(baskets.begin(), baskets.end())) + ")",
      nullptr);
  for (; !rs->Eof(); rs->MoveNext()) {
    const int32_t status = foundation::Gen_NullToLong(rs->Fields()["HEADERSTATUS"].Value());
    // One basket in any state but these two refuses the whole call, including files that belong to
    // other baskets.
    if (status != static_cast<int32_t>(MalvorStateWH::CreatedWH) &&
        status != static_cast<int32_t>(MalvorStateWH::RejectedWH)) {
      // The id is taken out before the recordset closes, since the message needs it.
      const int32_t basket = rs->Fields()["REQUISITIONID"].Value().toInt32();
      foundation::CloseRecordset(rs);
      throw AutomationError(eStateTransitionNotAllowed, "Stovial.Requisition",
                            "The attachments of basket " + std::to_string(basket) + " cannot be changed in its state " +
                                std::to_string(status));
    }
  }
  foundation::CloseRecordset(rs);
}

}  // namespace

// Works in a fixed order: permission, lock, the row and its path, a check for other rows using the
// file, then the row and last the file. A failure in an early step leaves both row and file in
// place.
bool RequisitionT::DeleteAttachment(std::string iUserID, int32_t iReqId, std::string iPrefix, int32_t iLine,
                                    int32_t iID) {
  return inCall(*this, [&]() -> bool {
    db::RecordsetPtr rs;
    return withTrap(
        {"Stovial.RequisitionT.DeleteAttachment", {}, [&] { foundation::CloseRecordset(rs); }, true}, [&]() -> bool {
          UserAuthorized(iUserID, iReqId, iPrefix, 0, "DeleteLine");
          lockBasket(iReqId);
          const db::SqlFormat& sql = db::sqlFormat();
          // All three statements below share this condition, so each stays within the one basket
          // and line.
          const std::string key =
              " WHERE REQUISITIONID = " + sql.Number(iReqId) + " AND REQUISITIONLINENUMBER = " + sql.Number(iLine);
          rs = foundation::Sql_GetDisconnectedRecordset(
              "SELECT REQUISITIONFILENAME, REQUISITIONERPREFIX FROM REQUISITIONATTACHEDFILE" + key +
                  " AND REQUISITIONFILEID = " + sql.Number(iID),
              nullptr);
          // Basket, line and file id must match together, so the id of an attachment on another
          // line raises instead of deleting it.
          if (rs->Eof())
            throw AutomationError(eInvalidParameter, "Stovial.RequisitionT",
                                  "The attachment " + std::to_string(iID) + " is not one of the line");
          const std::string name = foundation::Gen_NullToString(rs->Fields()["REQUISITIONFILENAME"].Value());
          const std::string prefix = foundation::Gen_NullToString(rs->Fields()["REQUISITIONERPREFIX"].Value());
          foundation::CloseRecordset(rs);
          // Guarded before anything is deleted.
          const std::string path = attachmentFilePath(GetAttachmentFolderPath(iReqId, prefix, iLine), name);
          // Rows of one line with the same file name can refer to one file on disk. With rows 12
          // and 15 both naming plan.pdf, deleting 12 finds 15 and keeps the file; deleting 15
          // afterwards finds no other row and removes it.
          rs = foundation::Sql_GetDisconnectedRecordset("SELECT REQUISITIONFILEID FROM REQUISITIONATTACHEDFILE" + key +
                                                            " AND REQUISITIONFILEID <> " + sql.Number(iID) +
                                                            " AND REQUISITIONFILENAME = " + sql.Text(name),
                                                        nullptr);
          const bool shared = !rs->Eof();
          foundation::CloseRecordset(rs);
          db::ConnectionPtr connection = foundation::getConnection();
          // The row goes before the file: if this statement raises, the file has not been touched.
          connection->Execute(
              "DELETE FROM REQUISITIONATTACHEDFILE" + key + " AND REQUISITIONFILEID = " + sql.Number(iID), nullptr,
              db::ado::adExecuteNoRecords);
          foundation::closeAll(connection);
          // A file that is already gone is no error; the row is deleted all the same.
          if (!shared && files::FileExists(path)) files::DeleteFile(path);
          foundation::MTS_SetComplete();
          return true;
        });
  });
}

void Requisition::deleteAttachmentsWH(std::string i_sUser, int32_t i_ReqID, std::string i_ReqPrefix, int32_t i_LineNo,
                                      Variant i_arrFileIDs) {
  return inCall(*this, [&] {
    // Stops at the first failure, which the caller receives.
    withTrap({"Stovial.Requisition.deleteAttachmentsWH", {}, {}, false}, [&] {
      // Anything but an array raises a type mismatch here, while an empty array (0 to -1) returns
      // before the writer is created.
      const VariantArray& ids = i_arrFileIDs.array();
      if (ids.upperBound() < 0) return;
      auto writer = foundation::gen_getComponentAs<RequisitionT>(kRequisitionTProgId);
      // Indexes count from 0. Each file gets its own DeleteAttachment call, with its own
      // permission check and lock, and the files after a failing one are not tried.
      for (int32_t i = 0; i <= ids.upperBound(); ++i)
        writer->DeleteAttachment(i_sUser, i_ReqID, i_ReqPrefix, i_LineNo, ids.at(i).toInt32());
    });
  });
}

void Requisition::UpdateAttachmentsWH(Variant i_vIntAttachments, Variant i_vExtAttachments) {
  return inCall(*this, [&] {
    db::ConnectionPtr connection;
    withTrap(
        {"Malvor.Requisition.UpdateAttachmentInternalExternal", {}, [&] { foundation::closeAll(connection); }, false},
        [&] {
      const std::vector<int32_t> internal = fileIds(i_vIntAttachments);
      const std::vector<int32_t> external = fileIds(i_vExtAttachments);
      // Past this point at least one list has an id, so the IN list for the locks and the
      // statement text are never empty.
      if (internal.empty() && external.empty()) return;
      // Both lists are checked together before either update, so a refused basket in one list also
      // stops the changes of the other.
      std::vector<int32_t> all = external;
      all.insert(all.end(), internal.begin(), internal.end());
      lockEditableBaskets(joined(all));
      std::string sql;
      // Externals are set first, so a file in both lists ends as internal: with external 3,5 and
      // internal 5, file 5 is set to 0 and then to 1.
      if (!external.empty())
        sql += "UPDATE REQUISITIONATTACHEDFILE SET INTERNALATTACHMENT = 0 WHERE REQUISITIONFILEID IN (" +
               joined(external) + ");";
      if (!internal.empty())
        sql += "UPDATE REQUISITIONATTACHEDFILE SET INTERNALATTACHMENT = 1 WHERE REQUISITIONFILEID IN (" +
               joined(internal) + ");";
      connection = foundation::getConnection();
      // Both updates go to the database in one Execute call.
      connection->Execute(sql, nullptr, db::ado::adExecuteNoRecords);
      foundation::closeAll(connection);
        });
  });
}

}  // namespace stovial::records
