// Baskets on the sample site, with the real stand-ins, on both databases.
#include <gtest/gtest.h>

#include "records/common_utilities.h"
#include "records/requisition.h"
#include "records/requisition_t.h"
#include "records/requisition_utilities.h"
#include "support/site_fixture.h"

namespace stovial::records {
namespace {

class SampleSite : public ::testing::TestWithParam<testing::DbProvider> {
 protected:
  void SetUp() override {
    if (!testing::TestDatabase::available(GetParam())) GTEST_SKIP() << "no PostgreSQL server (STOVIAL_TEST_PG)";
    forgetKeptRequisitioner();
    forgetCatalogConnectionString();
    site_ = std::make_unique<testing::SiteFixture>(GetParam());
  }
  void TearDown() override {
    site_.reset();
    forgetKeptRequisitioner();
    forgetCatalogConnectionString();
  }
  int32_t count(const std::string& sql) { return site_->scalar(site_->requisitionConnectionString(), sql).toInt32(); }

  std::unique_ptr<testing::SiteFixture> site_;
};

TEST_P(SampleSite, FillingABasket) {
  auto writer = CreateObject(kRequisitionTProgId);
  Variant first = writer->invoke("AddToRequisitionWH", {Variant("alice"), Variant(100), Variant(2)});
  Variant second = writer->invoke("AddToRequisitionWH", {Variant("alice"), Variant(100), Variant(2)});
  auto key = second.as<Dictionary>();
  EXPECT_EQ(key->Item("REQUISITIONID").toInt32(), first.as<Dictionary>()->Item("REQUISITIONID").toInt32());
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONHEADER"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONLINE"), 1);
  EXPECT_DOUBLE_EQ(
      site_->scalar(site_->requisitionConnectionString(), "SELECT LINEQUANTITY FROM REQUISITIONLINE").toDouble(), 4);

  Variant gloves = writer->invoke("AddToRequisitionWH", {Variant("alice"), Variant(200), Variant(1)});
  EXPECT_EQ(gloves.as<Dictionary>()->Item("REQUISITIONLINENUMBER").toInt32(), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONPROPERTIES WHERE REQUISITIONLINENUMBER = 2"), 2);

  std::string alice = "alice";
  EXPECT_EQ(CreateObjectAs<Requisition>(kRequisitionProgId)->getCurrentHeaderWH(alice),
            key->Item("REQUISITIONID").toInt32());
}

TEST_P(SampleSite, ExpiredOrUnknownProductsFailTheAdd) {
  auto writer = CreateObject(kRequisitionTProgId);
  EXPECT_THROW(writer->invoke("AddToRequisitionWH", {Variant("bruno"), Variant(999), Variant(1)}), AutomationError);
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONHEADER"), 0);
}

TEST_P(SampleSite, LinePropertiesOfACommodity) {
  auto definitions =
      CreateObject(kRequisitionProgId)->invoke("GetReqLineProperties", {Variant("PPE")}).as<Dictionary>();
  EXPECT_EQ(definitions->Count(), 2);
  EXPECT_EQ(
      CreateObject(kRequisitionProgId)->invoke("GetReqLineProperties", {Variant("PAPER")}).as<Dictionary>()->Count(),
      0);
}

INSTANTIATE_TEST_SUITE_P(Providers, SampleSite,
                         ::testing::Values(testing::DbProvider::SQLite, testing::DbProvider::PostgreSQL),
                         [](const ::testing::TestParamInfo<testing::DbProvider>& info) {
  return testing::providerName(info.param);
});

}  // namespace
}  // namespace stovial::records
