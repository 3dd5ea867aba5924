/*
 * Builds the BizTalk warehouse-order document for a set of requisition lines. CreateXMLDocumentWH
 * reads the header, line and property rows of the whole set in four queries, fills the header
 * part, then narrows the same recordsets to one line after another. Each line passes through
 * CreateXMLRequisitionLineNodeWH and CreateXMLForOneRequisitionLineWH to addLineXMLNodeWH, which
 * turns a column into an element or hands over to the address and product code helpers. Filter and
 * current row of the recordsets are shared state: helpers read from where their caller left them.
 * Places with replaced characters are collected on the way and logged once.
 */
#include "fulfilment/xml_requisition.h"

#include <algorithm>
#include <vector>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_sql.h"
#include "fulfilment/common_utilities.h"
#include "platform/automation.h"
#include "platform/host.h"
#include "platform/text.h"
#include "records/requisition_tables.h"
#include "suite/interfaces/business_partner.h"
#include "suite/interfaces/catalog.h"
#include "suite/interfaces/configuration.h"
#include "suite/interfaces/user.h"

namespace stovial::fulfilment {

using foundation::CloseRecordset;
using foundation::gen_getComponentAs;
using foundation::Sql_GetDisconnectedRecordset;
using foundation::withTrap;

namespace {

// Read from the host on each call and trimmed, so a setting of " stovial " gives
// "urn:schemas-biztalk-org:stovial/WarehouseOrder".
std::string organisation() {
  std::string id = trimBlanks(Host::current().setting(kOrganisationSetting));
  // A blank identifier stops the document here; otherwise it would go out under a namespace with
  // an empty organisation part.
  if (id.empty())
    throw AutomationError(static_cast<int32_t>(0x80004005), "Stovial.XMLRequisition",
                          "The host setting \"organisation\" (the identifier of the document's namespaces) is not set");
  return id;
}

// An empty `ns` creates the element without a namespace. Children that belong to their parent's
// namespace must be given it explicitly, as CreateAddressXMLNodeWH does.
xml::Element textElement(xml::Document& document, const std::string& name, const std::string& text,
                         const std::string& ns = "") {
  xml::Element element = document.createNode(name, ns);
  element.setText(text);
  return element;
}

// The Properties element of the property rows from the current one to the end.
xml::Element propertiesElement(xml::Document& document, const db::RecordsetPtr& properties) {
  xml::Element element = document.createNode("Properties", "");
  // The loop starts at the current row and leaves the recordset at its end. A second call without
  // a new filter or a move back would give an empty Properties element.
  for (; !properties->Eof(); properties->MoveNext()) {
    Variant value = properties->Fields()["REQVALUE"].Value();
    // A Null value leaves the property out altogether, while an empty text still gets an element.
    if (value.isNull()) continue;
    // Different property names can end up as the same element name: "Colour?" and "Colour/" both
    // become "Colour_", and both elements are written.
    std::string name = propertyElementName(foundation::Gen_NullToString(properties->Fields()["PROPERTYNAME"].Value()));
    element.appendChild(textElement(document, name, value.toText()));
  }
  return element;
}

// The description the user component gives for the trimmed code of a warehouse or a work centre
// ("" for a blank code).
std::string describe(const Variant& code, bool warehouse) {
  // The test for a blank code comes before the user component is fetched, so blank codes cost no
  // lookup.
  std::string trimmed = trimBlanks(code.toText());
  if (trimmed.empty()) return "";
  auto users = gen_getComponentAs<suite::IUser>(suite::kUserProgId);
  // `warehouse` picks both the lookup and the key of the description, and the two must stay
  // paired. A lookup that returns no dictionary gives "".
  DictionaryPtr details = warehouse ? users->GetWarehouse(trimmed) : users->GetWorkCenter(trimmed);
  return details ? foundation::Gen_NullToString(
                       details->Item(Variant(warehouse ? "WAREHOUSEDESCRIPTION" : "WORKCENTERDESCRIPTION")))
                 : "";
}

// Element names of the line columns that have one.
const char* lineElementName(const std::string& column) {
  // Columns that are not in this table give nullptr, and addLineXMLNodeWH then writes nothing for
  // them. ADDRESSID and PRODUCTID are absent because that method handles them before it asks for a
  // name.
  static const std::pair<const char*, const char*> names[] = {
      {"REQUISITIONID", "Id"},          {"REQUISITIONTYPE", "RequisitionType"},
      {"COMMODITYCODE", "Commodity"},   {"UNITCODE", "Unit"},
      {"PARTNUMBERLINE", "PartNumber"}, {"ITEMDESCRIPTION", "ItemDescription"},
      {"LINEQUANTITY", "Quantity"},     {"SHIPTOCONTACTINFORMATION", "ShipToContactInformation"},
      {"LINEREMARK", "Remark"},         {"LINESEARCHCODE", "LineSearchCode"},
      {"LINECOSTCENTER", "CostCenter"}, {"DATEREQUIRED", "DateRequired"},
      {"WAREHOUSECODE", "Warehouse"},   {"WORKCENTER", "WorkCenter"},
  };
  for (const auto& [col, name] : names)
    if (equalsNoCase(column, col)) return name;
  return nullptr;
}

// The places where a document writes U+FFFD for a stored text, each once: "line 12-AL-1 Remark",
// "basket 12-AL Properties/Colour".
class ReplacedTexts {
 public:
  // The places in `element`, named under `where` and `path`.
  void note(const std::string& where, const xml::Element& element, const std::string& path = "") {
    // Each entry of replacedTexts is a place below `element`; `path` goes in front of it for an
    // element that is noted before it hangs under its parent, such as "Brannoc/".
    for (const std::string& below : element.replacedTexts()) {
      std::string place = where + " " + path + below;
      // The linear search keeps the places in the order they were found, which is also their order
      // in the log entry.
      if (std::find(places_.begin(), places_.end(), place) == places_.end()) places_.push_back(place);
    }
  }
  // One operator log entry naming them, when there are any.
  void log() const {
    if (places_.empty()) return;
    std::string text = "Characters XML does not allow are written as U+FFFD (the stored values are kept):";
    for (size_t i = 0; i < places_.size(); ++i) text += (i == 0 ? " " : "; ") + places_[i];
    foundation::Err_LogError("Stovial.XMLRequisition.CreateXMLDocumentWH", foundation::Information(Variant(text)));
  }

