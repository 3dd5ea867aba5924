/*
 * Tests how the values of a requisition's flexible links are collected into keyed collections, for
 * one line and for the basket header. FlexibleValues swaps the property, partner and product
 * components for fakes that share one CatalogState, through which a test sets their answers and
 * reads back the calls they logged. SampleSiteValues fills a basket through the writer class and
 * reads it with the components of the sample site. The link list outlives a single call, so both
 * fixtures forget it before and after each test; otherwise the catalog names of one test would
 * reach the next.
 */
#include "records/flex_properties.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/recordset.h"
#include "records/database_links.h"
#include "records/requisition_t.h"
#include "records_fixture.h"
#include "support/site_fixture.h"

namespace stovial::records {
namespace {

// What the address, product and property fakes answer and were asked.
struct CatalogState {
  // Handed out by the property fake as one page. Each name becomes a link ahead of the standard
  // ones, and the blanks SetUp leaves around one of them show that link names are trimmed.
  std::vector<std::string> propertyNames;
  std::map<int32_t, std::pair<std::string, std::string>> addresses;  // id -> NAME1, NAME2
  std::map<int32_t, std::string> manufacturers;
  // Appended to in call order by QueryProperties, GetAddress and GetManufacturer. The other fake
  // methods leave no entry, so a test can't use this list to show that they weren't called.
  std::vector<std::string> calls;
};
using CatalogStatePtr = std::shared_ptr<CatalogState>;

// A result set held in memory over a list of names. It copies the list, so changing propertyNames
// later affects the next query and not a set already handed out.
class OnePage : public suite::ICatalogResultSet {
 public:
  explicit OnePage(std::vector<std::string> names) : names_(std::move(names)) {}
  bool Eof() const override { return position_ >= names_.size(); }
  void MoveNext() override { ++position_; }
  // The column name is ignored: whichever field is asked for, the current name is the answer.
  // Reading at Eof throws std::out_of_range, so a reader must test Eof before each row.
  Variant Fields(const std::string&) const override { return Variant(names_.at(position_)); }
  std::vector<std::string> FieldNames() const override { return {"PropertyName"}; }
  int32_t RecordCount() const override { return static_cast<int32_t>(names_.size()); }
  std::string NextPageKey() const override { return ""; }

 private:
  std::vector<std::string> names_;
  size_t position_ = 0;
};

class FakeProperty : public suite::IProperty {
 public:
  explicit FakeProperty(CatalogStatePtr s) : s_(std::move(s)) {}
  suite::CatalogResultSetPtr QueryProperties(const Variant&, const std::string&, int32_t, const Variant&,
                                             const std::string&) override {
    // The arguments are left out of the entry, so the tests fix how often and when the catalog is
    // queried, but not with which filter or page size.
    s_->calls.push_back("Ferrol.Property.QueryProperties");
    return std::make_shared<OnePage>(s_->propertyNames);
  }

 private:
  CatalogStatePtr s_;
};

class FakePartner : public suite::IBusinessPartner {
 public:
  explicit FakePartner(CatalogStatePtr s) : s_(std::move(s)) {}
  std::string GetName(const Variant&) override { return ""; }
  int32_t GetAddressID(int32_t&) override { return 0; }
  Variant GetAddress(int32_t& id) override {
    // The id is part of the entry, so a test sees which address was asked for as well as how many
    // times.
    s_->calls.push_back("Vorlith.BusinessPartner.GetAddress(" + std::to_string(id) + ")");
    std::vector<std::vector<Variant>> rows;
    auto it = s_->addresses.find(id);
    // An unknown id gives a recordset with both columns and no rows rather than an error.
    if (it != s_->addresses.end()) rows.push_back({Variant(it->second.first), Variant(it->second.second)});
    return Variant(db::Recordset::fabricate({{"NAME1", db::ColumnKind::Text}, {"NAME2", db::ColumnKind::Text}}, rows));
  }
  std::string GetISOCountryCode(std::string& code) override { return code; }

