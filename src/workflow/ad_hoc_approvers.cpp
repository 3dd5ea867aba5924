// The ad hoc approvers of a basket's revisions (ADHOCAPPROVER) in RequisitionT: AddAdHocApprover
// and DeleteAdHocApprover keep a revision's list, whose sequential approvers (PARALLELAPPROVER 0)
// are numbered without gaps (an insertion moves the later ones down, a removal moves them up);
// addApproversToList, which the approval page's approve uses, merges them into the stored entries.
#include <string_view>
#include <utility>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "platform/db/sql_format.h"
#include "records/enums.h"
#include "records/requisition_t.h"
#include "records/requisition_tables.h"
#include "records/requisition_utilities.h"
#include "records/user_authorization.h"
#include "suite/interfaces/approval.h"
#include "workflow/approval_entries.h"

namespace stovial::records {

using foundation::withTrap;
namespace ado = db::ado;

namespace {

// The columns the value array holds at fixed indices: 0, 1, 2, 4 and 5.
constexpr std::pair<int32_t, std::string_view> kPlacedColumns[] = {
    {0, "REQUISITIONID"}, {1, "REVISION"}, {2, "APPROVERID"}, {4, "SEQUENCENUMBER"}, {5, "PARALLELAPPROVER"}};

// Refuses field and value arrays that do not name the placed columns at their indices, or whose
// values do not cover every name.
void requirePlacedColumns(const Variant& names, const Variant& values) {
  // This always throws, so the code after each check can rely on what was checked.
  auto refuse = [](const std::string& why) {
    throw AutomationError(eInvalidParameter, "Stovial.AddAdHocApprover", "The ad hoc approver's fields " + why);
  };
  // The array tests come first because array() is only meaningful once both are known to be
  // arrays.
  if (!names.isArray() || !values.isArray() || names.array().dimensions() != 1 || values.array().dimensions() != 1)
    refuse("and values are two one-dimensional arrays");
  const VariantArray& n = names.array();
  const VariantArray& v = values.array();
  // The values may reach further than the names but not less far: with names 0 to 5, values 0 to 7
  // pass and values 0 to 4 are refused.
  if (v.lowerBound() > n.lowerBound() || v.upperBound() < n.upperBound()) refuse("have a value for every name");
  // AddAdHocApprover reads these values by bare index, so a column in another position would put,
  // say, a sequence number where the approver id belongs. Index 3 is left to the caller.
  for (const auto& [index, column] : kPlacedColumns) {
    if (index < n.lowerBound() || index > n.upperBound() || n.at(index).isNull() ||
        !namesOneOf(foundation::Gen_NullToString(n.at(index)), {column}))
      refuse("name " + std::string(column) + " at index " + std::to_string(index));
  }
}

// Whether a PARALLELAPPROVER value marks a sequential approver: it equals 0.
bool sequential(const Variant& parallel) { return !parallel.isNull() && parallel.toDouble() == 0; }

}  // namespace

// Answers false, with nothing written, when the approver is already on the revision's list.
// Otherwise it stores the new row first and then makes room for it among the others.
bool RequisitionT::AddAdHocApprover(Variant& i_aFields, Variant& i_aValues) {
  return inCall(*this, [&]() -> bool {
    db::ConnectionPtr connection;
    db::RecordsetPtr rs;
    const foundation::Trap trap{
        "Malvor.RequisitionT.AddAdHocApprover", {}, [&] { foundation::closeAll(connection, rs); }, true};
    return withTrap(trap, [&] {
      requirePlacedColumns(i_aFields, i_aValues);
      const VariantArray& names = i_aFields.array();
      const VariantArray& values = i_aValues.array();
      const db::SqlFormat& sql = db::sqlFormat();
      // The lock comes before the list is read, since both the check for an existing row and the
      // renumbering need a list that does not change in between.
      lockBasket(values.at(0).toInt32());
      const std::string key = " REQUISITIONID= " + sql.Number(values.at(0).toInt32()) +
                              " AND REVISION = " + sql.Number(values.at(1).toInt32());
      const std::string approver = sql.QuotedString(values.at(2).toText());
      connection = foundation::getConnection();
      rs = foundation::Sql_GetUpdateableRecordset(
          " SELECT * FROM ADHOCAPPROVER WHERE " + key + " AND APPROVERID = " + approver, connection,
          ado::adLockOptimistic);
      if (!rs->Eof()) {
        foundation::closeAll(rs, connection);
        return false;
      }
      rs->AddNew();
      // Null values are not assigned, so those columns stay as AddNew left them.
      for (int32_t i = names.lowerBound(); i <= names.upperBound(); ++i)
        if (!values.at(i).isNull()) rs->Fields()[names.at(i).toText()].SetValue(values.at(i));
      rs->Update();
      foundation::CloseRecordset(rs);
      // The new row is already stored with its number, so it has to be left out by approver id or
      // it would move as well. With A, B, C at 1, 2, 3 and D added at 2, B goes to 3 and C to 4.
      // The update does not look at PARALLELAPPROVER, so parallel rows from that number on move
      // too. Adding a parallel approver moves nobody.
      if (sequential(values.at(5)))
        connection->Execute(std::string(" UPDATE ADHOCAPPROVER ") + " SET SEQUENCENUMBER  = (SEQUENCENUMBER + 1 ) " +
                            " WHERE" + key + " AND APPROVERID <> " + approver +
                            " AND SEQUENCENUMBER >= " + sql.Number(values.at(4).toInt32()));
      foundation::Sql_CloseConnection(connection);
      foundation::MTS_SetComplete();
      return true;
    });
  });
}

// Has two modes: without ids it clears the list with one DELETE, and with an array of ids it
// removes those approvers and closes the gaps they leave.
bool RequisitionT::DeleteAdHocApprover(int32_t i_lReqID, Variant i_lRevision, Variant& i_vApproverID) {
  return inCall(*this, [&]() -> bool {
    db::ConnectionPtr connection;
    db::RecordsetPtr rs;
    const foundation::Trap trap{
        "Malvor.RequisitionT.DeleteAdHocApprover", {}, [&] { foundation::closeAll(connection, rs); }, true};
    return withTrap(trap, [&] {
      const db::SqlFormat& sql = db::sqlFormat();
      lockBasket(i_lReqID);
      connection = foundation::getConnection();
      const bool withoutIds = i_vApproverID.isMissing() || i_vApproverID.isEmpty() || i_vApproverID.isNull();
      // A single id passed as plain text is refused; it has to come inside an array.
      if (!withoutIds && !i_vApproverID.isArray())
        throw AutomationError(eInvalidParameter, "Stovial.DeleteAdHocApprover",
                              "The approvers to remove are an array of approver ids");
      // This mode does not use i_lRevision: the rows of all the requisition's revisions go.
      if (withoutIds) {
        connection->Execute("DELETE FROM ADHOCAPPROVER WHERE REQUISITIONID = " + sql.Number(i_lReqID), nullptr,
                            ado::adExecuteNoRecords);
      } else {
        // With batch locking, the deletions and new numbers stay in the recordset until
        // UpdateBatch, so an error while working through the ids leaves the table as it was.
        rs = foundation::SQL_GetWritableRecordset(
            std::string(" SELECT REQUISITIONID, REVISION, ") + " APPROVERID,SEQUENCENUMBER,PARALLELAPPROVER " +
                " FROM ADHOCAPPROVER " + " WHERE REQUISITIONID = " + sql.Number(i_lReqID) +
                " AND REVISION = " + sql.Number(i_lRevision.toInt32()),
            connection, ado::adLockBatchOptimistic);
        const VariantArray& ids = i_vApproverID.array();
        // Each id is matched in code, on the numbers the removals before it left.
        for (int32_t i = 0; i <= ids.upperBound(); ++i) {
          const std::string id = ids.at(i).toText();
          Variant number, parallel;
          bool found = false;
          for (rs->MoveFirst(); !rs->Eof() && !found; rs->MoveNext()) {
            if (!sameUserId(foundation::Gen_NullToString(rs->Fields()["APPROVERID"].Value()), id)) continue;
            // Number and kind are read before Delete, because the fields of a deleted record can
            // no longer be read.
            number = rs->Fields()["SEQUENCENUMBER"].Value();
            parallel = rs->Fields()["PARALLELAPPROVER"].Value();
            rs->Delete();
            found = true;
          }
          // An id that is not on the list is passed over without an error. Removing a parallel
          // approver, or one without a number, leaves no gap to close.
          if (!found || !sequential(parallel) || number.isNull()) continue;
          // With A, B, C, D at 1 to 4 and the ids B and C, removing B moves C to 2 and D to 3. C
          // is then removed at 2, which moves D to 2, so A and D end at 1 and 2.
          for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
            Variant later = rs->Fields()["SEQUENCENUMBER"].Value();
            if (!later.isNull() && later.toInt32() > number.toInt32())
              rs->Fields()["SEQUENCENUMBER"].SetValue(Variant(later.toInt32() - 1));
          }
        }
        rs->SetActiveConnection(connection);
        rs->UpdateBatch(ado::adAffectAll);
        foundation::CloseRecordset(rs);
      }
      foundation::Sql_CloseConnection(connection);
      foundation::MTS_SetComplete();
      return true;
    });
  });
}

