// The ERP stand-in on the sample site: back ends, orders validated all or nothing, status of a
// position, stock of both generations, the bridge's lenient dates, failure injection and
// `stovial erp set-status`.
#include "suite/interfaces/erp.h"

#include <gtest/gtest.h>

#include "platform/automation.h"
#include "platform/dictionary.h"
#include "platform/system.h"
#include "suite/stand_ins.h"
#include "support/run_cli.h"
#include "support/site_fixture.h"

namespace stovial::suite {
namespace {

using testing::SiteFixture;

Variant call(const Variant& object, const char* member, Arguments args = {}) {
  return object.toObject()->invoke(member, args);
}

struct Position {
  const char* item;
  const char* warehouse;
  double quantity;
};

class Erp : public ::testing::Test {
 protected:
  ~Erp() override { erpClearInjections(); }

  // A create request of the positions on back end "ERP-VK5-MAIN".
  Variant order(const std::vector<Position>& positions) {
    Variant wrapper(CreateObject(kOrderProgId));
    call(wrapper, "StartComponent", {Variant("ERP-VK5-MAIN")});
    Variant text(CreateObject(kOrderProgId));
    for (const Position& p : positions) {
      Variant keys = call(wrapper, "KeyFieldObj");
      call(keys, "setOrder", {Variant("WO1")});
      call(keys, "setShipFromCode", {Variant(p.warehouse)});
      call(keys, "setItem", {Variant(p.item)});
      call(keys, "setPlannedStorageUnit", {Variant("PAIR")});
      call(keys, "setOrderedQuantityinStorageUnit", {Variant(p.quantity)});
      Arguments add{keys};
      wrapper.toObject()->invoke("AddKeyFields", add);
      Arguments setText{keys, Variant("order text")};
      text.toObject()->invoke("SetText", setText);
    }
    return wrapper;
  }

  Variant status(const std::string& orderNumber, int32_t position) {
    Variant wrapper(CreateObject(kOrderProgId));
    call(wrapper, "StartComponent", {Variant("ERP-VK5-MAIN")});
    Variant keys = call(wrapper, "KeyFieldObj");
    call(keys, "setOrder", {Variant(orderNumber)});
    call(keys, "setPositionNumber", {Variant(position)});
    call(keys, "setUnit", {Variant("PAIR")});
    Arguments add{keys};
    wrapper.toObject()->invoke("AddKeyFields", add);
    return wrapper;
  }

  int32_t orders() { return site_.scalar(site_.suiteConnectionString(), "SELECT COUNT(*) FROM ERPORDER").toInt32(); }

  SiteFixture site_;
};

TEST_F(Erp, SelectorAnswersTheBackEndsOfTheSampleSite) {
  Variant selector(CreateObject(kSelectorProgId));
  struct Case {
    Variant backend;
    const char* type;
    const char* component;
    int32_t tqsId;
  } cases[] = {{call(selector, "GetBackend", {Variant(1)}), "VK5", "ERP-VK5-MAIN", 1},
               {call(selector, "GetBackend", {Variant(2)}), "VK4", "ERP-VK4-REGIONAL", 2},
               {call(selector, "GetDefaultBackend"), "VK5", "ERP-VK5-MAIN", 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.backend, "BackendType").toText(), c.type);
    EXPECT_EQ(call(c.backend, "BackendProperties").as<Collection>()->Item(Variant("componentid")).toText(),
              c.component);
    EXPECT_EQ(call(c.backend, "tqsid").toInt32(), c.tqsId);
  }
  EXPECT_THROW(call(selector, "GetBackend", {Variant(9)}), AutomationError);
}

TEST_F(Erp, AValidOrderIsKeptWithItsPositionsAndAnswersOneRowEach) {
  Variant wrapper = order({{"G-200", "WH1", 2}, {"P-100", "WH1", 1}});
  Arguments ignored{Variant()};
  ASSERT_EQ(wrapper.toObject()->invoke("GetSizeCreate", ignored).toInt32(), 2);
  EXPECT_EQ(call(wrapper, "GetErrorSize", {Variant("create")}).toInt32(), 0);
  Variant row = call(wrapper, "GetRecordsetCreate", {Variant(1)});
  std::string number = call(row, "getOrder").toText();
  EXPECT_EQ(number, "WO1100001");
  EXPECT_EQ(call(row, "getPositionNumber").toText(), "2");
  auto rows = site_.rows(site_.suiteConnectionString(),
                         "SELECT POSITIONNUMBER, ITEM, QUANTITY, STATUS, ORDERTEXT FROM ERPORDERPOSITION ORDER BY 1");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][1].toText(), "G-200");
  EXPECT_EQ(rows[0][2].toDouble(), 2);
  EXPECT_EQ(rows[0][3].toInt32(), 20);
  EXPECT_EQ(rows[0][4].toText(), "order text");

  // Status: the position known, then moved to 30; a position the ERP does not know has no row.
  Variant query = status(number, 1);
  ASSERT_EQ(call(query, "GetSizeShow").toInt32(), 1);
  EXPECT_EQ(call(call(query, "GetRecordsetShow", {Variant(0)}), "GetLineStatus").toInt32(), 20);
  EXPECT_TRUE(erpSetStatus(Site::load(site_.path()), number, 1, 30));
  EXPECT_THROW(call(status(number, 1), "GetRecordsetShow", {Variant(0)}), AutomationError);  // runs at GetSizeShow
  Variant again = status(number, 1);
  call(again, "GetSizeShow");
  Variant row30 = call(again, "GetRecordsetShow", {Variant(0)});
  EXPECT_EQ(call(row30, "GetLineStatus").toInt32(), 30);
  EXPECT_EQ(call(row30, "getShippedQuantity").toDouble(), 2);
  EXPECT_EQ(call(row30, "getItem").toText(), "G-200");
  EXPECT_EQ(call(status(number, 7), "GetSizeShow").toInt32(), 0);
  EXPECT_FALSE(erpSetStatus(Site::load(site_.path()), number, 7, 30));
}