 private:
  CatalogStatePtr s_;
};

class FakeProduct : public suite::IProduct {
 public:
  explicit FakeProduct(CatalogStatePtr s) : s_(std::move(s)) {}
  CollectionPtr GetProduct(int32_t&) override { return Collection::create(); }
  suite::CatalogResultSetPtr QueryCommodity(const Variant&, const std::string&, int32_t, const Variant&,
                                            const std::string&) override {
    return std::make_shared<OnePage>(std::vector<std::string>{});
  }
  std::string GetManufacturer(int32_t& id) override {
    s_->calls.push_back("Ferrol.Product.GetManufacturer(" + std::to_string(id) + ")");
    // Indexing the map adds an empty entry for an unknown id, so such a product answers with an
    // empty manufacturer instead of failing.
    return s_->manufacturers[id];
  }
  suite::CatalogResultSetPtr QueryProducts(const Variant&, const std::string&, int32_t, const std::string&,
                                           const std::string&, const std::string&, const std::string&) override {
    return std::make_shared<OnePage>(std::vector<std::string>{});
  }

 private:
  CatalogStatePtr s_;
};

class FlexibleValues : public testing::RecordsDbTest {
 protected:
  void SetUp() override {
    RecordsDbTest::SetUp();
    // A skip inside the base SetUp leaves just that function. Without this check the code below
    // would go on to use the host and the database of a test that has been skipped.
    if (IsSkipped()) return;
    forgetDBLinks();
    auto& registry = host_.host().registry();
    // Each creation makes a new fake, but the lambdas capture the shared pointer, so entries from
    // separately created objects land in the same call list.
    registry.add(suite::kPropertyProgId, TransactionAttribute::None,
                 [s = catalog_] { return std::make_shared<FakeProperty>(s); });
    registry.add(suite::kBusinessPartnerProgId, TransactionAttribute::Supports,
                 [s = catalog_] { return std::make_shared<FakePartner>(s); });
    registry.add(suite::kProductProgId, TransactionAttribute::Supports,
                 [s = catalog_] { return std::make_shared<FakeProduct>(s); });
    suite_->user("alice").office = "  North Office ";
    catalog_->propertyNames = {"Colour", " Grade ", "Size"};
    catalog_->addresses[40] = {"Depot North", "  Gate 3  "};
    catalog_->manufacturers[700] = "ACME Tools ";

    header_ = insertHeader("alice");
    db().execute("UPDATE REQUISITIONHEADER SET REFERENCENUMBER = '  REF-7 ' WHERE REQUISITIONID = " + id());
    db().execute(
        "INSERT INTO REQUISITIONLINE (REQUISITIONID, REQUISITIONLINENUMBER, REQUISITIONTYPE, LINESTATUS, "
        "ADDRESSID, PRODUCTID, COMMODITYCODE, UNITCODE, PARTNUMBERLINE, ITEMDESCRIPTION, LINEQUANTITY, "
        "LINESEARCHCODE, LINECOSTCENTER, DATEREQUIRED, WAREHOUSECODE, WORKCENTER, REQUISITIONERPREFIX) VALUES (" +
        id() +
        ", 1, 1, 22, 40, 700, 'PPE', 'PCS', ' HAM-01', 'Hammer  ', 2.5, 'tools', 'CC10', "
        "'2026-12-31 08:30:00', 'WH1', 'WC-A', 'AL')");
    db().execute(
        "INSERT INTO REQUISITIONLINE (REQUISITIONID, REQUISITIONLINENUMBER, REQUISITIONTYPE, LINESTATUS, "
        "REQUISITIONERPREFIX) VALUES (" +
        id() + ", 2, 1, 21, 'AL')");
    for (const char* row : {"1, 10, ' Blue ', 'Colour'", "1, 12, 'L', 'Size'", "2, 12, 'S', 'Size'"})
      db().execute(
          "INSERT INTO REQUISITIONPROPERTIES (REQUISITIONID, REQUISITIONERPREFIX, REQUISITIONLINENUMBER, "
          "PROPERTYID, REQVALUE, PROPERTYNAME) VALUES (" +
          id() + ", 'AL', " + row + ")");
    // Header properties have a table of their own. Size is 'XL' here but 'L' and 'S' on the lines,
    // so a read from the wrong level would show.
    db().execute(
        "INSERT INTO REQUISITIONHEADERPROPERTIES (REQUISITIONID, REQUISITIONERPREFIX, PROPERTYID, REQVALUE, "
        "PROPERTYNAME) VALUES (" +
        id() + ", 'AL', 12, ' XL ', 'Size')");
  }
  void TearDown() override {
    forgetDBLinks();
    RecordsDbTest::TearDown();
  }

