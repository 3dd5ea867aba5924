// The ERP stand-in: back ends, warehouse orders with positions and stock per warehouse and item,
// in the suite database. Orders are written on a connection of their own (an ERP keeps what it
// was given whatever the caller's transaction does); the stand-ins cast no votes.
#include "suite/interfaces/erp.h"

#include <cmath>
#include <set>
#include <utility>

#include "platform/automation.h"
#include "platform/dictionary.h"
#include "platform/system.h"
#include "platform/text.h"
#include "suite/stand_ins.h"
#include "suite/suite_db.h"

namespace stovial::suite {

namespace {

constexpr int32_t kErpFailure = static_cast<int32_t>(0x80040480);
constexpr const char* kSource = "Stovial ERP stand-in";

std::string textOf(const Variant& v) { return v.isNull() || v.isEmpty() ? std::string() : v.toText(); }

// ---- Failure injection ----------------------------------------------------------------------

// What the tests of this thread asked of the next calls.
struct Injections {
  std::set<std::string> failingMembers;  // lower case
  bool noRowsNextCreate = false;
};

Injections& injections() {
  thread_local Injections pending;
  return pending;
}

// Raises when a test asked for the next call of `member` to fail.
void checkInjected(const std::string& member) {
  if (injections().failingMembers.erase(lowerCase(member)) > 0)
    throw AutomationError(kErpFailure, kSource, "The ERP failed in " + member + " (injected)");
}

bool takeNoRows() { return std::exchange(injections().noRowsNextCreate, false); }

// ---- Late-bound objects ---------------------------------------------------------------------

class Backend : public AutomationObject {
 public:
  Backend(std::string type, std::string componentId, int32_t tqsId)
      : type_(std::move(type)), properties_(Collection::create()), tqsId_(tqsId) {
    properties_->Add(Variant(std::move(componentId)), "componentid");
  }
  const TypeLibrary* typeLibrary() const override {
    static const TypeLibrary library = [] {
      TypeLibrary lib("Tolvard.Backend");
      lib.add(bindMethod("BackendType", &Backend::BackendType, {}));
      lib.add(bindMethod("BackendProperties", &Backend::BackendProperties, {}));
      lib.add(bindMethod("tqsid", &Backend::tqsid, {}));
      return lib;
    }();
    return &library;
  }
  std::string BackendType() { return type_; }
  Variant BackendProperties() { return Variant(std::static_pointer_cast<AutomationObject>(properties_)); }
  int32_t tqsid() { return tqsId_; }

 private:
  std::string type_;
  CollectionPtr properties_;
  int32_t tqsId_;
};

// The key fields of an order position or of a status query: every setter keeps its value.
class OrderKeyFields : public AutomationObject {
 public:
  const TypeLibrary* typeLibrary() const override {
    static const TypeLibrary library = [] {
      TypeLibrary lib("Gantrex.PellaryOrder.KeyFields");
      for (const char* name :
           {"setOrderOrigin", "setOrder", "setSet", "setInventoryTransactionType", "setWarehousingOrderType",
            "setShipFromType", "setShipToType", "setShipFromCode", "setShipToCode", "setOffice", "setItem",
            "setPlannedStorageUnit", "setOrderedQuantityinStorageUnit", "setPlannedReceiptDate", "setPositionNumber",
            "setUnit"}) {
        MethodInfo m;
        m.name = name;
        m.params.push_back(ParamInfo{"Value", "Variant", false, false});
        std::string key = name + 3;
        m.handler = [key](AutomationObject& self, Arguments& args) -> Variant {
          checkInjected("set" + key);
          dynamic_cast<OrderKeyFields&>(self).values[lowerCase(key)] = args.at(0);
          return Variant();
        };
        lib.add(std::move(m));
      }
      return lib;
    }();
    return &library;
  }
  Variant get(const std::string& key) const {
    auto it = values.find(lowerCase(key));
    return it == values.end() ? Variant() : it->second;
  }
  std::map<std::string, Variant> values;
  std::string text;
};

// A result row: getters by name over fixed values.
class ResultRow : public AutomationObject {
 public:
  explicit ResultRow(std::map<std::string, Variant> values) : values_(std::move(values)) {}
  const TypeLibrary* typeLibrary() const override {
    static const TypeLibrary library = [] {
      TypeLibrary lib("Gantrex.ResultRow");
      for (const char* name : {"getOrder", "getPositionNumber", "getItem", "getAdvisedQuantity", "getReleasedQuantity",
                               "getPickedQuantity", "getApprovedQuantity", "getRejectedQuantity", "getShippedQuantity",
                               "getActualDeliveryDate", "getUnit", "GetLineStatus", "getWarehouse",
                               "getInventoryOnHand", "getNetQuantityAvailable", "getEconomicStock",
                               "getAllocatedInventory", "getInventoryOnHold", "getInventoryOnOrder"}) {
        MethodInfo m;
        m.name = name;
        std::string key = name;
        m.handler = [key](AutomationObject& self, Arguments&) -> Variant {
          auto& row = dynamic_cast<ResultRow&>(self);
          auto it = row.values_.find(key);
          if (it == row.values_.end()) raiseRuntimeError(vberr::kMemberNotFound, key);
          return it->second;
        };
        lib.add(std::move(m));
      }
      return lib;
    }();
    return &library;
  }

