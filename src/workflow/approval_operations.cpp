// The approval workflow's operations of RequisitionT.
#include "foundation/lib_error_handling.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "platform/db/sql_format.h"
#include "platform/system.h"
#include "records/requisition.h"
#include "records/requisition_t.h"
#include "records/requisition_tables.h"
#include "records/requisition_utilities.h"
#include "records/user_authorization.h"
#include "workflow/handle_requisition_state.h"
#include "workflow/header_transitions.h"
#include "workflow/line_state_machine.h"
#include "workflow/requisition_utilities.h"

namespace stovial::records {

using foundation::withTrap;
namespace ado = db::ado;

namespace {

// Gives the current moment as one text, date and time separated by a blank. Both halves are
// formatted from a single reading of the clock, so they cannot fall on different sides of
// midnight.
std::string nowText() {
  DateValue now = sys::now();
  return sys::formatDateOnly(now) + " " + sys::formatTimeOnly(now);
}

}  // namespace

// Moves one line to `i_ToState` for a user who passes the "UpdateLine" check. The stored status is
// the starting point, so a caller cannot claim another one. A line that is not found, or already
// has the target state, is left unchanged and the call still votes complete.
void RequisitionT::SetLineStateWH(std::string i_sUserID, int32_t i_iReqId, std::string i_sReqPrefix, int32_t i_iLineId,
                                  MalvorStateWH& i_ToState) {
  return inCall(*this, [&] {
    db::RecordsetPtr rs;
    withTrap({"Stovial.RequisitionT.SetLineStateWH", {}, [&] { foundation::closeAll(rs); }, true}, [&] {
      // The lock comes before the status is read, so that the state checked below is still the
      // state being left when the transition runs.
      lockBasket(i_iReqId);
      UserAuthorized(i_sUserID, i_iReqId, i_sReqPrefix, i_iLineId, "UpdateLine");
      const db::SqlFormat& sql = db::sqlFormat();
      rs = foundation::SQL_GetWritableRecordset(
          "SELECT " + lineColumnList() + " FROM REQUISITIONLINE WHERE REQUISITIONID = " + sql.Number(i_iReqId) +
              " AND REQUISITIONLINENUMBER = " + sql.Number(i_iLineId),
          nullptr, ado::adLockOptimistic);
      // The line is named by its basket's prefix too: another prefix finds nothing.
      bool found = !rs->Eof() && samePrefix(rs->Fields()["REQUISITIONERPREFIX"].Value(), i_sReqPrefix);
      int32_t fromState = found ? foundation::Gen_NullToLong(rs->Fields()["LINESTATUS"].Value()) : 0;
      int32_t toState = static_cast<int32_t>(i_ToState);
      if (found && fromState != toState) {
        // The result is not looked at, so this check can refuse a move only by raising. It
        // therefore stands before the row is touched.
        workflow::requireRequisitionerLineState(workflow::readHeaderStatus(i_iReqId), fromState, toState,
                                                "Stovial.SetLineStateWH");
        // The target is on the row before the state machine runs, as a line update leaves it.
        rs->Fields()["LINESTATUS"].SetValue(Variant(toState));
        // The open recordset is passed on with the new status set but no Update called here.
        // `fromState` goes along separately because the row no longer shows it.
        workflow::HandleStateTransitionWH(i_sUserID, rs, fromState, toState);
      }
      foundation::CloseRecordset(rs);
      foundation::MTS_SetComplete();
    });
  });
}

// Records an approver's decision on one basket-level entry, then lets
// CheckUpdateBasketApprovalEntriesWH derive the basket's state from the remaining entries. That
// derived state is the result; a zero state means that no decision was recorded.
MalvorStateWH RequisitionT::UpdateBasketApprovalEntryWH(int32_t iReqId, std::string iPrefix, int32_t& iApprovalID,
                                                        std::string& iUserID, suite::ApprovalStatus iStatus,
                                                        std::string) {
  return inCall(*this, [&]() -> MalvorStateWH {
    constexpr const char* kLabel = "Stovial.RequisitionT.UpdateBasketApprovalEntryWH";
    // Both handles are declared outside the trapped body so that its cleanup can close them when a
    // step in between raises.
    db::ConnectionPtr connection;
    db::RecordsetPtr rs;
    return withTrap({kLabel, {}, [&] { foundation::closeAll(rs, connection); }, true}, [&]() -> MalvorStateWH {
      lockBasket(iReqId);
      int32_t status = static_cast<int32_t>(iStatus);
      // Other values are refused before an entry is read: a call with 23, for instance, raises
      // eInvalidParameter.
      if (status != 22 && status != 21)
        throw AutomationError(
            eInvalidParameter, "Stovial.UpdateBasketApprovalEntryWH",
            "An approver decides with 22 (approve) or 21 (reject), not with " + std::to_string(status));
      const db::SqlFormat& sql = db::sqlFormat();
      // The basket's stored prefix names it in the mails and the switch; another prefix finds
      // nothing.
      workflow::StoredBasket basket = workflow::readStoredBasket(iReqId);
      // With an unknown basket or another prefix `rs` stays null, which the test below treats like
      // a query without rows.
      if (basket.exists && samePrefix(Variant(basket.prefix), iPrefix)) {
        connection = foundation::getConnection();
        rs = foundation::Sql_GetUpdateableRecordset(
            "SELECT APPROVALID, APPROVALSTATUS, ACTIONDATE, DESCRIPTION, SEQUENCENUMBER, PROGRESS, VISIBILITY FROM "
            "APPROVALENTRY WHERE REQUISITIONID = " +
                sql.Number(iReqId) + " AND APPROVALID = " + sql.Number(iApprovalID) +
                " AND USERID = " + sql.Text(iUserID),
            connection, ado::adLockOptimistic);
      }
      // No entry with this id and user in the basket votes abort, whereas an entry that exists but
      // can no longer be decided completes with the zero state.
      if (!rs || rs->Eof()) {
        foundation::closeAll(rs, connection);
        foundation::MTS_SetAbort();
        foundation::Err_HandleError(kLabel);
        return MalvorStateWH{};
      }
      MalvorStateWH result{};
      // Only the active, visible, undecided entry of a basket being approved decides: a hidden
      // alternative, a stale page or an old mail changes nothing.
      bool open = foundation::Gen_NullToLong(rs->Fields()["PROGRESS"].Value()) != 0 &&
                  foundation::Gen_NullToLong(rs->Fields()["VISIBILITY"].Value()) != 0 && basket.status == 22;
      int32_t stored = foundation::Gen_NullToLong(rs->Fields()["APPROVALSTATUS"].Value());
      // Stored 21 and 22 are final here. If an entry was approved (22) and a second call brings
      // 21, the row keeps 22 and the zero state is returned.
      if (open && (stored == 23 || stored == 24)) {
        auto f = rs->Fields();
        f["APPROVALSTATUS"].SetValue(Variant(status));
        f["ACTIONDATE"].SetValue(Variant(nowText()));
        rs->Update();
        // Both texts are copied while the row is still open; the calls after the close need them
        // to tell this entry from the others.
        std::string description = foundation::Gen_NullToString(f["DESCRIPTION"].Value());
        std::string sequence = foundation::Gen_NullToString(f["SEQUENCENUMBER"].Value());
        foundation::closeAll(rs, connection);
        workflow::UpdateBasketVisibilityWH(iReqId, iUserID, Variant(description), Variant(status));
        // Runs after the decision is saved and the visibility updated, because it reads the
        // entries afresh from the table.
        result = CheckUpdateBasketApprovalEntriesWH(iReqId, basket.prefix, iUserID, description, sequence, status);
      }
      foundation::closeAll(rs, connection);
      foundation::MTS_SetComplete();
      return result;
    });
  });
}

// Derives the basket's state after a decision and brings the header to it. A rejection gives 24
// outright. After an approval the other entries decide: 24 if one is rejected, 22 if one still
// stands at 23, otherwise 23.
MalvorStateWH RequisitionT::CheckUpdateBasketApprovalEntriesWH(int32_t requisitionId, std::string prefix,
                                                               std::string userId, const std::string& description,
                                                               const std::string& sequenceNumber, int32_t status) {
  db::ConnectionPtr connection;
  db::RecordsetPtr rs;
  return withTrap({"Stovial.RequisitionT.CheckUpdateBasketApprovalEntriesWH",
                   {},
                   [&] { foundation::closeAll(rs, connection); },
                   true},
                  [&]() -> MalvorStateWH {
                    const db::SqlFormat& sql = db::sqlFormat();
                    const std::string id = sql.Number(requisitionId);
                    int32_t state = 24;
                    if (status != 21) {
                      state = 23;
                      // Leaves out entries sharing both sequence number and description with the
                      // decided one. After a decision on sequence "1", description "A", an
                      // undecided "1"/"A" does not count, while "1"/"B" and "2"/"A" do.
                      rs = foundation::Sql_GetDisconnectedRecordset(
                          "SELECT APPROVALSTATUS FROM APPROVALENTRY WHERE REQUISITIONID = " + id +
                              " AND REQUISITIONLINENUMBER IS NULL AND APPROVALSTATUS <> 22 AND APPROVALSTATUS <> 24 "
                              "AND ((SEQUENCENUMBER = " +
                              sql.Text(sequenceNumber) + " AND DESCRIPTION <> " + sql.Text(description) +
                              ") OR SEQUENCENUMBER <> " + sql.Text(sequenceNumber) + ") ORDER BY SEQUENCENUMBER",
                          nullptr);
                      for (; !rs->Eof(); rs->MoveNext()) {
                        int32_t other = foundation::Gen_NullToLong(rs->Fields()["APPROVALSTATUS"].Value());
                        // A rejection outranks whatever was seen before, so the scan can stop.
                        // Rows 23, 21 give 24; rows 23, 23 give 22; no rows leave 23.
                        if (other == 21) {
                          state = 24;
                          break;
                        }
                        // The scan goes on after a 23, since a later row may still be a rejection.
                        if (other == 23) state = 22;
                      }
                      foundation::CloseRecordset(rs);
                    }
                    workflow::UpdateBasketAppSequenceWH(requisitionId, prefix, state, userId);
                    connection = foundation::getConnection();
                    // The header is read after the sequence update, so the comparison below uses
                    // the status which that call left.
                    rs = foundation::Sql_GetUpdateableRecordset(
                        "SELECT " + headerColumnList() + " FROM REQUISITIONHEADER WHERE REQUISITIONID = " + id,
                        connection, ado::adLockOptimistic);
                    if (!rs->Eof()) {
                      int32_t current = foundation::Gen_NullToLong(rs->Fields()["HEADERSTATUS"].Value());
                      // When approvals are still outstanding the state is 22, and a header already
                      // at 22 needs no transition. Otherwise the user handed on is the header's
                      // USERID, not the approver in `userId`.
                      if (current != state)
                        workflow::UpdateHeaderAndLineStatusWH(
                            requisitionId, prefix, foundation::Gen_NullToString(rs->Fields()["USERID"].Value()),
                            current, state, rs);
                    }
                    foundation::closeAll(rs, connection);
                    foundation::MTS_SetComplete();
                    return static_cast<MalvorStateWH>(state);
                  });
}

// Sets or, with false, clears the hold flag on the user's open entry. Without such an entry
// nothing changes and the call still votes complete.
void RequisitionT::UpdateHoldBasketWH(bool i_bHoldRequistion, int32_t i_lReqID, std::string i_sUserID) {
  return inCall(*this, [&] {
    db::ConnectionPtr connection;
    db::RecordsetPtr rs;
    withTrap({"Stovial.RequisitionT.UpdateHoldBasketWH", {}, [&] { foundation::closeAll(rs, connection); }, true}, [&] {
      lockBasket(i_lReqID);
      connection = foundation::getConnection();
      rs = foundation::Sql_GetUpdateableRecordset(
          "SELECT APPROVALID, HOLDREQUISITION, DESCRIPTION FROM APPROVALENTRY WHERE" +
              workflow::openEntryCondition(i_lReqID, i_sUserID) + " ORDER BY SEQUENCENUMBER",
          connection, ado::adLockOptimistic);
      // If several entries match, just the first in sequence order takes the flag.
      if (!rs->Eof()) {
        rs->Fields()["HOLDREQUISITION"].SetValue(Variant(i_bHoldRequistion));
        std::string description = foundation::Gen_NullToString(rs->Fields()["DESCRIPTION"].Value());
        rs->Update();
        foundation::closeAll(rs, connection);
        // Called without a status, unlike after a decision, as a hold leaves APPROVALSTATUS as it
        // is. The description was copied before the recordset closed.
        workflow::UpdateBasketVisibilityWH(i_lReqID, i_sUserID, Variant(description));
      }
      foundation::closeAll(rs, connection);
      foundation::MTS_SetComplete();
    });
  });
}

// Reads the status and hold flag using the same condition and order as UpdateHoldBasketWH, so both
// pick their entry alike. It takes no basket lock, so the answer may be outdated by the time a
// caller acts on it.
int16_t Requisition::GetBasketApprovalStatusAndHoldValue(std::string i_sUserID, int32_t i_lReqID,
                                                         Variant& o_vHoldRequisition) {
  return inCall(*this, [&]() -> int16_t {
    db::RecordsetPtr rs;
    return withTrap(
        {"Stovial.Requisition.GetBasketApprovalStatusAndHoldValue", {}, [&] { foundation::closeAll(rs); }, true},
        [&]() -> int16_t {
          rs = foundation::Sql_GetDisconnectedRecordset(
              "SELECT APPROVALSTATUS, HOLDREQUISITION FROM APPROVALENTRY WHERE" +
                  workflow::openEntryCondition(i_lReqID, i_sUserID) + " ORDER BY SEQUENCENUMBER",
              nullptr);
          // Without an open entry the caller gets -1 and a hold value of 0. Setting the output
          // first keeps a value from an earlier call from showing through.
          int16_t result = -1;
          o_vHoldRequisition = Variant(int16_t{0});
          if (!rs->Eof()) {
            o_vHoldRequisition = rs->Fields()["HOLDREQUISITION"].Value();
            result = rs->Fields()["APPROVALSTATUS"].Value().toInt16();
          }
          foundation::CloseRecordset(rs);
          return result;
        });
  });
}

}  // namespace stovial::records
