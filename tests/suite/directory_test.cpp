// The user component, business partners and data functions on the sample site.
#include <Poco/Net/MailMessage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "platform/automation.h"
#include "platform/db/recordset.h"
#include "platform/files.h"
#include "platform/system.h"
#include "suite/interfaces/business_partner.h"
#include "suite/interfaces/data_functions.h"
#include "suite/interfaces/user.h"
#include "support/site_fixture.h"

namespace stovial::suite {
namespace {

using testing::SiteFixture;

class Directory : public ::testing::Test {
 protected:
  // Gives a new component on each call. Tests that make several calls keep one, which also shows
  // that it answers for different users in turn.
  std::shared_ptr<IUser> user() { return CreateObjectAs<IUser>(kUserProgId); }
  SiteFixture site_;
};

TEST_F(Directory, UserMembersAnswerForEachSampleUser) {
  auto u = user();
  // One row per user, one field per question. The row for "nobody" fixes what an unknown user
  // gets: empty text, -1 as partner, number format 0 and not absent.
  struct Expected {
    const char* id;
    const char* prefix;
    int32_t partner;
    const char* costCenter;
    const char* warehouse;
    const char* approver;
    const char* email;
    int16_t numberFormat;
    bool absent;
    const char* substitute;
  };
  for (const Expected& e : {Expected{"alice", "AL", 1, "CC100", "WH1", "carla", "alice@example.com", 1, false, ""},
                            Expected{"bruno", "BR", 1, "CC200", "WH1", "dmitri", "bruno@example.com", 2, false, ""},
                            Expected{"carla", "CA", -1, "CC100", "WH1", "", "carla@example.com", 1, false, ""},
                            Expected{"dmitri", "DD", -1, "CC100", "WH1", "", "dmitri@example.com", 1, false, ""},
                            Expected{"erik", "ER", -1, "CC200", "WH2", "", "erik@example.com", 2, true, "carla"},
                            Expected{"fatima", "FA", 1, "CC100", "WH1", "carla", "fatima@example.com", 1, false, ""},
                            Expected{"nobody", "", -1, "", "", "", "", 0, false, ""}}) {
    EXPECT_EQ(u->GetRequisitionerPrefix(e.id), e.prefix) << e.id;
    // -1 also comes for carla, dmitri and erik, who exist, so it does not tell a user without
    // partner from an unknown user.
    EXPECT_EQ(u->GetBusinessPartnerID(e.id), e.partner) << e.id;
    EXPECT_EQ(u->GetCostCenter(e.id), e.costCenter) << e.id;
    EXPECT_EQ(u->GetWarehouseCode(Variant(e.id)), e.warehouse) << e.id;
    EXPECT_EQ(u->GetApproverID(e.id), e.approver) << e.id;
    EXPECT_EQ(u->GetEmailAddress(e.id), e.email) << e.id;
    EXPECT_EQ(u->GetNumberFormat(e.id), e.numberFormat) << e.id;
    EXPECT_EQ(u->IsOutOfOffice(e.id), e.absent) << e.id;
    // In the sample data erik alone is absent, and he alone has a substitute.
    EXPECT_EQ(u->GetSubstitute(e.id), e.substitute) << e.id;
  }
  EXPECT_EQ(u->GetOffice("alice"), "Main Office");
  EXPECT_EQ(u->GetGivenName("bruno"), "Bruno");
  EXPECT_EQ(u->GetShipToContact("alice"), "Alice Adams, room 101");
  EXPECT_EQ(u->GetPropertyGroupID("alice"), 1);  // the office's group
  EXPECT_EQ(u->GetPropertyGroupID("nobody"), 0);
}

TEST_F(Directory, OfficesWarehousesAndWorkCentres) {
  auto u = user();
  DictionaryPtr main = u->GetOfficeDetails("Main Office");
  EXPECT_EQ(main->Item(Variant("ADDRESSID")).toInt32(), 1);
  EXPECT_EQ(main->Item(Variant("PROPERTYGROUPID")).toInt32(), 1);
  DictionaryPtr branch = u->GetOfficeDetails("Branch Office");
  // An office without a property group answers Null here, not 0 as GetPropertyGroupID does for an
  // unknown user.
  EXPECT_TRUE(branch->Item(Variant("PROPERTYGROUPID")).isNull());
  DictionaryPtr none = u->GetOfficeDetails("No Office");
  // An unknown office still gives a dictionary, with Null as its address, so callers must check
  // the value and cannot rely on an error.
  EXPECT_TRUE(none->Item(Variant("ADDRESSID")).isNull());

  // The blanks around WH1 must not matter to the lookup.
  std::string wh1 = " WH1 ", wh2 = "WH2", unknown = "WH9";
  EXPECT_EQ(u->GetWarehouse(wh1)->Item(Variant("WAREHOUSEDESCRIPTION")).toText(), "Central warehouse");
  EXPECT_EQ(u->GetWarehouse(wh1)->Item(Variant("TQSID")).toText(), "1");
  // An empty TQSID does not mean an unknown warehouse: WH2 is known and listed below. In these
  // checks the empty description is what marks the unknown WH9.
  EXPECT_EQ(u->GetWarehouse(wh2)->Item(Variant("TQSID")).toText(), "");
  EXPECT_EQ(u->GetWarehouse(unknown)->Item(Variant("WAREHOUSEDESCRIPTION")).toText(), "");
  std::string cc = "CC200";
  EXPECT_EQ(u->GetWorkCenter(cc)->Item(Variant("WORKCENTERDESCRIPTION")).toText(), "Maintenance");

  // The warehouses of the host's current user (fatima), then of alice, then of a user with none.
  auto keys = [](const DictionaryPtr& d) {
    std::vector<std::string> k;
    for (const auto& [key, item] : d->entries()) k.push_back(key.toText());
    return k;
  };
  EXPECT_EQ(keys(u->GetWarehouses()), (std::vector<std::string>{"WH1", "WH2"}));
  // GetWarehouses takes no user but asks the host. The same component sees the change at once, so
  // it must not remember the user it first answered for.
  site_.host().setSetting("user", "bruno");
  EXPECT_EQ(keys(u->GetWarehouses()), std::vector<std::string>{"WH1"});
  // The items are dictionaries themselves, keyed by warehouse code on the outside and by field
  // name within.
  EXPECT_EQ(u->GetWarehouses()->Item(Variant("WH1")).as<Dictionary>()->Item(Variant("TQSID")).toText(), "1");
  site_.host().setSetting("user", "carla");
  // GetWarehouseCode gives WH1 for carla, yet her list is empty. The user's own warehouse and this
  // list are separate answers.
  EXPECT_EQ(u->GetWarehouses()->Count(), 0);
}

TEST_F(Directory, SendMailDeliversFromTheSendersAddressToTheRecipients) {
  auto u = user();
  // The recipient comes first and the sender second, both as user ids. The umlaut in the text has
  // to survive the encoding in the mail file.
  u->SendMail("bruno", "alice", "Anforderung 12 - AL", "Text für Bruno");
  // The sender has no address of his own, so the mail goes out under the address that the sample
  // site holds as TandrelAppEmail.
  u->SendMail("carla", "nobody", "From the application", "x");  // sender without address
  u->SendMail("nobody", "alice", "Nobody to tell", "x");        // nothing sent
  auto mails = site_.pickupMails();
  ASSERT_EQ(mails.size(), 2u);
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& path : mails) {
    std::istringstream in(files::readFile(path));
    Poco::Net::MailMessage message;
    message.read(in);
    // getSender gives the bare address, while the To header is read as written, with its angle
    // brackets. The expected values below differ for that reason.
    got.emplace_back(message.getSender(), message.get("To"));
    if (message.getSubject() == "Anforderung 12 - AL") {
      EXPECT_EQ(message.getContent(), "Text für Bruno");
    }
  }
  // Sorted so that the check does not depend on the order in which the pickup folder is listed.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got,
            (std::vector<std::pair<std::string, std::string>>{{"alice@example.com", "<bruno@example.com>"},
                                                              {"requisitions@example.com", "<carla@example.com>"}}));
}