 private:
  std::map<std::string, Variant> values_;
};

struct ErpError {
  int16_t position = 0;
  std::string message;
};

Variant rowAt(const std::vector<std::shared_ptr<ResultRow>>& rows, int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(rows.size())) raiseRuntimeError(vberr::kSubscriptOutOfRange);
  return Variant(std::static_pointer_cast<AutomationObject>(rows[index]));
}

std::shared_ptr<OrderKeyFields> keyFieldsOf(const Variant& v) {
  auto keys = v.isObject() ? v.as<OrderKeyFields>() : nullptr;
  if (!keys) raiseRuntimeError(vberr::kTypeMismatch, "key-field object");
  return keys;
}

// What the wrappers share: the bound back end and the errors of the last request.
class ErpSession {
 public:
  explicit ErpSession(SitePtr site) : site_(std::move(site)) {}

  void start(const std::string& componentId) {
    auto found = query("SELECT BACKENDTYPE FROM ERPBACKEND WHERE COMPONENTID = ?", {Variant(componentId)});
    if (found.rows.empty())
      throw AutomationError(kErpFailure, kSource, "No ERP back end has the component id " + componentId);
    componentId_ = componentId;
    type_ = upperCase(textOf(cell(found, 0, "BACKENDTYPE")));
  }
  void requireStarted() const {
    if (componentId_.empty()) throw AutomationError(kErpFailure, kSource, "StartComponent was not called");
  }
  db::QueryResult query(std::string_view sql, const std::vector<Variant>& params) {
    return runDetached(site_->suiteDatabase(), sql, params);
  }
  bool knownItem(const std::string& item) {
    return !query("SELECT 1 AS FOUND FROM ERPSTOCK WHERE ITEM = ?", {Variant(item)}).rows.empty();
  }
  bool knownWarehouse(const std::string& warehouse) {
    return !query("SELECT 1 AS FOUND FROM ERPSTOCK WHERE WAREHOUSECODE = ?", {Variant(warehouse)}).rows.empty();
  }
  // A new order number for each create request, kept or not, so no number is given twice.
  int32_t nextOrderNumber() {
    if (query("UPDATE ERPORDERNUMBER SET LASTNUMBER = LASTNUMBER + 1", {}).rowsAffected == 0)
      query("INSERT INTO ERPORDERNUMBER (LASTNUMBER) VALUES (1)", {});
    return cell(query("SELECT LASTNUMBER FROM ERPORDERNUMBER", {}), 0, "LASTNUMBER").toInt32();
  }
  int16_t errorSize() const {
    checkInjected("GetErrorSize");
    return static_cast<int16_t>(errors.size());
  }
  Variant error(int32_t index, int16_t& position, std::string& message) {
    checkInjected("GetError");
    if (index < 0 || index >= static_cast<int32_t>(errors.size())) raiseRuntimeError(vberr::kSubscriptOutOfRange);
    position = errors[index].position;
    message = errors[index].message;
    return Variant();
  }

