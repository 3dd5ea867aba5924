// The approval workflow's operations of RequisitionT.
#include "foundation/lib_error_handling.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "platform/db/sql_format.h"
#include "records/requisition_t.h"
#include "records/requisition_tables.h"
#include "records/user_authorization.h"
#include "workflow/line_state_machine.h"

namespace stovial::records {

using foundation::withTrap;
namespace ado = db::ado;

void RequisitionT::SetLineStateWH(std::string i_sUserID, int32_t i_iReqId, std::string i_sReqPrefix, int32_t i_iLineId,
                                  MalvorStateWH& i_ToState) {
  return inCall(*this, [&] {
    db::RecordsetPtr rs;
    withTrap({"Stovial.RequisitionT.SetLineStateWH", {}, [&] { foundation::closeAll(rs); }, true}, [&] {
      UserAuthorized(i_sUserID, i_iReqId, i_sReqPrefix, i_iLineId, "UpdateLine");
      const db::SqlFormat& sql = db::sqlFormat();
      rs = foundation::SQL_GetWritableRecordset(
          "SELECT " + lineColumnList() + " FROM REQUISITIONLINE WHERE REQUISITIONID = " + sql.Number(i_iReqId) +
              " AND REQUISITIONLINENUMBER = " + sql.Number(i_iLineId),
          nullptr, ado::adLockOptimistic);
      if (!rs->Eof()) {
        int32_t fromState = foundation::Gen_NullToLong(rs->Fields()["LINESTATUS"].Value());
        int32_t toState = static_cast<int32_t>(i_ToState);
        workflow::requireRequisitionerLineState(workflow::readHeaderStatus(i_iReqId), fromState, toState,
                                                "Stovial.SetLineStateWH");
        // The state machine saves the row where the transition asks for it.
        workflow::HandleStateTransitionWH(i_sUserID, rs, fromState, toState);
      }
      foundation::CloseRecordset(rs);
      foundation::MTS_SetComplete();
    });
  });
}

}  // namespace stovial::records
