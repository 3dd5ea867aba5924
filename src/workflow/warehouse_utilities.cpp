#include "workflow/warehouse_utilities.h"

#include "foundation/lib_error_handling.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "platform/db/sql_format.h"
#include "records/basket_headers.h"
#include "records/requisition_tables.h"
#include "records/requisition_utilities.h"
#include "records/user_authorization.h"

namespace stovial::workflow {

using foundation::withTrap;

void SetHeaderStateWH(std::string& userId, int32_t& requisitionId, std::string& prefix, int32_t& state) {
  db::ConnectionPtr connection;
  withTrap({"Stovial.warehouseutilities.SetHeaderStateWH", {}, [&] { foundation::closeAll(connection); }, true}, [&] {
    records::UserAuthorized(userId, requisitionId, prefix, 0, "UpdateHeader");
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
  return withTrap({label, {}, [&] { foundation::closeAll(rs); }, true}, [&] {
    rs = foundation::Sql_GetDisconnectedRecordset(
        "SELECT REQUISITIONLINENUMBER FROM REQUISITIONLINE WHERE REQUISITIONID = " +
            db::sqlFormat().Number(requisitionId) + " AND " + condition,
        nullptr);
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

bool AllLinesFinishedWH(int32_t requisitionId) {
  return noLineWhere("Stovial.WarehouseUtilities.AllLinesFinishedWH", requisitionId, "LINESTATUS NOT IN (24, 26, 28)");
}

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
    foundation::Sql_CloseConnection(connection);
    throw;
  }
  foundation::Sql_CloseConnection(connection);
}

}  // namespace stovial::workflow
