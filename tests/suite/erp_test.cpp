// The ERP stand-in on the sample site: back ends, orders validated all or nothing and stored in
// a transaction of the ERP's own, order numbers unique over concurrent callers, status of a
// position, stock of both generations, the bridge's lenient dates, failure injection and the
// `stovial erp` commands.
#include "suite/interfaces/erp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <set>
#include <thread>

#include "platform/automation.h"
#include "platform/dictionary.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/xml.h"
#include "suite/stand_ins.h"
#include "support/db_fixture.h"
#include "support/errors.h"
#include "support/run_cli.h"
#include "support/site_fixture.h"
#include "support/test_host.h"

namespace stovial::suite {
namespace {

using testing::DbProvider;
using testing::SiteFixture;

// The literals do not fit a signed 32-bit integer. The cast gives the negative numbers that
// errorNumber returns for them.
constexpr int32_t kErpFailure = static_cast<int32_t>(0x80040480);
constexpr int32_t kConnectionLost = static_cast<int32_t>(0x800706BE);

// Takes the arguments by value, so whatever the member writes back into them is lost. Members that
// answer through their arguments, such as GetError, need invoke with a named Arguments.
Variant call(const Variant& object, const char* member, Arguments args = {}) {
  return object.toObject()->invoke(member, args);
}

struct Position {
  const char* item;
  const char* warehouse;
  double quantity;
  const char* unit = "PAIR";
};

// A create request of the positions on back end "ERP-VK5-MAIN", in the order series.
Variant orderRequest(const std::vector<Position>& positions, const std::string& series = "WO1") {
  // StartComponent ties the wrapper to a back end and comes before the positions are filled in.
  Variant wrapper(CreateObject(kOrderProgId));
  call(wrapper, "StartComponent", {Variant("ERP-VK5-MAIN")});
  // A second object of the same class serves just for setting texts. It is never started and holds
  // no positions.
  Variant text(CreateObject(kOrderProgId));
  for (const Position& p : positions) {
    // Each position gets a key object of its own from the wrapper, is filled, and goes back
    // through AddKeyFields. The order of adding decides the position numbers, starting at 1.
    Variant keys = call(wrapper, "KeyFieldObj");
    // A create request passes the series here, not a finished number. The ERP extends it, so "WO1"
    // becomes "WO1100001" for the first order.
    call(keys, "setOrder", {Variant(series)});
    call(keys, "setShipFromCode", {Variant(p.warehouse)});
    call(keys, "setItem", {Variant(p.item)});
    call(keys, "setPlannedStorageUnit", {Variant(p.unit)});
    call(keys, "setOrderedQuantityinStorageUnit", {Variant(p.quantity)});
    Arguments add{keys};
    wrapper.toObject()->invoke("AddKeyFields", add);
    // The text is set on keys that were already added, and it still reaches the ORDERTEXT column
    // of the stored position.
    Arguments setText{keys, Variant("order text")};
    text.toObject()->invoke("SetText", setText);
  }
  // Nothing is stored yet. The request runs when GetSizeCreate is called on the returned wrapper.
  return wrapper;
}

// This call makes the ERP carry out the create and answers the number of result rows. It has to
// come before errorSize and numberOf. The argument is required, but its value does not matter
// here.
int32_t sizeCreate(const Variant& wrapper) {
  Arguments ignored{Variant()};
  return wrapper.toObject()->invoke("GetSizeCreate", ignored).toInt32();
}

// Errors are counted per kind of request: "create" here, "show" for a stock lookup.
int32_t errorSize(const Variant& wrapper) { return call(wrapper, "GetErrorSize", {Variant("create")}).toInt32(); }

// The order number the create request answers in its first row.
std::string numberOf(const Variant& wrapper) {
  // Rows count from 0 while positions count from 1, so row 0 belongs to position 1.
  return call(call(wrapper, "GetRecordsetCreate", {Variant(0)}), "getOrder").toText();
}

class Erp : public ::testing::Test {
 protected:
  // Injections are not tied to this fixture object, so one left over after a failed assertion
  // would hit the next test. The destructor clears them however the test ends.
  ~Erp() override { erpClearInjections(); }

  Variant order(const std::vector<Position>& positions) { return orderRequest(positions); }

