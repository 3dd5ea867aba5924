// Requisition.UpdateAttachmentsWH: attachments marked internal (kept with the basket) or external
// (published with the warehouse-order document).
#include <set>
#include <vector>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_sql.h"
#include "platform/db/constants.h"
#include "platform/db/sql_format.h"
#include "records/enums.h"
#include "records/requisition.h"
#include "records/requisition_utilities.h"

namespace stovial::records {

using foundation::withTrap;

namespace {

// The elements of a list as file ids, each a 32-bit integer; none when it is no array.
std::vector<int32_t> fileIds(const Variant& list) {
  std::vector<int32_t> ids;
  if (!list.isArray()) return ids;
  const VariantArray& a = list.array();
  for (int32_t i = a.lowerBound(); i <= a.upperBound(); ++i) ids.push_back(a.at(i).toInt32());
  return ids;
}

std::string joined(const std::vector<int32_t>& ids) {
  std::string text;
  for (int32_t id : ids) text += (text.empty() ? "" : ",") + db::sqlFormat().Number(id);
  return text;
}

// Locks the baskets of the files, then refuses when one of them is past approval or being
// approved: what is published with an approved basket is what was approved.
void lockEditableBaskets(const std::string& files) {
  db::RecordsetPtr rs = foundation::Sql_GetDisconnectedRecordset(
      "SELECT DISTINCT REQUISITIONID FROM REQUISITIONATTACHEDFILE WHERE REQUISITIONFILEID IN (" + files + ")", nullptr);
  std::set<int32_t> baskets;
  for (; !rs->Eof(); rs->MoveNext()) baskets.insert(rs->Fields()["REQUISITIONID"].Value().toInt32());
  foundation::CloseRecordset(rs);
  if (baskets.empty()) return;
  for (int32_t basket : baskets) lockBasket(basket);
  rs = foundation::Sql_GetDisconnectedRecordset(
      "SELECT REQUISITIONID, HEADERSTATUS FROM REQUISITIONHEADER WHERE REQUISITIONID IN (" +
          joined(std::vector<int32_t>(baskets.begin(), baskets.end())) + ")",
      nullptr);
  for (; !rs->Eof(); rs->MoveNext()) {
    const int32_t status = foundation::Gen_NullToLong(rs->Fields()["HEADERSTATUS"].Value());
    if (status != static_cast<int32_t>(MalvorStateWH::CreatedWH) &&
        status != static_cast<int32_t>(MalvorStateWH::RejectedWH)) {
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

void Requisition::UpdateAttachmentsWH(Variant i_vIntAttachments, Variant i_vExtAttachments) {
  return inCall(*this, [&] {
    db::ConnectionPtr connection;
    withTrap(
        {"Malvor.Requisition.UpdateAttachmentInternalExternal", {}, [&] { foundation::closeAll(connection); }, false},
        [&] {
      const std::vector<int32_t> internal = fileIds(i_vIntAttachments);
      const std::vector<int32_t> external = fileIds(i_vExtAttachments);
      if (internal.empty() && external.empty()) return;
      std::vector<int32_t> all = external;
      all.insert(all.end(), internal.begin(), internal.end());
      lockEditableBaskets(joined(all));
      std::string sql;
      if (!external.empty())
        sql += "UPDATE REQUISITIONATTACHEDFILE SET INTERNALATTACHMENT = 0 WHERE REQUISITIONFILEID IN (" +
               joined(external) + ");";
      if (!internal.empty())
        sql += "UPDATE REQUISITIONATTACHEDFILE SET INTERNALATTACHMENT = 1 WHERE REQUISITIONFILEID IN (" +
               joined(internal) + ");";
      connection = foundation::getConnection();
      connection->Execute(sql, nullptr, db::ado::adExecuteNoRecords);
      foundation::closeAll(connection);
        });
  });
}

}  // namespace stovial::records
