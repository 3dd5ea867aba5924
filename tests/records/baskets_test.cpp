/*
 * Checks how requisition baskets are created, filled and updated, and which users may do so,
 * against a real database with fake users, products and partners. Calls go through two components
 * created by ProgID, and the stored rows are then read back with SQL, so a test judges what was
 * written and not just what was returned. Much depends on the current basket of a user: creating a
 * header sets it, and adding a product without naming a basket uses it or creates one. Expected
 * failures are caught as errors and compared by number, source or text, often together with a
 * check that nothing was stored. The authorization tests share the same fixture but call the check
 * function directly.
 */
#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <tuple>

#include "platform/system.h"
#include "platform/text.h"
#include "records/basket_headers.h"
#include "records/enums.h"
#include "records/requisition.h"
#include "records/requisition_t.h"
#include "records/requisition_utilities.h"
#include "records/user_authorization.h"
#include "records_fixture.h"
#include "support/errors.h"

namespace stovial::records {
namespace {

using testing::raisedError;

// Column names and values are passed as two such arrays matched by position, so both must have the
// same length. A pair of empty lists means that the caller sets no fields.
Variant list(std::vector<Variant> items) { return Variant(VariantArray(std::move(items))); }

// Gives each test the same users and catalog. Tests then change single entries of the fake suite,
// such as a right or a cost center, before they call the components.
class Baskets : public testing::RecordsDbTest {
 protected:
  void SetUp() override {
    RecordsDbTest::SetUp();
    // A skip in the base SetUp returns from that function alone. Without this check the lines
    // below would still run for a skipped test and use its database.
    if (IsSkipped()) return;
    auto& alice = suite_->user("alice");
    alice.prefix = "AL";
    alice.costCenter = "CC100";
    alice.warehouseCode = "WH1";
    alice.shipToContact = "Alice, desk 4";
    suite_->user("bruno").prefix = "BR";
    // A known user without rights, as opposed to an unknown one: the first fails with
    // eUserNotAuthorized, while for the second the tests ask just for some error.
    suite_->user("nobody").requisitionRight = false;
    // Carla needs no special values; tests use her as a third party and as a new owner.
    suite_->user("carla");
    // With these texts a test can look for the wording in an error description and so see which
    // message was chosen. That matters where two failures share one number, such as a missing
    // basket and a missing line.
    suite_->texts["1033/SLBRE0580"] = "You have no requisition rights";
    suite_->texts["1033/SLBRE0410"] = "Basket not found";
    suite_->texts["1033/SLBRE0411"] = "Only the owner may change the basket";
    suite_->texts["1033/SLBRE0415"] = "Line not found";
    suite_->partnerNames[12] = "Partner Twelve";
    // The values are commodity code, unit, part number, supplier item code and description, in
    // this order; the test of the first added line reads them back from their columns.
    suite_->products[100] = {"PAPER", "BOX", "P-100", "S-100", "Copy paper A4"};
    suite_->products[200] = {"PPE", "PR", "P-200", "S-200", "Safety gloves"};
    // Product 200 has commodity code PPE, PPE belongs to property group 1, and group 1 holds
    // property 10. So a line for product 200 gets a property row, while product 100 has no such
    // group and its lines can be merged.
    suite_->commodityGroups["PPE"] = 1;
    db().execute("INSERT INTO PROPERTY VALUES (10, 'Size', 'M', 1, 1)");
    db().execute("INSERT INTO PROPSBYPROPGROUP VALUES (1, 10)");
  }

  // Each call creates a new object, so what a later call knows must come from the database or from
  // state kept outside the object.
  std::shared_ptr<RequisitionT> writer() { return CreateObjectAs<RequisitionT>(kRequisitionTProgId); }
  std::shared_ptr<Requisition> reader() { return CreateObjectAs<Requisition>(kRequisitionProgId); }

