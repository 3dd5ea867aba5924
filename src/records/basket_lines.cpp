/*
 * Adds lines to baskets, either by raising the quantity of a matching line or by writing a new
 * one. AddToRequisitionWH goes through AddToSpecificRequisitionWH, which looks for a line to merge
 * into and otherwise calls CreateLineWH; that in turn runs CreateLineAndPropsWH, where the row is
 * numbered, filled, saved, logged and given its properties. A basket number of 0 travels down this
 * path as "the current basket, or a new one". Locks are taken in one order, the user's baskets
 * first and then the single basket, and code added here should keep to it.
 */
#include "records/basket_lines.h"

#include <cmath>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "foundation/property_values.h"
#include "platform/db/sql_format.h"
#include "platform/system.h"
#include "platform/text.h"
#include "records/basket_headers.h"
#include "records/common_utilities.h"
#include "records/enums.h"
#include "records/requisition.h"
#include "records/requisition_t.h"
#include "records/requisition_tables.h"
#include "records/requisition_utilities.h"
#include "records/user_authorization.h"
#include "suite/interfaces/catalog.h"
#include "suite/interfaces/user.h"

namespace stovial::records {

using foundation::withTrap;

namespace {

// These names are ignored when a caller sends them: the line number is set from the basket's
// existing lines, the other two by getHeaderInfo.
bool isKeyColumn(const std::string& name) {
  return namesOneOf(name, {"REQUISITIONID", "REQUISITIONERPREFIX", "REQUISITIONLINENUMBER"});
}

Variant textArray(std::vector<Variant> items) { return Variant(VariantArray(std::move(items))); }

}  // namespace

// Has the same three entries as the result of CreateLineAndPropsWH, so a caller cannot tell a
// merged line from a new one by the shape of the answer.
DictionaryPtr makeLineKey(int32_t requisitionId, const std::string& prefix, int32_t lineNumber) {
  auto key = Dictionary::create();
  key->Add("REQUISITIONID", Variant(requisitionId));
  key->Add("REQUISITIONERPREFIX", Variant(prefix));
  key->Add("REQUISITIONLINENUMBER", Variant(lineNumber));
  return key;
}

// Each name is paired with the value at the same index, so both arrays need the same bounds.
// CreateLineAndPropsWH runs this twice on one row, so it must stay harmless to repeat.
void applyLineFields(db::Recordset& row, const Variant& names, const Variant& values) {
  if (!names.isArray()) return;
  const VariantArray& n = names.array();
  for (int32_t i = n.lowerBound(); i <= n.upperBound(); ++i) {
    std::string name = n.at(i).toText();
    const Variant& value = values.array().at(i);
    // The workflow alone moves a line's state; a new line is always a warehouse line in state 21.
    if (isKeyColumn(name) || value.isNull() || namesOneOf(name, {"LINESTATUS", "REQUISITIONTYPE"})) continue;
    if (isSendRecordColumn(name)) requireSendRecordKept(name, value, newLineSendRecord(name), "Stovial.CreateLineWH");
    // The zero date stands for today, in whatever form it arrives (a date, "1899-12-30", 0).
    if (namesOneOf(name, {"DATEREQUIRED"}) && value.toDate().days == 0)
      row.Fields()[name].SetValue(Variant(sys::today()));
    else
      row.Fields()[name].SetValue(value);
  }
}

void getHeaderInfo(const std::string&, int32_t requisitionId, db::Recordset& row) {
  db::RecordsetPtr rs;
  withTrap({"Stovial.Requisition.getHeaderInfo", {}, [&] { foundation::closeAll(rs); }, true}, [&] {
    rs = foundation::Sql_GetDisconnectedRecordset(
        "SELECT ADDRESSID, REQUISITIONERPREFIX FROM REQUISITIONHEADER  WHERE REQUISITIONID=" +
            db::sqlFormat().Number(requisitionId),
        nullptr);
    // requireBasketOpenForLines lets a missing basket pass, so this is where it fails: there is no
    // record to read the field from.
    row.Fields()["ADDRESSID"].SetValue(rs->Fields()["ADDRESSID"].Value());
    row.Fields()["REQUISITIONID"].SetValue(Variant(requisitionId));
    row.Fields()["REQUISITIONERPREFIX"].SetValue(rs->Fields()["REQUISITIONERPREFIX"].Value());
    foundation::CloseRecordset(rs);
  });
}

// Looks at what the product's commodity code calls for, not at any existing line. A true result
// keeps AddToSpecificRequisitionWH from merging, since two lines of such a product may differ in
// their property values.
bool RequisitionPropertiesPresent(int32_t productId, const std::string&) {
  return withTrap({"Stovial.Requisition.RequisitionPropertiesPresent", {}, {}, false}, [&] {
    auto products = foundation::gen_getComponentAs<suite::IProduct>(suite::kProductProgId);
    CollectionPtr product = products->GetProduct(productId);
    std::string commodity = foundation::Gen_NullToString(product->Item("COMMODITYCODE"));
    return getRequisitionLineProperties(commodity)->Count() > 0;
  });
}

// The four arrays run in parallel under the bounds of `propertyIds`. This only updates: a property
// without a row for the line matches nothing and is not added, so the line's property rows must
// already exist.
void UpdateRequisitionProperties(const Variant& requisitionId, const Variant& lineNumber, const Variant& propertyIds,
                                 const Variant& values, const Variant& mandatories, const Variant& names) {
  const db::SqlFormat& sql = db::sqlFormat();
  const VariantArray& ids = propertyIds.array();
  for (int32_t i = ids.lowerBound(); i <= ids.upperBound(); ++i) {
    db::ConnectionPtr connection = foundation::getConnection();
    connection->Execute(
        "UPDATE REQUISITIONPROPERTIES SET  REQVALUE= " + sql.QuotedString(values.array().at(i).toText()) +
        " ,  MANDATORY=" + sql.Flag(mandatories.array().at(i).toByte()) + ",  PROPERTYNAME= " +
        sql.QuotedString(names.array().at(i).toText()) + " WHERE PROPERTYID=" + sql.Number(ids.at(i).toInt32()) +
        " AND REQUISITIONID=" + sql.Number(requisitionId.toInt32()) +
        " AND  REQUISITIONLINENUMBER=" + sql.Number(lineNumber.toInt32()));
    foundation::Sql_CloseConnection(connection);
  }
}

// ---- The line operations of RequisitionT ----------------------------------------------------

DictionaryPtr RequisitionT::CreateLineAndPropsWH(const std::string& userId, const Variant& names, const Variant& values,
                                                 int32_t requisitionId, const std::string& prefix,
                                                 const Variant& propertyIds, const Variant& propertyValues,
                                                 const Variant& mandatories, const Variant& propertyNames) {
  db::ConnectionPtr connection;
  db::RecordsetPtr rs;
  DictionaryPtr result;
  auto cleanup = [&] {
    foundation::CloseRecordset(rs);
    result.reset();
    foundation::Sql_CloseConnection(connection);
  };
  try {
    int32_t id = requisitionId;
    // Taken before the current basket is looked up, so that two parallel calls for a user without
    // one do not each create a basket.
    lockUsersBaskets(userId);
    bool created = false;
    // Any number below 1 asks for the current basket. With 0 passed and -1 found, CreateHeaderWH
    // makes a basket and puts its number in `id`; `created` then skips the lock and the checks
    // below.
    if (id < 1) {
      auto reader = CreateObjectAs<Requisition>(kRequisitionProgId);
      std::string user = userId;
      id = reader->getCurrentHeaderWH(user);
      if (id == -1) {
        Variant noNames{VariantArray{}}, noValues{VariantArray{}};
        std::string newPrefix;
        CreateHeaderWH(userId, noNames, noValues, id, newPrefix);
        created = true;
      }
    }
    if (!created) {
      // A basket given or found as the current one: locked, and the user must hold a right and
      // own it (one created here no other call sees before it commits).
      lockBasket(id);
      // UserAuthorized takes the number and the prefix by reference, so it gets copies and the
      // caller's arguments stay as they were.
      std::string authorizedPrefix = prefix;
      UserAuthorized(userId, id, authorizedPrefix, 0, "InsertLine");
      requireBasketOpenForLines(id);
    }
    result = Dictionary::create();
    const db::SqlFormat& sql = db::sqlFormat();
    connection = foundation::getConnection();
    // Loads the basket's lines with the highest number first, the order in which nextLineNumber
    // receives them.
    rs = foundation::SQL_GetWritableRecordset("SELECT " + lineColumnList() + " FROM REQUISITIONLINE " +
                                                  " WHERE REQUISITIONID =" + sql.Number(id) +
                                                  " ORDER BY REQUISITIONLINENUMBER DESC ",
                                              connection, db::ado::adLockOptimistic);
    foundation::Sql_CloseConnection(connection);
    // Must come before AddNew, which makes the new, still empty row the current record.
    int32_t lineNumber = nextLineNumber(*rs);
    rs->AddNew();
    auto f = rs->Fields();
    f["REQUISITIONLINENUMBER"].SetValue(Variant(lineNumber));
    f["REQUISITIONTYPE"].SetValue(Variant(kWarehouseRequisitionType));

    Variant product = foundation::Gen_GetFieldValue("PRODUCTID", names, values);
    Variant quantity = foundation::Gen_GetFieldValue("LINEQUANTITY", names, values);
    Variant dateRequired = foundation::Gen_GetFieldValue("DATEREQUIRED", names, values);
    // The caller's fields go in before and after the defaults. FillDefaultValuesWH overwrites
    // columns such as ITEMDESCRIPTION, and the second pass puts the caller's text back over the
    // catalog's.
    applyLineFields(*rs, names, values);
    // A missing product is passed as -1, which skips the catalog lookup; a missing quantity counts
    // as 0.
    FillDefaultValuesWH(*rs, userId, id, product.isNull() ? -1 : product.toInt32(),
                        quantity.isNull() ? 0.0 : quantity.toDouble(),
                        dateRequired.isNull() ? sys::now() : dateRequired.toDate());
    applyLineFields(*rs, names, values);
    f["DATEUPDATED"].SetValue(Variant(sys::today()));
    // Comes after the second pass, so it catches a -1 from the user's address lookup as well as
    // one sent by the caller.
    nullWhenMinusOne(*rs, "ADDRESSID");
    // Taken from the finished row, so a commodity code sent by the caller, not the catalog's,
    // decides which properties the line gets.
    std::string commodity = foundation::Gen_NullToString(f["COMMODITYCODE"].Value());
    std::string linePrefix = foundation::Gen_NullToString(f["REQUISITIONERPREFIX"].Value());

    result->Add("REQUISITIONID", Variant(id));
    result->Add("REQUISITIONERPREFIX", f["REQUISITIONERPREFIX"].Value());
    result->Add("REQUISITIONLINENUMBER", f["REQUISITIONLINENUMBER"].Value());
    UpdateRecordset(rs);
    // Log entry and properties follow the save, so neither is written for a line whose save
    // failed.
    InsertRequisitionLog(id, static_cast<int16_t>(kCreatedState), Variant(lineNumber));
    CreateRequisitionProperties(id, linePrefix, lineNumber, commodity, propertyIds, propertyValues, mandatories,
                                propertyNames);
    foundation::CloseRecordset(rs);
    foundation::MTS_SetComplete();
    return result;
  } catch (...) {
    // The connection's errors are collected before the cleanup is handed over, because the cleanup
    // closes that connection.
    std::string label =
        "Stovial.RequisitionT.CreateLineAndPropsWH " + foundation::Err_GetConnectionErrors(connection.get());
    // No return follows, so handleTrapped has to leave by raising.
    foundation::handleTrapped({label, {}, cleanup, true});
  }
}

// Order counts here: getHeaderInfo sets ADDRESSID from the basket, and setUserBPInfoWH, running
// last, replaces it with the user's own address.
void RequisitionT::FillDefaultValuesWH(db::Recordset& row, const std::string& userId, int32_t& requisitionId,
                                       int32_t productId, double quantity, DateValue dateRequired) {
  withTrap({"Stovial.RequisitionT.FillDefaultValuesWH", {}, {}, true}, [&] {
    // A date with day number 0 stands for "not given" and becomes today, the same rule
    // applyLineFields follows.
    DateValue date = dateRequired.days == 0 ? sys::today() : dateRequired;
    auto f = row.Fields();
    f["LINESTATUS"].SetValue(Variant(kCreatedState));
    f["LINEQUANTITY"].SetValue(Variant(quantity));
    f["DATEREQUIRED"].SetValue(Variant(date));
    getHeaderInfo(userId, requisitionId, row);
    // A line without a product is allowed. It skips the catalog, and its description and unit then
    // come from the caller's fields or stay unset.
    if (productId > 0) setCatalogInfoWH(productId, row);
    setUserBPInfoWH(row, userId);
  });
}

void RequisitionT::setCatalogInfoWH(int32_t productId, db::Recordset& row) {
  withTrap({"Stovial.RequisitionT.setCatalogInfoWH", {}, {}, true}, [&] {
    // FillDefaultValuesWH already filters out such ids; this protects against a direct call with 0
    // or -1.
    if (productId < 1)
      throw AutomationError(eNoValidProductCatalogEntry, "Stovial.setCatalogInfoWH",
                            "Invalid Product or Catalog Entry)");
    auto f = row.Fields();
    f["PRODUCTID"].SetValue(Variant(productId));
    auto products = foundation::gen_getComponentAs<suite::IProduct>(suite::kProductProgId);
    int32_t id = productId;
    CollectionPtr product = products->GetProduct(id);
    // The catalog's values are copied into the line, so a later change in the catalog does not
    // alter lines already written.
    f["COMMODITYCODE"].SetValue(product->Item("COMMODITYCODE"));
    f["UNITCODE"].SetValue(product->Item("UNITCODE"));
    f["PARTNUMBERLINE"].SetValue(product->Item("PARTNUMBER"));
    f["BUYFROMITEMCODE"].SetValue(product->Item("BUYFROMPARTNUMBER"));
    f["ITEMDESCRIPTION"].SetValue(product->Item("PRODUCTDESCRIPTION"));
  });
}

void RequisitionT::setUserBPInfoWH(db::Recordset& row, const std::string& userId) {
  withTrap({"Stovial.RequisitionT.setUserBPInfoWH", {}, {}, false}, [&] {
    auto users = foundation::gen_getComponentAs<suite::IUser>(suite::kUserProgId);
    auto f = row.Fields();
    f["SHIPTOCONTACTINFORMATION"].SetValue(Variant(users->GetShipToContact(userId)));
    // May be -1 when the user has no address; CreateLineAndPropsWH turns that into Null before
    // saving.
    f["ADDRESSID"].SetValue(Variant(foundation::getTandrelUserAddressID(userId)));
    // A cost centre of blanks only is stored as Null, so that LINECOSTCENTER never holds blank
    // text from this lookup.
    if (trimBlanks(users->GetCostCenter(userId)).empty())
      f["LINECOSTCENTER"].SetValue(Variant::null());
    else
      f["LINECOSTCENTER"].SetValue(Variant(users->GetCostCenter(userId)));
    f["WAREHOUSECODE"].SetValue(Variant(users->GetWarehouseCode(Variant(userId))));
    f["WORKCENTER"].SetValue(Variant(users->GetCostCenter(userId)));
  });
}

DictionaryPtr RequisitionT::CreateLineWH(std::string iUserID, Variant iReqFields, Variant iReqValues, int32_t iReqId,
                                         std::string iReqPrefix) {
  return inCall(*this, [&]() -> DictionaryPtr {
    return CreateLineAndPropsWH(iUserID, iReqFields, iReqValues, iReqId, iReqPrefix, Variant::missing(),
                                Variant::missing(), Variant::missing(), Variant::missing());
  });
}

DictionaryPtr RequisitionT::AddToRequisitionWH(std::string iUserID, int32_t iProductID, double iQuantity,
                                               Variant iPropIDs, Variant iReqValues, Variant iMandatories,
                                               Variant iPropNames) {
  return inCall(*this, [&]() -> DictionaryPtr {
    // 0 sends AddToSpecificRequisitionWH to the user's current basket.
    int32_t id = 0;
    std::string prefix;
    // Only the ids decide: when they are missing, the other three property arguments are dropped
    // even if given.
    if (iPropIDs.isMissing()) {
      Variant none = Variant::missing();
      return AddToSpecificRequisitionWH(iUserID, id, prefix, iProductID, iQuantity, none, none, none, none);
    }
    return AddToSpecificRequisitionWH(iUserID, id, prefix, iProductID, iQuantity, iPropIDs, iReqValues, iMandatories,
                                      iPropNames);
  });
}

DictionaryPtr RequisitionT::AddToSpecificRequisitionWH(std::string& iUserID, int32_t& iReqId, std::string& iReqPrefix,
                                                       int32_t& iProductID, double& iQuantity, Variant& iPropIDs,
                                                       Variant& iReqValues, Variant& iMandatories,
                                                       Variant& iPropNames) {
  return inCall(*this, [&]() -> DictionaryPtr {
    db::RecordsetPtr rs;
    return withTrap({"Stovial.RequisitionT.AddToSpecificRequisitionWH", {}, [&] { foundation::closeAll(rs); }, true},
                    [&] {
      const db::SqlFormat& sql = db::sqlFormat();
      // The current basket and the line to merge into are read under the locks, so parallel
      // adds merge as sequential ones do.
      lockUsersBaskets(iUserID);
      if (iReqId > 0) lockBasket(iReqId);
      // A throwaway prefix for the check; the real one is read from the header below, whatever the
      // caller passed.
      std::string noPrefix;
      UserAuthorized(iUserID, iReqId, noPrefix, 0, "InsertLine");
      if (iReqId == 0) {
        auto reader = CreateObjectAs<Requisition>(kRequisitionProgId);
        iReqId = reader->getCurrentHeaderWH(iUserID);
        if (iReqId > 0) lockBasket(iReqId);
      }
      // -1 from the lookup becomes 0. CreateLineAndPropsWH then looks for a current basket itself
      // and creates one if there is still none.
      if (iReqId <= 0) {
        iReqId = 0;
        iReqPrefix = "";
      } else {
        rs = foundation::Sql_GetDisconnectedRecordset(
            "SELECT REQUISITIONERPREFIX FROM REQUISITIONHEADER WHERE REQUISITIONID=" + sql.Number(iReqId), nullptr);
        iReqPrefix = foundation::Gen_NullToString(rs->Fields()["REQUISITIONERPREFIX"].Value());
        foundation::CloseRecordset(rs);
      }
      // Only lines still in state 21 may take more quantity. If several match, the first row
      // returned is the one raised.
      rs = foundation::Sql_GetDisconnectedRecordset(
          "SELECT LINEQUANTITY, REQUISITIONLINENUMBER FROM REQUISITIONLINE  WHERE REQUISITIONID=" + sql.Number(iReqId) +
              " AND PRODUCTID=" + sql.Number(iProductID) + " AND LINESTATUS=" + "21",
          nullptr);
      DictionaryPtr result;
      // The catalog is asked only when a matching line exists. A product with properties gets a
      // new line every time.
      if (!rs->Eof() && !RequisitionPropertiesPresent(iProductID, iUserID)) {
        int32_t lineNumber = rs->Fields()["REQUISITIONLINENUMBER"].Value().toInt32();
        // UpdateLineWH receives the new total, not the difference: a line of 5 with 2.5 added is
        // sent as 7.5. A Null quantity counts as 0.
        double quantity = foundation::Gen_NullToDouble(rs->Fields()["LINEQUANTITY"].Value()) + iQuantity;
        foundation::CloseRecordset(rs);
        // The merge does not pass through CreateLineAndPropsWH, which makes this check for new
        // lines, so it is made here.
        requireBasketOpenForLines(iReqId);
        Variant names = textArray({Variant("LINEQUANTITY")});
        Variant values = textArray({Variant(quantity)});
        UpdateLineWH(iUserID, iReqId, iReqPrefix, lineNumber, names, values);
        result = makeLineKey(iReqId, iReqPrefix, lineNumber);
      } else {
        foundation::CloseRecordset(rs);
        result = CreateLineWH(iUserID, textArray({Variant("PRODUCTID"), Variant("LINEQUANTITY")}),
                              textArray({Variant(iProductID), Variant(iQuantity)}), iReqId, iReqPrefix);
      }
      // The key comes from `result` because iReqId is still 0 when CreateLineWH had to find or
      // create the basket. That call was given no property values, so the caller's are written
      // now, over the line's existing property rows.
      if (!iPropIDs.isMissing())
        UpdateRequisitionProperties(result->Item("REQUISITIONID"), result->Item("REQUISITIONLINENUMBER"), iPropIDs,
                                    iReqValues, iMandatories, iPropNames);
      foundation::MTS_SetComplete();
      return result;
    });
  });
}

}  // namespace stovial::records
