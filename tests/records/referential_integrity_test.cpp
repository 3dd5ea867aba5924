#include <gtest/gtest.h>

#include "records/requisition.h"
#include "records/requisition_t.h"
#include "records_fixture.h"
#include "support/errors.h"

namespace stovial::records {
namespace {

using testing::raisedError;

Variant list(std::vector<Variant> items) { return Variant(VariantArray(std::move(items))); }

class ReferentialIntegrity : public testing::RecordsDbTest {
 protected:
  void SetUp() override {
    RecordsDbTest::SetUp();
    if (IsSkipped()) return;
    const int32_t id = insertHeader("alice");
    db().execute("UPDATE REQUISITIONHEADER SET CURRENCYCODE = 'EUR', ADDRESSID = 11 WHERE REQUISITIONID = " +
                 std::to_string(id));
    insertLine(id, 1);
    db().execute(
        "UPDATE REQUISITIONLINE SET PRODUCTID = 100, CONTRACTCODE = 7, NUMBER = 2, BUDGETCODE = 'B1', ID = 3, "
        "UNITCODE = 'BOX', LINESTATUS = 26 WHERE REQUISITIONID = " +
        std::to_string(id));
    db().execute(
        "INSERT INTO DOCUMENTRULES (DOCUMENTRULEID, COLLABORATIONUSER, DOCUMENTTYPEID, OFFICEDESCRIPTION) "
        "VALUES (1, 'rulemaker', 'DT1', 'Branch Office')");
  }
  std::shared_ptr<RequisitionT> writer() { return CreateObjectAs<RequisitionT>(kRequisitionTProgId); }
};

TEST_P(ReferentialIntegrity, ExistsAnswersWhetherAHeaderALineOrARuleRefersToAValue) {
  struct Case {
    const char* what;
    Variant keys, values;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"no keys", list({}), list({}), false},
      {"keys not in the table", list({Variant("COLOUR"), Variant::null()}), list({Variant("red"), Variant(1)}), false},
      {"the basket's owner", list({Variant("USERID")}), list({Variant("alice")}), true},
      {"a key in lower case", list({Variant("userid")}), list({Variant("alice")}), true},
      {"a user of no basket", list({Variant("USERID")}), list({Variant("bruno")}), false},
      {"only the collaboration user of a rule", list({Variant("UserId")}), list({Variant("rulemaker")}), true},
      {"a product on a closed line", list({Variant("PRODUCTID")}), list({Variant(100)}), true},
      {"a product used nowhere", list({Variant("PRODUCTID")}), list({Variant(200)}), false},
      {"a header's currency", list({Variant("CURRENCYCODE")}), list({Variant("EUR")}), true},
      {"a header's address", list({Variant("addressid")}), list({Variant("11")}), true},
      {"a contract with its number", list({Variant("CONTRACTCODE"), Variant("NUMBER")}), list({Variant(7), Variant(2)}),
       true},
      {"a contract with another number", list({Variant("CONTRACTCODE"), Variant("NUMBER")}),
       list({Variant(7), Variant(3)}), false},
      {"a budget with its id", list({Variant("BUDGETCODE"), Variant("ID")}), list({Variant("B1"), Variant(3)}), true},
      {"a document type of a rule", list({Variant("DOCUMENTTYPEID")}), list({Variant("DT1")}), true},
      {"an office of a rule", list({Variant("OFFICEDESCRIPTION")}), list({Variant("Branch Office")}), true},
      {"a unit in a quote", list({Variant("UNITCODE")}), list({Variant("O'Brien")}), false},
      {"the first key that finds ends the search", list({Variant("PRODUCTID"), Variant("PRODUCTID")}),
       list({Variant(100), Variant("not a number")}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string origin = "Vorlith.Product";
    Variant keys = c.keys, values = c.values;
    EXPECT_EQ(writer()->IReferentialIntegrity_Exists(origin, keys, values), c.expected);
    EXPECT_TRUE(writer()->IReferentialIntegrity_BeforeDelete(origin, keys, values));
    auto requisition = CreateObjectAs<Requisition>(kRequisitionProgId);
    auto asked = std::dynamic_pointer_cast<suite::IReferentialIntegrity>(requisition);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->Exists(origin, keys, values), c.expected);
    EXPECT_TRUE(asked->BeforeDelete(origin, keys, values));
  }
}

TEST_P(ReferentialIntegrity, ExistsFailsForAValueThatIsNoNumberOrAMissingSecondKey) {
  struct Case {
    const char* what;
    Variant keys, values;
  };
  const std::vector<Case> cases = {
      {"a product id that is no number", list({Variant("PRODUCTID")}), list({Variant("abc")})},
      {"a contract without its number", list({Variant("CONTRACTCODE")}), list({Variant(7)})},
      {"a budget without its id", list({Variant("BUDGETCODE")}), list({Variant("B1")})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string origin = "Vorlith.Product";
    Variant keys = c.keys, values = c.values;
    EXPECT_NE(raisedError([&] { writer()->IReferentialIntegrity_Exists(origin, keys, values); }).number(), 0);
  }
}

STOVIAL_DB_TEST_SUITE(ReferentialIntegrity);

}  // namespace
}  // namespace stovial::records