  // Builds a status request but does not run it, which GetSizeShow does. Here setOrder takes the
  // full order number, not the series, and setPositionNumber picks the position.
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

  // Counts in the suite database itself, so it shows what was stored whatever the wrapper
  // answered.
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
    // The component id found here is the name that StartComponent expects, which is how a caller
    // gets from a back end to an order wrapper.
    EXPECT_EQ(call(c.backend, "BackendProperties").as<Collection>()->Item(Variant("componentid")).toText(),
              c.component);
    EXPECT_EQ(call(c.backend, "tqsid").toInt32(), c.tqsId);
  }
  // An unknown back end raises. There is no fallback to the default one.
  EXPECT_THROW(call(selector, "GetBackend", {Variant(9)}), AutomationError);
}

TEST_F(Erp, AValidOrderIsKeptWithItsPositionsAndAnswersOneRowEach) {
  Variant wrapper = order({{"G-200", "WH1", 2}, {"P-100", "WH1", 1}});
  Arguments ignored{Variant()};
  ASSERT_EQ(wrapper.toObject()->invoke("GetSizeCreate", ignored).toInt32(), 2);
  EXPECT_EQ(call(wrapper, "GetErrorSize", {Variant("create")}).toInt32(), 0);
  Variant row = call(wrapper, "GetRecordsetCreate", {Variant(1)});
  std::string number = call(row, "getOrder").toText();
  // The series is followed by a running number that starts at 100001.
  EXPECT_EQ(number, "WO1100001");
  EXPECT_EQ(call(row, "getPositionNumber").toText(), "2");
  // ORDER BY 1 sorts by position number, so rows[0] is the first position added.
  auto rows = site_.rows(site_.suiteConnectionString(),
                         "SELECT POSITIONNUMBER, ITEM, QUANTITY, STATUS, ORDERTEXT FROM ERPORDERPOSITION ORDER BY 1");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][1].toText(), "G-200");
  EXPECT_EQ(rows[0][2].toDouble(), 2);
  // A newly stored position starts at status 20, and the commands and erpSetStatus move it on from
  // there.
  EXPECT_EQ(rows[0][3].toInt32(), 20);
  EXPECT_EQ(rows[0][4].toText(), "order text");

  // Status: the position known, then moved to 30; a position the ERP does not know has no row.
  Variant query = status(number, 1);
  ASSERT_EQ(call(query, "GetSizeShow").toInt32(), 1);
  EXPECT_EQ(call(call(query, "GetRecordsetShow", {Variant(0)}), "GetLineStatus").toInt32(), 20);
  // Answers whether the position was found: true here, false for position 7 at the end of the
  // test.
  EXPECT_TRUE(erpSetStatus(Site::load(site_.path()), number, 1, 30));
  EXPECT_THROW(call(status(number, 1), "GetRecordsetShow", {Variant(0)}), AutomationError);  // runs at GetSizeShow
  Variant again = status(number, 1);
  call(again, "GetSizeShow");
  Variant row30 = call(again, "GetRecordsetShow", {Variant(0)});
  EXPECT_EQ(call(row30, "GetLineStatus").toInt32(), 30);
  // At status 30 the shipped quantity equals the 2 ordered.
  EXPECT_EQ(call(row30, "getShippedQuantity").toDouble(), 2);
  EXPECT_EQ(call(row30, "getItem").toText(), "G-200");
  // A position the ERP does not know is an answer of 0 rows and no error raised, so callers must
  // check the size before they read a row.
  EXPECT_EQ(call(status(number, 7), "GetSizeShow").toInt32(), 0);
  EXPECT_FALSE(erpSetStatus(Site::load(site_.path()), number, 7, 30));
}

