#include <gtest/gtest.h>

#include "foundation/property_values.h"
#include "records/common_utilities.h"
#include "records/requisition.h"
#include "records/warehouse_utilities.h"
#include "records_fixture.h"

namespace stovial::records {
namespace {

class Properties : public testing::RecordsDbTest {
 protected:
  void SetUp() override {
    RecordsDbTest::SetUp();
    if (IsSkipped()) return;
    for (const char* sql : {
             "INSERT INTO PROPERTY VALUES (10, 'Size', 'M', 1, 1)",
             "INSERT INTO PROPERTY VALUES (11, 'Colour', NULL, 3, 0)",
             "INSERT INTO PROPERTY VALUES (12, 'Brand', 'ACME', 1, 0)",
             "INSERT INTO PROPERTY VALUES (13, 'Grade', NULL, 3, 0)",
             "INSERT INTO PROPERTYENUM VALUES (11, 'Blue')",
             "INSERT INTO PROPERTYENUM VALUES (11, 'Red')",
             "INSERT INTO PROPSBYPROPGROUP VALUES (1, 10)",
             "INSERT INTO PROPSBYPROPGROUP VALUES (1, 11)",
             "INSERT INTO PROPSBYPROPGROUP VALUES (2, 11)",
             "INSERT INTO PROPSBYPROPGROUP VALUES (2, 12)",
             "INSERT INTO PROPSBYPROPGROUP VALUES (3, 12)",
             "INSERT INTO PROPSBYPROPGROUP VALUES (3, 10)",
             "INSERT INTO PROPSBYPROPGROUP VALUES (9, 13)",
         })
      db().execute(sql);
    suite_->commodityGroups = {{"PPE", 1}, {"BARE", 7}, {"BROKEN", 9}, {"NOGROUP", 0}};
  }

  // "id=name:value:mandatory" of the definitions, in order.
  static std::vector<std::string> describe(const DictionaryPtr& definitions) {
    std::vector<std::string> out;
    for (const auto& [key, item] : definitions->entries()) {
      auto d = item.as<Collection>();
      out.push_back(key.toText() + "=" + d->Item("PROPERTYNAME").toText() + ":" +
                    (d->Item("VALUE").isNull() ? std::string("NULL") : d->Item("VALUE").toText()) + ":" +
                    (d->Item("MANDATORY").toBool() ? "1" : "0") + ":" + d->Item("DATATYPE").toText());
    }
    return out;
  }
  std::vector<std::string> lineProperties(int32_t id, int32_t line) {
    std::vector<std::string> out;
    for (const auto& r : db().rows("SELECT PROPERTYID, PROPERTYNAME, REQVALUE, MANDATORY FROM REQUISITIONPROPERTIES "
                                   "WHERE REQUISITIONID = " +
                                   std::to_string(id) + " AND REQUISITIONLINENUMBER = " + std::to_string(line) +
                                   " ORDER BY PROPERTYID"))
      out.push_back(r[0].toText() + "=" + r[1].toText() + ":" + r[2].toText() + ":" + (r[3].toBool() ? "1" : "0"));
    return out;
  }
  static Variant array(std::vector<Variant> items) { return Variant(VariantArray(std::move(items))); }
};

TEST_P(Properties, LineDefinitionsOfACommodity) {
  EXPECT_EQ(describe(getRequisitionLineProperties("PPE")),
            (std::vector<std::string>{"11=Colour:Blue:0:3", "10=Size:M:1:1"}));
  EXPECT_EQ(getRequisitionLineProperties("UNKNOWN")->Count(), 0);
  EXPECT_EQ(getRequisitionLineProperties("BARE")->Count(), 0);     // group without properties
  EXPECT_EQ(getRequisitionLineProperties("NOGROUP")->Count(), 0);  // PROPERTYGROUPID Null
}

// The offered value of an enumerated property is its first value in key order on every database,
// whatever order the values were stored in.
TEST_P(Properties, EnumeratedPropertyOffersItsFirstValueInKeyOrder) {
  db().execute("DELETE FROM PROPERTYENUM WHERE PROPERTYID = 11");
  for (const char* value : {"Red", "green", "Blue"})
    db().execute(std::string("INSERT INTO PROPERTYENUM VALUES (11, '") + value + "')");
  EXPECT_EQ(describe(getRequisitionLineProperties("PPE")),
            (std::vector<std::string>{"11=Colour:Blue:0:3", "10=Size:M:1:1"}));
}

TEST_P(Properties, EnumeratedPropertyWithoutValuesFails) {
  try {
    getRequisitionLineProperties("BROKEN");
    FAIL();
  } catch (const AutomationError& e) {
    EXPECT_NE(e.description().find(" METHOD: Stovial.RequisitionUtilities.getProperties\r\n"), std::string::npos);
    EXPECT_NE(e.description().find(" METHOD: Stovial.RequisitionUtilities.getRequisitionLineProperties\r\n"),
              std::string::npos);
  }
}

TEST_P(Properties, GetReqLinePropertiesThroughTheClass) {
  auto result = CreateObject(kRequisitionProgId)->invoke("GetReqLineProperties", {Variant("PPE")});
  EXPECT_EQ(describe(result.as<Dictionary>()), (std::vector<std::string>{"11=Colour:Blue:0:3", "10=Size:M:1:1"}));
}

TEST_P(Properties, LinePropertiesAreCreatedOnceWithTheCallersValues) {
  int32_t id = insertHeader("alice");
  insertLine(id, 1);
  // 10 is given twice (the first position counts), 99 is no property of the group.
  CreateRequisitionProperties(id, "AL", 1, "PPE", array({Variant(99), Variant(10), Variant(10)}),
                              array({Variant("x"), Variant("it's 50%"), Variant("second")}),
                              array({Variant(true), Variant(uint8_t{0}), Variant(true)}),
                              array({Variant("Other"), Variant("Size (EU)"), Variant("no")}));
  EXPECT_EQ(lineProperties(id, 1), (std::vector<std::string>{"10=Size (EU):it's 50%:0", "11=Colour:Blue:0"}));

  db().execute("UPDATE REQUISITIONPROPERTIES SET REQVALUE = 'Red' WHERE PROPERTYID = 11");
  CreateRequisitionProperties(id, "AL", 1, "PPE");
  EXPECT_EQ(lineProperties(id, 1), (std::vector<std::string>{"10=Size (EU):it's 50%:0", "11=Colour:Red:0"}));

  CreateRequisitionProperties(id, "AL", 1, "UNKNOWN");
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONPROPERTIES"), 2);
}

TEST_P(Properties, HeaderDefinitionsPreferTheUsersGroup) {
  suite_->user("alice").propertyGroupId = 2;
  suite_->offices["Main Office"].propertyGroupId = Variant(3);
  EXPECT_EQ(describe(getRequisitionHeaderPropertiesWH("alice")),
            (std::vector<std::string>{"12=Brand:ACME:0:1", "11=Colour:Blue:0:3", "10=Size:M:1:1"}));
  suite_->offices["Main Office"].propertyGroupId = Variant::null();
  EXPECT_EQ(describe(getRequisitionHeaderPropertiesWH("alice")),
            (std::vector<std::string>{"12=Brand:ACME:0:1", "11=Colour:Blue:0:3"}));
}

TEST_P(Properties, HeaderPropertiesAreCreatedForMissingOnes) {
  suite_->user("alice").propertyGroupId = 2;
  int32_t id = insertHeader("alice");
  db().execute("INSERT INTO REQUISITIONHEADERPROPERTIES VALUES (" + std::to_string(id) +
               ", 'AL', 12, 'Own brand', 'Brand', 1)");
  CreateRequisitionHeaderPropertiesWH(id, "AL", "alice");
  auto rows = db().rows("SELECT PROPERTYID, REQVALUE, MANDATORY FROM REQUISITIONHEADERPROPERTIES ORDER BY PROPERTYID");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][1].toText(), "Blue");
  EXPECT_EQ(rows[1][1].toText(), "Own brand");  // existing rows are not touched
  EXPECT_TRUE(rows[1][2].toBool());
}

