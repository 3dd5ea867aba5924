/*
 * Selects the ERP back end for a warehouse or an integration server, answers stock and
 * order-status inquiries from it, and sends sets of requisition lines to it as warehouse orders.
 * Sending has three steps whose order matters: a send attempt is recorded in one database unit,
 * the ERP is called outside that unit, and the answer is written back in a second unit. A
 * PreparedOrder carries the state between the steps, and its list of placed lines translates ERP
 * positions back into requisition lines. The ERP objects are driven by method name, and values
 * they hand back by reference are read from the argument list after the call. Inquiries share one
 * ending that separates a raised error from errors the ERP merely reports.
 */
#include "fulfilment/erp_integration.h"

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_sql.h"
#include "foundation/tandrel_utilities.h"
#include "fulfilment/common_utilities.h"
#include "fulfilment/document_rules.h"
#include "fulfilment/scheduled_send.h"
#include "fulfilment/send_attempts.h"
#include "platform/automation.h"
#include "platform/db/constants.h"
#include "platform/db/recoverable_region.h"
#include "platform/db/sql_format.h"
#include "platform/host.h"
#include "platform/system.h"
#include "platform/text.h"
#include "records/enums.h"
#include "records/requisition.h"
#include "records/requisition_tables.h"
#include "records/requisition_utilities.h"
#include "suite/interfaces/erp.h"
#include "suite/interfaces/user.h"
#include "workflow/line_state_machine.h"

