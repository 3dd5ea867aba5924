// Back-end selection on the sample site: by warehouse (its numeric TQSID, else the default) and
// by integration server ("VK5" only).
#include <gtest/gtest.h>

#include "fulfilment/erp_integration.h"
#include "fulfilment/send_fixture.h"
#include "records/enums.h"
#include "support/db_fixture.h"
#include "support/errors.h"

namespace stovial::fulfilment {
namespace {

// Asks the two back-end selectors directly, without sending a basket. getLdapComponentWH starts
// from a warehouse code and also fills in the server number and the generation;
// getLdapComponentForTQSID starts from the server number. The tests change the suite's tables by
// SQL first and then compare the component name, the out parameters and the error text.
class ErpSelection : public SendSite {
 protected:
  // The type goes into the SQL as it is, letter case included, so it must not contain a quote.
  void backendType(int32_t tqsId, const std::string& type) {
    site_->execute(site_->suiteConnectionString(),
                   "UPDATE ERPBACKEND SET BACKENDTYPE = '" + type + "' WHERE TQSID = " + std::to_string(tqsId));
  }
};

TEST_P(ErpSelection, ByWarehouseTheLinkedServerElseTheDefault) {
  site_->execute(site_->suiteConnectionString(), "UPDATE WAREHOUSE SET TQSID = 'x1' WHERE WAREHOUSECODE = 'WH2'");
  // The default equals the back end of WH1, so only the WH3 row proves that a warehouse's own link
  // is followed. Its blanks also show that the code is trimmed before the lookup.
  struct Case {
    const char* warehouse;
    const char* component;
    int32_t tqsId;
    const char* generation;
  } cases[] = {{"WH1", "ERP-VK5-MAIN", 1, "VK5"},
               {" WH3 ", "ERP-VK4-REGIONAL", 2, "VK4"},
               {"WH2", "ERP-VK5-MAIN", 1, "VK5"},  // not numeric: the default
               {"   ", "ERP-VK5-MAIN", 1, "VK5"},
               {"WH9", "ERP-VK5-MAIN", 1, "VK5"}};
  for (const Case& c : cases) {
    // Fresh variables for each case keep a value left by the case before from passing the check.
    int32_t tqsId = 0;
    std::string generation;
    EXPECT_EQ(getLdapComponentWH(c.warehouse, tqsId, generation), c.component) << c.warehouse;
    EXPECT_EQ(tqsId, c.tqsId) << c.warehouse;
    EXPECT_EQ(generation, c.generation) << c.warehouse;
  }
}

TEST_P(ErpSelection, TypesDifferingInCaseAreAcceptedOthersRaiseWithTheInformationText) {
  backendType(1, "vk5");
  backendType(2, "Vk4");
  int32_t tqsId = 0;
  std::string generation;
  EXPECT_EQ(getLdapComponentWH("WH1", tqsId, generation), "ERP-VK5-MAIN");
  // The generation comes back in capitals although the table holds "vk5".
  EXPECT_EQ(generation, "VK5");
  EXPECT_EQ(getLdapComponentWH("WH3", tqsId, generation), "ERP-VK4-REGIONAL");
  EXPECT_EQ(generation, "VK4");
  EXPECT_EQ(getLdapComponentForTQSID(1), "ERP-VK5-MAIN");

  backendType(1, "VK3");
  // Recognisable values go in beforehand, so the checks at the end can tell that a failing call
  // leaves both out parameters untouched.
  tqsId = 77;
  generation = "kept";
  AutomationError e = testing::requiredError([&] { getLdapComponentWH("WH1", tqsId, generation); });
  EXPECT_EQ(e.number(), records::eNoProperTQSLinkedWH);
  EXPECT_NE(e.description().find(" METHOD: Stovial.WarehouseUtilities.getLdapComponentWH"), std::string::npos);
  EXPECT_NE(e.description().find(" INFO: No ERP back end is linked to the warehouse.."), std::string::npos);
  EXPECT_EQ(tqsId, 77);
  EXPECT_EQ(generation, "kept");
}

TEST_P(ErpSelection, ByServerOnlyAVK5BackEnd) {
  EXPECT_EQ(getLdapComponentForTQSID(1), "ERP-VK5-MAIN");
  // Server 2 is a VK4 back end, which the selection by warehouse accepts and this one refuses.
  // Number and information text are the same on both ways; only the method name in the description
  // differs.
  AutomationError e = testing::requiredError([&] { getLdapComponentForTQSID(2); });
  EXPECT_EQ(e.number(), records::eNoProperTQSLinkedWH);
  EXPECT_NE(e.description().find(" METHOD: Stovial.ERPIntegration.getLdapComponentForTQSID"), std::string::npos);
  EXPECT_NE(e.description().find(" INFO: No ERP back end is linked to the warehouse.."), std::string::npos);
  EXPECT_NE(testing::errorNumber([&] { getLdapComponentForTQSID(9); }), 0);  // unknown server: the selector's error
}

STOVIAL_DB_TEST_SUITE(ErpSelection);

}  // namespace
}  // namespace stovial::fulfilment