TEST_F(Erp, AnOrderWithAFaultyPositionKeepsNothingButAnswersItsRowsAndErrors) {
  Variant wrapper = order({{"G-200", "WH1", 1}, {"X-999", "WH1", 1}, {"G-200", "WH9", 0}});
  Arguments ignored{Variant()};
  EXPECT_EQ(wrapper.toObject()->invoke("GetSizeCreate", ignored).toInt32(), 3);
  ASSERT_EQ(call(wrapper, "GetErrorSize", {Variant("create")}).toInt32(), 3);
  std::vector<std::pair<int16_t, std::string>> errors;
  for (int32_t i = 0; i < 3; ++i) {
    Arguments args{Variant(i), Variant(int16_t{0}), Variant(""), Variant(""), Variant("")};
    wrapper.toObject()->invoke("GetError", args);
    errors.emplace_back(args[1].toInt16(), args[2].toText());
  }
  EXPECT_EQ(errors[0], (std::pair<int16_t, std::string>{2, "Unknown item 'X-999'"}));
  EXPECT_EQ(errors[1], (std::pair<int16_t, std::string>{3, "Unknown warehouse 'WH9'"}));
  EXPECT_EQ(errors[2], (std::pair<int16_t, std::string>{3, "The quantity must be above 0"}));
  EXPECT_EQ(orders(), 0);
  Variant next = order({{"G-200", "WH1", 1}});
  next.toObject()->invoke("GetSizeCreate", ignored);
  EXPECT_EQ(call(call(next, "GetRecordsetCreate", {Variant(0)}), "getOrder").toText(), "WO1100002")
      << "no number is given twice";
}

TEST_F(Erp, TestsCanMakeTheNextCallFailOrTheNextCreateAnswerNoRows) {
  erpFailNextCall("GetSizeCreate");
  Variant wrapper = order({{"G-200", "WH1", 1}});
  Arguments ignored{Variant()};
  EXPECT_THROW(wrapper.toObject()->invoke("GetSizeCreate", ignored), AutomationError);
  EXPECT_EQ(wrapper.toObject()->invoke("GetSizeCreate", ignored).toInt32(), 1);  // only the next call

  erpNoResultRowsNextCreate();
  Variant none = order({{"G-200", "WH1", 1}});
  EXPECT_EQ(none.toObject()->invoke("GetSizeCreate", ignored).toInt32(), 0);
  EXPECT_EQ(call(none, "GetErrorSize", {Variant("create")}).toInt32(), 1);
  EXPECT_EQ(orders(), 1);
}

TEST_F(Erp, AVK4BackEndTakesNoOrders) {
  Variant wrapper(CreateObject(kOrderProgId));
  call(wrapper, "StartComponent", {Variant("ERP-VK4-REGIONAL")});
  Arguments ignored{Variant()};
  EXPECT_THROW(wrapper.toObject()->invoke("GetSizeCreate", ignored), AutomationError);
  EXPECT_THROW(call(wrapper, "StartComponent", {Variant("NO-SUCH-COMPONENT")}), AutomationError);
}