TEST_F(Erp, AnOrderWithAFaultyPositionKeepsNothingButAnswersItsRowsAndErrors) {
  // The first position is valid, the second has one fault and the third has two. The request
  // therefore answers 3 rows, one per position, and 3 errors from two positions.
  Variant wrapper = order({{"G-200", "WH1", 1}, {"X-999", "WH1", 1}, {"G-200", "WH9", 0}});
  Arguments ignored{Variant()};
  EXPECT_EQ(wrapper.toObject()->invoke("GetSizeCreate", ignored).toInt32(), 3);
  ASSERT_EQ(call(wrapper, "GetErrorSize", {Variant("create")}).toInt32(), 3);
  std::vector<std::pair<int16_t, std::string>> errors;
  for (int32_t i = 0; i < 3; ++i) {
    // GetError writes the position number and the message into the second and third argument. The
    // list needs a name so that they can be read after the call.
    Arguments args{Variant(i), Variant(int16_t{0}), Variant(""), Variant(""), Variant("")};
    wrapper.toObject()->invoke("GetError", args);
    errors.emplace_back(args[1].toInt16(), args[2].toText());
  }
  // The number is the position, counted from 1, and not the index of the error. Position 3 appears
  // twice, the warehouse before the quantity.
  EXPECT_EQ(errors[0], (std::pair<int16_t, std::string>{2, "Unknown item 'X-999'"}));
  EXPECT_EQ(errors[1], (std::pair<int16_t, std::string>{3, "Unknown warehouse 'WH9'"}));
  EXPECT_EQ(errors[2], (std::pair<int16_t, std::string>{3, "The quantity must be above 0"}));
  EXPECT_EQ(orders(), 0);
  Variant next = order({{"G-200", "WH1", 1}});
  next.toObject()->invoke("GetSizeCreate", ignored);
  // The refused order used up 100001 although nothing of it was stored. Gaps in the numbers are
  // accepted, repeats are not.
  EXPECT_EQ(call(call(next, "GetRecordsetCreate", {Variant(0)}), "getOrder").toText(), "WO1100002")
      << "no number is given twice";
}

TEST_F(Erp, TestsCanMakeTheNextCallFailOrTheNextCreateAnswerNoRows) {
  erpFailNextCall("GetSizeCreate");
  Variant wrapper = order({{"G-200", "WH1", 1}});
  Arguments ignored{Variant()};
  EXPECT_THROW(wrapper.toObject()->invoke("GetSizeCreate", ignored), AutomationError);
  // The failed call left the request intact, so asking the same wrapper again creates the order.
  EXPECT_EQ(wrapper.toObject()->invoke("GetSizeCreate", ignored).toInt32(), 1);  // only the next call

  erpNoResultRowsNextCreate();
  Variant none = order({{"G-200", "WH1", 1}});
  EXPECT_EQ(none.toObject()->invoke("GetSizeCreate", ignored).toInt32(), 0);
  EXPECT_EQ(call(none, "GetErrorSize", {Variant("create")}).toInt32(), 1);
  // The single order comes from the repeated call above. The request that answered no rows stored
  // nothing and reported one error.
  EXPECT_EQ(orders(), 1);
}

TEST_F(Erp, AVK4BackEndTakesNoOrders) {
  Variant wrapper(CreateObject(kOrderProgId));
  call(wrapper, "StartComponent", {Variant("ERP-VK4-REGIONAL")});
  Arguments ignored{Variant()};
  // The VK4 component can be started, and the refusal comes when the create is run. An unknown
  // component, in contrast, already fails at StartComponent.
  EXPECT_THROW(wrapper.toObject()->invoke("GetSizeCreate", ignored), AutomationError);
  EXPECT_THROW(call(wrapper, "StartComponent", {Variant("NO-SUCH-COMPONENT")}), AutomationError);
}

