// The warehouse order of the scheduled send as the ERP's order wrapper receives it: a recording
// fake registered under the wrapper's ProgID keeps each call that fills an order position, with
// its value, in the order made.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fulfilment/send_fixture.h"
#include "platform/automation.h"
#include "platform/system.h"
#include "records/requisition_t.h"
#include "suite/interfaces/erp.h"

namespace stovial::fulfilment {
namespace {

using Calls = std::shared_ptr<std::vector<std::string>>;

// A value as the list shows it: texts quoted, dates of the bridge by their calendar date.
std::string shown(const Variant& v) {
  if (v.isNull()) return "Null";
  if (v.isEmpty()) return "Empty";
  if (v.isText()) return "\"" + v.toText() + "\"";
  if (v.isObject()) {
    auto date = v.as<suite::IJavaDate>();
    return date ? "Date " + sys::formatDateOnly(date->value()) : "object";
  }
  return v.toText();
}

// The key fields of a position: each setter is recorded as "setX(value)".
class RecordingKeyFields : public AutomationObject {
 public:
  explicit RecordingKeyFields(Calls calls) : calls_(std::move(calls)) {}
  const TypeLibrary* typeLibrary() const override {
    static const TypeLibrary library = [] {
      TypeLibrary lib("Recording.KeyFields");
      for (const char* name :
           {"setOrderOrigin", "setOrder", "setSet", "setInventoryTransactionType", "setWarehousingOrderType",
            "setShipFromType", "setShipToType", "setShipFromCode", "setShipToCode", "setOffice", "setItem",
            "setPlannedStorageUnit", "setOrderedQuantityinStorageUnit", "setPlannedReceiptDate", "setPositionNumber",
            "setUnit"}) {
        MethodInfo m;
        m.name = name;
        m.params.push_back(ParamInfo{"Value", "Variant", false, false});
        m.handler = [name](AutomationObject& self, Arguments& args) -> Variant {
          dynamic_cast<RecordingKeyFields&>(self).calls_->push_back(std::string(name) + "(" + shown(args.at(0)) + ")");
          return Variant();
        };
        lib.add(std::move(m));
      }
      return lib;
    }();
    return &library;
  }

 private:
  Calls calls_;
};

// A result row of the create request.
class CreatedRow : public AutomationObject {
 public:
  CreatedRow(std::string order, int32_t position) : order_(std::move(order)), position_(position) {}
  const TypeLibrary* typeLibrary() const override {
    static const TypeLibrary library = [] {
      TypeLibrary lib("Recording.CreatedRow");
      lib.add(bindMethod("getOrder", &CreatedRow::getOrder, {}));
      lib.add(bindMethod("getPositionNumber", &CreatedRow::getPositionNumber, {}));
      return lib;
    }();
    return &library;
  }
  std::string getOrder() { return order_; }
  std::string getPositionNumber() { return std::to_string(position_); }

 private:
  std::string order_;
  int32_t position_;
};

// The order wrapper: records the calls that carry a position's content (AddKeyFields, SetText)
// and accepts every position as one order, "WO7000001".
class RecordingOrder : public suite::IPellaryOrder {
 public:
  explicit RecordingOrder(Calls calls) : calls_(std::move(calls)) {}
  Variant StartComponent(const std::string&) override { return Variant(); }
  Variant KeyFieldObj() override {
    return Variant(std::static_pointer_cast<AutomationObject>(std::make_shared<RecordingKeyFields>(calls_)));
  }
  Variant AddKeyFields(Variant&) override {
    calls_->push_back("AddKeyFields()");
    ++positions_;
    return Variant();
  }
  Variant SetText(Variant&, const std::string& text) override {
    calls_->push_back("SetText(\"" + text + "\")");
    return Variant();
  }
  int32_t GetSizeCreate(Variant&) override { return positions_; }
  int16_t GetSizeShow() override { return 0; }
  int16_t GetErrorSize(const std::string&) override { return 0; }
  Variant GetError(int32_t, int16_t&, std::string&, std::string&, std::string&) override {
    raiseRuntimeError(vberr::kSubscriptOutOfRange);
  }
  Variant GetRecordsetCreate(int32_t index) override {
    if (index < 0 || index >= positions_) raiseRuntimeError(vberr::kSubscriptOutOfRange);
    return Variant(std::static_pointer_cast<AutomationObject>(std::make_shared<CreatedRow>("WO7000001", index + 1)));
  }
  Variant GetRecordsetShow(int32_t) override { raiseRuntimeError(vberr::kSubscriptOutOfRange); }