TEST_F(Erp, StockOfBothGenerations) {
  struct Case {
    const char* progId;
    const char* component;
    const char* warehouse;
    std::vector<std::string> expected;  // warehouse: getters in the generation's order
  } cases[] = {
      {kStockLookupProgId, "ERP-VK5-MAIN", "", {"WH1:120:105:155", "WH3:10:5:10"}},
      {kStockLookupProgId, "ERP-VK5-MAIN", "WH1", {"WH1:120:105:155"}},
      {kStockLookupVK4ProgId, "ERP-VK4-REGIONAL", "WH3", {"WH3:10:3:2:5"}},
  };
  for (const Case& c : cases) {
    bool vk5 = std::string(c.progId) == kStockLookupProgId;
    Variant lookup(CreateObject(c.progId));
    call(lookup, "StartComponent", {Variant(c.component)});
    Variant keys = call(lookup, "KeyFieldObj");
    if (*c.warehouse) call(keys, "setWarehouse", {Variant(c.warehouse)});
    call(keys, "setItem", {Variant("G-200")});
    if (vk5)
      call(keys, "setInventoryUnit", {Variant("PAIR")});
    else
      EXPECT_THROW(call(keys, "setInventoryUnit", {Variant("PAIR")}), AutomationError);
    Arguments add{keys};
    lookup.toObject()->invoke("AddKeyFields", add);
    int32_t n = call(lookup, "GetSizeShow").toInt32();
    EXPECT_EQ(call(lookup, "GetErrorSize", {Variant("show")}).toInt32(), 0);
    std::vector<std::string> got;
    for (int32_t i = 0; i < n; ++i) {
      Variant row = call(lookup, "GetRecordset", {Variant(i)});
      std::string text = call(row, "getWarehouse").toText();
      for (const char* getter :
           vk5 ? std::vector<const char*>{"getInventoryOnHand", "getNetQuantityAvailable", "getEconomicStock"}
               : std::vector<const char*>{"getInventoryOnHand", "getAllocatedInventory", "getInventoryOnHold",
                                          "getInventoryOnOrder"})
        text += ":" + call(row, getter).toText();
      got.push_back(text);
    }
    EXPECT_EQ(got, c.expected) << c.progId << " " << c.warehouse;
  }
  Variant unknown(CreateObject(kStockLookupProgId));
  call(unknown, "StartComponent", {Variant("ERP-VK5-MAIN")});
  Variant keys = call(unknown, "KeyFieldObj");
  call(keys, "setItem", {Variant("X-999")});
  Arguments add{keys};
  unknown.toObject()->invoke("AddKeyFields", add);
  EXPECT_EQ(call(unknown, "GetSizeShow").toInt32(), 0);
  EXPECT_EQ(call(unknown, "GetErrorSize", {Variant("show")}).toInt32(), 1);
}

TEST_F(Erp, BridgeDatesRollOverLikeJavas) {
  sys::setClock(sys::makeDate(2025, 2, 10, 9, 30));
  struct Case {
    std::vector<std::pair<const char*, int16_t>> calls;
    int year, month, day;
  } cases[] = {
      {{{"setDate", 1}, {"setYear", 124}, {"setMonth", 4}, {"setDate", 31}}, 2024, 5, 31},
      {{{"setYear", 124}, {"setMonth", 4}, {"setDate", 31}}, 2024, 5, 31},
      {{{"setDate", 31}, {"setMonth", 4}, {"setYear", 124}}, 2024, 5, 3},  // the day first rolls over
      {{{"setDate", 31}}, 2025, 3, 3},                                     // 31 February rolls into March
      {{{"setMonth", 12}}, 2026, 1, 10},
  };
  for (const Case& c : cases) {
    Variant date(CreateObject(kJavaDateMoniker));
    for (const auto& [member, value] : c.calls) call(date, member, {Variant(value)});
    sys::DateParts parts = sys::splitDate(date.as<IJavaDate>()->value());
    EXPECT_EQ((std::vector<int>{parts.year, parts.month, parts.day, parts.hour}),
              (std::vector<int>{c.year, c.month, c.day, 9}));
  }
  sys::setClock(std::nullopt);
}

TEST_F(Erp, OrdersAndSetStatusCommands) {
  Variant wrapper = order({{"G-200", "WH1", 1}});
  Arguments ignored{Variant()};
  wrapper.toObject()->invoke("GetSizeCreate", ignored);
  testing::CliRun run = testing::runCli("--site " + site_.path() + " erp set-status WO1100001 1 30");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "order WO1100001 position 1: status 30\n");
  EXPECT_EQ(site_.scalar(site_.suiteConnectionString(), "SELECT STATUS FROM ERPORDERPOSITION").toInt32(), 30);
  testing::CliRun orders = testing::runCli("--site " + site_.path() + " erp orders");
  EXPECT_EQ(orders.status, 0);
  EXPECT_EQ(orders.out, "WO1100001 1 G-200 1 PAIR WH1 30\n");
  for (const char* args : {"WO1100001 2 30", "WO1100001 x 30", "WO9 1 30"}) {
    testing::CliRun bad = testing::runCli("--site " + site_.path() + " erp set-status " + args);
    EXPECT_EQ(bad.status, 1) << args << ": " << bad.out;
  }
}

}  // namespace
}  // namespace stovial::suite
