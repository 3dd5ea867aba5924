/*
 * Supplies the shared column lists and the small value rules applied to basket rows before they
 * are saved. The recordset functions work on the set the caller passes and open no connection of
 * their own. The send-record check builds on sameAsStored, which settles blanks through blankValue
 * before it compares by kind, while the column groups are matched by name through namesOneOf.
 */
#include "records/requisition_tables.h"

#include "platform/automation.h"
#include "platform/text.h"
#include "records/enums.h"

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
  // Bof and Eof hold together only for a set without rows, where MoveFirst would have no row to
  // reach.
  if (linesNewestFirst.Bof() && linesNewestFirst.Eof()) return 1;
  linesNewestFirst.MoveFirst();
  return linesNewestFirst.Fields()["REQUISITIONLINENUMBER"].Value().toInt32() + 1;
}

void nullWhenMinusOne(db::Recordset& rs, const char* column) {
  Variant v = rs.Fields()[column].Value();
  // This changes the field of the current row only; the caller still has to save the row.
  if (!v.isNull() && v.toInt32() == -1) rs.Fields()[column].SetValue(Variant::null());
}

bool isStoredState(int32_t state) { return state >= 21 && state <= 28; }

bool namesOneOf(std::string_view name, std::initializer_list<std::string_view> columns) {
  for (std::string_view column : columns)
    if (equalsNoCase(name, column)) return true;
  return false;
}

namespace {

bool blankValue(const Variant& value) {
  return value.isNull() || value.isEmpty() || (value.isText() && value.toText().empty());
}

}  // namespace

bool samePrefix(const Variant& stored, std::string_view given) {
  // A Null or Empty prefix counts as "", so it matches a given prefix that is empty or all blanks.
  std::string text = stored.isNull() || stored.isEmpty() ? std::string() : stored.toText();
  return equalsNoCase(trimBlanks(text), trimBlanks(given));
}

bool sameAsStored(const Variant& value, const Variant& stored) {
  // "" against Null is the same, "" against a stored 0 is a change; past this line neither side is
  // blank.
  if (blankValue(value) || blankValue(stored)) return blankValue(value) && blankValue(stored);
  try {
    // The stored value's kind picks the comparison, so text "5.0" equals a stored number 5 but not
    // a stored text "5".
    if (stored.isDate()) return value.toDate() == stored.toDate();
    if (stored.isNumeric()) return value.isNumericText() && value.toDouble() == stored.toDouble();
    return value.toText() == stored.toText();
  } catch (const AutomationError&) {
    return false;  // a value of another kind changes the column
  }
}

bool isSendRecordColumn(std::string_view name) {
  return namesOneOf(name, {"SENDPO", "TQSID", "INSTALLATIONID", "WHORDERNUMBER", "WHORDERLINENUMBER", "DATESEND",
                           "DOCUMENTID", "SENDTOFILE"});
}

Variant newLineSendRecord(std::string_view name) {
  return namesOneOf(name, {"SENDPO", "SENDTOFILE"}) ? Variant(0) : Variant::null();
}

void requireSendRecordKept(const std::string& name, const Variant& value, const Variant& stored, const char* source) {
  // An unchanged value passes, so a caller may hand back a whole row as it was read.
  if (!sameAsStored(value, stored))
    throw AutomationError(eInvalidParameter, source,
                          "The column " + name + " records what the send did; only the send and the close write it");
}

}  // namespace stovial::records