  std::string id() const { return std::to_string(header_); }
  // "key=value" of every entry, in order.
  static std::vector<std::string> describe(const CollectionPtr& values) {
    std::vector<std::string> out;
    for (const Variant& v : values->items()) {
      // Numbers and dates must arrive as text too. The check is non-fatal, so the listing is still
      // completed and the caller's comparison shows every value.
      EXPECT_TRUE(v.isText());
      out.push_back(v.toText());
    }
    return out;
  }
  // Goes by link name where describe goes by position, so it also checks the key under which a
  // value was stored.
  static std::string valueOf(const CollectionPtr& values, const std::string& key) {
    return values->Item(Variant(key)).toText();
  }

  int32_t header_ = 0;
  // gtest builds a new fixture object for each test, so answers and logged calls start fresh every
  // time.
  CatalogStatePtr catalog_ = std::make_shared<CatalogState>();
};

TEST_P(FlexibleValues, LineValuesOfEveryLinkTrimmedInListOrder) {
  // The user passed in is not the basket's own, yet the result still names alice: the user values
  // come from the header and not from this argument.
  CollectionPtr values = FlexProperties_GetFlexibleRequisitionPropertiesWH(header_, "anyone", 1);
  // Three catalog names and 18 standard links make 21 entries. The comparison is by position, so a
  // new or moved link changes this list. Stored ' Blue ' becomes "Blue", the quantity 2.5 becomes
  // "2.5" and the line status 22 becomes "22".
  EXPECT_EQ(describe(values), (std::vector<std::string>{"Blue",
                                                        "",
                                                        "L",  // catalog properties first
                                                        "HAM-01",
                                                        "Hammer",
                                                        "2.5",
                                                        "PCS",
                                                        "Depot North",
                                                        "Gate 3",
                                                        "PPE",
                                                        "22",
                                                        "tools",
                                                        "CC10",
                                                        "2026-12-31 08:30:00",
                                                        "ACME Tools",
                                                        "REF-7",
                                                        "alice",
                                                        "alice",
                                                        "North Office",
                                                        "WH1",
                                                        "WC-A"}));
  EXPECT_EQ(valueOf(values, "Grade"), "");  // stored under the trimmed link name, no value for the line
  EXPECT_EQ(valueOf(values, "RequisitionRequisitionerOffice"), "North Office");
  EXPECT_EQ(valueOf(values, "RequisitionDateRequired"), "2026-12-31 08:30:00");
  // One address lookup serves both names.
  EXPECT_EQ(catalog_->calls,
            (std::vector<std::string>{"Ferrol.Property.QueryProperties", "Vorlith.BusinessPartner.GetAddress(40)",
                                      "Ferrol.Product.GetManufacturer(700)"}));
}

TEST_P(FlexibleValues, LineWithoutAddressOrProductAsksNeitherComponent) {
  CollectionPtr values = FlexProperties_GetFlexibleRequisitionPropertiesWH(header_, "alice", 2);
  EXPECT_EQ(valueOf(values, "RequisitionAddressName1"), "");
  EXPECT_EQ(valueOf(values, "RequisitionAddressName2"), "");
  EXPECT_EQ(valueOf(values, "RequisitionProductEntryManufacturer"), "");
  EXPECT_EQ(valueOf(values, "RequisitionItemCode"), "");  // Null columns read as ""
  EXPECT_EQ(valueOf(values, "Size"), "S");
  EXPECT_EQ(valueOf(values, "Colour"), "");
  // The catalog query for the links is still logged, so the list isn't empty; the loops search it
  // for the two lookups that must be absent.
  for (const auto& call : catalog_->calls) EXPECT_EQ(call.find("GetAddress"), std::string::npos) << call;
  for (const auto& call : catalog_->calls) EXPECT_EQ(call.find("GetManufacturer"), std::string::npos) << call;
}

TEST_P(FlexibleValues, HeaderValuesOfTheBasketLinks) {
  CollectionPtr values = GetFlexibleRequisitionPropertiesWH(header_);
  EXPECT_EQ(describe(values), (std::vector<std::string>{"", "", "XL", "alice", "REF-7", "alice", "North Office"}));
  EXPECT_EQ(valueOf(values, "RequisitionHeaderReferenceNumber"), "REF-7");
  EXPECT_EQ(valueOf(values, "Size"), "XL");
}

TEST_P(FlexibleValues, ValuesAreCollectedAfreshOnEveryCall) {
  CollectionPtr before = FlexProperties_GetFlexibleRequisitionPropertiesWH(header_, "alice", 1);
  CollectionPtr headerBefore = GetFlexibleRequisitionPropertiesWH(header_);
  // The rows are changed directly in the database and the links are not forgotten in between, so
  // the new values must come from reading the rows again.
  db().execute("UPDATE REQUISITIONLINE SET LINEQUANTITY = 7, ITEMDESCRIPTION = 'Mallet' WHERE REQUISITIONID = " + id() +
               " AND REQUISITIONLINENUMBER = 1");
  db().execute("UPDATE REQUISITIONHEADER SET REFERENCENUMBER = 'REF-8' WHERE REQUISITIONID = " + id());
  db().execute("UPDATE REQUISITIONPROPERTIES SET REQVALUE = 'Red' WHERE REQUISITIONID = " + id() +
               " AND PROPERTYID = 10");
  CollectionPtr after = FlexProperties_GetFlexibleRequisitionPropertiesWH(header_, "alice", 1);
  EXPECT_NE(before, after);
  // The first collection keeps the text it was filled with. A caller holding it sees 2.5 even
  // after the row says 7.
  EXPECT_EQ(valueOf(before, "RequisitionQuantity"), "2.5");
  EXPECT_EQ(valueOf(after, "RequisitionQuantity"), "7");
  EXPECT_EQ(valueOf(after, "RequisitionItemDescription"), "Mallet");
  EXPECT_EQ(valueOf(after, "Colour"), "Red");
  EXPECT_EQ(valueOf(headerBefore, "RequisitionHeaderReferenceNumber"), "REF-7");
  EXPECT_EQ(valueOf(GetFlexibleRequisitionPropertiesWH(header_), "RequisitionHeaderReferenceNumber"), "REF-8");
}

TEST_P(FlexibleValues, MissingRowsAndDuplicateLinkNamesFailThroughTheTrap) {
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* label;
  };
  // Far enough beyond the one header this fixture inserts to match no basket.
  const int32_t missing = header_ + 100;
  const Case cases[] = {
      {"missing line", [&] { FlexProperties_GetFlexibleRequisitionPropertiesWH(header_, "alice", 9); },
       "Stovial.Requisition.FlexProperties_GetFlexibleRequisitionPropertiesWH"},
      {"missing header", [&] { GetFlexibleRequisitionPropertiesWH(missing); },
       "Stovial.WarehouseUtilities.GetFlexibleRequisitionPropertiesWH"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      // Non-fatal on purpose: the loop goes on, so a first case that raises nothing doesn't hide
      // the second.
      ADD_FAILURE() << c.what << ": no error";
    } catch (const AutomationError& e) {
      // The two functions report under different component names, so each case carries the full
      // label its error description must contain.
      EXPECT_NE(e.description().find(c.label), std::string::npos) << c.what << ": " << e.description();
    }
  }

