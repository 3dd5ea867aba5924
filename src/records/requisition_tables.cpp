#include "records/requisition_tables.h"

#include "platform/text.h"

namespace stovial::records {

const std::string& headerColumnList() {
  static const std::string columns =
      "REQUISITIONID, REQUISITIONERPREFIX, BUSINESSPARTNERID, ADDRESSID, DATECREATED, REFERENCENUMBER, STATUS, "
      "REMARK, SEARCHCODE, USERID, OFFICEDESCRIPTION, BILLTONAME, REQUISITIONTYPE, HEADERSTATUS, BUNDLING, "
      "BASKETTITLE, REQCREATEDBY, DUEAPPROVALDAYS, RUSHREQUISITION";
  return columns;
}

const std::string& lineColumnList() {
  static const std::string columns =
      "REQUISITIONID, REQUISITIONLINENUMBER, REQUISITIONTYPE, RUSHREQUISITION, BUSINESSPARTNERID, ADDRESSID, "
      "PRODUCTID, COMMODITYCODE, UNITCODE, PARTNUMBERLINE, ITEMDESCRIPTION, LINEQUANTITY, BUYFROMEMAIL, "
      "BUYFROMITEMCODE, SHIPTOCONTACTINFORMATION, LINESTATUS, LINEREMARK, LINESEARCHCODE, WHORDERNUMBER, "
      "WHORDERLINENUMBER, LINECOSTCENTER, DATEREQUIRED, DATEUPDATED, REQUISITIONERPREFIX, SOURCEOFREQUISITION, "
      "WAREHOUSECODE, WORKCENTER, INTERNALLINEREMARK, DOCUMENTRULEID, DATESEND, TQSID, INSTALLATIONID, "
      "ISREQUISITION, SENDTOFILE, DOCUMENTID, SENDPO, REJECTEDBY";
  return columns;
}

int32_t nextLineNumber(db::Recordset& linesNewestFirst) {
  if (linesNewestFirst.Bof() && linesNewestFirst.Eof()) return 1;
  linesNewestFirst.MoveFirst();
  return linesNewestFirst.Fields()["REQUISITIONLINENUMBER"].Value().toInt32() + 1;
}

void nullWhenMinusOne(db::Recordset& rs, const char* column) {
  Variant v = rs.Fields()[column].Value();
  if (!v.isNull() && v.toInt32() == -1) rs.Fields()[column].SetValue(Variant::null());
}

bool isStoredState(int32_t state) { return state >= 21 && state <= 28; }

bool namesOneOf(std::string_view name, std::initializer_list<std::string_view> columns) {
  for (std::string_view column : columns)
    if (equalsNoCase(name, column)) return true;
  return false;
}

}  // namespace stovial::records
