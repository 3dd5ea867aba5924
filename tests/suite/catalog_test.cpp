// The catalog stand-ins on the sample site, with the catalog on SQLite and on PostgreSQL.
#include "suite/interfaces/catalog.h"

#include <gtest/gtest.h>

#include "platform/automation.h"
#include "platform/system.h"
#include "support/site_fixture.h"

namespace stovial::suite {
namespace {

using testing::DbProvider;
using testing::SiteFixture;

// The parameter names the database the site's catalog lies on, so the same expectations run
// against either provider. Keep new SQL in these tests to what both understand.
class Catalog : public ::testing::TestWithParam<DbProvider> {
 protected:
  void SetUp() override {
    // A skip here ends SetUp before site_ is made and GoogleTest then leaves out the test body,
    // but it still runs TearDown. A TearDown added later must therefore cope with a null site_.
    if (!testing::TestDatabase::available(GetParam())) GTEST_SKIP() << "STOVIAL_TEST_PG names no PostgreSQL server";
    site_ = std::make_unique<SiteFixture>(GetParam());
  }
  std::shared_ptr<IProduct> products() { return CreateObjectAs<IProduct>(kProductProgId); }
  // Reads from the current row to the end and leaves the result set there. An empty result gives
  // an empty vector, and a second call on the same result set finds no more rows.
  static std::vector<std::string> column(ICatalogResultSet& rs, const std::string& name) {
    std::vector<std::string> values;
    for (; !rs.Eof(); rs.MoveNext()) values.push_back(rs.Fields(name).toText());
    return values;
  }
  std::unique_ptr<SiteFixture> site_;
};

TEST_P(Catalog, GetProductGivesTheProductsFields) {
  int32_t paper = 100, lamp = 300, stapler = 400;
  CollectionPtr p = products()->GetProduct(paper);
  EXPECT_EQ(p->Item(Variant("PRODUCTDESCRIPTION")).toText(), "Copy paper A4");
  EXPECT_EQ(p->Item(Variant("COMMODITYCODE")).toText(), "PAPER");
  EXPECT_EQ(p->Item(Variant("UNITCODE")).toText(), "BOX");
  EXPECT_EQ(p->Item(Variant("PARTNUMBER")).toText(), "P-100");
  EXPECT_EQ(p->Item(Variant("BUYFROMPARTNUMBER")).toText(), "SUP-P-100");
  EXPECT_EQ(p->Item(Variant("UNSPSCCode")).toText(), "14111507");
  EXPECT_TRUE(p->Item(Variant("PRODUCTEXPIRYDATE")).isNull());
  EXPECT_FALSE(p->Item(Variant("DISABLED")).toBool());

  Variant expiry = products()->GetProduct(lamp)->Item(Variant("PRODUCTEXPIRYDATE"));
  ASSERT_TRUE(expiry.isDate());
  // The lamp's expiry date is relative to the day of the run, one day back. That keeps product 300
  // expired whenever the tests run, which the QueryProducts test relies on.
  EXPECT_EQ(expiry.toDate().days, sys::today().days - 1);
  EXPECT_TRUE(products()->GetProduct(stapler)->Item(Variant("DISABLED")).toBool());
  EXPECT_TRUE(products()->GetProduct(stapler)->Item(Variant("UNSPSCCode")).isNull());

  int32_t unknown = 999;
  // An unknown product raises here, while GetManufacturer answers empty text for the same id, so
  // callers cannot treat the two alike.
  EXPECT_THROW(products()->GetProduct(unknown), AutomationError);
  int32_t gloves = 200;
  EXPECT_EQ(products()->GetManufacturer(gloves), "SafeHands");
  EXPECT_EQ(products()->GetManufacturer(unknown), "");
}

TEST_P(Catalog, QueryCommodityGivesThePropertyGroup) {
  // QueryCommodity takes its codes as an array, so a single code is wrapped in an array of one
  // element.
  auto one = [](const char* code) { return Variant(VariantArray({Variant(code)})); };
  auto ppe = products()->QueryCommodity(Variant::nothing(), "", 1, one("PPE"), "");
  ASSERT_FALSE(ppe->Eof());
  EXPECT_EQ(ppe->Fields("PROPERTYGROUPID").toInt32(), 2);
  // The lower-case code still finds PAPER. Its row exists with a Null group, which is a different
  // answer from the NONE query below, where there is no row at all.
  auto paper = products()->QueryCommodity(Variant::nothing(), "", 1, one("paper"), "");
  ASSERT_FALSE(paper->Eof());
  EXPECT_TRUE(paper->Fields("PROPERTYGROUPID").isNull());
  EXPECT_TRUE(products()->QueryCommodity(Variant::nothing(), "", 1, one("NONE"), "")->Eof());
  EXPECT_THROW(ppe->Fields("NOSUCHFIELD"), AutomationError);
}

TEST_P(Catalog, QueryProductsRunsTheCallersConditionOnTheProducts) {
  const std::string columns = "PRODUCTID,PRODUCTDESCRIPTION,PRODUCTEFFECTIVITYDATE,PRODUCTEXPIRYDATE,DISABLED ";
  // The condition uses getdate(), SQL Server's function, and has to work on SQLite and PostgreSQL
  // as well. Of the four products, 300 matches because it expired yesterday and 400 because it is
  // disabled, so 100 and 200 drop out.
  const std::string failing =
      "ProductID in (100,200,300,400) AND ((NOT PRODUCTEFFECTIVITYDATE IS NULL AND getdate() <= "
      "PRODUCTEFFECTIVITYDATE)  OR (NOT PRODUCTEXPIRYDATE IS NULL AND getdate() >= PRODUCTEXPIRYDATE) OR (DISABLED = "
      "1))";
  auto rs = products()->QueryProducts(Variant::nothing(), "", 4, columns, "", "ProductID", failing);
  EXPECT_EQ(rs->FieldNames(), (std::vector<std::string>{"PRODUCTID", "PRODUCTDESCRIPTION", "PRODUCTEFFECTIVITYDATE",
                                                        "PRODUCTEXPIRYDATE", "DISABLED"}));
  EXPECT_EQ(column(*rs, "PRODUCTID"), (std::vector<std::string>{"300", "400"}));
  // The condition fits three products and the third argument is 1, so a RecordCount of 1 shows
  // that this argument caps the rows.
  EXPECT_EQ(products()
                ->QueryProducts(Variant::nothing(), "", 1, columns, "", "ProductID", "ProductID in (100,200,300)")
                ->RecordCount(),
            1);

  // Each entry alters one of the three texts and leaves the others acceptable, so a refusal can be
  // put down to that one: a second statement in the columns, a sort direction in the key, or a
  // condition that closes a bracket it did not open.
  struct Refused {
    std::string columns, key, condition;
  };
  for (const Refused& r :
       {Refused{"PRODUCTID; DROP TABLE PRODUCT", "ProductID", "1=1"}, Refused{columns, "ProductID desc", "1=1"},
        Refused{columns, "ProductID", "1=1); DELETE FROM PRODUCT; SELECT (1"}}) {
    EXPECT_THROW(products()->QueryProducts(Variant::nothing(), "", 10, r.columns, "", r.key, r.condition),
                 AutomationError)
        << r.condition;
  }
  // The four products are still there, so none of the refused texts reached the database as a
  // statement.
  EXPECT_EQ(site_->scalar(site_->catalogConnectionString(), "SELECT COUNT(*) FROM PRODUCT").toInt32(), 4);
}

TEST_P(Catalog, PropertiesComePageByPage) {
  auto properties = CreateObjectAs<IProperty>(kPropertyProgId);
  auto first = properties->QueryProperties(Variant::nothing(), "", 50, Variant::missing(), "");
  EXPECT_EQ(column(*first, "PropertyName"), (std::vector<std::string>{"Size", "Colour", "Project"}));
  // Three properties fit into a page of 50, and an empty key is how a result says that no page
  // follows.
  EXPECT_EQ(first->NextPageKey(), "");

  std::string inserts;
  // Ids 4 to 120 add 117 rows to the 3 of the sample site. The 120 rows then make pages of 50, 50
  // and 20.
  for (int id = 4; id <= 120; ++id)
    inserts += "INSERT INTO PROPERTY (PROPERTYID, PROPERTYNAME, DATATYPE, MANDATORY) VALUES (" + std::to_string(id) +
               ", 'P" + std::to_string(id) + "', 1, 0);";
  site_->execute(site_->catalogConnectionString(), inserts);
  std::vector<int32_t> pages;
  std::string key;
  // The empty key asks for the first page, and each page's key is handed back unchanged for the
  // next. The bound of ten pages ends the loop should a key never come back empty.
  do {
    auto page = properties->QueryProperties(Variant::nothing(), key, 50, Variant::missing(), "");
    pages.push_back(page->RecordCount());
    key = page->NextPageKey();
  } while (!key.empty() && pages.size() < 10);
  EXPECT_EQ(pages, (std::vector<int32_t>{50, 50, 20}));
}

TEST_P(Catalog, ClassificationDescriptions) {
  auto unspsc = CreateObjectAs<IUnspsc>(kUnspscProgId);
  // The blanks around the gloves' code must not matter, and a code without a description gives
  // empty text instead of an error.
  std::string paper = "14111507", gloves = " 46181504 ", none = "0";
  EXPECT_EQ(unspsc->GetDescription(paper), "Printer or copier paper");
  EXPECT_EQ(unspsc->GetDescription(gloves), "Protective gloves");
  EXPECT_EQ(unspsc->GetDescription(none), "");
}

STOVIAL_DB_TEST_SUITE(Catalog);

}  // namespace
}  // namespace stovial::suite
