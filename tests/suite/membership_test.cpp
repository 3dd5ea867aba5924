#include "suite/interfaces/membership.h"

#include <gtest/gtest.h>

#include "platform/automation.h"
#include "platform/db/recordset.h"
#include "platform/files.h"
#include "support/site_fixture.h"

namespace stovial::suite {
namespace {

using testing::SiteFixture;

class Membership : public ::testing::Test {
 protected:
  std::string configurationFile() const { return site_.file("sites/main/siteconfiguration.xml"); }

  std::shared_ptr<IMembershipUser> logOn(std::string userId, std::string password) {
    auto user = CreateObjectAs<IMembershipUser>(kMembershipUserProgId);
    user->LoadConfiguration(configurationFile());
    std::string account = "svc-requisition,o=example";
    user->Logon(userId, account, password);
    return user;
  }

  SiteFixture site_;
};

TEST_F(Membership, LoggedOnUsersAnswerFromTheDirectory) {
  struct Expected {
    const char* user;
    const char* locale;
    bool right, adminRight;
    const char* prefix;
    const char* first;
    const char* last;
    int16_t dateFormat;
  };
  for (const Expected& e : {Expected{"alice", "1033", true, true, "AL", "Alice", "Adams", 1},
                            Expected{"bruno", "1031", true, false, "BR", "Bruno", "Becker", 2},
                            Expected{"carla", "1033", false, false, "CA", "Carla", "Conti", 1},
                            Expected{"dmitri", "1033", false, false, "DD", "Dmitri", "Dahl", 1},
                            Expected{"erik", "1031", false, false, "ER", "Erik", "Engel", 2},
                            Expected{"fatima", "1033", true, true, "FA", "Fatima", "Farouk", 3}}) {
    auto user = logOn(e.user, site_.membershipPassword());
    EXPECT_EQ(user->Locale(), e.locale) << e.user;
    EXPECT_EQ(user->RequisitionRight(), e.right) << e.user;
    EXPECT_EQ(user->RequisitionAdminRight(), e.adminRight) << e.user;
    EXPECT_EQ(user->RequisitionPrefix(), e.prefix) << e.user;
    EXPECT_EQ(user->FirstName(), e.first) << e.user;
    EXPECT_EQ(user->LastName(), e.last) << e.user;
    EXPECT_EQ(user->DateFormat(), e.dateFormat) << e.user;
    EXPECT_EQ(user->Office(), "Main Office") << e.user;
    EXPECT_EQ(user->AddressID(), 0) << e.user;
  }
  EXPECT_EQ(logOn("alice", site_.membershipPassword())->BusinessPartnerID(), 1);
  EXPECT_EQ(logOn("ALICE", site_.membershipPassword())->RequisitionPrefix(), "AL");  // ids compare without case
}

TEST_F(Membership, AWrongServiceAccountOrPasswordIsRefusedWithoutShowingThePassword) {
  struct Case {
    std::string account;
    std::string password;
  };
  for (const Case& c :
       {Case{"svc-requisition,o=example", "wrong-password"}, Case{"svc-requisition,o=example", ""},
        Case{"svc-requisition", site_.membershipPassword()}, Case{"intruder,o=example", site_.membershipPassword()}}) {
    auto user = CreateObjectAs<IMembershipUser>(kMembershipUserProgId);
    user->LoadConfiguration(configurationFile());
    std::string id = "alice", account = c.account, password = c.password;
    try {
      user->Logon(id, account, password);
      ADD_FAILURE() << c.account << " was let in";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.number(), static_cast<int32_t>(0x80070005));
      EXPECT_NE(e.description().find("Logon refused"), std::string::npos);
      if (!c.password.empty()) {
        EXPECT_EQ(e.description().find(c.password), std::string::npos);
      }
    }
    EXPECT_THROW(user->Locale(), AutomationError);  // not logged on, and no fallback to alice
  }
}

TEST_F(Membership, LogonNeedsTheConfigurationAndAKnownUser) {
  auto user = CreateObjectAs<IMembershipUser>(kMembershipUserProgId);
  std::string id = "alice", account = "svc-requisition,o=example", password = site_.membershipPassword();
  EXPECT_THROW(user->Logon(id, account, password), AutomationError);
  user->LoadConfiguration(configurationFile());
  std::string unknown = "nobody";
  try {
    user->Logon(unknown, account, password);
    FAIL();
  } catch (const AutomationError& e) {
    EXPECT_NE(e.description().find("'nobody' is not known"), std::string::npos);
  }
  EXPECT_THROW(user->LoadConfiguration(site_.file("sites/none/siteconfiguration.xml")), AutomationError);
}

TEST_F(Membership, WithoutLogonTheObjectAnswersForTheHostsUser) {
  auto user = CreateObjectAs<IMembershipUser>(kMembershipUserProgId);
  Variant offices = user->AdminOffices();
  ASSERT_TRUE(offices.isArray());
  ASSERT_EQ(offices.array().upperBound(), 0);
  EXPECT_EQ(offices.array().at(0).toText(), "Main Office");
  EXPECT_EQ(user->AdminUsers().array().upperBound(), -1);
  EXPECT_EQ(user->FirstName(), "Fatima");

  site_.host().setSetting("user", "alice");
  auto other = CreateObjectAs<IMembershipUser>(kMembershipUserProgId);
  EXPECT_EQ(other->AdminOffices().array().upperBound(), -1);
  site_.host().setSetting("user", "");
  auto nobody = CreateObjectAs<IMembershipUser>(kMembershipUserProgId);
  EXPECT_EQ(nobody->AdminOffices().array().upperBound(), -1);
  EXPECT_THROW(nobody->Locale(), AutomationError);
}

TEST_F(Membership, SearchFindsTheMembersOfAnOffice) {
  auto members = CreateObjectAs<IMembers>(kMembersProgId);
  auto cnOf = [](const Variant& result) {
    std::vector<std::string> ids;
    auto rs = result.as<db::Recordset>();
    if (!rs) return ids;
    for (; !rs->Eof(); rs->MoveNext()) ids.push_back(rs->Fields()["cn"].Value().toText());
    return ids;
  };
  const std::vector<std::string> mainOffice = {"alice", "bruno", "carla", "dmitri", "erik", "fatima"};
  Variant found = members->Search(3, Variant(VariantArray({Variant("adminoffice = Main Office")})), "");
  EXPECT_EQ(found.as<db::Recordset>()->RecordCount(), 6);
  EXPECT_EQ(cnOf(found), mainOffice);
  EXPECT_EQ(cnOf(members->Search(3, Variant("office = Main Office"), "")), mainOffice);
  EXPECT_TRUE(members->Search(3, Variant("adminoffice = Branch Office"), "").isNothing());
  EXPECT_THROW(members->Search(3, Variant("adminoffice"), ""), AutomationError);
  EXPECT_THROW(members->Search(3, Variant("password = x"), ""), AutomationError);
}

TEST_F(Membership, AnOfficeNameIsSearchedAsItIs) {
  site_.execute(site_.suiteConnectionString(),
                "UPDATE SUITEUSER SET OFFICEDESCRIPTION = 'R&D (North) *' WHERE USERID = 'erik'");
  auto members = CreateObjectAs<IMembers>(kMembersProgId);
  struct Case {
    const char* filter;
    int32_t found;  // -1: Nothing
  };
  const std::vector<Case> cases = {
      {"adminoffice = R&D (North) *", 1},           {"adminoffice = R&D (North) %", -1},
      {"adminoffice = R_D (North) *", -1},          {"adminoffice = R&D (North) * OR 1=1", -1},
      {"adminoffice = Main Office' OR '1'='1", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    Variant result = members->Search(3, Variant(VariantArray({Variant(c.filter)})), "");
    if (c.found < 0)
      EXPECT_TRUE(result.isNothing());
    else
      EXPECT_EQ(result.as<db::Recordset>()->RecordCount(), c.found);
  }
}

}  // namespace
}  // namespace stovial::suite
