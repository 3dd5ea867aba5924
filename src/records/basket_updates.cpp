// Header and line updates of RequisitionT.
#include "foundation/lib_error_handling.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "foundation/lib_userlib.h"
#include "foundation/tandrel_utilities.h"
#include "platform/db/sql_format.h"
#include "platform/system.h"
#include "platform/text.h"
#include "records/enums.h"
#include "records/requisition_t.h"
#include "records/requisition_tables.h"
#include "records/requisition_utilities.h"
#include "records/user_authorization.h"
#include "suite/interfaces/business_partner.h"
#include "workflow/line_state_machine.h"

namespace stovial::records {

using foundation::withTrap;

namespace {

// A caller value that leaves a state column as it is stored.
bool keepsStoredValue(const Variant& value, const Variant& stored) {
  if (value.isNull() || value.isEmpty() || (value.isText() && value.toText().empty())) return stored.isNull();
  if (stored.isNull() || !value.isNumericText()) return false;
  return value.toDouble() == stored.toDouble();
}

// Refuses a caller value that would change a column only the workflow writes.
void requireStoredValue(const Variant& value, const Variant& stored, const std::string& name, const char* source,
                        const std::string& record) {
  if (!keepsStoredValue(value, stored))
    throw AutomationError(eStateTransitionNotAllowed, source,
                          "The column " + name + " of " + record + " changes only through the approval workflow");
}

// A basket in approval or later changes only through its workflow: refuses any caller value
// that differs from the stored one, LINESTATUS aside.
void requireUnchangedInApproval(const Variant& names, const Variant& values, db::Recordset& rs, int32_t headerStatus,
                                const char* source, const std::string& record) {
  if (workflow::openForEditing(headerStatus) || !names.isArray()) return;
  const VariantArray& list = names.array();
  auto f = rs.Fields();
  for (int32_t i = list.lowerBound(); i <= list.upperBound(); ++i) {
    std::string name = list.at(i).toText();
    if (namesOneOf(name, {"LINESTATUS"}) || !f.Contains(name)) continue;
    if (!sameAsStored(values.array().at(i), f[name].Value()))
      throw AutomationError(eStateTransitionNotAllowed, source,
                            "The column " + name + " of " + record +
                                " cannot change while the basket is being approved or later; withdraw it first");
  }
}

// The basket's creator never changes; its requisitioner changes only to a user the directory
// knows by exactly that id, so that the office rules always find the basket's owner.
void requireKnownOwner(const std::string& name, const Variant& value, const Variant& stored) {
  if (sameAsStored(value, stored)) return;
  bool known = namesOneOf(name, {"USERID"}) && value.isText() && !value.toText().empty() &&
               foundation::UL_UserKnown(value.toText());
  if (!known)
    throw AutomationError(eInvalidParameter, "Stovial.UpdateHeaderWH",
                          namesOneOf(name, {"USERID"})
                              ? "The column USERID must name a user the membership directory knows"
                              : "The column REQCREATEDBY names who created the basket and does not change");
}

}  // namespace

bool RequisitionT::UpdateHeaderWH(std::string iUserID, int32_t iReqId, std::string, Variant& iFields,
                                  Variant& iValues) {
  return inCall(*this, [&]() -> bool {
    db::ConnectionPtr connection;
    db::RecordsetPtr rs;
    return withTrap({"Stovial.RequisitionT.UpdateHeaderWH", {}, [&] { foundation::closeAll(rs, connection); }, true},
                    [&] {
      lockBasket(iReqId);
      connection = foundation::getConnection();
      rs = foundation::Sql_GetUpdateableRecordset(
          "SELECT " + headerColumnList() +
              " FROM REQUISITIONHEADER WHERE REQUISITIONID=" + db::sqlFormat().Number(iReqId),
          connection, db::ado::adLockOptimistic);
      if (rs->Eof())
        throw AutomationError(eRequisitionNotFound, "Stovial.UpdateHeaderWH",
                              foundation::getI18N(iUserID, "SLBRE0410"));
      auto f = rs->Fields();
      if (!sameUserId(foundation::Gen_NullToString(f["USERID"].Value()), iUserID) &&
          !sameUserId(trimBlanks(foundation::Gen_NullToString(f["REQCREATEDBY"].Value())), trimBlanks(iUserID)))
        throw AutomationError(eUserNotAuthorized, "Stovial.User Authorization",
                              foundation::getI18N(iUserID, "SLBRE0411"));
      requireUnchangedInApproval(iFields, iValues, *rs, foundation::Gen_NullToLong(f["HEADERSTATUS"].Value()),
                                 "Stovial.UpdateHeaderWH", "a basket");
      bool partnerWritten = false, ownerWritten = false;
      if (iFields.isArray()) {
        const VariantArray& names = iFields.array();
        for (int32_t i = names.lowerBound(); i <= names.upperBound(); ++i) {
          std::string name = names.at(i).toText();
          if (namesOneOf(name, {"REQUISITIONID", "REQUISITIONERPREFIX"})) continue;
          const Variant& value = iValues.array().at(i);
          // States move only through the workflow.
          if (namesOneOf(name, {"HEADERSTATUS", "STATUS", "REQUISITIONTYPE"}))
            requireStoredValue(value, f[name].Value(), name, "Stovial.UpdateHeaderWH", "a basket");
          if (namesOneOf(name, {"USERID", "REQCREATEDBY"})) requireKnownOwner(name, value, f[name].Value());
          bool empty = value.isNull() || value.isEmpty() || value.toText().empty();
          f[name].SetValue(empty ? Variant::null() : value);
          if (namesOneOf(name, {"BUSINESSPARTNERID"})) partnerWritten = true;
          if (namesOneOf(name, {"USERID"})) ownerWritten = true;
        }
      }
      Variant partner = f["BUSINESSPARTNERID"].Value();
      if (partnerWritten && !partner.isNull()) {
        auto partners = CreateObjectAs<suite::IBusinessPartner>(suite::kBusinessPartnerProgId);
        f["BILLTONAME"].SetValue(Variant(partners->GetName(partner)));
      }
      nullWhenMinusOne(*rs, "ADDRESSID");
      nullWhenMinusOne(*rs, "BUSINESSPARTNERID");
      rs->Update();
      // Later readers on this thread (mail recipients) name the new owner.
      if (ownerWritten) keptRequisitioner().forget(iReqId);
      foundation::CloseRecordset(rs);
      foundation::Sql_CloseConnection(connection);
      foundation::MTS_SetComplete();
      return true;
    });
  });
}

bool RequisitionT::UpdateLineWH(std::string iUserID, int32_t iReqId, std::string iReqPrefix, int32_t iLineId,
                                Variant& iFields, Variant& iValues) {
  return inCall(*this, [&]() -> bool {
    db::ConnectionPtr connection;
    db::RecordsetPtr rs;
    return withTrap({"Stovial.RequisitionT.UpdateLineWH", {}, [&] { foundation::closeAll(rs, connection); }, true},
                    [&] {
      lockBasket(iReqId);
      const db::SqlFormat& sql = db::sqlFormat();
      UserAuthorized(iUserID, iReqId, iReqPrefix, iLineId, "UpdateLine");
      connection = foundation::getConnection();
      rs = foundation::SQL_GetWritableRecordset("SELECT " + lineColumnList() + " FROM REQUISITIONLINE " +
                                                    " WHERE (REQUISITIONID = " + sql.Number(iReqId) +
                                                    ") AND (REQUISITIONLINENUMBER =" + sql.Number(iLineId) + ")",
                                                connection, db::ado::adLockOptimistic);
      foundation::Sql_CloseConnection(connection);
      if (rs->Eof())
        throw AutomationError(eRequisitionNotFound, "Stovial.UpdateLineWH", foundation::getI18N(iUserID, "SLBRE0415"));
      auto f = rs->Fields();
      int32_t oldState = f["LINESTATUS"].Value().toInt32();
      int32_t headerStatus = workflow::readHeaderStatus(iReqId);
      requireUnchangedInApproval(iFields, iValues, *rs, headerStatus, "Stovial.UpdateLineWH", "a line");
      if (iFields.isArray()) {
        const VariantArray& names = iFields.array();
        for (int32_t i = names.lowerBound(); i <= names.upperBound(); ++i) {
          std::string name = names.at(i).toText();
          if (namesOneOf(name, {"REQUISITIONID", "REQUISITIONERPREFIX", "REQUISITIONLINENUMBER"})) continue;
          const Variant& value = iValues.array().at(i);
          if (namesOneOf(name, {"REQUISITIONTYPE"}))
            requireStoredValue(value, f[name].Value(), name, "Stovial.UpdateLineWH", "a line");
          if (isSendRecordColumn(name)) requireSendRecordKept(name, value, f[name].Value(), "Stovial.UpdateLineWH");
          f[name].SetValue(value);
        }
      }
      nullWhenMinusOne(*rs, "ADDRESSID");
      f["DATEUPDATED"].SetValue(Variant(sys::today()));
      int32_t newState = f["LINESTATUS"].Value().toInt32();
      if (newState != oldState) {
        workflow::requireRequisitionerLineState(headerStatus, oldState, newState, "Stovial.UpdateLineWH");
        workflow::HandleStateTransitionWH(iUserID, rs, oldState, newState);
      } else {
        UpdateRecordset(rs);
      }
      foundation::CloseRecordset(rs);
      foundation::MTS_SetComplete();
      return true;
    });
  });
}

bool RequisitionT::UpdateLineAddress(int32_t i_lReqID) {
  return inCall(*this, [&]() -> bool {
    db::ConnectionPtr connection;
    db::RecordsetPtr header, lines;
    return withTrap(
        {"Stovial.RequisitionT.UpdateLineAddress", {}, [&] { foundation::closeAll(header, lines, connection); }, true},
        [&] {
      lockBasket(i_lReqID);
      const std::string id = db::sqlFormat().Number(i_lReqID);
      header = foundation::Sql_GetDisconnectedRecordset(
          "SELECT ADDRESSID, HEADERSTATUS FROM REQUISITIONHEADER  WHERE REQUISITIONID=" + id, nullptr);
      // The lines of a basket in approval or later change only through its workflow.
      int32_t headerStatus = foundation::Gen_NullToLong(header->Fields()["HEADERSTATUS"].Value());
      if (!workflow::openForEditing(headerStatus))
        throw AutomationError(eStateTransitionNotAllowed, "Stovial.UpdateLineAddress",
                              "The lines of basket " + std::to_string(i_lReqID) +
                                  " cannot change while the basket is in state " + std::to_string(headerStatus));
      Variant address = header->Fields()["ADDRESSID"].Value();
      Variant value = address.isNull() ? Variant::null() : Variant(address.toInt32());
      foundation::CloseRecordset(header);
      connection = foundation::getConnection();
      // The key columns locate the rows when the batch is saved.
      lines = foundation::Sql_GetUpdateableRecordset(
          " SELECT REQUISITIONID,REQUISITIONLINENUMBER,ADDRESSID,REVISION,MODIFIED FROM REQUISITIONLINE "
          " WHERE REQUISITIONID = " +
              id,
          connection, db::ado::adLockBatchOptimistic);
      bool any = !lines->Eof();
      for (; !lines->Eof(); lines->MoveNext()) lines->Fields()["ADDRESSID"].SetValue(value);
      if (any) lines->UpdateBatch(db::ado::adAffectAll);
      foundation::CloseRecordset(lines);
      foundation::Sql_CloseConnection(connection);
      foundation::MTS_SetComplete();
      return any;
        });
  });
}

}  // namespace stovial::records