// The explicit set carries the work: formApprovalEntries fills it, the approval engine adds the ad
// hoc approvers to it, and the batch insert stores the result. The implicit set is filled by the
// same call but not used further here.
void RequisitionT::addApproversToList(int32_t i_lReqID, int32_t i_lRevision, std::string i_sPrefix,
                                      std::string i_sUserID) {
  return inCall(*this, [&] {
    foundation::withTrap({"Malvor.RequisitionT.addApproversToList", {}, {}, true}, [&] {
      lockBasket(i_lReqID);
      workflow::ApproverDictionary implicitApprovers, explicitApprovers;
      workflow::formApprovalEntries(i_lReqID, i_lRevision, implicitApprovers, explicitApprovers);
      {
        auto engine = foundation::gen_getComponentAs<suite::IApproval>(suite::kApprovalProgId);
        // A set that is rejected already takes no ad hoc approvers.
        if (engine->GetResult(explicitApprovers) != static_cast<int32_t>(suite::ApprovalStatus::Rejected))
          engine->AddApprovers(explicitApprovers, i_lReqID, i_lRevision, 0, 0, i_sUserID, true);
      }
      // The set may be a null pointer or empty; then nothing is inserted and the call still
      // completes.
      if (explicitApprovers && explicitApprovers->Count() > 0)
        workflow::InsertAdHocApprovalEntriesBatchUpdate(explicitApprovers, i_lReqID, i_lRevision, i_sPrefix);
      foundation::MTS_SetComplete();
    });
  });
}

}  // namespace stovial::records
