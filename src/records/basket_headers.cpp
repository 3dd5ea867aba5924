/*
 * Creates basket headers and keeps each user's current basket in CURRENTHEADERS. A header is made
 * on one of two roads: RequisitionT::CreateHeaderWH fills and saves the row in one call, while
 * Requisition::CreateHeaderWH fills a row off its connection and hands it to
 * RequisitionT::CreateRequisitionHeaderWH to save. Both roads find the owner with headerOwner,
 * check rights, fill the row with fillNewHeaderRow, and after saving write the log entry and make
 * the basket current. That order matters, because the basket number exists only once the row is
 * saved.
 */
#include "records/basket_headers.h"

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "foundation/property_values.h"
#include "platform/db/sql_format.h"
#include "platform/system.h"
#include "records/enums.h"
#include "records/requisition.h"
#include "records/requisition_t.h"
#include "records/requisition_tables.h"
#include "records/requisition_utilities.h"
#include "records/user_authorization.h"
#include "records/warehouse_utilities.h"
#include "suite/interfaces/business_partner.h"
#include "suite/interfaces/user.h"

namespace stovial::records {

using foundation::withTrap;

namespace {

bool isArrayOfFields(const Variant& v) { return v.isArray(); }

// The key columns, and the columns whose values only the workflow writes.
bool isGuardedHeaderColumn(const std::string& name) {
  // A guarded name is skipped without an error: a caller who sends HEADERSTATUS 24 still gets a
  // basket in state 21.
  return namesOneOf(name, {"REQUISITIONERPREFIX", "REQUISITIONID", "HEADERSTATUS", "STATUS", "REQUISITIONTYPE"});
}

// A basket for someone else needs the rights of both: the creating user and the owner named.
void authorizeHeaderCreation(const std::string& creator, const std::string& owner, int32_t& requisitionId,
                             std::string& prefix) {
  UserAuthorized(creator, requisitionId, prefix, 0, "InsertHeader");
  // The comparison is exact, so an owner spelled in another case than the creator is checked a
  // second time.
  if (owner != creator) UserAuthorized(owner, requisitionId, prefix, 0, "InsertHeader");
}

}  // namespace

std::string headerOwner(const std::string& userId, const Variant& names, const Variant& values) {
  std::string owner = userId;
  // Without an array of names, `values` is never touched, so a caller with no fields may pass
  // anything there.
  if (!isArrayOfFields(names)) return owner;
  const VariantArray& n = names.array();
  for (int32_t i = n.lowerBound(); i <= n.upperBound(); ++i) {
    // One index serves both arrays, so they must have the same bounds. A Null is passed over:
    // USERID given as "U1" and then as Null yields "U1".
    if (n.at(i).isText() && namesOneOf(n.at(i).toText(), {"USERID"}) && !values.array().at(i).isNull())
      owner = values.array().at(i).toText();
  }
  return owner;
}

// Works in layers, each overwriting the one before: the owner's defaults, the caller's fields,
// then the partner's name. The row is only filled here; saving it is left to whoever owns the
// recordset.
void fillNewHeaderRow(db::Recordset& rs, const std::string& creator, const std::string& owner, const Variant& names,
                      const Variant& values, std::string& prefix) {
  rs.AddNew();
  auto f = rs.Fields();
  f["USERID"].SetValue(Variant(owner));
  f["DATECREATED"].SetValue(Variant(sys::today()));
  f["REQUISITIONTYPE"].SetValue(Variant(kWarehouseRequisitionType));
  f["REQCREATEDBY"].SetValue(Variant(creator));
  f["HEADERSTATUS"].SetValue(Variant(kCreatedState));
  {
    auto users = foundation::gen_getComponentAs<suite::IUser>(suite::kUserProgId);
    f["BUSINESSPARTNERID"].SetValue(Variant(users->GetBusinessPartnerID(owner)));
    f["ADDRESSID"].SetValue(Variant(foundation::getTandrelUserAddressID(owner)));
    f["REQUISITIONERPREFIX"].SetValue(Variant(users->GetRequisitionerPrefix(owner)));
    f["OFFICEDESCRIPTION"].SetValue(Variant(users->GetOffice(owner)));
  }
  f["STATUS"].SetValue(Variant(kNewHeaderStatus));
  // An id of -1 becomes Null before the caller's fields are applied. A partner left Null also
  // skips the BILLTONAME lookup at the end.
  nullWhenMinusOne(rs, "ADDRESSID");
  nullWhenMinusOne(rs, "BUSINESSPARTNERID");
  if (isArrayOfFields(names)) {
    const VariantArray& n = names.array();
    for (int32_t i = n.lowerBound(); i <= n.upperBound(); ++i) {
      std::string name = n.at(i).toText();
      const Variant& value = values.array().at(i);
      // A Null from the caller leaves the default standing, so no default can be cleared this way.
      if (value.isNull() || isGuardedHeaderColumn(name)) continue;
      f[name].SetValue(value);
    }
  }
  // Read back from the row rather than asked for again. The column is guarded, so this is still
  // the owner's prefix; a Null one comes out as empty text.
  prefix = foundation::Gen_NullToString(f["REQUISITIONERPREFIX"].Value());
  Variant partner = f["BUSINESSPARTNERID"].Value();
  // Read after the caller's fields, so a BUSINESSPARTNERID sent by the caller decides the name.
  // BILLTONAME then follows the partner, even over a BILLTONAME the caller sent.
  if (!partner.isNull()) {
    auto partners = CreateObjectAs<suite::IBusinessPartner>(suite::kBusinessPartnerProgId);
    f["BILLTONAME"].SetValue(Variant(partners->GetName(partner)));
  }
}

void SetHeaderCurrentWH(const std::string& userId, int32_t requisitionId) {
  db::ConnectionPtr connection;
  withTrap({"Stovial.Requisition.SetHeaderCurrentWH", {}, [&] { foundation::closeAll(connection); }, true}, [&] {
    const db::SqlFormat& sql = db::sqlFormat();
    const std::string user = sql.Text(trimBlanks(userId));
    const std::string id = sql.Number(requisitionId);
    connection = foundation::getConnection();
    // The two halves of the OR keep both rules, one row per basket and one per user. If U1 has
    // basket 7 and U2 has basket 9, making 9 current for U1 deletes both rows and leaves only U1
    // with 9.
    connection->Execute("DELETE FROM CURRENTHEADERS  WHERE REQUISITIONID = " + id + " OR (USERID = " + user +
                        " AND REQUISITIONTYPE = " + "1" + ")");
    // No columns are named, so the values depend on the table's column order: user, type, basket.
    connection->Execute("INSERT INTO CURRENTHEADERS VALUES ( " + user + " ," + "1" + " ," + id + ")");
    foundation::Sql_CloseConnection(connection);
  });
}

// A basket that is nobody's current one matches no row, which is not an error. deleteBasket calls
// this before it deletes the header row.
void SetHeaderNonCurrentByReqID(int32_t requisitionId) {
  db::ConnectionPtr connection;
  withTrap({"Stovial.Requisition.SetHeaderNonCurrentByReqID", {}, [&] { foundation::closeAll(connection); }, true},
           [&] {
    connection = foundation::getConnection();
    connection->Execute("DELETE FROM CURRENTHEADERS WHERE REQUISITIONID = " + db::sqlFormat().Number(requisitionId));
    foundation::Sql_CloseConnection(connection);
    foundation::MTS_SetComplete();
  });
}

// Unlike the delete in SetHeaderCurrentWH, this one has no REQUISITIONTYPE condition, so the
// user's rows of other types go too.
void SetHeaderNonCurrentByUserID(const std::string& userId) {
  db::ConnectionPtr connection;
  withTrap({"Stovial.Requisition.SetHeaderNonCurrentByUserID", {}, [&] { foundation::closeAll(connection); }, true},
           [&] {
    connection = foundation::getConnection();
    // Trimmed as SetHeaderCurrentWH writes it.
    connection->Execute("DELETE FROM CURRENTHEADERS WHERE USERID = " + db::sqlFormat().Text(trimBlanks(userId)));
    foundation::Sql_CloseConnection(connection);
    foundation::MTS_SetComplete();
  });
}

// CreateLineAndPropsWH and AddToSpecificRequisitionWH lock the basket before they call this, so
// that the state read here still holds when the line is written. Keep that order.
void requireBasketOpenForLines(int32_t requisitionId) {
  db::RecordsetPtr rs = foundation::Sql_GetDisconnectedRecordset(
      "SELECT HEADERSTATUS FROM REQUISITIONHEADER WHERE REQUISITIONID=" + db::sqlFormat().Number(requisitionId),
      nullptr);
  if (rs->Eof()) return;  // a missing basket fails where its header is read
  Variant state = rs->Fields()["HEADERSTATUS"].Value();
  foundation::CloseRecordset(rs);
  // A Null state counts as 0, which is neither of the two open states, so such a basket is
  // refused.
  int32_t s = state.isNull() ? 0 : state.toInt32();
  if (s != static_cast<int32_t>(MalvorStateWH::CreatedWH) && s != static_cast<int32_t>(MalvorStateWH::RejectedWH))
    throw AutomationError(eStateTransitionNotAllowed, "Stovial.RequisitionT",
                          "Lines can be added only to a basket that is created or rejected (basket " +
                              std::to_string(requisitionId) + " is in state " + std::to_string(s) + ")");
}

// ---- Header creation, both roads, and the current-basket inquiries -------------------------

namespace {

// The condition is meant to match no basket: the result is an empty recordset that carries the
// columns AddNew needs, without loading existing headers.
std::string newHeaderQuery() {
  return "SELECT " + headerColumnList() + " FROM REQUISITIONHEADER WHERE REQUISITIONID = -1";
}

// With no elements the field loops run zero times, so a header made from these arrays holds the
// defaults alone.
Variant emptyArray() { return Variant(VariantArray()); }

}  // namespace

int32_t RequisitionT::CreateHeaderWH(std::string iUserID, Variant& iFields, Variant& iValues, int32_t& oReqId,
                                     std::string& oPrefix) {
  CallScope scope(*this);
  db::ConnectionPtr connection;
  db::RecordsetPtr rs;
  return withTrap({"Stovial.RequisitionT.CreateHeaderWH", {}, [&] { foundation::closeAll(rs, connection); }, true},
                  [&] {
    // A USERID field names the owner: the basket becomes the owner's current one.
    const std::string user = headerOwner(iUserID, iFields, iValues);
    // Rights are checked before a connection is opened or a row added, so a refusal leaves nothing
    // to undo.
    authorizeHeaderCreation(iUserID, user, oReqId, oPrefix);
    connection = foundation::getConnection();
    rs = foundation::Sql_GetUpdateableRecordset(newHeaderQuery(), connection, db::ado::adLockOptimistic);
    fillNewHeaderRow(*rs, iUserID, user, iFields, iValues, oPrefix);
    rs->Update();
    // The number can be read only after Update: REQUISITIONID is a guarded column, so nothing in
    // the fill sets it.
    oReqId = rs->Fields()["REQUISITIONID"].Value().toInt32();
    foundation::CloseRecordset(rs);
    foundation::Sql_CloseConnection(connection);
    InsertRequisitionLog(oReqId, static_cast<int16_t>(kCreatedState));
    SetHeaderCurrentWH(user, oReqId);
    foundation::MTS_SetComplete();
    return oReqId;
  });
}

// Saves a row that SetFieldValuesForRequisitionHeaderWH filled. The user passed must be the owner,
// since the basket becomes that user's current one.
int32_t RequisitionT::CreateRequisitionHeaderWH(Variant& io_oRecordSet, std::string i_sUserID) {
  CallScope scope(*this);
  db::ConnectionPtr connection;
  db::RecordsetPtr rs;
  return withTrap(
      {"Stovial.RequisitionT.CreateRequisitionHeaderWH", {}, [&] { foundation::closeAll(rs, connection); }, true}, [&] {
        rs = io_oRecordSet.as<db::Recordset>();
        if (!rs) raiseRuntimeError(vberr::kObjectRequired, "io_oRecordSet");
        connection = foundation::getConnection();
        // The row was filled with its connection already closed, so it needs a live one before it
        // can be saved.
        rs->SetActiveConnection(connection);
        rs->Update();
        // Under batch locking Update changes only the local copy; UpdateBatch is what sends the
        // row to the database.
        if (rs->LockType() == db::ado::adLockBatchOptimistic) rs->UpdateBatch(db::ado::adAffectAll);
        int32_t id = rs->Fields()["REQUISITIONID"].Value().toInt32();
        std::string prefix = foundation::Gen_NullToString(rs->Fields()["REQUISITIONERPREFIX"].Value());
        foundation::CloseRecordset(rs);
        // The recordset is closed by now, so the caller's variant is emptied rather than left
        // pointing at it.
        io_oRecordSet = Variant::nothing();
        foundation::Sql_CloseConnection(connection);
        InsertRequisitionLog(id, static_cast<int16_t>(kCreatedState));
        CreateRequisitionHeaderPropertiesWH(id, prefix, i_sUserID);
        SetHeaderCurrentWH(i_sUserID, id);
        foundation::MTS_SetComplete();
        return id;
      });
}

db::RecordsetPtr Requisition::SetFieldValuesForRequisitionHeaderWH(const std::string& userId, const Variant& names,
                                                                   const Variant& values, int32_t& requisitionId,
                                                                   std::string& prefix) {
  db::ConnectionPtr connection;
  return withTrap({"Stovial.Requisition.SetFieldValuesForRequisitionHeaderWH",
                   {},
                   [&] { foundation::closeAll(connection); },
                   false},
                  [&] {
    const std::string owner = headerOwner(userId, names, values);
    authorizeHeaderCreation(userId, owner, requisitionId, prefix);
    connection = foundation::getConnection();
    db::RecordsetPtr rs = foundation::SQL_GetWritableRecordset(newHeaderQuery(), connection, db::ado::adLockOptimistic);
    // Closed before the row is filled: the recordset goes on without it, and
    // CreateRequisitionHeaderWH attaches a new connection to save.
    foundation::Sql_CloseConnection(connection);
    fillNewHeaderRow(*rs, userId, owner, names, values, prefix);
    return rs;
  });
}

int32_t Requisition::CreateHeaderWH(std::string i_sUserID, Variant& io_vFields, Variant& io_vValues, int32_t& o_lReqId,
                                    std::string& o_sPrefix) {
  CallScope scope(*this);
  db::RecordsetPtr rs;
  return withTrap({"Stovial.Requisition.CreateHeaderWH", {}, [&] { foundation::closeAll(rs); }, false}, [&] {
    auto saver = foundation::gen_getComponentAs<RequisitionT>(kRequisitionTProgId);
    rs = SetFieldValuesForRequisitionHeaderWH(i_sUserID, io_vFields, io_vValues, o_lReqId, o_sPrefix);
    Variant row(rs);
    // The owner is worked out again because the fill does not return it. Passing i_sUserID instead
    // would make the basket current for its creator.
    o_lReqId = saver->CreateRequisitionHeaderWH(row, headerOwner(i_sUserID, io_vFields, io_vValues));
    foundation::CloseRecordset(rs);
    return o_lReqId;
  });
}

int32_t Requisition::CreateHeaderFromAspWH(std::string iUserID, Variant& iFields, Variant& iValues) {
  CallScope scope(*this);
  int32_t id = 0;
  std::string prefix;
  // The creating user goes on: CreateHeaderWH finds the owner in the fields.
  return CreateHeaderWH(iUserID, iFields, iValues, id, prefix);
}

int32_t Requisition::getCurrentHeaderWH(std::string& i_sUserID) {
  CallScope scope(*this);
  db::RecordsetPtr rs;
  return withTrap({"Stovial.Requisition.getCurrentHeaderWH", {}, [&] { foundation::closeAll(rs); }, true}, [&] {
    // Trimmed as SetHeaderCurrentWH writes it.
    rs = foundation::Sql_GetDisconnectedRecordset(
        "SELECT REQUISITIONID FROM CURRENTHEADERS  WHERE UserId=" + db::sqlFormat().Text(trimBlanks(i_sUserID)) +
            " AND REQUISITIONTYPE=" + "1",
        nullptr);
    // -1 means the user has no current basket. getCreateCurrentHeaderWH and CreateLineAndPropsWH
    // both test for exactly this value.
    int32_t id = rs->Eof() ? -1 : rs->Fields()["REQUISITIONID"].Value().toInt32();
    foundation::CloseRecordset(rs);
    return id;
  });
}

void Requisition::getCreateCurrentHeaderWH(std::string& iUserID, int32_t& ioReqId) {
  CallScope scope(*this);
  withTrap({"Stovial.Requisition.getCreateCurrentHeaderWH", {}, {}, true}, [&] {
    ioReqId = getCurrentHeaderWH(iUserID);
    // The incoming ioReqId is ignored. When a header has to be created, CreateHeaderWH also makes
    // it current, so the next call finds it here.
    if (ioReqId != -1) return;
    auto creator = CreateObjectAs<RequisitionT>(kRequisitionTProgId);
    Variant names = emptyArray(), values = emptyArray();
    std::string prefix;
    creator->CreateHeaderWH(iUserID, names, values, ioReqId, prefix);
  });
}

}  // namespace stovial::records