  SitePtr site_;
  std::string componentId_, type_;
  std::vector<ErpError> errors;
};

class PellaryOrder : public IPellaryOrder {
 public:
  explicit PellaryOrder(SitePtr site) : erp_(std::move(site)) {}

  Variant StartComponent(const std::string& componentId) override {
    checkInjected("StartComponent");
    erp_.start(componentId);
    return Variant();
  }
  Variant KeyFieldObj() override {
    checkInjected("KeyFieldObj");
    return Variant(std::static_pointer_cast<AutomationObject>(std::make_shared<OrderKeyFields>()));
  }
  Variant AddKeyFields(Variant& keyFields) override {
    checkInjected("AddKeyFields");
    positions_.push_back(keyFieldsOf(keyFields));
    return Variant();
  }
  Variant SetText(Variant& keyFields, const std::string& text) override {
    checkInjected("SetText");
    keyFieldsOf(keyFields)->text = text;
    return Variant();
  }

  int32_t GetSizeCreate(Variant&) override {
    checkInjected("GetSizeCreate");
    erp_.requireStarted();
    if (!placed_) place();
    return static_cast<int32_t>(created_.size());
  }

  int16_t GetSizeShow() override {
    checkInjected("GetSizeShow");
    erp_.requireStarted();
    if (!shown_) show();
    return static_cast<int16_t>(shownRows_.size());
  }

  int16_t GetErrorSize(const std::string&) override { return erp_.errorSize(); }
  Variant GetError(int32_t index, int16_t& position, std::string& message, std::string&, std::string&) override {
    return erp_.error(index, position, message);
  }
  Variant GetRecordsetCreate(int32_t index) override {
    checkInjected("GetRecordsetCreate");
    return rowAt(created_, index);
  }
  Variant GetRecordsetShow(int32_t index) override {
    checkInjected("GetRecordsetShow");
    return rowAt(shownRows_, index);
  }

 private:
  // Validates every position; numbers a result row per position; keeps the order only when no
  // position is in error.
  void place() {
    placed_ = true;
    if (erp_.type_ != "VK5")
      throw AutomationError(kErpFailure, kSource, "The back end " + erp_.componentId_ + " takes no orders");
    if (takeNoRows()) {
      erp_.errors.push_back({0, "The ERP did not accept the request"});
      return;
    }
    if (positions_.empty()) return;
    std::string series = textOf(positions_.front()->get("Order"));
    std::string number = series + std::to_string(100000 + erp_.nextOrderNumber());
    for (size_t i = 0; i < positions_.size(); ++i) {
      auto& p = *positions_[i];
      int16_t position = static_cast<int16_t>(i + 1);
      std::string item = trimBlanks(textOf(p.get("Item")));
      std::string warehouse = trimBlanks(textOf(p.get("ShipFromCode")));
      Variant quantity = p.get("OrderedQuantityinStorageUnit");
      if (item.empty() || !erp_.knownItem(item)) erp_.errors.push_back({position, "Unknown item '" + item + "'"});
      if (warehouse.empty() || !erp_.knownWarehouse(warehouse))
        erp_.errors.push_back({position, "Unknown warehouse '" + warehouse + "'"});
      if (!quantity.isNumericText() || Variant(quantity).toDouble() <= 0)
        erp_.errors.push_back({position, "The quantity must be above 0"});
      created_.push_back(std::make_shared<ResultRow>(std::map<std::string, Variant>{
          {"getOrder", Variant(number)}, {"getPositionNumber", Variant(std::to_string(position))}}));
    }
    if (!erp_.errors.empty()) return;
    erp_.query("INSERT INTO ERPORDER (ORDERNUMBER, COMPONENTID, ORDERDATE) VALUES (?, ?, ?)",
               {Variant(number), Variant(erp_.componentId_), Variant(sys::formatDateOnly(sys::today()))});
    for (size_t i = 0; i < positions_.size(); ++i) {
      auto& p = *positions_[i];
      Variant date = p.get("PlannedReceiptDate");
      auto javaDate = date.isObject() ? date.as<IJavaDate>() : nullptr;
      erp_.query(
          "INSERT INTO ERPORDERPOSITION (ORDERNUMBER, POSITIONNUMBER, ITEM, QUANTITY, UNIT, WAREHOUSECODE, "
          "SHIPTOCODE, ORDERTYPE, PLANNEDRECEIPTDATE, ORDERTEXT, STATUS) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 20)",
          {Variant(number), Variant(static_cast<int32_t>(i + 1)), Variant(trimBlanks(textOf(p.get("Item")))),
           Variant(p.get("OrderedQuantityinStorageUnit").toDouble()), Variant(textOf(p.get("PlannedStorageUnit"))),
           Variant(trimBlanks(textOf(p.get("ShipFromCode")))), Variant(textOf(p.get("ShipToCode"))),
           Variant(textOf(p.get("WarehousingOrderType"))),
           javaDate ? Variant(sys::formatDateOnly(javaDate->value())) : Variant::null(), Variant(p.text)});
    }
  }