  // A catalog property named like a standard link gives the same key twice.
  forgetDBLinks();
  // With the links just forgotten, the next call queries the catalog and gets this name. The
  // catalog link comes first, and the standard link of the same name then repeats its key.
  catalog_->propertyNames = {"RequisitionItemCode"};
  try {
    FlexProperties_GetFlexibleRequisitionPropertiesWH(header_, "alice", 1);
    ADD_FAILURE() << "duplicate link name: no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), vberr::kDuplicateKey);
  }
}

STOVIAL_DB_TEST_SUITE(FlexibleValues);

}  // namespace
}  // namespace stovial::records

namespace stovial::records {
namespace {

// A basket of the sample site filled through the class, read with the site's own components.
class SampleSiteValues : public ::testing::TestWithParam<testing::DbProvider> {
 protected:
  void SetUp() override {
    // The check comes before the site is built, so after a skip site_ is still null.
    if (!testing::TestDatabase::available(GetParam())) GTEST_SKIP() << "no PostgreSQL server (STOVIAL_TEST_PG)";
    // The kept requisitioner goes by basket id, and a newly built site can hand out the same id
    // for another user's basket.
    forgetKeptRequisitioner();
    forgetCatalogConnectionString();
    forgetDBLinks();
    site_ = std::make_unique<testing::SiteFixture>(GetParam());
  }
  // gtest runs this after a skipped SetUp as well; reset then finds a null pointer and does
  // nothing.
  void TearDown() override {
    site_.reset();
    forgetKeptRequisitioner();
    forgetCatalogConnectionString();
    forgetDBLinks();
  }
  // Pairs the i-th value with the i-th link name, so both collections must come from the same link
  // list in the same order. Values beyond the last link are ignored, and of two links with one
  // name the later wins.
  static std::map<std::string, std::string> asMap(const CollectionPtr& values, const CollectionPtr& links) {
    std::map<std::string, std::string> out;
    for (size_t i = 0; i < links->items().size(); ++i)
      out[links->items()[i].array().at(dblink::kName).toText()] = values->items().at(i).toText();
    return out;
  }