 private:
  std::vector<std::string> places_;
};

// Null entries read as "", which keeps the log captions and the document type from failing on
// them.
std::string entryText(const DictionaryPtr& entry, const char* key) {
  return foundation::Gen_NullToString(entry->Item(Variant(key)));
}

}  // namespace

std::string warehouseOrderNamespace() { return "urn:schemas-biztalk-org:" + organisation() + "/WarehouseOrder"; }
std::string addressNamespace() { return "urn:schemas-biztalk-org:" + organisation() + "/Address"; }

std::string propertyElementName(const std::string& propertyName) { return xml::ncName(propertyName); }

std::shared_ptr<xml::Document> CreateXMLDocumentWH(DictionaryPtr& set, bool toFile) {
  // Declared outside the trapped body so that the cleanup can close whichever of the four were
  // opened before a failure.
  db::RecordsetPtr header, headerProperties, lines, lineProperties;
  return withTrap({"Malvor.Requisition.CreateXMLDocumentWH",
                   {},
                   [&] { foundation::closeAll(header, headerProperties, lines, lineProperties); },
                   true},
                  [&] {
    auto document = std::make_shared<xml::Document>();
    xml::Element bizTalk = document->createNode("BizTalk", kBizTalkNamespace);
    // Both clauses come from the same set: the first selects header rows and header properties,
    // the second lines and line properties.
    std::string headerClause = FormRequisitionOrClause(set);
    std::string lineClause = FormRequisitionLineOrClause(set);
    header = Sql_GetDisconnectedRecordset(
        "SELECT " + records::headerColumnList() + " FROM REQUISITIONHEADER WHERE " + headerClause, nullptr);
    headerProperties = Sql_GetDisconnectedRecordset(
        "SELECT REQUISITIONID, REQUISITIONERPREFIX, PROPERTYID, REQVALUE, PROPERTYNAME, MANDATORY FROM "
        "REQUISITIONHEADERPROPERTIES WHERE " +
            headerClause,
        nullptr);
    lines = Sql_GetDisconnectedRecordset(
        "SELECT " + records::lineColumnList() + " FROM REQUISITIONLINE WHERE " + lineClause, nullptr);
    lineProperties = Sql_GetDisconnectedRecordset(
        "SELECT REQUISITIONID, REQUISITIONERPREFIX, REQUISITIONLINENUMBER, PROPERTYID, REQVALUE, PROPERTYNAME, "
        "MANDATORY FROM REQUISITIONPROPERTIES WHERE " +
            lineClause,
        nullptr);

    ReplacedTexts replaced;
    std::string basket;
    // The basket caption used in the log is taken from the first entry of the set. An empty set
    // leaves it blank.
    if (set->Count() > 0) {
      DictionaryPtr entry = set->entries().front().second.as<Dictionary>();
      basket = "basket " + entryText(entry, "REQUISITIONID") + "-" + entryText(entry, "REQUISITIONERPREFIX");
    }
    xml::Element warehouse = document->createNode("Warehouse", warehouseOrderNamespace());
    addHeaderXMLNodesWH(warehouse, header, headerProperties, *document);
    // Noted before the order lines are appended to `warehouse`. Done later, the replaced texts of
    // the lines would be reported a second time under the basket.
    replaced.note(basket, warehouse);
    bizTalk.appendChild(warehouse);

    xml::Element orderLines = document->createNode("WarehouseOrderLines", "");
    std::string docTypeId, contact;
    bool first = true;
    for (const auto& [key, item] : set->entries()) {
      DictionaryPtr entry = item.as<Dictionary>();
      // The recordsets hold the lines of the whole set, and this call filters them down to the
      // entry's line. The entry's prefix is not part of that filter; it serves for the log caption
      // below.
      xml::Element line =
          CreateXMLRequisitionLineNodeWH(lines, lineProperties, entry->Item(Variant("REQUISITIONID")).toInt32(),
                                         entry->Item(Variant("REQUISITIONLINENUMBER")).toInt32(), *document);
      replaced.note("line " + entryText(entry, "REQUISITIONID") + "-" + entryText(entry, "REQUISITIONERPREFIX") + "-" +
                        entryText(entry, "REQUISITIONLINENUMBER"),
                    line);
      orderLines.appendChild(line);
      // Document type and contact are taken once, from the first entry and the first header row,
      // and are used in the routing block. With an empty set both stay "".
      if (first) {
        docTypeId = foundation::Gen_NullToString(entry->Item(Variant("DOCTYPEID")));
        // An ADO filter of 0 means no filter and puts the recordset on its first row, so Eof here
        // tells that there is no header row. The cast makes the Variant hold a number rather than
        // a criteria text.
        header->SetFilter(Variant(static_cast<int32_t>(0)));
        if (!header->Eof()) contact = header->Fields()["USERID"].Value().toText();
        first = false;
      }
    }
    warehouse.appendChild(orderLines);

    // The routing block goes last into the Warehouse element, after the order lines, and is left
    // out of a document meant for a file.
    if (!toFile) {
      xml::Element routing = document->createNode("Brannoc", "");
      routing.appendChild(textElement(*document, "DOCTYPE-ID", docTypeId));
      routing.appendChild(textElement(*document, "RECEIVER", ""));
      routing.appendChild(textElement(*document, "CONTACT", contact));
      routing.appendChild(textElement(*document, "USESDISTLIST", "1"));
      // The block is noted on its own, because `warehouse` was already searched before the block
      // existed.
      replaced.note(basket, routing, "Brannoc/");
      warehouse.appendChild(routing);
    }
    bizTalk.appendChild(warehouse);
    document->appendChild(bizTalk);
    foundation::closeAll(header, headerProperties, lines, lineProperties);
    // Logged after the document is complete and the recordsets are closed; a run that fails
    // earlier writes no such entry.
    replaced.log();
    return document;
  });
}

void addHeaderXMLNodesWH(xml::Element& warehouse, const db::RecordsetPtr& header,
                         const db::RecordsetPtr& headerProperties, xml::Document& document) {
  withTrap({"Stovial.XMLRequisition.addHeaderXMLNodesWH", {}, {}, true}, [&] {
    // The header must stand on a row, as no test for Eof comes first. The user id read here serves
    // as CommonName and as the key for the given name.
    std::string userId = header->Fields()["USERID"].Value().toText();
    auto users = gen_getComponentAs<suite::IUser>(suite::kUserProgId);
    xml::Element requisitioner = document.createNode("Requisitioner", "");
    requisitioner.appendChild(textElement(document, "CommonName", userId));
    requisitioner.appendChild(textElement(document, "GivenName", users->GetGivenName(userId)));
    warehouse.appendChild(requisitioner);
    Variant reference = header->Fields()["REFERENCENUMBER"].Value();
    // The ReferenceNumber element is missing, not empty, when the column is Null.
    if (!reference.isNull()) warehouse.appendChild(textElement(document, "ReferenceNumber", reference.toText()));
    // Uses up the header property rows from the current one on, so the recordset must not have
    // been walked before this call.
    warehouse.appendChild(propertiesElement(document, headerProperties));
  });
}

xml::Element CreateXMLRequisitionLineNodeWH(const db::RecordsetPtr& lines, const db::RecordsetPtr& lineProperties,
                                            int32_t requisitionId, int32_t lineNumber, xml::Document& document) {
  return withTrap({"Stovial.XMLRequisition.CreateXMLRequisitionLineNodeWH", {}, {}, true}, [&] {
    Variant filter(" REQUISITIONID = " + std::to_string(requisitionId) +
                   " AND REQUISITIONLINENUMBER = " + std::to_string(lineNumber));
    // Setting a filter replaces the one of the previous line and moves to the first matching row.
    // That is why the properties can be walked to their end for one line and still be found for
    // the next.
    lines->SetFilter(filter);
    lineProperties->SetFilter(filter);
    return CreateXMLForOneRequisitionLineWH(lines, lineProperties, document);
  });
}

xml::Element CreateXMLForOneRequisitionLineWH(const db::RecordsetPtr& lines, const db::RecordsetPtr& lineProperties,
                                              xml::Document& document) {
  // Holds the point reached. The handler adds it to the label, which is why this method has its
  // own try block: withTrap would get its label before the work starts.
  std::string step;
  try {
    xml::Element line = document.createNode("WarehouseOrderLine", "");
    // An entry without a matching line row gives an empty WarehouseOrderLine, without even a
    // Properties element.
    if (lines->Eof()) return line;
    auto fields = lines->Fields();
    // Elements appear in the column order of the SELECT, so a change to the line column list
    // changes the document. Null columns are skipped here, so addLineXMLNodeWH gets columns that
    // hold a value.
    for (int32_t i = 0; i < fields.Count(); ++i)
      if (!fields[i].Value().isNull()) addLineXMLNodeWH(line, lines, document, fields[i].Name());
    step = " After Create Properties XML Node ";
    xml::Element properties = propertiesElement(document, lineProperties);
    step = " After Properties ";
    line.appendChild(properties);
    step = " Append Root to Doc ";
    return line;
  } catch (...) {
    // A failure while the property rows are read is reported under the method's name followed by "
    // After Create Properties XML Node ". A failure in the columns has no addition, since `step`
    // is still empty then.
    foundation::handleTrapped({"Stovial.XMLRequisition.CreateXMLForOneRequisitionLineWH" + step, {}, {}, true});
  }
}

void addLineXMLNodeWH(xml::Element& line, const db::RecordsetPtr& lines, xml::Document& document,
                      const std::string& column) {
  withTrap({"Stovial.XMLRequisition.addLineXMLNodeWH", {}, {}, true}, [&] {
    auto f = lines->Fields();
    Variant value = f[column].Value();
    if (equalsNoCase(column, "ADDRESSID")) {
      // The id needs a variable of its own because CreateAddressXMLNodeWH takes it by reference.
      int32_t addressId = value.toInt32();
      line.appendChild(CreateAddressXMLNodeWH(addressId, document, "DeliveryAddress"));
      return;
    }
    if (equalsNoCase(column, "PRODUCTID")) {
      auto configuration = gen_getComponentAs<suite::IConfiguration>(suite::kConfigurationProgId);
      // The scope is selected before the value is read from it.
      configuration->SelectScope(0);
      Variant unspsc = configuration->GetValue("COMMONPARAMETERS", "UNSPSCIMPLEMENTED");
      // The comparison is exact: "YES" or a value that is not text leaves the product code
      // elements out. The product id itself has no element in either case.
      if (unspsc.isText() && unspsc.toText() == "Yes") getUNSPSCTags(line, value.toInt32(), document);
      return;
    }
    const char* name = lineElementName(column);
    if (!name) return;
    std::string text;
    if (equalsNoCase(column, "REQUISITIONID")) {
      // The Id element joins three columns of the row: 12, AL and 1 give "12-AL-1". The line
      // number has no element of its own.
      text = value.toText() + "-" + foundation::Gen_NullToString(f["REQUISITIONERPREFIX"].Value()) + "-" +
             foundation::Gen_NullToString(f["REQUISITIONLINENUMBER"].Value());
    } else if (equalsNoCase(column, "WAREHOUSECODE") || equalsNoCase(column, "WORKCENTER") ||
               equalsNoCase(column, "LINECOSTCENTER")) {
      // These three columns are written as descriptions, not codes. LINECOSTCENTER goes through
      // the work centre lookup like WORKCENTER; a code without a description still gets an
      // element, with empty text.
      text = describe(value, equalsNoCase(column, "WAREHOUSECODE"));
    } else {
      text = value.toText();
    }
    line.appendChild(textElement(document, name, text));
  });
}

xml::Element CreateAddressXMLNodeWH(int32_t& addressId, xml::Document& document, const std::string& name) {
  auto partners = gen_getComponentAs<suite::IBusinessPartner>(suite::kBusinessPartnerProgId);
  auto address = partners->GetAddress(addressId).as<db::Recordset>();
  std::string ns = addressNamespace();
  xml::Element element = document.createNode(name, ns);
  // No address row gives the named element without children, so the line still has its
  // DeliveryAddress.
  if (!address || address->Eof()) return element;
  auto fields = address->Fields();
  for (int32_t i = 0; i < fields.Count(); ++i) {
    Variant value = fields[i].Value();
    // The column name is used as the element name as it stands, without propertyElementName, so
    // the address columns must have names that XML allows.
    if (!value.isNull()) element.appendChild(textElement(document, fields[i].Name(), trimBlanks(value.toText()), ns));
  }
  std::string country = fields["COUNTRYCODE"].Value().toText();
  // ISOCODE is an extra child after the columns, looked up from the COUNTRYCODE of the same row.
  // The row must therefore have that column.
  element.appendChild(textElement(document, "ISOCODE", trimBlanks(partners->GetISOCountryCode(country)), ns));
  return element;
}

void getUNSPSCTags(xml::Element& line, int32_t productId, xml::Document& document) {
  withTrap({"Stovial.XMLRequisition.getUNSPSCTags", {}, {}, true}, [&] {
    auto products = gen_getComponentAs<suite::IProduct>(suite::kProductProgId);
    CollectionPtr product = products->GetProduct(productId);
    Variant code = product->Item(Variant("UNSPSCCode"));
    // A product without a code gets neither element; the description is looked up for a code that
    // exists.
    if (code.isNull() || code.isEmpty()) return;
    std::string text = code.toText();
    auto unspsc = gen_getComponentAs<suite::IUnspsc>(suite::kUnspscProgId);
    line.appendChild(textElement(document, "UNSPSCCode", text));
    line.appendChild(textElement(document, "UNSPSCDescription", unspsc->GetDescription(text)));
  });
}

}  // namespace stovial::fulfilment
