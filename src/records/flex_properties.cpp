#include "records/flex_properties.h"

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_sql.h"
#include "foundation/property_values.h"
#include "platform/db/recordset.h"
#include "platform/db/sql_format.h"
#include "records/database_links.h"
#include "suite/interfaces/business_partner.h"
#include "suite/interfaces/catalog.h"
#include "suite/interfaces/user.h"

namespace stovial::records {

using foundation::withTrap;

namespace {

const char* const kSeparator = "^_^";

// Appends texts and hands back the whole.
class TextBuffer {
 public:
  void Append(const std::string& text) { text_ += text; }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

std::string lineQuery(int32_t requisitionId, int32_t lineNumber) {
  TextBuffer sql;
  for (const char* piece : {
           "Select L.REQUISITIONID , L.REQUISITIONERPREFIX, L.REQUISITIONLINENUMBER, ",
           "L.BUSINESSPARTNERID, L.ADDRESSID, L.PRODUCTID, L.COMMODITYCODE, ",
           "L.CHARGETYPECODE, L.CONTRACTCODE, L.NUMBER, L.UNITCODE, ",
           "L.LINEQUANTITY, L.PARTNUMBERLINE, L.ITEMDESCRIPTION, L.SHIPTOCONTACTINFORMATION, L.LINESTATUS, ",
           "L.LINEREMARK, L.LINESEARCHCODE, L.WHORDERNUMBER, ",
           "L.WHORDERLINENUMBER, L.LINECOSTCENTER, L.DATEREQUIRED, ",
           "L.DATESEND, L.DATEUPDATED, L.DOCUMENTID, ",
           "L.SENDPO, L.WAREHOUSECODE, L.WORKCENTER, H.ADDRESSID As HEADERADDRESSID, ",
           "H.DATECREATED As HEADERDATECREATED, ",
           "H.REFERENCENUMBER As HEADERREFERENCENUMBER, ",
           "H.STATUS As HEADERSTATUS, ",
           "H.REMARK As HEADERREMARK, ",
           "H.SEARCHCODE As HEADERSEARCHCODE, ",
           "H.USERID As HEADERUSERID ",
           "From REQUISITIONLINE L JOIN REQUISITIONHEADER H ON (H.REQUISITIONID=L.REQUISITIONID) Where "
           "L.REQUISITIONID=",
       })
    sql.Append(piece);
  sql.Append(db::sqlFormat().Number(requisitionId));
  sql.Append(" And L.REQUISITIONLINENUMBER =");
  sql.Append(db::sqlFormat().Number(lineNumber));
  return sql.Text();
}

std::string headerQuery(int32_t requisitionId) {
  TextBuffer sql;
  for (const char* piece : {
           "Select H.BUSINESSPARTNERID As HEADERBUSINESSPARTNERID, ",
           "H.ADDRESSID As HEADERADDRESSID, ",
           "H.DATECREATED As HEADERDATECREATED, ",
           "H.REFERENCENUMBER As HEADERREFERENCENUMBER, ",
           "H.STATUS As HEADERSTATUS, ",
           "H.REMARK As HEADERREMARK, ",
           "H.SEARCHCODE As HEADERSEARCHCODE, ",
           "H.USERID As HEADERUSERID ",
           "FROM REQUISITIONHEADER  H WHERE H.REQUISITIONID = ",
       })
    sql.Append(piece);
  sql.Append(db::sqlFormat().Number(requisitionId));
  return sql.Text();
}

// Adds the value of every link of `links`, in order, under its trimmed name.
template <class ValueOf>
CollectionPtr collect(const CollectionPtr& links, ValueOf&& valueOf) {
  auto values = Collection::create();
  for (const Variant& item : links->items()) {
    std::string name = item.array().at(dblink::kName).toText();
    Variant value = valueOf(name);
    values->Add(Variant(trimBlanks(value.isNull() ? std::string() : value.toText())), trimBlanks(name));
  }
  return values;
}

// The property value stored under `key`, "" when there is none.
Variant propertyValue(const DictionaryPtr& properties, const std::string& key) {
  if (!properties || !properties->Exists(Variant(key))) return Variant("");
  return properties->Item(Variant(key));
}

}  // namespace

CollectionPtr FlexProperties_GetFlexibleRequisitionPropertiesWH(int32_t requisitionId, const std::string&,
                                                                int32_t lineNumber) {
  db::ConnectionPtr connection;
  return withTrap({"Stovial.Requisition.FlexProperties_GetFlexibleRequisitionPropertiesWH",
                   {},
                   [&] { foundation::Sql_CloseConnection(connection); },
                   true},
                  [&] {
    connection = foundation::getConnection();
    db::RecordsetPtr line = foundation::Sql_GetDisconnectedRecordset(lineQuery(requisitionId, lineNumber), connection);
    auto users = foundation::gen_getComponentAs<suite::IUser>(suite::kUserProgId);
    auto partners = foundation::gen_getComponentAs<suite::IBusinessPartner>(suite::kBusinessPartnerProgId);
    auto products = foundation::gen_getComponentAs<suite::IProduct>(suite::kProductProgId);
    DictionaryPtr properties = foundation::BuildRequisitionPropertyValueDictionary(requisitionId);
    CollectionPtr links = getDBLinksWH();

    auto field = [&](const char* column) { return line->Fields()[column].Value(); };
    const std::string requisitioner = foundation::Gen_NullToString(field("HEADERUSERID"));  // no line: 3021
    // The line's address, asked once for both names.
    db::RecordsetPtr address;
    auto addressName = [&](const char* column) -> Variant {
      Variant addressId = field("ADDRESSID");
      if (addressId.isNull()) return Variant("");
      if (!address) {
        int32_t id = addressId.toInt32();
        address = partners->GetAddress(id).as<db::Recordset>();
        if (!address) raiseRuntimeError(vberr::kObjectRequired, "the address recordset");
      }
      return address->Fields()[column].Value();
    };
    const std::string propertyPrefix =
        std::to_string(requisitionId) + kSeparator + std::to_string(lineNumber) + kSeparator;

    CollectionPtr values = collect(links, [&](const std::string& name) -> Variant {
      if (name == "RequisitionItemCode") return field("PARTNUMBERLINE");
      if (name == "RequisitionItemDescription") return field("ITEMDESCRIPTION");
      if (name == "RequisitionQuantity") return field("LINEQUANTITY");
      if (name == "RequisitionUnitCode") return field("UNITCODE");
      if (name == "RequisitionAddressName1") return addressName("NAME1");
      if (name == "RequisitionAddressName2") return addressName("NAME2");
      if (name == "RequisitionCommodityCode") return field("COMMODITYCODE");
      if (name == "RequisitionStatus") return field("LINESTATUS");
      if (name == "RequisitionSearchCode") return field("LINESEARCHCODE");
      if (name == "RequisitionCostCenter") return field("LINECOSTCENTER");
      if (name == "RequisitionDateRequired") return field("DATEREQUIRED");
      if (name == "RequisitionProductEntryManufacturer") {
        Variant productId = field("PRODUCTID");
        if (productId.isNull()) return Variant("");
        int32_t id = productId.toInt32();
        return Variant(products->GetManufacturer(id));
      }
      if (name == "RequisitionHeaderReferenceNumber") return field("HEADERREFERENCENUMBER");
      if (name == "RequisitionRequisitionerID") return field("HEADERUSERID");
      if (name == "RequisitionRequisitionerApproverID") return Variant(users->GetApproverID(requisitioner));
      if (name == "RequisitionRequisitionerOffice") return Variant(users->GetOffice(requisitioner));
      if (name == "RequisitionWarehouse") return field("WAREHOUSECODE");
      if (name == "RequisitionWorkCenter") return field("WORKCENTER");
      return propertyValue(properties, propertyPrefix + name);
    });
    foundation::Gen_CloseConnection(connection);
    foundation::MTS_SetComplete();
    return values;
  });
}

CollectionPtr GetFlexibleRequisitionPropertiesWH(int32_t requisitionId) {
  db::ConnectionPtr connection;
  return withTrap({"Stovial.WarehouseUtilities.GetFlexibleRequisitionPropertiesWH",
                   {},
                   [&] { foundation::Sql_CloseConnection(connection); },
                   true},
                  [&] {
    connection = foundation::getConnection();
    db::RecordsetPtr header = foundation::Sql_GetDisconnectedRecordset(headerQuery(requisitionId), connection);
    auto users = foundation::gen_getComponentAs<suite::IUser>(suite::kUserProgId);
    DictionaryPtr properties = foundation::BuildHeaderPropertyValueDictionary(requisitionId);
    CollectionPtr links = FlexProperties_GetBasketDBLinksWH();

    auto field = [&](const char* column) { return header->Fields()[column].Value(); };
    const std::string requisitioner = foundation::Gen_NullToString(field("HEADERUSERID"));  // no header: 3021
    const std::string propertyPrefix = std::to_string(requisitionId) + kSeparator;

    CollectionPtr values = collect(links, [&](const std::string& name) -> Variant {
      if (name == "RequisitionHeaderReferenceNumber") return field("HEADERREFERENCENUMBER");
      if (name == "RequisitionRequisitionerID") return field("HEADERUSERID");
      if (name == "RequisitionRequisitionerApproverID") return Variant(users->GetApproverID(requisitioner));
      if (name == "RequisitionRequisitionerOffice") return Variant(users->GetOffice(requisitioner));
      return propertyValue(properties, propertyPrefix + name);
    });
    foundation::Gen_CloseConnection(connection);
    foundation::MTS_SetComplete();
    return values;
  });
}

}  // namespace stovial::records