  // The position the query names; none when the ERP does not know it.
  void show() {
    shown_ = true;
    if (positions_.empty()) return;
    auto& key = *positions_.front();
    auto found = erp_.query(
        "SELECT P.ITEM, P.QUANTITY, P.UNIT, P.STATUS, P.STATUSDATE FROM ERPORDERPOSITION P JOIN ERPORDER O ON "
        "O.ORDERNUMBER = P.ORDERNUMBER WHERE P.ORDERNUMBER = ? AND P.POSITIONNUMBER = ?",
        {Variant(textOf(key.get("Order"))), Variant(key.get("PositionNumber").toInt32())});
    if (found.rows.empty()) return;
    int16_t status = cell(found, 0, "STATUS").toInt16();
    Variant quantity = Variant(cell(found, 0, "QUANTITY").toDouble());
    Variant done = status >= 30 ? quantity : Variant(0.0);
    shownRows_.push_back(std::make_shared<ResultRow>(std::map<std::string, Variant>{
        {"getItem", cell(found, 0, "ITEM")},
        {"getAdvisedQuantity", quantity},
        {"getReleasedQuantity", quantity},
        {"getPickedQuantity", done},
        {"getApprovedQuantity", done},
        {"getRejectedQuantity", Variant(0.0)},
        {"getShippedQuantity", done},
        {"getActualDeliveryDate", status >= 30 ? cell(found, 0, "STATUSDATE") : Variant::null()},
        {"getUnit", cell(found, 0, "UNIT")},
        {"GetLineStatus", Variant(status)}}));
  }

  ErpSession erp_;
  std::vector<std::shared_ptr<OrderKeyFields>> positions_;
  std::vector<std::shared_ptr<ResultRow>> created_, shownRows_;
  bool placed_ = false, shown_ = false;
};

// The stock keys: setWarehouse, setItem, and on "VK5" setInventoryUnit.
class StockKeyFields : public AutomationObject {
 public:
  explicit StockKeyFields(bool vk5) : vk5_(vk5) {}
  const TypeLibrary* typeLibrary() const override {
    static const TypeLibrary vk5 = library(true), vk4 = library(false);
    return vk5_ ? &vk5 : &vk4;
  }
  Variant setWarehouse(const std::string& code) { return set(warehouse, code); }
  Variant setItem(const std::string& partNumber) { return set(item, partNumber); }
  Variant setInventoryUnit(const std::string& unitCode) { return set(unit, unitCode); }
  std::optional<std::string> warehouse, item, unit;

 private:
  static TypeLibrary library(bool vk5) {
    TypeLibrary lib(vk5 ? "Gantrex.PellaryStockLookup.KeyFields" : "Gantrev.PellaryStockLookupQuellor4.KeyFields");
    lib.add(bindMethod("setWarehouse", &StockKeyFields::setWarehouse, {"Warehouse"}));
    lib.add(bindMethod("setItem", &StockKeyFields::setItem, {"Item"}));
    if (vk5) lib.add(bindMethod("setInventoryUnit", &StockKeyFields::setInventoryUnit, {"Unit"}));
    return lib;
  }
  static Variant set(std::optional<std::string>& field, const std::string& value) {
    field = value;
    return Variant();
  }
  bool vk5_;
};

class StockLookup : public IStockLookup {
 public:
  StockLookup(SitePtr site, bool vk5) : erp_(std::move(site)), vk5_(vk5) {}