TEST_P(Properties, ValueDictionariesKeyedByIdLineAndName) {
  db().execute("INSERT INTO REQUISITIONPROPERTIES VALUES (1042, 'AL', 3, 11, 'Blue', 'Colour', 0)");
  db().execute("INSERT INTO REQUISITIONPROPERTIES VALUES (1042, 'AL', 4, 10, NULL, 'Size', 1)");
  db().execute("INSERT INTO REQUISITIONHEADERPROPERTIES VALUES (1042, 'AL', 11, 'Red', 'Colour', 0)");
  auto lines = foundation::BuildRequisitionPropertyValueDictionary(1042);
  EXPECT_EQ(lines->Count(), 2);
  EXPECT_EQ(lines->Item("1042^_^3^_^Colour").toText(), "Blue");
  EXPECT_TRUE(lines->Exists("1042^_^4^_^Size"));
  EXPECT_EQ(lines->Item("1042^_^4^_^Size").toText(), "");
  EXPECT_FALSE(lines->Exists("1042^_^3^_^colour"));  // exact keys
  auto header = foundation::BuildHeaderPropertyValueDictionary(1042);
  EXPECT_EQ(header->Item("1042^_^Colour").toText(), "Red");
  EXPECT_EQ(foundation::BuildRequisitionPropertyValueDictionary(7)->Count(), 0);
}

TEST_P(Properties, UserAddressFromMembershipOfficeOrPartner) {
  auto& alice = suite_->user("alice");
  alice.memberAddressId = 5;
  EXPECT_EQ(foundation::getTandrelUserAddressID("alice"), 5);
  EXPECT_TRUE(suite_->calls.empty());  // the other components are not asked

  alice.memberAddressId = 0;
  suite_->offices["Main Office"].addressId = Variant(6.6);
  EXPECT_EQ(foundation::getTandrelUserAddressID("alice"), 7);

  suite_->offices["Main Office"].addressId = Variant::null();
  alice.memberBusinessPartnerId = 40;
  suite_->partnerAddresses[40] = 8;
  EXPECT_EQ(foundation::getTandrelUserAddressID("alice"), 8);

  suite_->partnerAddresses[40] = 0;
  EXPECT_EQ(foundation::getTandrelUserAddressID("alice"), -1);
}

TEST(FindIndexInArray, FirstEqualElementOrMinusOne) {
  Variant items(VariantArray({Variant(4), Variant("5"), Variant(5.0), Variant(5)}, 1));
  EXPECT_EQ(FindIndexInArray(5, items), 3);
  EXPECT_EQ(FindIndexInArray(4, items), 1);
  EXPECT_EQ(FindIndexInArray(6, items), -1);
  EXPECT_EQ(FindIndexInArray(1, Variant(VariantArray())), -1);
}

STOVIAL_DB_TEST_SUITE(Properties);

}  // namespace
}  // namespace stovial::records