 private:
  Calls calls_;
  int32_t positions_ = 0;
};

class ErpOrderCalls : public SendSite {
 protected:
  void TearDown() override {
    sys::setClock(std::nullopt);
    SendSite::TearDown();
  }
};

TEST_P(ErpOrderCalls, TheSetterCallsOfOneOrderInTheirOrder) {
  sys::setClock(sys::makeDate(2025, 2, 10, 9, 30));
  auto calls = std::make_shared<std::vector<std::string>>();
  site_->host().registry().add(suite::kOrderProgId, TransactionAttribute::None,
                               [calls] { return std::make_shared<RecordingOrder>(calls); });
  int32_t id = approvedBasket("alice", {200, 200});
  execute("UPDATE REQUISITIONLINE SET DATEREQUIRED = '2025-03-31 00:00:00'");
  // One property: the send reads a line's properties in no set order.
  execute("DELETE FROM REQUISITIONPROPERTIES WHERE PROPERTYNAME = 'Colour'");
  // The second line: safety gloves as well, five pairs with a remark.
  execute(
      "UPDATE REQUISITIONLINE SET PARTNUMBERLINE = 'G-200', UNITCODE = 'PAIR', ITEMDESCRIPTION = 'Safety gloves', "
      "LINEQUANTITY = 5, LINEREMARK = 'for the visitors' WHERE REQUISITIONLINENUMBER = 2");
  records::SendReport report;
  CreateObjectAs<records::RequisitionT>(records::kRequisitionTProgId)->run(report);
  ASSERT_EQ(report.baskets.size(), 1u);
  EXPECT_EQ(report.baskets[0].kind, records::BasketSendOutcome::Kind::Sent) << report.baskets[0].text;

  const std::string basket = "Requisition: " + std::to_string(id) + " - AL - ";
  const std::vector<std::string> expected{
      "setOrderOrigin(21)",
      "setOrder(\"WO1\")",
      "setSet(1)",
      "setInventoryTransactionType(2)",
      "setWarehousingOrderType(\"WHO\")",
      "setShipFromType(1)",
      "setShipToType(4)",
      "setShipFromCode(\"WH1\")",
      "setShipToCode(\"CC100\")",
      "setOffice(\"CC100\")",
      "setItem(\"G-200\")",
      "setPlannedStorageUnit(\"PAIR\")",
      "setOrderedQuantityinStorageUnit(2)",
      "setPlannedReceiptDate(Date 2025-03-31)",
      "SetText(\"" + basket +
          "1      Requested by: Alice       Search code:      Commodity: PPE      Description: Safety gloves        "
          "Remark:            Ship-to contact:       Alice Adams, room 101            Properties:       Size: L        "
          "\")",
      "setOrderOrigin(21)",
      "setOrder(\"WO1\")",
      "setSet(1)",
      "setInventoryTransactionType(2)",
      "setWarehousingOrderType(\"WHO\")",
      "setShipFromType(1)",
      "setShipToType(4)",
      "setShipFromCode(\"WH1\")",
      "setShipToCode(\"CC100\")",
      "setOffice(\"CC100\")",
      "setItem(\"G-200\")",
      "setPlannedStorageUnit(\"PAIR\")",
      "setOrderedQuantityinStorageUnit(5)",
      "setPlannedReceiptDate(Date 2025-03-31)",
      "SetText(\"" + basket +
          "2      Requested by: Alice       Search code:      Commodity: PPE      Description: Safety gloves        "
          "Remark:       for the visitors     Ship-to contact:       Alice Adams, room 101       \")",
      // Every position is built before the first is handed over, so no database statement runs
      // while the ERP has the order.
      "AddKeyFields()",
      "AddKeyFields()",
  };
  EXPECT_EQ(*calls, expected);
  EXPECT_EQ(scalar("SELECT WHORDERNUMBER FROM REQUISITIONLINE WHERE REQUISITIONLINENUMBER = 2").toText(), "WO7000001");
}

STOVIAL_DB_TEST_SUITE(ErpOrderCalls);

}  // namespace
}  // namespace stovial::fulfilment