TEST_F(Erp, StockOfBothGenerations) {
  struct Case {
    const char* progId;
    const char* component;
    const char* warehouse;
    // An empty warehouse leaves the key unset and gives a row for each warehouse with the item.
    // The figures of WH3 fit together: 10 on hand less 3 allocated and 2 on hold leaves the 5
    // available, and with 5 on order the economic stock is 10.
    std::vector<std::string> expected;  // warehouse: getters in the generation's order
  } cases[] = {
      {kStockLookupProgId, "ERP-VK5-MAIN", "", {"WH1:120:105:155", "WH3:10:5:10"}},
      {kStockLookupProgId, "ERP-VK5-MAIN", "WH1", {"WH1:120:105:155"}},
      {kStockLookupVK4ProgId, "ERP-VK4-REGIONAL", "WH3", {"WH3:10:3:2:5"}},
  };
  for (const Case& c : cases) {
    // The two generations differ in the setters of their key objects and in the getters of their
    // rows, so the steps below branch on this.
    bool vk5 = std::string(c.progId) == kStockLookupProgId;
    Variant lookup(CreateObject(c.progId));
    call(lookup, "StartComponent", {Variant(c.component)});
    Variant keys = call(lookup, "KeyFieldObj");
    // Setting no warehouse at all is what asks for all of them.
    if (*c.warehouse) call(keys, "setWarehouse", {Variant(c.warehouse)});
    call(keys, "setItem", {Variant("G-200")});
    if (vk5)
      call(keys, "setInventoryUnit", {Variant("PAIR")});
    else
      EXPECT_THROW(call(keys, "setInventoryUnit", {Variant("PAIR")}), AutomationError);
    Arguments add{keys};
    lookup.toObject()->invoke("AddKeyFields", add);
    // Runs the lookup, so the errors and rows below can be read only after it.
    int32_t n = call(lookup, "GetSizeShow").toInt32();
    EXPECT_EQ(call(lookup, "GetErrorSize", {Variant("show")}).toInt32(), 0);
    std::vector<std::string> got;
    for (int32_t i = 0; i < n; ++i) {
      Variant row = call(lookup, "GetRecordset", {Variant(i)});
      // Joins the figures into one text per warehouse, such as "WH1:120:105:155", so that a single
      // comparison covers the number of rows, their order and their values.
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
  // An unknown item gives no row but does report an error, so 0 rows alone does not tell a caller
  // that the item is merely out of stock.
  EXPECT_EQ(call(unknown, "GetSizeShow").toInt32(), 0);
  EXPECT_EQ(call(unknown, "GetErrorSize", {Variant("show")}).toInt32(), 1);
}

TEST_F(Erp, BridgeDatesRollOverLikeJavas) {
  // A new bridge date starts from the clock, so the day, month and hour that a case does not set
  // come from 10 February 2025, 9:30.
  sys::setClock(sys::makeDate(2025, 2, 10, 9, 30));
  struct Case {
    // The calls run in this order, and the order matters. Years count from 1900 and months from 0,
    // so 124 and 4 mean May 2024. Setting day 31 first, while the month is February with its 28
    // days, gives 3 March, and the later month and year then make 3 May 2024. Month 12 is the
    // January of the next year.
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
    // The hour is compared too, since the setters must leave the time of day as it was.
    EXPECT_EQ((std::vector<int>{parts.year, parts.month, parts.day, parts.hour}),
              (std::vector<int>{c.year, c.month, c.day, 9}));
  }
  // The set clock holds for the whole process, so it is given back before other tests run.
  sys::setClock(std::nullopt);
}

TEST_F(Erp, OrdersAndSetStatusCommands) {
  Variant wrapper = order({{"G-200", "WH1", 1}});
  Arguments ignored{Variant()};
  wrapper.toObject()->invoke("GetSizeCreate", ignored);
  // The command gets nothing but the site's folder, so it finds the order through the database,
  // where the create has already stored it.
  testing::CliRun run = testing::runCli("--site " + site_.path() + " erp set-status WO1100001 1 30");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "order WO1100001 position 1: status 30\n");
  EXPECT_EQ(site_.scalar(site_.suiteConnectionString(), "SELECT STATUS FROM ERPORDERPOSITION").toInt32(), 30);
  testing::CliRun orders = testing::runCli("--site " + site_.path() + " erp orders");
  EXPECT_EQ(orders.status, 0);
  // One line per position: order number, position, item, quantity, unit, warehouse and status.
  EXPECT_EQ(orders.out, "WO1100001 1 G-200 1 PAIR WH1 30\n");
  // A position the order does not have, a position that is no number and an unknown order all end
  // with exit status 1.
  for (const char* args : {"WO1100001 2 30", "WO1100001 x 30", "WO9 1 30"}) {
    testing::CliRun bad = testing::runCli("--site " + site_.path() + " erp set-status " + args);
    EXPECT_EQ(bad.status, 1) << args << ": " << bad.out;
  }
}

TEST_F(Erp, ADelayedCallWaitsItsMillisecondsAndThenAnswersAsUsual) {
  using Clock = std::chrono::steady_clock;
  // The three members are called at different stages: while the request is built, on the key
  // object, and when it runs. An injection goes by the member's name, whichever object it is
  // called on.
  for (const char* member : {"KeyFieldObj", "setItem", "GetSizeCreate"}) {
    SCOPED_TRACE(member);
    erpDelayNextCall(member, 150);
    // The clock starts before the request is built, because two of the three delays happen inside
    // order().
    Clock::time_point start = Clock::now();
    Variant wrapper = order({{"G-200", "WH1", 1}});
    EXPECT_EQ(sizeCreate(wrapper), 1);
    // Just a lower bound is checked, so a slow machine cannot fail the test.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_EQ(errorSize(wrapper), 0);
  }
  // A delay changes nothing else, so each of the three rounds stored its order.
  EXPECT_EQ(orders(), 3);
}

// `stovial erp inject` in one process, the create request in this one.
TEST_F(Erp, TheCommandLeavesAnInjectionForTheNextCallItFitsInAnyProcess) {
  using Clock = std::chrono::steady_clock;
  struct Case {
    // These words are passed to the command and expected back in its answer. The member in the
    // last case is in lower case and still has to match GetSizeCreate.
    const char* words;
    int32_t raised;  // 0: the request answers rows and errors
    int32_t rows, errors, orders;
    // The delay has to be felt in this process although another one left it. For the other cases 0
    // makes the time check pass trivially.
    int32_t atLeastMs;
  } cases[] = {
      {"fail GetSizeCreate", kErpFailure, 0, 0, 0, 0},
      {"fail setItem", kErpFailure, 0, 0, 0, 0},
      {"lose-answer", kConnectionLost, 0, 0, 1, 0},
      {"answer-nothing", 0, 0, 0, 0, 0},
      {"no-rows", 0, 0, 1, 0, 0},
      {"fail-storing", kErpFailure, 0, 0, 0, 0},
      {"delay getsizecreate 200", 0, 1, 0, 1, 200},
  };
  const std::string site = "--site " + site_.path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    // Positions go before the orders they belong to, and clearing both makes the count at the end
    // of a round that round's alone.
    site_.execute(site_.suiteConnectionString(), "DELETE FROM ERPORDERPOSITION");
    site_.execute(site_.suiteConnectionString(), "DELETE FROM ERPORDER");
    testing::CliRun inject = testing::runCli(site + " erp inject " + c.words);
    ASSERT_EQ(inject.status, 0) << inject.out;
    EXPECT_EQ(inject.out, std::string("erp: the next call it fits gets ") + c.words + "\n");
    // -1 is no possible answer, so it would show that a call never returned.
    int32_t rows = -1, errors = -1;
    Clock::time_point start = Clock::now();
    int32_t raised = testing::errorNumber([&] {
      Variant wrapper = order({{"G-200", "WH1", 1}});
      rows = sizeCreate(wrapper);
      errors = errorSize(wrapper);
    });
    EXPECT_EQ(raised, c.raised);
    // After an error the two sizes were not both read, so they are compared just for requests that
    // answered.
    if (c.raised == 0) {
      EXPECT_EQ((std::vector<int32_t>{rows, errors}), (std::vector<int32_t>{c.rows, c.errors}));
    }
    // This count separates the failures: after "lose-answer" the caller sees an error although the
    // order is stored, while after "fail-storing" nothing is kept.
    EXPECT_EQ(orders(), c.orders);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(c.atLeastMs));
    // The request above used up the injection, so none is left to drop.
    EXPECT_EQ(testing::runCli(site + " erp clear-injections").out, "erp: 0 injections dropped\n") << "taken once";
  }

  // Words that name no injection leave none; what is left and not yet taken can be dropped.
  for (const char* words : {"fail NoSuchMember", "fail", "explode", "delay GetSizeCreate -1", "delay GetSizeCreate 1.5",
                            "delay GetSizeCreate 60001", "delay GetSizeCreate", "no-rows now"}) {
    SCOPED_TRACE(words);
    testing::CliRun bad = testing::runCli(site + " erp inject " + words);
    // The refused words cover an unknown member, an unknown kind, missing or surplus words, and
    // delays that are negative, fractional or above the limit, with 60001 already too long.
    EXPECT_EQ(bad.status, 1) << bad.out;
    EXPECT_NE(bad.out.find("names no injection"), std::string::npos) << bad.out;
  }
  // Two injections wait side by side. The second does not replace the first, and clearing drops
  // both.
  ASSERT_EQ(testing::runCli(site + " erp inject fail GetSizeCreate").status, 0);
  ASSERT_EQ(testing::runCli(site + " erp inject lose-answer").status, 0);
  EXPECT_EQ(testing::runCli(site + " erp clear-injections").out, "erp: 2 injections dropped\n");
  // With the injections dropped, the next create runs as usual.
  EXPECT_EQ(sizeCreate(order({{"G-200", "WH1", 1}})), 1);
}