  // The new id comes back both as the result and through the id argument; this helper passes on
  // the result and drops the prefix.
  int32_t createHeader(const std::string& user, Variant names = list({}), Variant values = list({})) {
    int32_t id = 0;
    std::string prefix;
    return writer()->CreateHeaderWH(user, names, values, id, prefix);
  }
  // Reads the column past the components, so a wrong write cannot be hidden by the way they read.
  Variant header(int32_t id, const std::string& column) {
    return db().scalar("SELECT " + column + " FROM REQUISITIONHEADER WHERE REQUISITIONID = " + std::to_string(id));
  }
  Variant line(int32_t id, int32_t number, const std::string& column) {
    return db().scalar("SELECT " + column + " FROM REQUISITIONLINE WHERE REQUISITIONID = " + std::to_string(id) +
                       " AND REQUISITIONLINENUMBER = " + std::to_string(number));
  }
  // The method takes a string it may change, so it gets a copy of the name. The answer is -1 when
  // the user has no current basket.
  int32_t current(const std::string& user) {
    std::string u = user;
    return reader()->getCurrentHeaderWH(u);
  }
  // The four missing arguments are the property ids, values, flags and names. Left out, the line
  // keeps the property defaults of the catalog.
  DictionaryPtr add(const std::string& user, int32_t product, double quantity) {
    return writer()->AddToRequisitionWH(user, product, quantity, Variant::missing(), Variant::missing(),
                                        Variant::missing(), Variant::missing());
  }
};

TEST_P(Baskets, NewHeaderGetsTheDefaults) {
  int32_t id = 0;
  std::string prefix;
  Variant names = list({}), values = list({});
  int32_t result = writer()->CreateHeaderWH("alice", names, values, id, prefix);
  EXPECT_EQ(result, id);
  EXPECT_EQ(prefix, "AL");
  EXPECT_EQ(header(id, "USERID").toText(), "alice");
  EXPECT_EQ(header(id, "REQCREATEDBY").toText(), "alice");
  // Equality with today() also shows that the date is stored without a time of day.
  EXPECT_EQ(header(id, "DATECREATED").toDate(), sys::today());
  EXPECT_EQ(header(id, "REQUISITIONTYPE").toInt32(), 1);
  EXPECT_EQ(header(id, "HEADERSTATUS").toInt32(), 21);
  EXPECT_EQ(header(id, "STATUS").toInt32(), 3);
  EXPECT_EQ(header(id, "OFFICEDESCRIPTION").toText(), "Main Office");
  EXPECT_TRUE(header(id, "BUSINESSPARTNERID").isNull());  // the user component answered -1
  EXPECT_TRUE(header(id, "BILLTONAME").isNull());
  EXPECT_TRUE(header(id, "ADDRESSID").isNull());  // no address anywhere: -1
  // The count is not limited to this basket, so it also shows that creating a header logs once and
  // not twice. A header entry is known by its NULL line number.
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONLOG WHERE LOGSTATUS = 21 AND REQUISITIONLINENUMBER IS NULL"), 1);
  EXPECT_EQ(current("alice"), id);
}

TEST_P(Baskets, HeaderFieldRule) {
  // The fields fall into three groups: keys and states, which the caller cannot set and which are
  // passed over without an error; plain columns, which are stored as given, Null included; and the
  // partner, which also brings in its name.
  int32_t id = createHeader(
      "alice",
      list({Variant("REQUISITIONID"), Variant("REQUISITIONERPREFIX"), Variant("REMARK"), Variant("SEARCHCODE"),
            Variant("BUSINESSPARTNERID"), Variant("HEADERSTATUS"), Variant("STATUS"), Variant("REQUISITIONTYPE")}),
      list({Variant(999), Variant("XX"), Variant("it's 100%"), Variant::null(), Variant(12), Variant(23), Variant(2),
            Variant(0)}));
  EXPECT_NE(id, 999);
  EXPECT_EQ(header(id, "REQUISITIONERPREFIX").toText(), "AL");
  // The apostrophe would end a text literal if the value were pasted into the SQL unescaped, so
  // this shows that it arrives unchanged.
  EXPECT_EQ(header(id, "REMARK").toText(), "it's 100%");
  EXPECT_TRUE(header(id, "SEARCHCODE").isNull());
  // The caller gave just the partner number 12; the name was looked up.
  EXPECT_EQ(header(id, "BILLTONAME").toText(), "Partner Twelve");
  // States are the workflow's: a new basket is created, current, a warehouse requisition.
  EXPECT_EQ(header(id, "HEADERSTATUS").toInt32(), 21);
  EXPECT_EQ(header(id, "STATUS").toInt32(), 3);
  EXPECT_EQ(header(id, "REQUISITIONTYPE").toInt32(), 1);

  // An unknown column is an error, unlike the guarded columns above. The description names the
  // method that failed.
  AutomationError e = raisedError([&] { createHeader("alice", list({Variant("NOSUCHCOLUMN")}), list({Variant(1)})); });
  EXPECT_NE(e.number(), 0);
  EXPECT_NE(e.description().find(" METHOD: Stovial.RequisitionT.CreateHeaderWH\r\n"), std::string::npos);
}

TEST_P(Baskets, SecondRoadSavesInRequisitionTAndCreatesHeaderProperties) {
  // Group 1 holds property 10, which is where the single header property row expected below comes
  // from.
  suite_->user("alice").propertyGroupId = 1;
  int32_t id = 0;
  std::string prefix;
  Variant names = list({Variant("BASKETTITLE")}), values = list({Variant("Winter")});
  // The same creation through the other component must store the same kind of header and also make
  // it current.
  EXPECT_EQ(reader()->CreateHeaderWH("alice", names, values, id, prefix), id);
  EXPECT_EQ(prefix, "AL");
  EXPECT_EQ(header(id, "BASKETTITLE").toText(), "Winter");
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONHEADERPROPERTIES WHERE REQUISITIONID = " + std::to_string(id)), 1);
  EXPECT_EQ(current("alice"), id);
}

TEST_P(Baskets, UserIdFieldNamesTheOwnerOnEveryRoad) {
  // An office different from the default shows whose data fills the header when creator and owner
  // are not the same user.
  suite_->user("bruno").office = "North Office";
  using Road = std::function<int32_t(const std::string& caller, Variant names, Variant values)>;
  // The lambdas bring three methods with different signatures to one form, so the same checks run
  // on each of them. The last method has no outputs for id and prefix and returns the id alone.
  const std::vector<std::pair<std::string, Road>> roads =
      {
          {"RequisitionT.CreateHeaderWH",
           [&](const std::string& caller, Variant names, Variant values) {
    int32_t id = 0;
    std::string prefix;
    return writer()->CreateHeaderWH(caller, names, values, id, prefix);
           }},
          {"Requisition.CreateHeaderWH",
           [&](const std::string& caller, Variant names, Variant values) {
    int32_t id = 0;
    std::string prefix;
    return reader()->CreateHeaderWH(caller, names, values, id, prefix);
           }},
                                                  {"Requisition.CreateHeaderFromAspWH",
                                                   [&](const std::string& caller, Variant names, Variant values) {
    return reader()->CreateHeaderFromAspWH(caller, names, values);
                                                   }},
      };
  for (const auto& [road, create] : roads) {
    SCOPED_TRACE(road);
    // The second spelling shows that the owner is found whatever the case of the column name.
    for (const char* field : {"USERID", "userId"}) {
      SCOPED_TRACE(field);
      int32_t id = create("alice", list({Variant(field)}), list({Variant("bruno")}));
      EXPECT_EQ(header(id, "USERID").toText(), "bruno");
      EXPECT_EQ(header(id, "REQCREATEDBY").toText(), "alice");  // who created it
      EXPECT_EQ(header(id, "REQUISITIONERPREFIX").toText(), "BR");
      EXPECT_EQ(header(id, "OFFICEDESCRIPTION").toText(), "North Office");
      // The new basket becomes current for its owner, bruno. Alice, who created it, still has
      // none.
      EXPECT_EQ(current("bruno"), id);
      EXPECT_EQ(current("alice"), -1);
      // The creator keeps the right to change it.
      Variant names = list({Variant("REMARK")}), values = list({Variant("for Bruno")});
      EXPECT_TRUE(writer()->UpdateHeaderWH("alice", id, "BR", names, values));
    }

    // The creating user and the owner named both need requisition rights.
    int32_t headers = count("SELECT COUNT(*) FROM REQUISITIONHEADER");
    int32_t brunos = current("bruno");
    Variant owner = list({Variant("USERID")});
    // The three calls fail for different reasons: the creator lacks rights, the creator is
    // unknown, the owner lacks rights.
    EXPECT_EQ(raisedError([&] { create("nobody", owner, list({Variant("bruno")})); }).number(), eUserNotAuthorized);
    EXPECT_NE(raisedError([&] { create("stranger", owner, list({Variant("bruno")})); }).number(), 0);  // unknown
    EXPECT_EQ(raisedError([&] { create("alice", owner, list({Variant("nobody")})); }).number(), eUserNotAuthorized);
    EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONHEADER"), headers);
    // A refused creation must not move the owner's current basket either.
    EXPECT_EQ(current("bruno"), brunos);
  }
}

TEST_P(Baskets, RefusedWithoutRequisitionRights) {
  AutomationError e = raisedError([&] { createHeader("nobody"); });
  EXPECT_EQ(e.number(), eUserNotAuthorized);
  EXPECT_EQ(e.source(), "Stovial.User Authorization");
  // The text set in SetUp has no full stop; the error format adds it, followed by CR and LF.
  EXPECT_NE(e.description().find(" DESC: You have no requisition rights.\r\n"), std::string::npos);
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONHEADER"), 0);
}

TEST_P(Baskets, CurrentBasketRules) {
  EXPECT_EQ(current("alice"), -1);
  std::string alice = "alice";
  int32_t id = 0;
  // The first call finds no current basket and creates one. The second must return the same id,
  // which the header count of 1 confirms.
  reader()->getCreateCurrentHeaderWH(alice, id);
  int32_t again = 0;
  reader()->getCreateCurrentHeaderWH(alice, again);
  EXPECT_EQ(id, again);
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONHEADER"), 1);
  EXPECT_EQ(current("  alice "), id);  // blanks around the id find the basket

  // No basket 7 is created here; the function just records which number is current for whom.
  SetHeaderCurrentWH("alice", 7);
  SetHeaderCurrentWH("bruno", 7);
  // A user has one current basket and a basket is current for one user. Alice's entry first moves
  // from her own basket to 7, then bruno takes 7 and her entry goes, which leaves a single row.
  EXPECT_EQ(current("bruno"), 7);
  EXPECT_EQ(current("alice"), -1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM CURRENTHEADERS"), 1);
  SetHeaderNonCurrentByReqID(7);
  EXPECT_EQ(current("bruno"), -1);

  SetHeaderCurrentWH("alice", 8);
  SetHeaderNonCurrentByUserID(" alice ");  // trimmed as it was written
  EXPECT_EQ(current("alice"), -1);
}

TEST_P(Baskets, AddingWithoutABasketCreatesOneAndLineOne) {
  DictionaryPtr key = add("alice", 100, 2);
  int32_t id = key->Item("REQUISITIONID").toInt32();
  EXPECT_EQ(key->Item("REQUISITIONERPREFIX").toText(), "AL");
  EXPECT_EQ(key->Item("REQUISITIONLINENUMBER").toInt32(), 1);
  EXPECT_EQ(current("alice"), id);
  EXPECT_EQ(line(id, 1, "ITEMDESCRIPTION").toText(), "Copy paper A4");
  EXPECT_EQ(line(id, 1, "COMMODITYCODE").toText(), "PAPER");
  EXPECT_EQ(line(id, 1, "PARTNUMBERLINE").toText(), "P-100");
  EXPECT_EQ(line(id, 1, "BUYFROMITEMCODE").toText(), "S-100");
  EXPECT_EQ(line(id, 1, "UNITCODE").toText(), "BOX");
  EXPECT_EQ(line(id, 1, "SHIPTOCONTACTINFORMATION").toText(), "Alice, desk 4");
  // The user's cost center goes into two columns. They differ when it is blank, as the test of the
  // line defaults shows.
  EXPECT_EQ(line(id, 1, "LINECOSTCENTER").toText(), "CC100");
  EXPECT_EQ(line(id, 1, "WORKCENTER").toText(), "CC100");
  EXPECT_EQ(line(id, 1, "WAREHOUSECODE").toText(), "WH1");
  EXPECT_EQ(line(id, 1, "LINESTATUS").toInt32(), 21);
  EXPECT_EQ(line(id, 1, "REQUISITIONTYPE").toInt32(), 1);
  EXPECT_EQ(line(id, 1, "DATEUPDATED").toDate(), sys::today());
  EXPECT_DOUBLE_EQ(line(id, 1, "LINEQUANTITY").toDouble(), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONLOG WHERE REQUISITIONLINENUMBER = 1 AND LOGSTATUS = 21"), 1);
}

TEST_P(Baskets, MergeIntoAnOpenLineOfTheSameProduct) {
  int32_t id = add("alice", 100, 3)->Item("REQUISITIONID").toInt32();
  int32_t logRows = count("SELECT COUNT(*) FROM REQUISITIONLOG");
  DictionaryPtr key = add("alice", 100, 2);
  EXPECT_EQ(key->Item("REQUISITIONLINENUMBER").toInt32(), 1);
  EXPECT_DOUBLE_EQ(line(id, 1, "LINEQUANTITY").toDouble(), 5);
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONLINE"), 1);
  // A merge changes no state, so it writes no log row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONLOG"), logRows);

  // A line that left state 21 takes no more; a product with properties always gets a new line.
  db().execute("UPDATE REQUISITIONLINE SET LINESTATUS = 22");
  EXPECT_EQ(add("alice", 100, 1)->Item("REQUISITIONLINENUMBER").toInt32(), 2);
  EXPECT_EQ(add("alice", 200, 1)->Item("REQUISITIONLINENUMBER").toInt32(), 3);
  EXPECT_EQ(add("alice", 200, 1)->Item("REQUISITIONLINENUMBER").toInt32(), 4);
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONPROPERTIES WHERE REQUISITIONLINENUMBER = 4"), 1);
}

TEST_P(Baskets, CreateLineFieldRulesAndDefaults) {
  // A cost center of blanks is stored as Null in LINECOSTCENTER but unchanged in WORKCENTER; both
  // are checked below.
  suite_->user("alice").costCenter = "   ";
  int32_t basket = createHeader("alice");
  // Basket 0 with an empty prefix stands for the current basket. The id 999, line number 50 and
  // state 23 in the lists are passed over without an error.
  DictionaryPtr first = writer()->CreateLineWH(
      "alice",
      list({Variant("REQUISITIONID"), Variant("REQUISITIONLINENUMBER"), Variant("PRODUCTID"),
            Variant("ITEMDESCRIPTION"), Variant("LINEREMARK"), Variant("LINESTATUS"), Variant("DATEREQUIRED")}),
      list({Variant(999), Variant(50), Variant(100), Variant("Recycled paper"), Variant::null(), Variant(23),
            Variant(DateValue{0})}),
      0, "");
  EXPECT_EQ(first->Item("REQUISITIONID").toInt32(), basket);  // the current basket
  EXPECT_EQ(first->Item("REQUISITIONLINENUMBER").toInt32(), 1);
  // The caller's description wins over the catalog's, while columns the caller left out, such as
  // the commodity code, are still filled from the product.
  EXPECT_EQ(line(basket, 1, "ITEMDESCRIPTION").toText(), "Recycled paper");
  EXPECT_EQ(line(basket, 1, "COMMODITYCODE").toText(), "PAPER");
  EXPECT_TRUE(line(basket, 1, "LINEREMARK").isNull());
  EXPECT_EQ(line(basket, 1, "LINESTATUS").toInt32(), 21);
  EXPECT_EQ(line(basket, 1, "DATEREQUIRED").toDate(), sys::today());  // the zero date: today, no time
  EXPECT_TRUE(line(basket, 1, "LINECOSTCENTER").isNull());
  EXPECT_EQ(line(basket, 1, "WORKCENTER").toText(), "   ");

  // The fixed clock makes the default for a missing DATEREQUIRED testable: it is the current
  // moment with its time, here 14:30, whereas the zero date above becomes today without a time.
  sys::setClock(sys::makeDate(2026, 12, 26, 14, 30, 0));
  DictionaryPtr second =
      writer()->CreateLineWH("alice", list({Variant("LINEQUANTITY")}), list({Variant(7)}), basket, "AL");
  // The clock goes back to real time before the checks, so that what follows does not run on the
  // fixed date.
  sys::setClock(std::nullopt);
  EXPECT_EQ(second->Item("REQUISITIONLINENUMBER").toInt32(), 2);
  EXPECT_TRUE(line(basket, 2, "PRODUCTID").isNull());  // no product: no catalog columns
  EXPECT_TRUE(line(basket, 2, "COMMODITYCODE").isNull());
  EXPECT_EQ(line(basket, 2, "DATEREQUIRED").toDate(), sys::makeDate(2026, 12, 26, 14, 30, 0));
}

TEST_P(Baskets, LinesGoOnlyIntoTheUsersOwnOpenBasket) {
  int32_t brunos = createHeader("bruno");
  EXPECT_EQ(raisedError([&] { writer()->CreateLineWH("alice", list({}), list({}), brunos, "BR"); }).number(),
            eOnlyRequisitionerCanUpdate);
  // These arguments are passed as variables because the method may write to them.
  std::string user = "alice", prefix;
  int32_t id = brunos, product = 100;
  double quantity = 1;
  Variant none = Variant::missing();
  EXPECT_EQ(raisedError([&] {
              writer()->AddToSpecificRequisitionWH(user, id, prefix, product, quantity, none, none, none, none);
            }).number(),
            eOnlyRequisitionerCanUpdate);

  int32_t own = add("alice", 100, 1)->Item("REQUISITIONID").toInt32();
  db().execute("UPDATE REQUISITIONHEADER SET HEADERSTATUS = 22 WHERE REQUISITIONID = " + std::to_string(own));
  EXPECT_EQ(raisedError([&] { add("alice", 100, 1); }).number(), eStateTransitionNotAllowed);  // merge
  EXPECT_EQ(raisedError([&] { add("alice", 200, 1); }).number(), eStateTransitionNotAllowed);  // new line
  db().execute("UPDATE REQUISITIONHEADER SET HEADERSTATUS = 24 WHERE REQUISITIONID = " + std::to_string(own));
  // Product 200 never merges, so a new line is certain, and the refused attempts before it have
  // used up no number: the new line is 2.
  EXPECT_EQ(add("alice", 200, 1)->Item("REQUISITIONLINENUMBER").toInt32(), 2);  // a rejected basket is open again
}

// Three ways to reach a basket are crossed with three conditions of it. The expected error depends
// on the condition alone, so no way in may skip a check.
TEST_P(Baskets, LinesNeedTheCallersRightsAndOwnBasketHoweverItIsNamed) {
  enum class Basket { Own, RightsWithdrawn, HandedToBruno };
  const std::vector<std::pair<Basket, int32_t>> baskets = {{Basket::Own, 0},
                                                           {Basket::RightsWithdrawn, eUserNotAuthorized},
                                                           {Basket::HandedToBruno, eOnlyRequisitionerCanUpdate}};
  enum class Road { CreateLineWithId, CreateLineInCurrent, AddToCurrent };
  for (Road road : {Road::CreateLineWithId, Road::CreateLineInCurrent, Road::AddToCurrent}) {
    for (const auto& [basket, expected] : baskets) {
      SCOPED_TRACE(::testing::Message() << "road " << static_cast<int>(road) << ", basket "
                                        << static_cast<int>(basket));
      // An earlier case may have withdrawn the right, and without it the basket could not be
      // created.
      suite_->user("alice").requisitionRight = true;
      int32_t id = createHeader("alice");  // also alice's current basket
      // The right is withdrawn once the basket exists, so the refusal comes from adding the line
      // and not from creating the basket.
      if (basket == Basket::RightsWithdrawn) suite_->user("alice").requisitionRight = false;
      // Alice hands the basket over but it stays her current one. Being current must not count as
      // being the owner.
      if (basket == Basket::HandedToBruno) {
        Variant names = list({Variant("USERID")}), values = list({Variant("bruno")});
        writer()->UpdateHeaderWH("alice", id, "AL", names, values);
      }
      AutomationError e = raisedError([&] {
        if (road == Road::AddToCurrent)
          add("alice", 100, 1);
        else
          writer()->CreateLineWH("alice", list({Variant("PRODUCTID"), Variant("LINEQUANTITY")}),
                                 list({Variant(100), Variant(1)}), road == Road::CreateLineWithId ? id : 0, "");
      });
      // The number is 0 when nothing was raised, so one comparison serves allowed and refused
      // cases.
      EXPECT_EQ(e.number(), expected);
      EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONLINE WHERE REQUISITIONID = " + std::to_string(id)),
                expected == 0 ? 1 : 0);
    }
  }
}

TEST_P(Baskets, TheZeroDateRequiredIsTodayInEveryForm) {
  int32_t basket = createHeader("alice");
  // Read once, so the expected value is the same in each case of the table.
  const DateValue today = sys::today();
  // Day zero of an Automation date is 30 December 1899, so the date, the two texts, the numbers 0
  // and 0.0 and the text 0 mean the same day. The last two rows are real dates and must be stored
  // unchanged, with their time if they have one.
  const std::vector<std::tuple<const char*, Variant, DateValue>> cases = {
      {"DATEREQUIRED", Variant(DateValue{0}), today},
      {"DATEREQUIRED", Variant("1899-12-30"), today},
      {"DATEREQUIRED", Variant("1899-12-30 00:00:00"), today},
      {"DATEREQUIRED", Variant(0), today},
      {"DATEREQUIRED", Variant(0.0), today},
      {"DATEREQUIRED", Variant("0"), today},
      {"dateRequired", Variant("1899-12-30"), today},
      {"DATEREQUIRED", Variant("2027-01-15"), sys::makeDate(2027, 1, 15)},
      {"DATEREQUIRED", Variant(sys::makeDate(2027, 1, 15, 9, 30)), sys::makeDate(2027, 1, 15, 9, 30)},
  };
  for (const auto& [name, value, stored] : cases) {
    SCOPED_TRACE(::testing::Message() << name << " = " << value.toText());
    int32_t number = writer()
                         ->CreateLineWH("alice", list({Variant(name)}), list({value}), basket, "AL")
                         ->Item("REQUISITIONLINENUMBER")
                         .toInt32();
    EXPECT_EQ(line(basket, number, "DATEREQUIRED").toDate(), stored);
  }
}

TEST_P(Baskets, GuardsFindColumnsWhateverTheCaseOfTheirNames) {
  int32_t brunos = createHeader("bruno");
  // The same guarded columns as in the header field test, now in other spellings. A comparison
  // that minded case would let these values through to the database, where column names match in
  // any case.
  int32_t id = createHeader("alice",
                            list({Variant("headerstatus"), Variant("Status"), Variant("requisitiontype"),
                                  Variant("requisitionerprefix"), Variant("RequisitionId")}),
                            list({Variant(23), Variant(2), Variant(0), Variant("XX"), Variant(999)}));
  EXPECT_NE(id, 999);
  EXPECT_EQ(header(id, "HEADERSTATUS").toInt32(), 21);
  EXPECT_EQ(header(id, "STATUS").toInt32(), 3);
  EXPECT_EQ(header(id, "REQUISITIONTYPE").toInt32(), 1);
  EXPECT_EQ(header(id, "REQUISITIONERPREFIX").toText(), "AL");

  // A new line goes into the caller's basket alone, with the state and type of a new line.
  const std::vector<std::pair<const char*, int32_t>> targets = {{"requisitionid", brunos}, {"RequisitionID", 4711}};
  // 0 goes through the current basket and id names it, which gives two times two calls and so four
  // new lines.
  for (int32_t given : {0, id}) {
    for (const auto& [field, target] : targets) {
      SCOPED_TRACE(::testing::Message() << field << " with basket " << given);
      DictionaryPtr key = writer()->CreateLineWH(
          "alice",
          list({Variant(field), Variant("linestatus"), Variant("RequisitionType"), Variant("requisitionLineNumber"),
                Variant("RequisitionerPrefix")}),
          list({Variant(target), Variant(23), Variant(0), Variant(50), Variant("XX")}), given, "AL");
      int32_t number = key->Item("REQUISITIONLINENUMBER").toInt32();
      // The line number is counted by the component, so the given 50 is not used.
      EXPECT_NE(number, 50);
      EXPECT_EQ(line(id, number, "LINESTATUS").toInt32(), 21);
      EXPECT_EQ(line(id, number, "REQUISITIONTYPE").toInt32(), 1);
      EXPECT_EQ(line(id, number, "REQUISITIONERPREFIX").toText(), "AL");
    }
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONLINE WHERE REQUISITIONID = " + std::to_string(id)), 4);
  // The total equals the count for alice's basket, so no line went into bruno's.
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONLINE"), 4);

  // A header update keeps the key and leaves the states to the workflow.
  auto update = [&](std::vector<Variant> names, std::vector<Variant> values) {
    Variant n = list(std::move(names)), v = list(std::move(values));
    return writer()->UpdateHeaderWH("alice", id, "AL", n, v);
  };
  const std::vector<std::pair<const char*, Variant>> states = {
      {"headerstatus", Variant(23)}, {"Status", Variant(2)}, {"requisitionType", Variant(0)}};
  // The values differ from the stored 21, 3 and 1, so each is an attempted change and raises an
  // error. On creation the same columns were passed over without one.
  for (const auto& [field, value] : states)
    EXPECT_EQ(raisedError([&] { update({Variant(field)}, {value}); }).number(), eStateTransitionNotAllowed) << field;
  // The key columns are skipped without an error and the rest of the update is still carried out,
  // as the remark shows.
  EXPECT_TRUE(update({Variant("requisitionid"), Variant("RequisitionerPrefix"), Variant("remark")},
                     {Variant(999), Variant("XX"), Variant("kept")}));
  EXPECT_EQ(header(id, "REMARK").toText(), "kept");
  EXPECT_EQ(header(id, "REQUISITIONERPREFIX").toText(), "AL");
  EXPECT_EQ(header(id, "HEADERSTATUS").toInt32(), 21);

  // A line update leaves the line where it is.
  Variant names = list({Variant("requisitionid"), Variant("RequisitionLineNumber"), Variant("requisitionerprefix"),
                        Variant("linequantity")});
  Variant values = list({Variant(brunos), Variant(9), Variant("XX"), Variant(4)});
  EXPECT_TRUE(writer()->UpdateLineWH("alice", id, "AL", 1, names, values));
  EXPECT_DOUBLE_EQ(line(id, 1, "LINEQUANTITY").toDouble(), 4);
  EXPECT_EQ(line(id, 1, "REQUISITIONERPREFIX").toText(), "AL");
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONLINE WHERE REQUISITIONID = " + std::to_string(id)), 4);
}

// Eight users of the same account add the first product at the same moment. They must end as eight
// calls in a row would: one basket, one line, one current entry and a quantity of 8.
TEST_P(Baskets, ParallelFirstAddsMergeAsSequentialOnesDo) {
  constexpr int kAdds = 8;
  // Each thread has a host and suite fakes of its own.
  std::vector<testing::FakeSuiteStatePtr> states;
  // Each state is a copy of the fixture's, so the threads have the same users and products without
  // sharing objects that would need a lock.
  for (int i = 0; i < kAdds; ++i) states.push_back(std::make_shared<testing::FakeSuiteState>(*suite_));
  // The vector has its full size before the threads start, and each thread writes its own element,
  // so no lock is needed.
  std::vector<std::string> failures(kAdds);
  // The latch holds the threads until the last one is ready. Without it the first could finish
  // before the last had started, and nothing would run in parallel.
  std::latch start(kAdds);
  std::vector<std::thread> threads;
  for (int i = 0; i < kAdds; ++i) {
    // The index is captured by value because the loop goes on changing i while the threads run.
    threads.emplace_back([&, i] {
      // An exception that left the thread function would end the whole program, so the error text
      // is kept for the main thread to check.
      try {
        // The host and the fakes must be in place on this thread before the component is created.
        testing::TestHost host;
        testing::registerFakeSuite(host.host(), states[i]);
        auto adder = CreateObjectAs<RequisitionT>(kRequisitionTProgId);
        start.arrive_and_wait();
        adder->AddToRequisitionWH("alice", 100, 1, Variant::missing(), Variant::missing(), Variant::missing(),
                                  Variant::missing());
      } catch (const AutomationError& e) {
        failures[i] = e.description();
      }
    });
  }
  // The results may be read once the threads have ended; before that, reading them would be a data
  // race.
  for (auto& thread : threads) thread.join();
  for (const auto& failure : failures) EXPECT_EQ(failure, "");
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONHEADER"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONLINE"), 1);
  EXPECT_DOUBLE_EQ(db().scalar("SELECT LINEQUANTITY FROM REQUISITIONLINE").toDouble(), kAdds);
  EXPECT_EQ(count("SELECT COUNT(*) FROM CURRENTHEADERS"), 1);
}

TEST_P(Baskets, LateFailureLeavesNothingBehind) {
  // With no current basket, this add also needs a new header, a log row and a current entry. When
  // the product fails, none of them may remain.
  EXPECT_NE(raisedError([&] { add("alice", 4711, 1); }).number(), 0);  // the catalog knows no such product
  for (const char* table : {"REQUISITIONHEADER", "REQUISITIONLINE", "REQUISITIONLOG", "CURRENTHEADERS"})
    EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
}

TEST_P(Baskets, CallersPropertyValuesUpdateTheLinesRows) {
  // The four lists are matched by position: property 10 gets the value XL and the name Size (EU).
  // Property 99 is not on the line and is passed over, so the single row from the catalog stays
  // the only one.
  DictionaryPtr key = writer()->AddToRequisitionWH(
      "alice", 200, 1, list({Variant(10), Variant(99)}), list({Variant("XL"), Variant("x")}),
      list({Variant(uint8_t{0}), Variant(uint8_t{1})}), list({Variant("Size (EU)"), Variant("n")}));
  EXPECT_EQ(db().scalar("SELECT REQVALUE FROM REQUISITIONPROPERTIES WHERE PROPERTYID = 10").toText(), "XL");
  EXPECT_EQ(db().scalar("SELECT PROPERTYNAME FROM REQUISITIONPROPERTIES WHERE PROPERTYID = 10").toText(), "Size (EU)");
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONPROPERTIES"), 1);
}

TEST_P(Baskets, HeaderUpdates) {
  int32_t id = createHeader("alice");
  // Owner and creator are now two users, and both may update the header. The blanks after alice
  // stand in the column on purpose: they must not cost her the right.
  db().execute("UPDATE REQUISITIONHEADER SET USERID = 'bruno', REQCREATEDBY = 'alice  ' WHERE REQUISITIONID = " +
               std::to_string(id));
  auto update = [&](const std::string& user, std::vector<Variant> names, std::vector<Variant> values) {
    Variant n = list(std::move(names)), v = list(std::move(values));
    return writer()->UpdateHeaderWH(user, id, "AL", n, v);
  };
  // Setting the partner also fetches its name, as on creation.
  EXPECT_TRUE(update("alice", {Variant("BUSINESSPARTNERID"), Variant("REMARK")}, {Variant(12), Variant("urgent")}));
  EXPECT_EQ(header(id, "BILLTONAME").toText(), "Partner Twelve");
  // In a header, empty text clears the column to Null. Clearing the partner leaves BILLTONAME as
  // it was, which the check below fixes.
  EXPECT_TRUE(update("bruno", {Variant("BUSINESSPARTNERID"), Variant("REMARK")}, {Variant(""), Variant("")}));
  EXPECT_TRUE(header(id, "BUSINESSPARTNERID").isNull());
  EXPECT_TRUE(header(id, "REMARK").isNull());
  EXPECT_EQ(header(id, "BILLTONAME").toText(), "Partner Twelve");
  // Naming a state is allowed as long as its value does not change. The text 21 equals the stored
  // number 21, so the comparison goes by value and not by type.
  EXPECT_TRUE(update("alice", {Variant("HEADERSTATUS"), Variant("STATUS")}, {Variant("21"), Variant(3)}));

  AutomationError state = raisedError([&] { update("alice", {Variant("HEADERSTATUS")}, {Variant(23)}); });
  EXPECT_EQ(state.number(), eStateTransitionNotAllowed);
  EXPECT_EQ(header(id, "HEADERSTATUS").toInt32(), 21);
  // Carla is neither owner nor creator.
  AutomationError third = raisedError([&] { update("carla", {Variant("REMARK")}, {Variant("x")}); });
  EXPECT_EQ(third.number(), eUserNotAuthorized);
  EXPECT_NE(third.description().find("Only the owner may change the basket"), std::string::npos);
  Variant n = list({}), v = list({});
  // Even an update without fields fails when the basket does not exist.
  AutomationError missing = raisedError([&] { writer()->UpdateHeaderWH("alice", 4711, "AL", n, v); });
  EXPECT_EQ(missing.number(), eRequisitionNotFound);
  EXPECT_EQ(missing.source(), "Stovial.UpdateHeaderWH");
}

TEST_P(Baskets, LineUpdates) {
  DictionaryPtr key = add("alice", 100, 1);
  int32_t id = key->Item("REQUISITIONID").toInt32();
  int32_t logRows = count("SELECT COUNT(*) FROM REQUISITIONLOG");
  Variant names = list({Variant("REQUISITIONLINENUMBER"), Variant("LINEREMARK"), Variant("LINESTATUS")});
  // Line number 9 is passed over, and 21 is the present state, so this counts as no change of
  // state and is accepted.
  Variant values = list({Variant(9), Variant(""), Variant(21)});
  EXPECT_TRUE(writer()->UpdateLineWH("alice", id, "AL", 1, names, values));
  EXPECT_EQ(line(id, 1, "LINEREMARK").toText(), "");  // a line's empty text stays empty
  // An update that leaves the state alone adds no log row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONLOG"), logRows);

  Variant state = list({Variant("LINESTATUS")}), approved = list({Variant(23)});
  EXPECT_EQ(raisedError([&] { writer()->UpdateLineWH("alice", id, "AL", 1, state, approved); }).number(),
            eStateTransitionNotAllowed);
  EXPECT_EQ(line(id, 1, "LINESTATUS").toInt32(), 21);
  EXPECT_EQ(raisedError([&] { writer()->UpdateLineWH("bruno", id, "AL", 1, names, values); }).number(),
            eOnlyRequisitionerCanUpdate);
  // A missing line gives the same number as a missing basket; the text tells them apart.
  AutomationError missing = raisedError([&] { writer()->UpdateLineWH("alice", id, "AL", 9, names, values); });
  EXPECT_EQ(missing.number(), eRequisitionNotFound);
  EXPECT_NE(missing.description().find("Line not found"), std::string::npos);
}

TEST_P(Baskets, LineAddressFollowsTheHeader) {
  int32_t empty = createHeader("bruno");
  // The basket exists but has no lines to change, so the answer is false and not an error.
  EXPECT_FALSE(writer()->UpdateLineAddress(empty));
  int32_t id = add("alice", 100, 1)->Item("REQUISITIONID").toInt32();
  add("alice", 200, 1);
  db().execute("UPDATE REQUISITIONHEADER SET ADDRESSID = 77 WHERE REQUISITIONID = " + std::to_string(id));
  EXPECT_TRUE(writer()->UpdateLineAddress(id));
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONLINE WHERE ADDRESSID = 77"), 2);
  // A missing header address is copied too: the lines lose the 77 and do not keep it as an old
  // value.
  db().execute("UPDATE REQUISITIONHEADER SET ADDRESSID = NULL WHERE REQUISITIONID = " + std::to_string(id));
  EXPECT_TRUE(writer()->UpdateLineAddress(id));
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONLINE WHERE ADDRESSID IS NULL"), 2);
}

TEST_P(Baskets, LineTypeIsNotTheCallersToChange) {
  int32_t id = add("alice", 100, 1)->Item("REQUISITIONID").toInt32();
  // A value equal to the stored 1 is accepted, as a number or as text. Zero, empty text and Null
  // each count as a change and are refused, whatever the case of the column name.
  const std::vector<std::tuple<const char*, Variant, bool>> cases = {
      {"REQUISITIONTYPE", Variant(1), true},   {"RequisitionType", Variant("1"), true},
      {"REQUISITIONTYPE", Variant(0), false},  {"requisitiontype", Variant(0), false},
      {"REQUISITIONTYPE", Variant(""), false}, {"REQUISITIONTYPE", Variant::null(), false},
  };
  for (const auto& [name, value, allowed] : cases) {
    SCOPED_TRACE(name);
    Variant names = list({Variant(name)}), values = list({value});
    AutomationError e = raisedError([&] { writer()->UpdateLineWH("alice", id, "AL", 1, names, values); });
    EXPECT_EQ(e.number(), allowed ? 0 : eStateTransitionNotAllowed);
    // Without an error the source is empty, as the number is 0.
    EXPECT_EQ(e.source(), allowed ? "" : "Stovial.UpdateLineWH");
    EXPECT_EQ(line(id, 1, "REQUISITIONTYPE").toInt32(), 1);
  }
}

TEST_P(Baskets, ANewOwnerIsNamedByLaterReadersOnTheThread) {
  int32_t id = createHeader("alice");
  // Reading the owner before the change matters: if the thread remembers this answer, the later
  // reads show whether the update makes it forget.
  EXPECT_EQ(ReadRequisitionerID(id), "alice");
  Variant names = list({Variant("USERID")}), values = list({Variant("bruno")});
  writer()->UpdateHeaderWH("alice", id, "AL", names, values);
  EXPECT_EQ(ReadRequisitionerID(id), "bruno");
  names = list({Variant("userid")});
  values = list({Variant("carla")});
  // Bruno owns the basket by now, and the lower-case name has to reach the reader as well.
  writer()->UpdateHeaderWH("alice", id, "AL", names, values);  // still its creator
  EXPECT_EQ(ReadRequisitionerID(id), "carla");
}

TEST_P(Baskets, TheRequisitionerChangesOnlyToAKnownUserAndTheCreatorNever) {
  int32_t id = createHeader("alice");
  // The order matters for the last row, which really changes the owner. A name with a trailing
  // blank is refused and not trimmed, and giving the creator his own name again is no change.
  const std::vector<std::tuple<const char*, Variant, bool>> cases = {
      {"USERID", Variant("alice"), true},        {"USERID", Variant("alice "), false},
      {"USERID", Variant("ghost"), false},       {"USERID", Variant(""), false},
      {"userid", Variant::null(), false},        {"REQCREATEDBY", Variant("alice"), true},
      {"REQCREATEDBY", Variant("bruno"), false}, {"ReqCreatedBy", Variant(""), false},
      {"USERID", Variant("bruno"), true},
  };
  for (const auto& [name, value, allowed] : cases) {
    SCOPED_TRACE(std::string(name) + " = '" + (value.isNull() ? "Null" : value.toText()) + "'");
    std::string before = header(id, "USERID").toText();
    Variant names = list({Variant(name)}), values = list({value});
    AutomationError e = raisedError([&] { writer()->UpdateHeaderWH("alice", id, "AL", names, values); });
    EXPECT_EQ(e.number(), allowed ? 0 : eInvalidParameter);
    if (!allowed) {
      // The message names the column in capitals, even if the caller wrote it in lower case.
      EXPECT_NE(e.description().find(upperCase(name)), std::string::npos);
      EXPECT_EQ(header(id, "USERID").toText(), before);
      EXPECT_EQ(header(id, "REQCREATEDBY").toText(), "alice");
    }
  }
  EXPECT_EQ(header(id, "USERID").toText(), "bruno");
}

TEST_P(Baskets, WhatTheSendRecordedIsNotTheCallersToSet) {
  int32_t id = add("alice", 100, 1)->Item("REQUISITIONID").toInt32();
  // Puts the line into a state with a recorded order number and a SENDPO of 0, so that the cases
  // below can give both equal and different values.
  db().execute("UPDATE REQUISITIONLINE SET WHORDERNUMBER = 'SO-1', SENDPO = 0 WHERE REQUISITIONID = " +
               std::to_string(id));
  // A recorded column may be named as long as its value stays the same: SENDPO 0 and order number
  // SO-1 pass, while SENDPO 1, SO-9 and Null do not. DOCUMENTRULEID is not among the guarded
  // columns and takes the new value 3.
  const std::vector<std::tuple<const char*, Variant, bool>> updates = {
      {"SENDPO", Variant(1), false},
      {"sendpo", Variant(0), true},
      {"TQSID", Variant("5"), false},
      {"INSTALLATIONID", Variant("I1"), false},
      {"WHORDERNUMBER", Variant("SO-9"), false},
      {"WhOrderNumber", Variant("SO-1"), true},
      {"WHORDERNUMBER", Variant::null(), false},
      {"WHORDERLINENUMBER", Variant("10"), false},
      {"DATESEND", Variant(sys::today()), false},
      {"DOCUMENTID", Variant("D1"), false},
      {"SENDTOFILE", Variant(1), false},
      {"DOCUMENTRULEID", Variant(3), true},
  };
  for (const auto& [name, value, allowed] : updates) {
    SCOPED_TRACE(std::string("update ") + name);
    // The remark stands before the guarded column, so a check made column by column while writing
    // would leave it changed. It must stay Null when the update is refused.
    Variant names = list({Variant("LINEREMARK"), Variant(name)}), values = list({Variant("changed"), value});
    AutomationError e = raisedError([&] { writer()->UpdateLineWH("alice", id, "AL", 1, names, values); });
    EXPECT_EQ(e.number(), allowed ? 0 : eInvalidParameter);
    if (!allowed) {
      EXPECT_TRUE(line(id, 1, "LINEREMARK").isNull());
    }
    // Clears the remark an allowed case has written, so that the next refused case starts from
    // Null again.
    db().execute("UPDATE REQUISITIONLINE SET LINEREMARK = NULL");
  }
  EXPECT_EQ(line(id, 1, "WHORDERNUMBER").toText(), "SO-1");
  EXPECT_EQ(line(id, 1, "DOCUMENTRULEID").toInt32(), 3);

  // A new line has nothing recorded yet, so just the values that say this are accepted: 0 for the
  // two flags and Null for TQSID. Anything else would claim a send that never took place.
  const std::vector<std::tuple<const char*, Variant, bool>> creates = {
      {"SENDPO", Variant(0), true},  {"SENDTOFILE", Variant(0), true}, {"TQSID", Variant::null(), true},
      {"SENDPO", Variant(1), false}, {"TQSID", Variant("5"), false},   {"documentid", Variant("D1"), false},
  };
  for (const auto& [name, value, allowed] : creates) {
    SCOPED_TRACE(std::string("create ") + name);
    int32_t lines = count("SELECT COUNT(*) FROM REQUISITIONLINE");
    AutomationError e = raisedError([&] {
      writer()->CreateLineWH("alice", list({Variant("LINEQUANTITY"), Variant(name)}), list({Variant(1), value}), id,
                             "AL");
    });
    EXPECT_EQ(e.number(), allowed ? 0 : eInvalidParameter);
    // A refused creation leaves the number of lines as it was.
    EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONLINE"), lines + (allowed ? 1 : 0));
  }
}

TEST_P(Baskets, LineAddressesChangeOnlyWhileTheBasketIsOpenForEditing) {
  int32_t id = add("alice", 100, 1)->Item("REQUISITIONID").toInt32();
  db().execute("UPDATE REQUISITIONHEADER SET ADDRESSID = 77");
  // The basket stays closed in each of these states, so the address 77 of the header must not
  // reach its line.
  for (int32_t state : {22, 23, 25, 28}) {
    SCOPED_TRACE(state);
    db().execute("UPDATE REQUISITIONHEADER SET HEADERSTATUS = " + std::to_string(state));
    EXPECT_EQ(raisedError([&] { writer()->UpdateLineAddress(id); }).number(), eStateTransitionNotAllowed);
    EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONLINE WHERE ADDRESSID = 77"), 0);
  }
  // State 24, a rejected basket, is open for editing again, as it is for new lines.
  db().execute("UPDATE REQUISITIONHEADER SET HEADERSTATUS = 24");
  EXPECT_TRUE(writer()->UpdateLineAddress(id));
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONLINE WHERE ADDRESSID = 77"), 1);
}

// Inherits the users and helpers of Baskets, while its own name lets these tests run as a separate
// suite.
class Authorization : public Baskets {};

TEST_P(Authorization, RightsAndRequisitionerChecks) {
  // The admin has the admin right alone, so what he may do below does not come from the ordinary
  // requisition right.
  suite_->user("admin").requisitionRight = false;
  suite_->user("admin").requisitionAdminRight = true;
  int32_t brunos = createHeader("bruno");
  // The prefix is filled and new for each check, so no check depends on what the one before wrote
  // into it. The result is 0 when the action is allowed.
  auto check = [&](const std::string& user, int32_t id, const std::string& action) {
    std::string prefix = "XX";
    return raisedError([&] { UserAuthorized(user, id, prefix, 0, action); }).number();
  };
  EXPECT_EQ(check("admin", 0, "InsertHeader"), 0);
  EXPECT_EQ(check("nobody", 0, "InsertHeader"), eUserNotAuthorized);
  // This action turns away a user who is not the owner with eUserNotAuthorized, whereas the line
  // actions below use eOnlyRequisitionerCanUpdate.
  EXPECT_EQ(check("alice", brunos, "DeleteClosedHeaderRange"), eUserNotAuthorized);
  EXPECT_EQ(check("admin", brunos, "DeleteClosedHeaderRange"), 0);
  // With id 0 there is no basket whose owner could be compared, so the caller's own rights decide.
  EXPECT_EQ(check("alice", 0, "DeleteClosedHeaderRange"), 0);
  EXPECT_EQ(check("alice", brunos, "InsertLine"), eOnlyRequisitionerCanUpdate);
  EXPECT_EQ(check("bruno", brunos, "InsertLine"), 0);
  EXPECT_EQ(check("alice", 0, "DeleteLine"), 0);
  EXPECT_EQ(check("alice", brunos, "deleteline"), 0);                          // names compare exactly
  EXPECT_EQ(check("alice", 4711, "UpdateLine"), eOnlyRequisitionerCanUpdate);  // no such basket

  std::string prefix;
  // An empty prefix is filled with the user's own; a prefix that is already set, such as KEEP
  // below, is left alone.
  UserAuthorized("alice", 0, prefix, 0, "InsertLine");
  EXPECT_EQ(prefix, "AL");
  prefix = "KEEP";
  UserAuthorized("alice", 0, prefix, 0, "InsertLine");
  EXPECT_EQ(prefix, "KEEP");
}

TEST_P(Authorization, AChangedOwnerIsSeenAtOnce) {
  int32_t id = createHeader("alice");
  std::string prefix;
  // The first check passes and gives any remembered owner a chance to settle.
  UserAuthorized("alice", id, prefix, 0, "UpdateLine");
  // The owner changes directly in the table, past the components, so the next check can learn of
  // it just by reading the database again.
  db().execute("UPDATE REQUISITIONHEADER SET USERID = 'bruno' WHERE REQUISITIONID = " + std::to_string(id));
  EXPECT_EQ(raisedError([&] { UserAuthorized("alice", id, prefix, 0, "UpdateLine"); }).number(),
            eOnlyRequisitionerCanUpdate);
}

STOVIAL_DB_TEST_SUITE(Baskets);
// A parameterized test runs once its own suite is instantiated; the line for Baskets does not
// cover the derived fixture.
STOVIAL_DB_TEST_SUITE(Authorization);

}  // namespace
}  // namespace stovial::records