// A configured class whose operation runs a test's body.
class Call : public Component {
 public:
  // The body runs inside inCall on this component, so that GetObjectContext() in it answers for
  // this object.
  void run(const std::function<void()>& body) {
    return inCall(*this, [&] { body(); });
  }
};

TEST_F(Directory, SendMailFollowsTheTransactionOfItsCaller) {
  // Requires gives an object created outside a transaction one of its own. Each inRoot body below
  // therefore runs in a new root transaction that ends with it.
  site_.host().registry().add("Test.Root", TransactionAttribute::Requires, [] { return std::make_shared<Call>(); });
  auto inRoot = [](const std::function<void()>& body) { CreateObjectAs<Call>("Test.Root")->run(body); };
  // Created through the caller's context, as business code does.
  auto sendMail = [](const std::string& subject) {
    auto u = std::dynamic_pointer_cast<IUser>(GetObjectContext()->CreateInstance(kUserProgId));
    u->SendMail("bruno", "alice", subject, "text");
  };
  // Reads the subjects back from the delivered files, sorted, so a mail counts only once it can be
  // picked up.
  auto subjects = [&] {
    std::vector<std::string> out;
    for (const auto& path : site_.pickupMails()) {
      std::istringstream in(files::readFile(path));
      Poco::Net::MailMessage message;
      message.read(in);
      out.push_back(message.getSubject());
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  inRoot([&] {
    sendMail("committed");
    // Inside the transaction the mail is already written but not yet offered for pickup. It gets
    // its final name when the transaction commits.
    EXPECT_TRUE(site_.pickupMails().empty());
    EXPECT_EQ(files::listFiles(site_.file("mail/pickup")).size(), 1u);  // under its temporary name
  });
  EXPECT_EQ(subjects(), std::vector<std::string>{"committed"});
  inRoot([&] {
    // The inner unit commits by itself when its body ends, so its mail stays although the
    // surrounding transaction is aborted two lines later.
    runInNewTransaction([&] { sendMail("unit"); });
    sendMail("rolled back");
    // The body returns normally after this vote, so the rollback comes from SetAbort and not from
    // an exception.
    GetObjectContext()->SetAbort();
  });
  EXPECT_EQ(subjects(), (std::vector<std::string>{"committed", "unit"}));
  // Counts every file in the folder, not just finished mails: "committed" and "unit" make two, so
  // the temporary file of the rolled back mail is gone as well.
  EXPECT_EQ(files::listFiles(site_.file("mail/pickup")).size(), 2u);
}

TEST_F(Directory, SubstituteNoticesAreRecorded) {
  user()->SubstituteNotice("carla");
  // Reads the table directly, since the notice leaves a row there and SubstituteNotice is not
  // asked for an answer.
  auto rows = site_.rows(site_.suiteConnectionString(), "SELECT USERID FROM SUBSTITUTENOTICE");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].toText(), "carla");
}