  Variant StartComponent(const std::string& componentId) override {
    checkInjected("StartComponent");
    erp_.start(componentId);
    return Variant();
  }
  Variant KeyFieldObj() override {
    checkInjected("KeyFieldObj");
    return Variant(std::static_pointer_cast<AutomationObject>(std::make_shared<StockKeyFields>(vk5_)));
  }
  Variant AddKeyFields(Variant& keyFields) override {
    checkInjected("AddKeyFields");
    keys_ = keyFields.isObject() ? keyFields.as<StockKeyFields>() : nullptr;
    if (!keys_) raiseRuntimeError(vberr::kTypeMismatch, "key-field object");
    return Variant();
  }
  int16_t GetSizeShow() override {
    checkInjected("GetSizeShow");
    erp_.requireStarted();
    if (!queried_) run();
    return static_cast<int16_t>(rows_.size());
  }
  int16_t GetErrorSize(const std::string&) override { return erp_.errorSize(); }
  Variant GetError(int32_t index, int16_t& position, std::string& message, std::string&, std::string&) override {
    return erp_.error(index, position, message);
  }
  Variant GetRecordset(int32_t index) override {
    checkInjected("GetRecordset");
    return rowAt(rows_, index);
  }

 private:
  void run() {
    queried_ = true;
    std::string item = keys_ && keys_->item ? trimBlanks(*keys_->item) : "";
    if (item.empty() || !erp_.knownItem(item)) {
      erp_.errors.push_back({0, "Unknown item '" + item + "'"});
      return;
    }
    std::string sql = "SELECT WAREHOUSECODE, ONHAND, ALLOCATED, ONHOLD, ONORDER FROM ERPSTOCK WHERE ITEM = ?";
    std::vector<Variant> params{Variant(item)};
    if (keys_->warehouse) {
      sql += " AND WAREHOUSECODE = ?";
      params.emplace_back(trimBlanks(*keys_->warehouse));
    }
    auto found = erp_.query(sql + " ORDER BY WAREHOUSECODE", params);
    for (size_t i = 0; i < found.rows.size(); ++i) {
      double onHand = cell(found, i, "ONHAND").toDouble(), allocated = cell(found, i, "ALLOCATED").toDouble(),
             onHold = cell(found, i, "ONHOLD").toDouble(), onOrder = cell(found, i, "ONORDER").toDouble();
      std::map<std::string, Variant> values{{"getWarehouse", cell(found, i, "WAREHOUSECODE")},
                                            {"getInventoryOnHand", Variant(onHand)}};
      if (vk5_) {
        values["getNetQuantityAvailable"] = Variant(onHand - allocated - onHold);
        values["getEconomicStock"] = Variant(onHand - allocated - onHold + onOrder);
      } else {
        values["getAllocatedInventory"] = Variant(allocated);
        values["getInventoryOnHold"] = Variant(onHold);
        values["getInventoryOnOrder"] = Variant(onOrder);
      }
      rows_.push_back(std::make_shared<ResultRow>(std::move(values)));
    }
  }

  ErpSession erp_;
  bool vk5_;
  std::shared_ptr<StockKeyFields> keys_;
  std::vector<std::shared_ptr<ResultRow>> rows_;
  bool queried_ = false;
};

class Selector : public IBackendSelector {
 public:
  explicit Selector(SitePtr site) : site_(std::move(site)) {}
  Variant GetBackend(int32_t tqsId) override {
    checkInjected("GetBackend");
    return backend("TQSID = ?", {Variant(tqsId)}, "integration server " + std::to_string(tqsId));
  }
  Variant GetDefaultBackend() override {
    checkInjected("GetDefaultBackend");
    return backend("ISDEFAULT = 1", {}, "default back end");
  }

