#include "records/database_links.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "records/requisition.h"
#include "support/fake_suite.h"
#include "support/test_host.h"

namespace stovial::records {
namespace {

// Ferrol.Property over a list of property names, in pages keyed by the index of their first row.
struct PropertyCatalog {
  std::vector<std::string> names;
  std::vector<std::string> calls;  // "startKey/pageSize" per query
  bool failNextQuery = false;
};

class PagedResultSet : public suite::ICatalogResultSet {
 public:
  PagedResultSet(std::vector<std::string> rows, std::string nextKey)
      : rows_(std::move(rows)), next_(std::move(nextKey)) {}
  bool Eof() const override { return position_ >= rows_.size(); }
  void MoveNext() override { ++position_; }
  Variant Fields(const std::string& name) const override {
    if (Eof()) raiseRuntimeError(3021);
    if (name != "PropertyName") raiseRuntimeError(3265, name);
    return Variant(rows_[position_]);
  }
  std::vector<std::string> FieldNames() const override { return {"PropertyName"}; }
  int32_t RecordCount() const override { return static_cast<int32_t>(rows_.size()); }
  std::string NextPageKey() const override { return next_; }

 private:
  std::vector<std::string> rows_;
  std::string next_;
  size_t position_ = 0;
};

class FakeProperty : public suite::IProperty {
 public:
  explicit FakeProperty(std::shared_ptr<PropertyCatalog> catalog) : catalog_(std::move(catalog)) {}
  suite::CatalogResultSetPtr QueryProperties(const Variant& context, const std::string& startKey, int32_t pageSize,
                                             const Variant& filter, const std::string& options) override {
    EXPECT_TRUE(context.isNothing());
    EXPECT_TRUE(filter.isMissing());
    EXPECT_EQ(options, "");
    catalog_->calls.push_back(startKey + "/" + std::to_string(pageSize));
    if (catalog_->failNextQuery) {
      catalog_->failNextQuery = false;
      throw AutomationError(-2147217900, "Ferrol.Property", "catalog unavailable");
    }
    size_t from = startKey.empty() ? 0 : std::stoul(startKey);
    size_t to = std::min(catalog_->names.size(), from + static_cast<size_t>(pageSize));
    std::vector<std::string> rows(catalog_->names.begin() + static_cast<std::ptrdiff_t>(from),
                                  catalog_->names.begin() + static_cast<std::ptrdiff_t>(to));
    return std::make_shared<PagedResultSet>(std::move(rows), to < catalog_->names.size() ? std::to_string(to) : "");
  }

 private:
  std::shared_ptr<PropertyCatalog> catalog_;
};

class DatabaseLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    forgetDBLinks();
    host_.host().registry().add(suite::kPropertyProgId, TransactionAttribute::None,
                                [c = catalog_] { return std::make_shared<FakeProperty>(c); });
  }
  void TearDown() override { forgetDBLinks(); }

  void catalogOf(size_t count) {
    for (size_t i = 1; i <= count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "Prop%03zu", i);
      catalog_->names.push_back(name);
    }
  }
  // "key=standard|label|name" of every link, in order.
  static std::vector<std::string> describe(const CollectionPtr& links) {
    std::vector<std::string> out;
    for (int32_t i = 1; i <= links->Count(); ++i) {
      Variant d = links->Item(Variant(std::to_string(i)));  // by key
      EXPECT_TRUE(d.array().at(dblink::kStandard).isText());
      out.push_back(std::to_string(i) + "=" + d.array().at(0).toText() + "|" + d.array().at(1).toText() + "|" +
                    d.array().at(2).toText());
    }
    return out;
  }

  testing::TestHost host_;
  std::shared_ptr<PropertyCatalog> catalog_ = std::make_shared<PropertyCatalog>();
};

TEST_F(DatabaseLinks, WithoutCatalogPropertiesOnlyTheStandardLinks) {
  EXPECT_EQ(describe(getDBLinksWH()), (std::vector<std::string>{
                                          "1=True|SLBRE0001|RequisitionItemCode",
                                          "2=True|SLBRE0002|RequisitionItemDescription",
                                          "3=True|SLBRE0003|RequisitionQuantity",
                                          "4=True|SLBRE0004|RequisitionUnitCode",
                                          "5=True|SLBRE0011|RequisitionAddressName1",
                                          "6=True|SLBRE0012|RequisitionAddressName2",
                                          "7=True|SLBRE0013|RequisitionCommodityCode",
                                          "8=True|SLBRE0018|RequisitionStatus",
                                          "9=True|SLBRE0221|RequisitionSearchCode",
                                          "10=True|SLBRE0020|RequisitionCostCenter",
                                          "11=True|SLBRE0021|RequisitionDateRequired",
                                          "12=True|SLBRE0026|RequisitionProductEntryManufacturer",
                                          "13=True|SLBRE0027|RequisitionHeaderReferenceNumber",
                                          "14=True|SLBRE0032|RequisitionRequisitionerID",
                                          "15=True|SLBRE0033|RequisitionRequisitionerApproverID",
                                          "16=True|SLBRE0034|RequisitionRequisitionerOffice",
                                          "17=True|SLBRE0035|RequisitionWarehouse",
                                          "18=True|SLBRE0036|RequisitionWorkCenter",
                                      }));
  EXPECT_EQ(describe(FlexProperties_GetBasketDBLinksWH()), (std::vector<std::string>{
                                                               "1=True|SLBRE0032|RequisitionRequisitionerID",
                                                               "2=True|SLBRE0027|RequisitionHeaderReferenceNumber",
                                                               "3=True|SLBRE0033|RequisitionRequisitionerApproverID",
                                                               "4=True|SLBRE0034|RequisitionRequisitionerOffice",
                                                           }));
}