  std::unique_ptr<testing::SiteFixture> site_;
};

TEST_P(SampleSiteValues, HeaderAndLineOfASampleBasket) {
  auto writer = CreateObject(kRequisitionTProgId);
  auto key = writer->invoke("AddToRequisitionWH", {Variant("alice"), Variant(200), Variant(3)}).as<Dictionary>();
  // Basket and line number are taken from the writer's answer, so the test doesn't depend on how
  // ids are handed out.
  const int32_t id = key->Item("REQUISITIONID").toInt32();
  const int32_t line = key->Item("REQUISITIONLINENUMBER").toInt32();
  // Gives the line an address the site knows, so that both address names below have a row to come
  // from.
  site_->execute(site_->requisitionConnectionString(),
                 "UPDATE REQUISITIONLINE SET ADDRESSID = 1 WHERE REQUISITIONID = " + std::to_string(id));

  // Read without forgetting the links in between, so these names match the values that asMap pairs
  // with them.
  CollectionPtr lineLinks = getDBLinksWH();
  std::map<std::string, std::string> values =
      asMap(FlexProperties_GetFlexibleRequisitionPropertiesWH(id, "alice", line), lineLinks);
  EXPECT_EQ(lineLinks->Count(), 21);  // Size, Colour, Project and the standard links
  // Size is compared with the stored property row and the other values with literals. The query
  // names no basket, so it relies on this line's row being the one it finds.
  EXPECT_EQ(values["Size"], site_
                                ->scalar(site_->requisitionConnectionString(),
                                         "SELECT REQVALUE FROM REQUISITIONPROPERTIES WHERE PROPERTYNAME = 'Size'")
                                .toText());
  EXPECT_EQ(values["Colour"], "Blue");
  EXPECT_EQ(values["Project"], "");
  EXPECT_EQ(values["RequisitionItemCode"], "G-200");
  EXPECT_EQ(values["RequisitionQuantity"], "3");
  EXPECT_EQ(values["RequisitionCommodityCode"], "PPE");
  EXPECT_EQ(values["RequisitionAddressName1"], "Example Ltd");
  EXPECT_EQ(values["RequisitionAddressName2"], "Main Office");
  EXPECT_EQ(values["RequisitionProductEntryManufacturer"], "SafeHands");
  EXPECT_EQ(values["RequisitionRequisitionerID"], "alice");
  // Here the approver differs from the requisitioner, which shows the two links are filled
  // separately; with the fakes both users are alice.
  EXPECT_EQ(values["RequisitionRequisitionerApproverID"], "carla");
  EXPECT_EQ(values["RequisitionRequisitionerOffice"], "Main Office");
  EXPECT_EQ(values["RequisitionWarehouse"], "WH1");

  CollectionPtr header = GetFlexibleRequisitionPropertiesWH(id);
  EXPECT_EQ(header->Count(), 7);
  EXPECT_EQ(header->Item(Variant("RequisitionRequisitionerApproverID")).toText(), "carla");
  EXPECT_EQ(header->Item(Variant("RequisitionRequisitionerOffice")).toText(), "Main Office");
  EXPECT_EQ(header->Item(Variant("Size")).toText(), "");  // a line property has no header value
}

// Runs the sample site test once for each provider. The last argument names the runs after the
// provider instead of an index; gtest needs these names to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Providers, SampleSiteValues,
                         ::testing::Values(testing::DbProvider::SQLite, testing::DbProvider::PostgreSQL),
                         [](const ::testing::TestParamInfo<testing::DbProvider>& info) {
  return testing::providerName(info.param);
});

}  // namespace
}  // namespace stovial::records