 private:
  Variant backend(const std::string& condition, const std::vector<Variant>& params, const std::string& what) {
    auto found = runDetached(site_->suiteDatabase(),
                             "SELECT TQSID, BACKENDTYPE, COMPONENTID FROM ERPBACKEND WHERE " + condition, params);
    if (found.rows.empty()) throw AutomationError(kErpFailure, kSelectorProgId, "No ERP back end for the " + what);
    return Variant(std::static_pointer_cast<AutomationObject>(
        std::make_shared<Backend>(textOf(cell(found, 0, "BACKENDTYPE")), textOf(cell(found, 0, "COMPONENTID")),
                                  cell(found, 0, "TQSID").toInt32())));
  }
  SitePtr site_;
};

// Day, month and year each set leniently: out-of-range values roll over as in Java.
class JavaDate : public IJavaDate {
 public:
  JavaDate() {
    sys::DateParts now = sys::splitDate(sys::now());
    year_ = now.year, month_ = now.month, day_ = now.day;
    time_ = sys::now().days - std::floor(sys::now().days);
  }
  Variant setDate(int16_t dayOfMonth) override { return set(year_, month_, dayOfMonth); }
  Variant setMonth(int16_t monthFromZero) override { return set(year_, monthFromZero + 1, day_); }
  Variant setYear(int16_t yearFrom1900) override { return set(yearFrom1900 + 1900, month_, day_); }
  DateValue value() const override { return DateValue{sys::makeDate(year_, month_, day_).days + time_}; }

 private:
  Variant set(int year, int month, int day) {
    int months = year * 12 + (month - 1);
    int y = months >= 0 ? months / 12 : (months - 11) / 12;
    double days = sys::makeDate(y, months - y * 12 + 1, 1).days + (day - 1);
    sys::DateParts parts = sys::splitDate(DateValue{days});
    year_ = parts.year, month_ = parts.month, day_ = parts.day;
    return Variant();
  }
  int year_, month_, day_;
  double time_;
};

}  // namespace

void erpFailNextCall(const std::string& member) { injections().failingMembers.insert(lowerCase(member)); }

void erpNoResultRowsNextCreate() { injections().noRowsNextCreate = true; }

void erpClearInjections() { injections() = Injections{}; }

std::vector<std::string> erpOrderPositions(const SitePtr& site) {
  auto found = runDetached(site->suiteDatabase(),
                           "SELECT ORDERNUMBER, POSITIONNUMBER, ITEM, QUANTITY, UNIT, WAREHOUSECODE, STATUS FROM "
                           "ERPORDERPOSITION ORDER BY ORDERNUMBER, POSITIONNUMBER");
  std::vector<std::string> lines;
  for (size_t i = 0; i < found.rows.size(); ++i) {
    std::string line;
    for (const char* column : {"ORDERNUMBER", "POSITIONNUMBER", "ITEM", "QUANTITY", "UNIT", "WAREHOUSECODE", "STATUS"})
      line += (line.empty() ? "" : " ") + textOf(cell(found, i, column));
    lines.push_back(line);
  }
  return lines;
}

bool erpSetStatus(const SitePtr& site, const std::string& orderNumber, int32_t position, int16_t status) {
  auto changed = runDetached(
      site->suiteDatabase(),
      "UPDATE ERPORDERPOSITION SET STATUS = ?, STATUSDATE = ? WHERE ORDERNUMBER = ? AND POSITIONNUMBER = ?",
      {Variant(status), Variant(sys::formatDateOnly(sys::today())), Variant(orderNumber), Variant(position)});
  return changed.rowsAffected > 0;
}

void registerErp(Host& host, SitePtr site) {
  host.registry().add(kSelectorProgId, TransactionAttribute::None, [site] { return std::make_shared<Selector>(site); });
  host.registry().add(kOrderProgId, TransactionAttribute::None,
                      [site] { return std::make_shared<PellaryOrder>(site); });
  host.registry().add(kStockLookupProgId, TransactionAttribute::None,
                      [site] { return std::make_shared<StockLookup>(site, true); });
  host.registry().add(kStockLookupVK4ProgId, TransactionAttribute::None,
                      [site] { return std::make_shared<StockLookup>(site, false); });
  host.registry().add(kJavaDateMoniker, TransactionAttribute::None, [] { return std::make_shared<JavaDate>(); });
}

}  // namespace stovial::suite