TEST_F(DatabaseLinks, CatalogPropertiesComeFirstReadInPagesOfFifty) {
  catalogOf(120);
  std::vector<std::string> lines = describe(getDBLinksWH());
  EXPECT_EQ(catalog_->calls, (std::vector<std::string>{"/50", "50/50", "100/50"}));
  ASSERT_EQ(lines.size(), 138u);
  EXPECT_EQ(lines[0], "1=False|Prop001|Prop001");
  EXPECT_EQ(lines[119], "120=False|Prop120|Prop120");
  EXPECT_EQ(lines[120], "121=True|SLBRE0001|RequisitionItemCode");
  EXPECT_EQ(lines[137], "138=True|SLBRE0036|RequisitionWorkCenter");

  catalog_->calls.clear();
  std::vector<std::string> basket = describe(FlexProperties_GetBasketDBLinksWH());
  EXPECT_EQ(catalog_->calls.size(), 3u);
  ASSERT_EQ(basket.size(), 124u);
  EXPECT_EQ(basket[50], "51=False|Prop051|Prop051");
  EXPECT_EQ(basket[120], "121=True|SLBRE0032|RequisitionRequisitionerID");
  EXPECT_EQ(basket[123], "124=True|SLBRE0034|RequisitionRequisitionerOffice");
}

TEST_F(DatabaseLinks, LineListIsKeptPerThreadBasketListBuiltEachTime) {
  catalogOf(2);
  auto requisition = CreateObject(kRequisitionProgId);
  Variant first = requisition->invoke("GetNonEmptyDatabaseLinksWH", {});
  catalog_->names.push_back("Added later");
  Variant second = requisition->invoke("GetNonEmptyDatabaseLinksWH", {});
  EXPECT_EQ(first.toObject(), second.toObject());
  EXPECT_EQ(catalog_->calls.size(), 1u);
  EXPECT_EQ(second.as<Collection>()->Count(), 20);

  Variant basket1 = requisition->invoke("GetBasketDatabaseLinksWH", {});
  Variant basket2 = requisition->invoke("GetBasketDatabaseLinksWH", {});
  EXPECT_NE(basket1.toObject(), basket2.toObject());
  EXPECT_EQ(basket2.as<Collection>()->Count(), 7);
  EXPECT_EQ(catalog_->calls.size(), 3u);
}

TEST_F(DatabaseLinks, AFailedBuildKeepsNothing) {
  catalogOf(1);
  catalog_->failNextQuery = true;
  try {
    getDBLinksWH();
    FAIL() << "expected the property component's error";
  } catch (const AutomationError& e) {
    EXPECT_NE(e.description().find("Stovial.WarehouseUtilities.getDBLinksWH"), std::string::npos) << e.description();
    EXPECT_NE(e.description().find("catalog unavailable"), std::string::npos);
  }
  EXPECT_EQ(getDBLinksWH()->Count(), 19);

  catalog_->failNextQuery = true;
  try {
    FlexProperties_GetBasketDBLinksWH();
    FAIL() << "expected the property component's error";
  } catch (const AutomationError& e) {
    EXPECT_NE(e.description().find("Stovial.WarehouseUtilities.FlexProperties_GetBasketDBLinksWH"), std::string::npos);
  }
}

TEST_F(DatabaseLinks, AddBasketHeaderLinksContinuesTheKeys) {
  auto links = Collection::create();
  links->Add(Variant("first"), "1");
  int32_t next = 2;
  AddBasketHeaderDBLinks(links, next);
  EXPECT_EQ(next, 6);
  EXPECT_EQ(links->Item(Variant("5")).array().at(dblink::kName).toText(), "RequisitionRequisitionerOffice");
}

TEST_F(DatabaseLinks, LabelCodesOfLinkNames) {
  struct Case {
    const char* name;
    const char* code;
  };
  const Case cases[] = {
      {"RequisitionCost", "SLBRE0228"},
      {"RequisitionContractCode", "SLBRE0005"},
      {"RequisitionBuyFromEmail", "SLBRE0007"},
      {"RequisitionHeaderCreditCardNo", "SLBRE0105"},
      {"RequisitionHeaderCreditCardExpiryDate", "SLBRE0803"},
      {"RequisitionTotalBasketCost", "SLBRE0037"},
      {"RequisitionCurrencyCode", "SLBRE0104"},
      {"Colour", "Colour"},                    // a property name is its own label
      {"requisitioncost", "requisitioncost"},  // names compare exactly
      {"", ""},
  };
  auto requisition = CreateObject(kRequisitionProgId);
  for (const Case& c : cases) {
    EXPECT_EQ(GetFieldLabelCode(c.name), c.code) << c.name;
    EXPECT_EQ(requisition->invoke("GetDBLinkLabelCode", {Variant(c.name)}).toText(), c.code) << c.name;
  }
}

}  // namespace
}  // namespace stovial::records