TEST_F(Erp, TheCommandsEscapeControlCharactersOfWhatTheyPrint) {
  // An order series and a unit with control characters, as a caller may hand them to the ERP.
  Variant wrapper = orderRequest({{"G-200", "WH1", 1, "PAIR\r\n[forged] line\x1b[2J"}}, "WO\t\x1b]0;x\x07");
  ASSERT_EQ(sizeCreate(wrapper), 1);
  // The ERP keeps the series as it was given, control characters included. The literal is split
  // because a hex escape takes in all hex digits that follow, so "\x07100001" would be read as one
  // character.
  ASSERT_EQ(numberOf(wrapper),
            "WO\t\x1b]0;x\x07"
            "100001");
  const std::string site = "--site " + site_.path();
  testing::CliRun orders = testing::runCli(site + " erp orders");
  EXPECT_EQ(orders.status, 0);
  // Escaping happens on printing: tab, carriage return and newline take their short forms, other
  // control characters become \x with two upper-case hex digits. The position thus stays on one
  // line of output.
  EXPECT_EQ(orders.out, "WO\\t\\x1B]0;x\\x07100001 1 G-200 1 PAIR\\r\\n[forged] line\\x1B[2J WH1 20\n");

  struct Case {
    // Control characters are written in octal, which the shell's printf is required to know,
    // unlike \x. An octal escape ends after three digits, so the 100001 behind \007 stays
    // separate.
    const char* order;  // a printf format of the shell
    int status;
    const char* out;
  } cases[] = {
      {"WO\\t\\033]0;x\\007100001", 0, "order WO\\t\\x1B]0;x\\x07100001 position 1: status 30\n"},
      {"WO9\\r\\n[forged] line\\033[2J", 1,
       "erp set-status: the ERP has no order WO9\\r\\n[forged] line\\x1B[2J with position 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    // The double quotes keep the result of printf together as one argument, even with tabs, line
    // breaks and blanks in it.
    testing::CliRun run = testing::runCli(site + " erp set-status \"$(printf '" + c.order + "')\" 1 30");
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
  }
  // The first case reached the stored position through its raw number, and the failed second case
  // left it unchanged.
  EXPECT_EQ(site_.scalar(site_.suiteConnectionString(), "SELECT STATUS FROM ERPORDERPOSITION").toInt32(), 30);
}

// ---- Orders on either database ------------------------------------------------------------

// The sample site with the ERP's tables on the provider: on PostgreSQL a schema of its own named
// as the site's suite database, with the sample back end and the stock ordered below.
class ErpOrders : public ::testing::TestWithParam<DbProvider> {
 protected:
  void SetUp() override {
    if (!testing::TestDatabase::available(GetParam())) GTEST_SKIP() << "no PostgreSQL server (STOVIAL_TEST_PG)";
    // Without a provider argument the site comes as it is, with its suite database on SQLite. The
    // steps in the branch below are needed for PostgreSQL alone.
    site_ = std::make_unique<SiteFixture>();
    if (GetParam() == DbProvider::PostgreSQL) {
      suiteDb_ = std::make_unique<testing::TestDatabase>(DbProvider::PostgreSQL, std::vector<std::string>{"suite"});
      // The tests of this suite need one back end and two stock rows, so no more of the sample
      // data is repeated here.
      suiteDb_->execute(
          "INSERT INTO ERPBACKEND (TQSID, BACKENDTYPE, COMPONENTID, ISDEFAULT) VALUES (1, 'VK5', 'ERP-VK5-MAIN', 1)");
      suiteDb_->execute("INSERT INTO ERPSTOCK (WAREHOUSECODE, ITEM, ONHAND) VALUES ('WH1', 'G-200', 120)");
      suiteDb_->execute("INSERT INTO ERPSTOCK (WAREHOUSECODE, ITEM, ONHAND) VALUES ('WH1', 'P-100', 50)");
      std::string file = site_->file("site.xml");
      const std::string sqlite = "<suitedatabase>sqlite:data/suite.db</suitedatabase>";
      std::string text = files::readFile(file);
      // replaceAll would change nothing if the element were written differently, and the
      // PostgreSQL run would then quietly test SQLite. The assertion prevents that.
      ASSERT_NE(text.find(sqlite), std::string::npos);
      files::writeFileAtomically(
          file,
          replaceAll(text, sqlite, "<suitedatabase>" + xml::escape(suiteDb_->connectionString()) + "</suitedatabase>"));
    }
    // Has to follow the rewrite of site.xml, because the suite database is taken from the file as
    // it is read here.
    site = Site::load(site_->path());
    // Registers the ERP with the site just loaded, so that the components the tests create work on
    // the chosen database.
    registerErp(site_->host(), site);
  }
  // Also runs after a skipped SetUp, when the members are still null, so it touches none of them.
  void TearDown() override { erpClearInjections(); }

  // Goes through the loaded site's suite database, so the same query counts on either provider.
  int32_t count(const std::string& sql) { return site_->scalar(site->suiteDatabase(), sql).toInt32(); }
  void forgetOrders() {
    site_->execute(site->suiteDatabase(), "DELETE FROM ERPORDERPOSITION");
    site_->execute(site->suiteDatabase(), "DELETE FROM ERPORDER");
  }

  std::unique_ptr<SiteFixture> site_;
  // Null on SQLite. On PostgreSQL it has to live as long as the test, since the site's connection
  // string points to it.
  std::unique_ptr<testing::TestDatabase> suiteDb_;
  SitePtr site;
};

TEST_P(ErpOrders, ACreateStoresItsOrderAndPositionsAllOrNothing) {
  const std::vector<Position> valid{{"G-200", "WH1", 2}, {"P-100", "WH1", 1}};
  struct Case {
    const char* name;
    // Arms one injection for the request that follows, or is null for a plain request.
    void (*inject)();
    std::vector<Position> request;
    int32_t raised;        // 0: it answers rows and errors
    int32_t rows, errors;  // when it did not raise
    // What is stored does not follow from what the caller sees: the lost answer raises an error
    // with 1 order and 2 positions kept, while a failure between the order and its positions
    // raises one and leaves not even the order row.
    int32_t orders, positions;
  } cases[] = {
      {"an order kept", nullptr, valid, 0, 2, 0, 1, 2},
      {"an order refused", nullptr, {{"G-200", "WH1", 2}, {"X-999", "WH1", 1}}, 0, 2, 1, 0, 0},
      {"a failure between the order and its positions", erpFailWhileStoringNextCreate, valid, kErpFailure, 0, 0, 0, 0},
      {"accepted, answer lost", erpLoseAnswerNextCreate, valid, kConnectionLost, 0, 0, 1, 2},
      {"an answer of nothing", erpAnswerNothingNextCreate, valid, 0, 0, 0, 0, 0},
      {"no result rows and an error", erpNoResultRowsNextCreate, valid, 0, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the counts below would include orders kept by earlier cases.
    forgetOrders();
    if (c.inject) c.inject();
    Variant wrapper = orderRequest(c.request);
    int32_t rows = -1;
    EXPECT_EQ(testing::errorNumber([&] { rows = sizeCreate(wrapper); }), c.raised);
    if (c.raised == 0) {
      // errorSize is asked just when nothing was raised, since a wrapper whose answer was lost
      // raises on this call too.
      EXPECT_EQ((std::vector<int32_t>{rows, errorSize(wrapper)}), (std::vector<int32_t>{c.rows, c.errors}));
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM ERPORDER"), c.orders);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ERPORDERPOSITION"), c.positions);
  }
}

TEST_P(ErpOrders, AWrapperWhoseAnswerWasLostAnswersNothingMoreAndItsNumberIsNotGivenAgain) {
  erpLoseAnswerNextCreate();
  Variant lost = orderRequest({{"G-200", "WH1", 1}});
  EXPECT_EQ(testing::errorNumber([&] { sizeCreate(lost); }), kConnectionLost);
  // Even asking for errors or a new key object fails, so the wrapper cannot tell its caller
  // whether the order was stored.
  for (const char* member : {"GetSizeCreate", "GetErrorSize", "GetRecordsetCreate", "KeyFieldObj"}) {
    SCOPED_TRACE(member);
    // The arguments have to suit the member: a request name for GetErrorSize, an index for the two
    // others, and none for KeyFieldObj.
    Arguments args{Variant(member == std::string("GetErrorSize") ? Variant("create") : Variant(0))};
    if (member == std::string("KeyFieldObj")) args.clear();
    EXPECT_EQ(testing::errorNumber([&] { lost.toObject()->invoke(member, args); }), kConnectionLost);
  }
  // The order is there under a number its caller was never told.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ERPORDERPOSITION WHERE ORDERNUMBER = 'WO1100001'"), 1);
  Variant next = orderRequest({{"G-200", "WH1", 1}});
  ASSERT_EQ(sizeCreate(next), 1);
  // The lost order keeps 100001, so a caller that simply repeats its request gets a second order
  // under a new number.
  EXPECT_EQ(numberOf(next), "WO1100002");
}

TEST_P(ErpOrders, AnOrderStaysStoredWhenTheCallersTransactionRollsBack) {
  EXPECT_THROW(runInNewTransaction([&] {
                 EXPECT_EQ(sizeCreate(orderRequest({{"G-200", "WH1", 1}, {"P-100", "WH1", 1}})), 2);
                 // The exception leaves the body after the create has answered, which rolls back
                 // the caller's transaction around it.
                 throw AutomationError(5, "test", "the caller fails after the order");
               }),
               AutomationError);
  // The ERP stored the order in a transaction of its own, as a separate system would, so the
  // caller's rollback does not take it back.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ERPORDER"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ERPORDERPOSITION"), 2);
}

TEST_P(ErpOrders, CallersCreatingOrdersAtOnceGetDistinctNumbers) {
  constexpr int kThreads = 8, kOrdersEach = 5;
  // Both vectors get their full size before the first thread starts, and each thread writes to its
  // own element, so no lock is needed.
  std::vector<std::vector<std::string>> numbers(kThreads);
  std::vector<std::string> failures(kThreads);
  // Holds each thread until all eight are ready, so that their creates overlap and really compete
  // for numbers.
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      // Each thread has a host of its own, as each process has.
      testing::TestHost host;
      // Done before the latch, so that setting up a host does not spread out the first creates.
      registerErp(host.host(), site);
      start.arrive_and_wait();
      try {
        for (int n = 0; n < kOrdersEach; ++n) {
          Variant wrapper = orderRequest({{"G-200", "WH1", 1}, {"P-100", "WH1", 2}});
          sizeCreate(wrapper);
          numbers[i].push_back(numberOf(wrapper));
        }
      } catch (const AutomationError& e) {
        // An exception that left the thread's function would end the whole process. Its text is
        // kept here and checked once the threads are joined.
        failures[i] = e.description();
      }
    });
  }
  // The results may be read only after the join, when no thread writes to them any more.
  for (auto& thread : threads) thread.join();
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
  // A set drops repeats, so a number given twice would leave fewer than 40 entries. The comparison
  // with WO1100001 to WO1100040 also shows that no number was skipped.
  std::set<std::string> given, expected;
  for (const auto& own : numbers) given.insert(own.begin(), own.end());
  for (int k = 1; k <= kThreads * kOrdersEach; ++k) expected.insert("WO1" + std::to_string(100000 + k));
  EXPECT_EQ(given, expected);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ERPORDER"), kThreads * kOrdersEach);
  // Counts the orders with exactly two positions. All 40 must qualify, so no position was lost or
  // stored under another caller's order.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ERPORDER O WHERE (SELECT COUNT(*) FROM ERPORDERPOSITION P WHERE "
                  "P.ORDERNUMBER = O.ORDERNUMBER) = 2"),
            kThreads * kOrdersEach);
}

STOVIAL_DB_TEST_SUITE(ErpOrders);

}  // namespace
}  // namespace stovial::suite