namespace stovial::fulfilment {

using foundation::Information;
using foundation::withTrap;

namespace {

constexpr const char* kNoBackendLabel = "SLBRE2621";

// Reads a property as a call without arguments; the object must be set, as its pointer is used
// unchecked.
Variant member(const Variant& object, const char* name) { return object.toObject()->invoke(name, Arguments{}); }

std::string componentIdOf(const Variant& backend) {
  return member(backend, "BackendProperties").as<Collection>()->Item(Variant("componentid")).toText();
}

// Raised with an empty description; the readable text comes from noBackendText, which both
// selection functions give to their trap as the information.
[[noreturn]] void noUsableBackend() {
  throw AutomationError(records::eNoProperTQSLinkedWH, "Stovial.ERPIntegration", "");
}

// The information of a failed selection, read when it failed: an inquiry reads nothing of the
// requisition database on its way to the ERP.
Information noBackendText() {
  // A failure while reading the text is swallowed and gives no information, so that it cannot take
  // the place of the selection error being reported.
  try {
    db::RecoverableRegion region;
    return Information(Variant(foundation::getDefaultI18N(kNoBackendLabel)));
  } catch (const AutomationError&) {
    return std::nullopt;
  }
}

}  // namespace

// Picks the back end linked to the warehouse and falls back to the default one when the code is
// blank or the warehouse's TQSID is not numeric. Returns the component id, and sets tqsId and
// generation to match the back end actually chosen, which need not be one linked to the warehouse.
std::string getLdapComponentWH(const std::string& warehouseCode, int32_t& tqsId, std::string& generation) {
  return withTrap({"Stovial.WarehouseUtilities.getLdapComponentWH", noBackendText, {}, true}, [&] {
    auto selector = CreateObjectAs<suite::IBackendSelector>(suite::kSelectorProgId);
    Variant backend;
    bool found = false;
    if (!trimBlanks(warehouseCode).empty()) {
      auto user = CreateObjectAs<suite::IUser>(suite::kUserProgId);
      std::string code = warehouseCode;
      Variant linked = user->GetWarehouse(code)->Item(Variant("TQSID"));
      // A warehouse without a numeric link is no error: found stays false and the default back end
      // is taken below.
      if (linked.isNumericText()) {
        backend = selector->GetBackend(linked.toInt32());
        found = true;
      }
    }
    if (!found) backend = selector->GetDefaultBackend();
    std::string type = upperCase(member(backend, "BackendType").toText());
    // Both generations pass here because stock inquiries can use either. Whoever needs one of them
    // must test the returned generation, as prepareOrder does before it places an order.
    if (type != "VK5" && type != "VK4") noUsableBackend();
    std::string componentId = componentIdOf(backend);
    // Everything that can raise runs before the first assignment to an output, so a failed
    // selection leaves the caller's tqsId and generation as they were.
    int32_t id = member(backend, "tqsid").toInt32();
    tqsId = id;
    generation = type;
    return componentId;
  });
}

// Unlike the selection by warehouse there is no default to fall back on: an existing order is
// known only to the server that holds it. VK4 is refused here too.
std::string getLdapComponentForTQSID(int32_t tqsId) {
  return withTrap({"Stovial.ERPIntegration.getLdapComponentForTQSID", noBackendText, {}, true}, [&] {
    auto selector = CreateObjectAs<suite::IBackendSelector>(suite::kSelectorProgId);
    Variant backend = selector->GetBackend(tqsId);
    if (upperCase(member(backend, "BackendType").toText()) != "VK5") noUsableBackend();
    return componentIdOf(backend);
  });
}

namespace {

constexpr const char* kSendLabel = "Stovial.WarehouseUtilities.ERPIntegration_SendBasketSetsToErpWH";
// The target state as a plain number, the form in which the line state machine is given it.
constexpr int32_t kSent = static_cast<int32_t>(records::MalvorStateWH::sendWH);

using foundation::Gen_NullToString;

Variant call(const Variant& object, const char* name, Arguments args) { return object.toObject()->invoke(name, args); }

// Reads a column of the current row as text, with Null turned into text by Gen_NullToString; the
// recordset must stand on a row.
std::string field(const db::RecordsetPtr& rs, const char* column) {
  return Gen_NullToString(rs->Fields()[column].Value());
}

Variant labelArray(std::initializer_list<const char*> labels) {
  std::vector<Variant> items;
  for (const char* label : labels) items.emplace_back(label);
  return Variant(VariantArray(std::move(items)));
}

std::string text(const DictionaryPtr& texts, const char* label) { return texts->Item(Variant(label)).toText(); }

std::string idOf(const DictionaryPtr& entry) { return entry->Item(Variant("REQUISITIONID")).toText(); }

// The requisitioner's error mail: heading, an empty line, one line per error.
void mailErrors(const DictionaryPtr& texts, const std::string& userId, const std::string& id, const std::string& prefix,
                const std::string& errorText) {
  // The user is passed as both of the mail's user arguments. The empty line after the heading
  // arises because the error text from writeBackRefusal itself starts with a line break.
  auto user = foundation::gen_getComponentAs<suite::IUser>(suite::kUserProgId);
  user->SendMail(userId, userId, text(texts, "SLBRE1134") + " " + id + " - " + prefix,
                 text(texts, "SLBRE0932") + "\r\n" + errorText);
}

}  // namespace

// Builds a Java date object from a date text. Null, empty or zero-length input gives Nothing
// instead of a date. A text that sys::parseDate does not accept is read by position as year, month
// and day in the form yyyymmdd.
Variant CreateJavaDate(const Variant& dateText) {
  if (dateText.isNull() || dateText.isEmpty() || dateText.toText().empty()) return Variant::nothing();
  std::string textValue = dateText.toText();
  DateValue parsed;
  int16_t year, month, day;
  if (sys::parseDate(textValue, parsed)) {
    sys::DateParts parts = sys::splitDate(parsed);
    year = static_cast<int16_t>(parts.year), month = static_cast<int16_t>(parts.month),
    day = static_cast<int16_t>(parts.day);
  } else {
    // The bounds test matters because substr raises when the start lies beyond the end; a text
    // that is too short gives an empty part instead.
    auto part = [&](size_t from, size_t length) {
      return Variant(from < textValue.size() ? textValue.substr(from, length) : std::string()).toInt16();
    };
    // With "20240315" the parts are 2024 from offset 0, 3 from offset 4 and 15 from offset 6.
    year = part(0, 4), month = part(4, 2), day = part(6, 2);
  }
  Variant date(CreateObject(suite::kJavaDateMoniker));
  // Day 1 first: no later set rolls over into another month.
  call(date, "setDate", {Variant(int16_t{1})});
  // A Java date counts years from 1900 and months from 0, so 15 March 2024 is set as year 124,
  // month 2, day 15. The day itself is not shifted.
  call(date, "setYear", {Variant(static_cast<int16_t>(year - 1900))});
  call(date, "setMonth", {Variant(static_cast<int16_t>(month - 1))});
  // The day comes last, when year and month are final. Setting 31 while a shorter month was still
  // in place would move the date into the next month.
  call(date, "setDate", {Variant(day)});
  return date;
}

// Builds the free text that travels with an order position: translated labels, each followed by
// the value from the current line row, and then the line's properties. The line recordset must
// stand on its row, and properties must already be filtered to that line.
std::string getTextFieldWH(const std::string& userId, const db::RecordsetPtr& header, const db::RecordsetPtr& line,
                           const db::RecordsetPtr& properties) {
  (void)header;
  return withTrap({"Stovial.WarehouseUtilities.getTextFieldWH", {}, {}, false}, [&] {
    auto user = foundation::gen_getComponentAs<suite::IUser>(suite::kUserProgId);
    DictionaryPtr texts =
        foundation::getMultipleI18N(userId, labelArray({"SLBRE0201", "SLBRE0207", "SLBRE0106", "SLBRE0206", "SLBRE0203",
                                                        "SLBRE0560", "SLBRE0506", "SLBRE0535"}));
    // The gaps between the fields are fixed runs of blanks, not padding to a width, so the column
    // at which a field starts depends on the length of the values before it.
    auto blanks = [](int n) { return std::string(static_cast<size_t>(n), ' '); };
    std::string out = text(texts, "SLBRE0201") + ": " + line->Fields()["REQUISITIONID"].Value().toText() + " - " +
                      field(line, "REQUISITIONERPREFIX") + " - " +
                      line->Fields()["REQUISITIONLINENUMBER"].Value().toText() + blanks(6);
    out += text(texts, "SLBRE0207") + ": " + user->GetGivenName(userId) + blanks(7);
    out += text(texts, "SLBRE0106") + ": " + field(line, "LINESEARCHCODE") + blanks(5);
    out += text(texts, "SLBRE0206") + ": " + field(line, "COMMODITYCODE") + blanks(6);
    out += text(texts, "SLBRE0203") + ": " + field(line, "ITEMDESCRIPTION") + blanks(8);
    out += text(texts, "SLBRE0560") + ": " + blanks(6) + field(line, "LINEREMARK") + blanks(5);
    out += text(texts, "SLBRE0506") + ": " + blanks(6) + field(line, "SHIPTOCONTACTINFORMATION") + blanks(7);
    // A line without properties gets neither the heading nor the cursor reset.
    if (!properties->Eof()) {
      out += blanks(5) + text(texts, "SLBRE0535") + ": " + blanks(6);
      for (; !properties->Eof(); properties->MoveNext())
        out += field(properties, "PROPERTYNAME") + ": " + field(properties, "REQVALUE") + blanks(8);
      // The loop leaves the cursor at the end, so it is put back for whoever reads the recordset
      // next.
      properties->MoveFirst();
    }
    return out;
  });
}

// Fills one key-field object from the current line row and the rule's series and type. The object
// is passed in and out, because the text wrapper may hand back another one. True is the only
// result the body gives; a problem shows as a raise.
bool BuildInputValuesforOrderWH(Variant& keyFields, const db::RecordsetPtr& header, const db::RecordsetPtr& line,
                                const db::RecordsetPtr& properties, const std::string& orderSeries,
                                const std::string& orderType) {
  return withTrap({"Stovial.WarehouseUtilities.BuildInputValuesforOrderWH", {}, {}, true}, [&] {
    auto f = line->Fields();
    call(keyFields, "setOrderOrigin", {Variant(int32_t{21})});
    call(keyFields, "setOrder", {Variant(orderSeries)});
    call(keyFields, "setSet", {Variant(int16_t{1})});
    call(keyFields, "setInventoryTransactionType", {Variant(int16_t{2})});
    call(keyFields, "setWarehousingOrderType", {Variant(orderType)});
    call(keyFields, "setShipFromType", {Variant(int16_t{1})});
    call(keyFields, "setShipToType", {Variant(int16_t{4})});
    call(keyFields, "setShipFromCode", {f["WAREHOUSECODE"].Value()});
    call(keyFields, "setShipToCode", {f["WORKCENTER"].Value()});
    call(keyFields, "setOffice", {f["LINECOSTCENTER"].Value()});
    call(keyFields, "setItem", {f["PARTNUMBERLINE"].Value()});
    call(keyFields, "setPlannedStorageUnit", {f["UNITCODE"].Value()});
    call(keyFields, "setOrderedQuantityinStorageUnit", {f["LINEQUANTITY"].Value()});
    // The date is converted to text first, since CreateJavaDate works on text; an empty one passes
    // Nothing as the planned receipt date.
    call(keyFields, "setPlannedReceiptDate", {CreateJavaDate(Variant(f["DATEREQUIRED"].Value().toText()))});
    Variant textWrapper(CreateObject(suite::kOrderProgId));
    std::string orderText = getTextFieldWH(header->Fields()["USERID"].Value().toText(), header, line, properties);
    // The argument list is a named variable so that what SetText leaves in its first argument can
    // be read back. A temporary list, as used for the setters above, would lose it.
    Arguments args{keyFields, Variant(orderText)};
    textWrapper.toObject()->invoke("SetText", args);
    keyFields = args[0];
    return true;
  });
}

namespace {

// Calls AddKeyFields, GetSizeShow and GetErrorSize("show"); the messages of the errors, each
// after a blank, go to `errorText`. Returns the number of rows.
int16_t runShowQuery(const Variant& wrapper, Variant& keyFields, std::string& errorText) {
  // The key fields go in by reference, and the caller's variable takes over whatever the wrapper
  // leaves in the list.
  Arguments add{keyFields};
  wrapper.toObject()->invoke("AddKeyFields", add);
  keyFields = add[0];
  int16_t rows = call(wrapper, "GetSizeShow", {}).toInt16();
  int16_t errors = call(wrapper, "GetErrorSize", {Variant("show")}).toInt16();
  for (int32_t i = 0; i < errors; ++i) {
    // GetError answers through its arguments: the second receives the position, the third the
    // message. An inquiry needs the message alone, while placeOrder reads both.
    Arguments args{Variant(i), Variant(int16_t{0}), Variant(""), Variant(""), Variant("")};
    wrapper.toObject()->invoke("GetError", args);
    // The leading blank also makes errorText non-empty for an error without a message. Callers
    // test errorText for emptiness, so such an error still counts.
    errorText += " " + args[2].toText();
  }
  return rows;
}

// The inquiries' common ending: an error pending is raised again with the collected ERP messages
// as information; ERP errors alone are logged ("Not an actual error") and answer Nothing.
template <class Body>
DictionaryPtr inquiry(const char* label, Body&& body) {
  // Declared outside the try block, so that messages collected before a raise are still there for
  // the handler.
  std::string errorText;
  try {
    DictionaryPtr result = body(errorText);
    // The body's dictionary is handed on only when no ERP message was collected; otherwise it is
    // dropped, even if it holds entries.
    if (errorText.empty()) return result;
  } catch (...) {
    foundation::Err_HandleError(label, Information(Variant(errorText)));
  }
  foundation::Err_HandleError(label, Information(Variant(errorText)));
  return nullptr;
}

}  // namespace

// Answers a dictionary from warehouse to "on hand:net available:economic stock". The warehouse
// code selects the back end and, unless empty, also narrows the inquiry. The result is Nothing
// when the ERP reports errors, and an empty dictionary when no row belongs to a known warehouse.
DictionaryPtr ERPIntegration_GetStockLookUPWH(const std::string& partNumber, const std::string& unitCode,
                                              const std::string& warehouseCode) {
  return inquiry("Stovial.WarehouseUtilities.ERPIntegration_GetStockLookUPWH", [&](std::string& errorText) {
    auto result = Dictionary::create();
    auto user = CreateObjectAs<suite::IUser>(suite::kUserProgId);
    int32_t tqsId = 0;
    std::string generation;
    std::string componentId = getLdapComponentWH(warehouseCode, tqsId, generation);
    bool vk4 = upperCase(generation) == "VK4";
    // The two generations have separate lookup components; the calls that start and query them are
    // the same, but their key fields and row getters differ.
    Variant lookup(CreateObject(vk4 ? suite::kStockLookupVK4ProgId : suite::kStockLookupProgId));
    call(lookup, "StartComponent", {Variant(componentId)});
    Variant keys = call(lookup, "KeyFieldObj", {});
    if (!warehouseCode.empty()) call(keys, "setWarehouse", {Variant(warehouseCode)});
    call(keys, "setItem", {Variant(partNumber)});
    // The VK4 lookup is not given the unit, so unitCode has no influence on its figures.
    if (!vk4) call(keys, "setInventoryUnit", {Variant(unitCode)});
    int16_t rows = runShowQuery(lookup, keys, errorText);
    // What is returned here does not reach the caller, since the common ending answers Nothing
    // once errorText is filled. The return merely skips reading the rows.
    if (!errorText.empty()) return result;
    DictionaryPtr warehouses = user->GetWarehouses();
    for (int32_t i = 0; i < rows; ++i) {
      Variant row = call(lookup, "GetRecordset", {Variant(i)});
      Variant warehouse = call(row, "getWarehouse", {});
      // Rows of warehouses that the user component does not list are left out. The code is trimmed
      // for this test only; the entry added below keeps the warehouse value as the ERP delivered
      // it.
      if (!warehouses->Exists(Variant(trimBlanks(Gen_NullToString(warehouse))))) continue;
      Variant onHand = call(row, "getInventoryOnHand", {});
      std::string figures;
      if (vk4) {
        // The VK4 row is not asked for net or economic stock, so both are worked out. With 100 on
        // hand, 30 allocated, 10 on hold and 50 on order, net is 100 - 30 - 10 = 60 and economic
        // stock is 60 + 50 = 110.
        double net = onHand.toDouble() - call(row, "getAllocatedInventory", {}).toDouble() -
                     call(row, "getInventoryOnHold", {}).toDouble();
        double economic = net + call(row, "getInventoryOnOrder", {}).toDouble();
        figures = onHand.toText() + ":" + Variant(net).toText() + ":" + Variant(economic).toText();
      } else {
        figures = onHand.toText() + ":" + call(row, "getNetQuantityAvailable", {}).toText() + ":" +
                  call(row, "getEconomicStock", {}).toText();
      }
      result->Add(warehouse, Variant(figures));
    }
    return result;
  });
}

// Looks up one order position on the server given by tqsId. Callers can tell two outcomes apart:
// an empty dictionary means that the ERP found no row, Nothing means that it reported errors. The
// reference parameters are only read.
DictionaryPtr ERPIntegration_WHOrderStatusRetrieval(std::string& orderNumber, int32_t& position, std::string& unitCode,
                                                    int32_t& tqsId) {
  return inquiry("Stovial.WarehouseUtilities.ERPIntegration_WHOrderStatusRetrieval", [&](std::string& errorText) {
    auto result = Dictionary::create();
    Variant order(CreateObject(suite::kOrderProgId));
    std::string componentId = getLdapComponentForTQSID(tqsId);
    call(order, "StartComponent", {Variant(componentId)});
    Variant keys = call(order, "KeyFieldObj", {});
    call(keys, "setOrder", {Variant(orderNumber)});
    call(keys, "setPositionNumber", {Variant(position)});
    call(keys, "setUnit", {Variant(unitCode)});
    int16_t rows = runShowQuery(order, keys, errorText);
    if (!errorText.empty() || rows <= 0) return result;
    // One row is read, the first; further rows for the same order, position and unit are ignored.
    Variant row = call(order, "GetRecordsetShow", {Variant(int32_t{0})});
    // Each pair gives the key under which the caller finds the value and the getter that delivers
    // it. The values are stored as they come, without conversion to text.
    for (const auto& [key, getter] :
         std::initializer_list<std::pair<const char*, const char*>>{{"Item", "getItem"},
                                                                    {"AdvisedQuantity", "getAdvisedQuantity"},
                                                                    {"ReleasedQuantity", "getReleasedQuantity"},
                                                                    {"PickedQuantity", "getPickedQuantity"},
                                                                    {"ApprovedQuantity", "getApprovedQuantity"},
                                                                    {"RejectedQuantity", "getRejectedQuantity"},
                                                                    {"ShippedQuantity", "getShippedQuantity"},
                                                                    {"ActualDeliveryDate", "getActualDeliveryDate"},
                                                                    {"Unit", "getUnit"},
                                                                    {"LineStatus", "GetLineStatus"}})
      result->Add(Variant(key), call(row, getter, {}));
    return result;
  });
}

namespace {

// A line placed as a position of the order: the p-th placed is position p.
struct PlacedLine {
  int32_t requisitionId = 0, line = 0;
};

// What the order needs once its attempt is committed.
struct PreparedOrder {
  // An id of 0 after the preparation means that there is nothing to send; the caller stops on it.
  SendAttempt attempt;
  Variant order;                   // the wrapper, started on the back end
  std::vector<Variant> positions;  // the key-field objects, in the order placed
  // Filled together with positions, one entry each, so equal indexes belong together. Adding to
  // one list without the other would write ERP answers back to the wrong lines.
  std::vector<PlacedLine> placed;
  std::string userId, prefix;  // of the header, the prefix as stored
  DictionaryPtr texts;         // the mail's texts in the requisitioner's language
};

// Both values stay text as the ERP gave them. The position is not known to be a number, and
// writeBackAcceptance tests it before converting.
struct ResultRow {
  std::string order, position;
};
// The position is the ERP's number, counted from 1; it need not name a placed line.
struct ErpError {
  int32_t position = 0;
  std::string message;
};
// What the ERP answered the create request.
struct ErpAnswer {
  std::vector<ResultRow> rows;
  std::vector<ErpError> errors;
};

// Names the attempt, basket and lines in one phrase, used for the operator log, for error
// information and for the name of the write-back unit.
std::string describe(const PreparedOrder& prepared) {
  return "Send attempt " + std::to_string(prepared.attempt.id) + " (basket " +
         records::basketLabel(prepared.attempt.requisitionId, Variant(prepared.prefix)) + ", lines " +
         lineList(prepared.attempt.lines) + ")";
}

// Puts the whole answer into one text for the log and the attempt record. One row of order A7 at
// position 1 and no errors gives "the ERP answered 1 result rows and 0 errors: A7/1"; further
// details follow after a semicolon.
std::string answerText(const ErpAnswer& answer) {
  std::string text = "the ERP answered " + std::to_string(answer.rows.size()) + " result rows and " +
                     std::to_string(answer.errors.size()) + " errors";
  std::string details;
  for (const ResultRow& row : answer.rows) details += (details.empty() ? "" : "; ") + row.order + "/" + row.position;
  for (const ErpError& error : answer.errors)
    details += (details.empty() ? "" : "; ") + ("position " + std::to_string(error.position) + ": " + error.message);
  return details.empty() ? text : text + ": " + details;
}

// Step one, in a unit under the basket's lock: a set with no line left, or whose back end takes
// no orders, gets no attempt (id 0).
void prepareOrder(DictionaryPtr& set, ErpSetOutcome& outcome, PreparedOrder& prepared) {
  // Declared outside the trapped body so that the trap's cleanup can reach them when the body
  // raises halfway.
  db::RecordsetPtr header, lines, properties;
  withTrap({kSendLabel, {}, [&] { foundation::closeAll(header, lines, properties); }, true}, [&] {
    // The set is checked again under the lock, because lines may have changed since it was put
    // together. From here on the code works with what remains, not with the set passed in.
    DictionaryPtr remaining = lockAndRecheck(set);
    if (remaining->Count() == 0) return;
    // The first entry supplies the rule and the warehouse for the whole order, so the lines of a
    // set must agree in both.
    DictionaryPtr first = remaining->entries().front().second.as<Dictionary>();
    DictionaryPtr rule = getDocumentRuleDetails(first->Item(Variant("RULEID")).toInt32());
    int32_t tqsId = 0;
    std::string generation;
    std::string warehouse = Gen_NullToString(first->Item(Variant("WAREHOUSECODE")));
    std::string componentId = getLdapComponentWH(warehouse, tqsId, generation);
    // The generation from the selection, whatever the letter case of the back end's own type.
    if (generation != "VK5") {
      // Being held back is an outcome and not a raise: the reason is logged and returned, no
      // attempt is recorded, and the caller sees id 0.
      outcome.heldBack = "the ERP back end of warehouse " + warehouse + " (" + generation + ", integration server " +
                         std::to_string(tqsId) + ") takes no orders";
      foundation::Err_HandleError(kSendLabel, Information(Variant(outcome.heldBack)));
      return;
    }
    prepared.order = Variant(CreateObject(suite::kOrderProgId));
    call(prepared.order, "StartComponent", {Variant(componentId)});

    std::string where = FormRequisitionWhereClause(remaining);
    // The recordsets are disconnected and cover the whole set, so the loop below picks out each
    // line with filters instead of a query per line.
    header = foundation::Sql_GetDisconnectedRecordset(
        "SELECT " + records::headerColumnList() + " FROM REQUISITIONHEADER" + where, nullptr);
    lines = foundation::Sql_GetDisconnectedRecordset(
        "SELECT " + records::lineColumnList() + " FROM REQUISITIONLINE" + where, nullptr);
    properties = foundation::Sql_GetDisconnectedRecordset(
        "SELECT REQUISITIONID, REQUISITIONERPREFIX, REQUISITIONLINENUMBER, PROPERTYID, REQVALUE, PROPERTYNAME, "
        "MANDATORY FROM REQUISITIONPROPERTIES" +
            where,
        nullptr);
    if (header->Eof())
      throw AutomationError(records::eRequisitionNotFound, kSendLabel,
                            "The basket " + idOf(first) + " of the send set has no header");
    // User, prefix and mail texts are read now and kept, so that a refusal can be reported later
    // without reading the header again.
    prepared.userId = header->Fields()["USERID"].Value().toText();
    prepared.prefix = field(header, "REQUISITIONERPREFIX");
    prepared.texts = foundation::getMultipleI18N(
        prepared.userId,
        labelArray({"SLBRE1134", "SLBRE0932", "SLBRE1136", "SLBRE1137", "SLBRE1138", "SLBRE1139", "SLBRE2393"}));

    for (const auto& [key, item] : remaining->entries()) {
      DictionaryPtr entry = item.as<Dictionary>();
      PlacedLine placed{entry->Item(Variant("REQUISITIONID")).toInt32(),
                        entry->Item(Variant("REQUISITIONLINENUMBER")).toInt32()};
      std::string lineFilter = "REQUISITIONID = " + db::sqlFormat().Number(placed.requisitionId) +
                               " AND REQUISITIONLINENUMBER = " + db::sqlFormat().Number(placed.line);
      header->SetFilter(Variant("REQUISITIONID = " + db::sqlFormat().Number(placed.requisitionId)));
      lines->SetFilter(Variant(lineFilter));
      properties->SetFilter(Variant(lineFilter));
      if (!lines->Eof()) {
        Variant keyFields = call(prepared.order, "KeyFieldObj", {});
        BuildInputValuesforOrderWH(keyFields, header, lines, properties,
                                   Gen_NullToString(rule->Item(Variant("ORDERSERIES"))),
                                   Gen_NullToString(rule->Item(Variant("ORDERTYPE"))));
        prepared.positions.push_back(keyFields);
        prepared.placed.push_back(placed);
      }
      // The filters are lifted after each entry so that the next one starts from the full
      // recordsets.
      header->SetFilter(Variant(""));
      lines->SetFilter(Variant(""));
      properties->SetFilter(Variant(""));
    }
    foundation::closeAll(properties, header, lines);
    // Nothing could be placed: the id stays 0 and the ERP is not called.
    if (prepared.placed.empty()) return;

    SendAttempt& attempt = prepared.attempt;
    // An attempt names one requisition, taken from the first placed line, and lists plain line
    // numbers. The set must therefore come from a single basket.
    attempt.requisitionId = prepared.placed.front().requisitionId;
    attempt.prefix = prepared.prefix;
    for (const PlacedLine& placed : prepared.placed) attempt.lines.push_back(placed.line);
    attempt.kind = AttemptKind::Order;
    attempt.backend = componentId;
    attempt.tqsId = tqsId;
    attempt.ruleId = rule->Item(Variant("DOCUMENTRULEID")).toInt32();
    // Recorded last, when the list of lines is complete. It has to be committed before the ERP is
    // called, so that an order whose answer is lost still leaves a trace.
    recordAttempt(attempt);
  });
}

// Step two: the create request, with no database work (on SQLite any statement would take the
// write lock again and hold it while the ERP answers). A raise leaves the attempt open.
ErpAnswer placeOrder(PreparedOrder& prepared) {
  return withTrap({kSendLabel, [&] { return Information(Variant(describe(prepared))); }, {}, true}, [&] {
    const Variant& order = prepared.order;
    ErpAnswer answer;
    try {
      // The key fields are added in the order placed. That order is what lets a returned position
      // be traced to its line.
      for (Variant& keyFields : prepared.positions) {
        Arguments add{keyFields};
        order.toObject()->invoke("AddKeyFields", add);
      }
      // GetSizeCreate takes one argument by position; what it leaves there is not read.
      Arguments ignored{Variant()};
      int32_t results = order.toObject()->invoke("GetSizeCreate", ignored).toInt32();
      int32_t errors = call(order, "GetErrorSize", {Variant("create")}).toInt32();
      for (int32_t i = 0; i < errors; ++i) {
        Arguments args{Variant(i), Variant(int16_t{0}), Variant(""), Variant(""), Variant("")};
        order.toObject()->invoke("GetError", args);
        answer.errors.push_back({args[1].toInt32(), args[2].toText()});
      }
      for (int32_t i = 0; i < results; ++i) {
        Variant row = call(order, "GetRecordsetCreate", {Variant(i)});
        answer.rows.push_back({call(row, "getOrder", {}).toText(), call(row, "getPositionNumber", {}).toText()});
      }
    } catch (const AutomationError& e) {
      // A raise while reading the answer is treated like one during the create itself, because the
      // ERP may already hold the order by then. Closing the attempt here could lead to the same
      // lines being ordered twice.
      reportToOperator(kSendLabel, describe(prepared) +
                                       ": the ERP call failed, so whether it took the order is "
                                       "unknown and the attempt stays open: " +
                                       oneLine(e.description()));
      throw;
    }
    // Logged before any write-back starts, so the ERP's answer is on record even if the database
    // work that follows fails.
    reportToOperator(kSendLabel, describe(prepared) + ": " + answerText(answer));
    return answer;
  });
}

std::string placedWhere(const PlacedLine& placed) {
  return " WHERE REQUISITIONID = " + db::sqlFormat().Number(placed.requisitionId) +
         " AND REQUISITIONLINENUMBER = " + db::sqlFormat().Number(placed.line);
}

// The refused order: an entry and a mail line per error, the lines it names marked; the attempt
// closes for every line (the stand-in keeps nothing of a refused create; a real adapter must
// confirm the same of its ERP).
void writeBackRefusal(const PreparedOrder& prepared, const ErpAnswer& answer, bool keepEarlierEntries,
                      std::string& errorText) {
  std::string requisitionId = std::to_string(prepared.attempt.requisitionId);
  const std::string& prefix = prepared.prefix;
  std::set<size_t> failed;
  std::vector<std::string> errorLines;
  for (const ErpError& error : answer.errors) {
    // Position 2 gives key 1, the second placed line. Position 0 would wrap round to a huge
    // unsigned value, which is why the test below also asks for a position of at least 1.
    size_t key = static_cast<size_t>(error.position - 1);
    std::string line;
    if (error.position >= 1 && key < prepared.placed.size()) {
      // A set, so several errors on one line mark it once while each still gets its own message.
      failed.insert(key);
      line = requisitionId + " - " + prefix + " - " + std::to_string(prepared.placed[key].line) + " - " + error.message;
    } else {
      // A position that names no placed line: an error of the whole order.
      line = requisitionId + " - " + prefix + " - " + error.message;
    }
    // Collected in the caller's variable, so that the information of a later raise in this unit
    // includes the messages.
    errorText += "\r\n" + line;
    errorLines.push_back(line);
  }
  // The second argument is empty when earlier entries are to be kept; otherwise it is a pattern on
  // the requisition number, such as "1234-%" for requisition 1234.
  ErrorLogEntry(records::basketLabel(prepared.attempt.requisitionId, Variant(prefix)),
                keepEarlierEntries ? "" : requisitionId + "-%", errorLines);
  mailErrors(prepared.texts, prepared.userId, requisitionId, prefix, errorText);

  db::ConnectionPtr connection = foundation::getConnection();
  // Without result rows there is no order number to note, so every placed line is reset, whether
  // or not an error named it.
  if (answer.rows.empty()) {
    for (const PlacedLine& placed : prepared.placed)
      connection->Execute("UPDATE REQUISITIONLINE SET SENDPO = 0, TQSID = NULL, INSTALLATIONID = NULL" +
                          placedWhere(placed));
  } else {
    for (const ResultRow& row : answer.rows) {
      size_t key = static_cast<size_t>(Variant(row.position).toInt32() - 1);
      // The set holds only keys checked against the placed lines, so this test also guards the
      // index used below. Rows of lines without an error of their own change nothing.
      if (!failed.count(key)) continue;
      connection->Execute(
          "UPDATE REQUISITIONLINE SET SENDPO = 0, TQSID = " + db::sqlFormat().Number(prepared.attempt.tqsId) +
          ", INSTALLATIONID = NULL, WHORDERNUMBER = " + db::sqlFormat().Text(row.order) + ", WHORDERLINENUMBER = NULL" +
          placedWhere(prepared.placed[key]));
    }
  }
  foundation::closeAll(connection);
  // The empty list says that no line stays held by this attempt.
  recordAnswer(prepared.attempt.id, {}, answerText(answer));
}

// The accepted order: a result row of position p is the p-th placed line's. A line with exactly
// one row is written back and moves to 25; a line without a row or with two, and a row naming no
// placed line, go to the operator log, and those lines stay held by the open attempt.
void writeBackAcceptance(const PreparedOrder& prepared, const ErpAnswer& answer, ErpSetOutcome& outcome) {
  // Keyed by index into the placed lines. The pointers refer into the answer, which must not
  // change while they are in use.
  std::map<size_t, std::vector<const ResultRow*>> rowsOf;
  std::vector<std::string> unpaired;
  for (const ResultRow& row : answer.rows) {
    Variant position(row.position);
    // Text that is not a number gets an index just past the end and is never converted, so it ends
    // up among the unpaired rows.
    size_t key = position.isNumericText() ? static_cast<size_t>(position.toInt32() - 1) : prepared.placed.size();
    if (position.isNumericText() && position.toInt32() >= 1 && key < prepared.placed.size())
      rowsOf[key].push_back(&row);
    else
      unpaired.push_back("the result row " + row.order + "/" + row.position + " names no placed line");
  }
  std::vector<int32_t> stillOpen;
  for (size_t key = 0; key < prepared.placed.size(); ++key) {
    const PlacedLine& placed = prepared.placed[key];
    auto found = rowsOf.find(key);
    size_t rows = found == rowsOf.end() ? 0 : found->second.size();
    // With two placed lines and two rows that both say position 1, the first line has two rows and
    // the second has none. Neither is written back, since it is unclear which row belongs to which
    // line.
    if (rows == 1) {
      writeBackOrderedLine(prepared.userId, placed.requisitionId, placed.line, prepared.attempt.tqsId,
                           found->second.front()->order, found->second.front()->position);
      continue;
    }
    stillOpen.push_back(placed.line);
    unpaired.push_back("line " + std::to_string(placed.line) + " has " + std::to_string(rows) + " result rows");
  }
  std::string answered = answerText(answer);
  for (const std::string& note : unpaired) answered += "; " + note;
  recordAnswer(prepared.attempt.id, stillOpen, answered);
  if (!unpaired.empty()) reportToOperator(kSendLabel, describe(prepared) + ": " + answered);
  // The set counts as ordered once every placed line has its one row. A stray row that names no
  // line is logged but does not change that.
  if (stillOpen.empty()) {
    outcome.ordered = true;
    return;
  }
  outcome.leftOpen = prepared.attempt.id;
  writeMissingAttemptEntries(prepared.attempt.requisitionId);
}

}  // namespace

// Stores the ERP's order and position on the line, marks it as sent today and moves it to the sent
// state. It opens no unit of its own, so a caller that needs the update and the state change to
// stand or fall together must provide one.
void writeBackOrderedLine(const std::string& userId, int32_t requisitionId, int32_t lineNumber, int32_t tqsId,
                          const std::string& order, const std::string& position) {
  db::ConnectionPtr connection;
  db::RecordsetPtr row;
  withTrap(
      {"Stovial.WarehouseUtilities.writeBackOrderedLine", {}, [&] { foundation::closeAll(row, connection); }, true},
      [&] {
    std::string where = placedWhere({requisitionId, lineNumber});
    connection = foundation::getConnection();
    connection->Execute("UPDATE REQUISITIONLINE SET SENDPO = 1, TQSID = " + db::sqlFormat().Number(tqsId) +
                        ", INSTALLATIONID = NULL, WHORDERNUMBER = " + db::sqlFormat().Text(order) +
                        ", WHORDERLINENUMBER = " + db::sqlFormat().Text(position) +
                        ", DATESEND = " + db::sqlFormat().Date(sys::today()) + where);
    // Read after the update and over the same connection, so the state machine works on a row that
    // already carries the order number. The recordset is writable because it is handed on to the
    // transition.
    row = foundation::SQL_GetWritableRecordset("SELECT " + records::lineColumnList() + " FROM REQUISITIONLINE" + where,
                                               connection, db::ado::adLockOptimistic);
    // The starting state is taken from the row just read, not assumed.
    workflow::HandleStateTransitionWH(userId, row, row->Fields()["LINESTATUS"].Value().toInt32(), kSent);
    foundation::closeAll(row, connection);
      });
}

// Sends one set as one ERP order and tells through the outcome whether it was ordered, reported as
// refused, held back or left open. An outcome with nothing set means that no line was left to
// send.
ErpSetOutcome ERPIntegration_SendBasketSetsToErpWH(DictionaryPtr& set, bool keepEarlierEntries) {
  ErpSetOutcome outcome;
  if (set->Count() == 0) return outcome;
  PreparedOrder prepared;
  // This unit must be finished before placeOrder runs: the attempt has to be stored, and no
  // database lock may be held while the ERP answers.
  sendUnit("the ERP order of a set", [&] { prepareOrder(set, outcome, prepared); });
  if (prepared.attempt.id == 0) return outcome;

  ErpAnswer answer = placeOrder(prepared);

  // Lives outside the unit so that the trap's information can show the messages gathered up to the
  // point of failure.
  std::string errorText;
  try {
    sendUnit("the write-back of " + describe(prepared), [&] {
      withTrap({kSendLabel, [&] { return Information(Variant(describe(prepared) + errorText)); }, {}, true}, [&] {
        // The lock of the first unit is gone by now, so the basket is locked again before its
        // lines are changed.
        records::lockBasket(prepared.attempt.requisitionId);
        // A single error makes the whole answer a refusal, even if result rows came with it; the
        // rows then serve only to note order numbers on the failed lines.
        if (!answer.errors.empty()) {
          writeBackRefusal(prepared, answer, keepEarlierEntries, errorText);
          outcome.reported = true;
        } else {
          writeBackAcceptance(prepared, answer, outcome);
        }
      });
    });
  } catch (const AutomationError&) {
    // The failed unit takes its changes with it, so the ERP's answer is noted on the attempt in a
    // transaction of its own. The error is then raised again, because the lines have not been
    // written back.
    runInNewTransaction([&] { noteAnswer(prepared.attempt.id, answerText(answer)); });
    throw;
  }
  return outcome;
}

}  // namespace stovial::fulfilment

namespace stovial::records {

// Runs the inquiry inside inCall for this requisition; the part, unit and warehouse come from the
// caller and not from the requisition's own lines.
DictionaryPtr Requisition::GetStockLookUPWH(std::string iPartNumber, std::string iUnitCode,
                                            std::string iWarehouseCode) {
  return inCall(*this,
                [&] { return fulfilment::ERPIntegration_GetStockLookUPWH(iPartNumber, iUnitCode, iWarehouseCode); });
}

// The parameters are taken by value because the inquiry expects references to variables; it works
// on these copies, and the caller's values cannot change.
DictionaryPtr Requisition::ShowWarehouseDetailsWH(std::string iWarehouseOrderNumber, int32_t iPositionNumber,
                                                  std::string iUnitCode, int32_t iTqsInstanceId) {
  return inCall(*this, [&] {
    return fulfilment::ERPIntegration_WHOrderStatusRetrieval(iWarehouseOrderNumber, iPositionNumber, iUnitCode,
                                                             iTqsInstanceId);
  });
}

}  // namespace stovial::records