TEST_F(Directory, BusinessPartnersAndAddresses) {
  auto partners = CreateObjectAs<IBusinessPartner>(kBusinessPartnerProgId);
  EXPECT_EQ(partners->GetName(Variant(int32_t{1})), "Example Trading");
  // The id may come as text too, and must find the same partner as the number.
  EXPECT_EQ(partners->GetName(Variant("1")), "Example Trading");
  EXPECT_EQ(partners->GetName(Variant(int32_t{9})), "");
  int32_t id = 1, unknown = 9;
  EXPECT_EQ(partners->GetAddressID(id), 3);
  // Where GetName answers empty text for an unknown partner, the address id is 0.
  EXPECT_EQ(partners->GetAddressID(unknown), 0);

  int32_t address = 1;
  auto rs = partners->GetAddress(address).as<db::Recordset>();
  ASSERT_TRUE(rs);
  ASSERT_EQ(rs->RecordCount(), 1);
  std::vector<std::string> names;
  for (int32_t i = 0; i < rs->Fields().Count(); ++i) names.push_back(rs->Fields()[i].Name());
  // The names are compared in order, so adding a column to the query or moving one breaks this
  // check.
  EXPECT_EQ(names, (std::vector<std::string>{"NAME1", "NAME2", "STREET", "POSTALCODE", "CITY", "COUNTRYCODE"}));
  EXPECT_EQ(rs->Fields()["NAME2"].Value().toText(), "Main Office");
  // The stored country code is the input for the ISO lookup. A code it does not know gives empty
  // text.
  std::string country = rs->Fields()["COUNTRYCODE"].Value().toText();
  EXPECT_EQ(partners->GetISOCountryCode(country), "US");
  std::string none = "XYZ";
  EXPECT_EQ(partners->GetISOCountryCode(none), "");
  int32_t missing = 99;
  // An unknown address gives a recordset without rows and no null object, so RecordCount can be
  // read directly.
  EXPECT_EQ(partners->GetAddress(missing).as<db::Recordset>()->RecordCount(), 0);
}

TEST_F(Directory, DecimalSymbolsAndDateFormats) {
  auto functions = CreateObjectAs<IDataFunctions>(kDataFunctionsProgId);
  EXPECT_EQ(functions->GetDecimalSymbol(1), ".");
  EXPECT_EQ(functions->GetDecimalSymbol(2), ",");
  // Format 0 names no symbol of its own and falls back to the regional settings of the system.
  EXPECT_EQ(functions->GetDecimalSymbol(0), sys::regionalSettings().decimalSymbol);
  // Day 31 cannot pass for a month, so a swapped order would show, and the time of day checks that
  // just the date is written.
  Variant newYearsEve(sys::makeDate(2000, 12, 31, 15, 30, 0));
  struct Case {
    Variant format;
    const char* text;
  };
  // The format may be a 16-bit or a 32-bit number. An unknown one such as 42, and Null too, give
  // the year-first form of format 3.
  for (const Case& c : {Case{Variant(int32_t{1}), "12/31/2000"}, Case{Variant(int16_t{2}), "31.12.2000"},
                        Case{Variant(int32_t{3}), "2000-12-31"}, Case{Variant(int32_t{42}), "2000-12-31"},
                        Case{Variant::null(), "2000-12-31"}})
    EXPECT_EQ(functions->FormatDate(newYearsEve, c.format, 0), c.text) << c.format.toText();
  // Day and month below 10 get a leading zero: 4 March becomes 04.03.
  EXPECT_EQ(functions->FormatDate(Variant(sys::makeDate(2026, 3, 4)), Variant(int32_t{2}), 0), "04.03.2026");
  // A Null date gives empty text whatever the format.
  EXPECT_EQ(functions->FormatDate(Variant::null(), Variant(int32_t{1}), 0), "");
}

}  // namespace
}  // namespace stovial::suite
