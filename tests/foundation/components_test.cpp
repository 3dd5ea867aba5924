/*
 * Checks how components are created by their ProgID and how UL_CreateUO gets from the configured
 * sites to a logged-on user. The fixtures register their components with the test host before the
 * test body runs. UL_CreateUO creates its configuration and user objects itself, so a test cannot
 * hand it fakes; instead the registered fakes share one Recorded with the test, which sets its
 * inputs there before the call and reads afterwards what the fakes were asked.
 */
#include <gtest/gtest.h>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_general.h"
#include "foundation/lib_mts.h"
#include "foundation/lib_userlib.h"
#include "suite/interfaces/configuration.h"
#include "support/test_host.h"

namespace stovial::foundation {
namespace {

// The least a component can be: `ping` shows that the right object came back, and `within` runs a
// test's code inside a component call, where a context and transaction exist.
class Echo : public Component {
 public:
  std::string ping() { return "pong"; }
  void within(const std::function<void()>& body) {
    return inCall(*this, [&] { body(); });
  }
};

class GenGetComponent : public ::testing::Test {
 protected:
  GenGetComponent() {
    // Requires means that the component joins the caller's transaction or gets a new one when
    // there is none, which the joining test depends on.
    host_.host().registry().add("Test.Echo", TransactionAttribute::Requires, [] { return std::make_shared<Echo>(); });
  }
  testing::TestHost host_;
};

// No component call is running here, so there is no context to vote in. Both votes must then do
// nothing instead of failing, as library code votes without knowing who called it.
TEST_F(GenGetComponent, WithoutContextCreatesPlainly) {
  auto echo = gen_getComponentAs<Echo>("Test.Echo");
  EXPECT_EQ(echo->ping(), "pong");
  EXPECT_NO_THROW(MTS_SetAbort());
  EXPECT_NO_THROW(MTS_SetComplete());
}

TEST_F(GenGetComponent, InsideContextJoinsTheCallersTransaction) {
  auto outer = CreateObjectAs<Echo>("Test.Echo");
  outer->within([&] {
    // Taken inside the outer call and compared inside the inner one; an inner component with a
    // transaction of its own would make the two differ.
    auto transaction = currentTransaction();
    auto inner = gen_getComponentAs<Echo>("Test.Echo");
    inner->within([&] { EXPECT_EQ(currentTransaction(), transaction); });
  });
}

// The sink keeps the number 429 and puts the method and the requested ProgID into the description.
// FAIL is reached when nothing was raised.
TEST_F(GenGetComponent, UnknownProgIdGoesThroughTheSink) {
  try {
    gen_getComponent("No.Such.Thing");
    FAIL();
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), 429);
    EXPECT_NE(e.description().find(" METHOD: Lib_General.gen_getComponent\r\n"), std::string::npos);
    EXPECT_NE(e.description().find(" INFO: Failed to create a component with PROGID 'No.Such.Thing'.\r\n"),
              std::string::npos);
  }
  // The error is raised again after being logged, yet it must appear in the log just once.
  EXPECT_EQ(host_.logEntries().size(), 1u);
}

// Configuration and membership fakes that record what UL_CreateUO asks of them.
struct Recorded {
  // `sites`, `membership` and `refuseLogon` are inputs set by the test. The strings between them
  // are written by the fakes, and one that is still empty shows that its call did not get that
  // far.
  std::vector<std::string> sites;  // keys in order, each site's folder is "/sites/" + key
  std::map<std::string, std::string> membership;
  std::string loadedFile, userConfiguration, logonUser, logonAccount, logonPassword;
  bool refuseLogon = false;
};

class FakeSite : public suite::ISiteInfo {
 public:
  explicit FakeSite(std::string dir) : dir_(std::move(dir)) {}
  std::string ConfigDir() const override { return dir_; }

 private:
  std::string dir_;
};

// Answers from the shared record. The two Select methods do nothing, so these tests say nothing
// about the application or scope chosen.
class FakeConfiguration : public suite::IConfiguration {
 public:
  explicit FakeConfiguration(std::shared_ptr<Recorded> r) : r_(std::move(r)) {}
  void SelectApplication(const std::string&, int32_t) override {}
  void SelectScope(int32_t) override {}
  Variant GetValue(const std::string& section, const std::string& key) override {
    // An unknown section or key gives an empty Variant, not an error. Asking `count` first also
    // keeps operator[] from adding the missing key to the map.
    if (section != "MEMBERSHIP" || !r_->membership.count(key)) return Variant();
    return Variant(r_->membership[key]);
  }
  DictionaryPtr GetSites(const std::string&) override {
    auto sites = Dictionary::create();
    // Sites are added in the order of the vector, on which the test for the last site rests.
    for (const auto& key : r_->sites) sites->Add(key, Variant(std::make_shared<FakeSite>("/sites/" + key)));
    return sites;
  }
  // Notes the path without opening it, so the folders under /sites need not exist.
  void LoadFile(const std::string& path) override { r_->loadedFile = path; }
  std::string GetBaseFolder() override { return "/base"; }

 private:
  std::shared_ptr<Recorded> r_;
};

// Records the configuration path and the logon; the remaining methods return fixed values to
// satisfy the interface.
class FakeMembershipUser : public suite::IMembershipUser {
 public:
  explicit FakeMembershipUser(std::shared_ptr<Recorded> r) : r_(std::move(r)) {}
  void LoadConfiguration(const std::string& path) override { r_->userConfiguration = path; }
  void Logon(std::string& user, std::string& account, std::string& password) override {
    // Raised before anything is recorded, so a refused logon leaves the three logon fields empty.
    if (r_->refuseLogon) throw AutomationError(-2147023570, "Dunmere.User", "Logon failure");
    r_->logonUser = user;
    r_->logonAccount = account;
    r_->logonPassword = password;
  }
  std::string Locale() override { return "1033"; }
  int32_t AddressID() override { return 0; }
  std::string Office() override { return ""; }
  int32_t BusinessPartnerID() override { return 0; }
  bool RequisitionRight() override { return false; }
  bool RequisitionAdminRight() override { return false; }
  std::string RequisitionPrefix() override { return ""; }
  std::string FirstName() override { return ""; }
  std::string LastName() override { return ""; }
  int16_t DateFormat() override { return 0; }
  Variant AdminOffices() override { return Variant(); }
  Variant AdminUsers() override { return Variant(); }

 private:
  std::shared_ptr<Recorded> r_;
};

class UlCreateUo : public ::testing::Test {
 protected:
  UlCreateUo() : recorded_(std::make_shared<Recorded>()) {
    // The factories capture this copy of the pointer and not the fixture. Members are destroyed in
    // reverse order, `recorded_` before `host_`, and the copy keeps the record alive for as long
    // as a factory holds it.
    auto r = recorded_;
    host_.host().registry().add(suite::kConfigurationProgId, TransactionAttribute::None,
                                [r] { return std::make_shared<FakeConfiguration>(r); });
    host_.host().registry().add(suite::kMembershipUserProgId, TransactionAttribute::None,
                                [r] { return std::make_shared<FakeMembershipUser>(r); });
    // A complete set of values with an empty directory root; a test changes just the key it is
    // about.
    recorded_->membership = {{"MemScriptUser", "svc"}, {"MemScriptCode", "s3cret"}, {"LDAPRoot", ""}};
  }
  testing::TestHost host_;
  std::shared_ptr<Recorded> recorded_;
};

// The empty key and the key of two blanks are passed over, and of A and B the later one wins.
TEST_F(UlCreateUo, UsesTheLastSiteWithANonBlankKey) {
  recorded_->sites = {"", "  ", "A", "B"};
  auto user = UL_CreateUO("alice");
  ASSERT_TRUE(user);
  // The file name is joined to the site's folder with a backslash, even after a folder written
  // with forward slashes.
  EXPECT_EQ(recorded_->loadedFile, "/sites/B\\siteconfiguration.xml");
  // The user object must be given the same file as the configuration, or the two would work from
  // different sites.
  EXPECT_EQ(recorded_->userConfiguration, recorded_->loadedFile);
  EXPECT_EQ(recorded_->logonUser, "alice");
  EXPECT_EQ(recorded_->logonAccount, "svc");  // empty root: no comma
  EXPECT_EQ(recorded_->logonPassword, "s3cret");
}

// A root that is not empty follows the account after a comma: "svc" and "o=example" give
// "svc,o=example".
TEST_F(UlCreateUo, DirectoryRootJoinsTheServiceAccount) {
  recorded_->sites = {"main"};
  recorded_->membership["LDAPRoot"] = "o=example";
  UL_CreateUO("bruno");
  EXPECT_EQ(recorded_->logonAccount, "svc,o=example");
}

// Blank keys alone count as no site at all. The empty `loadedFile` shows that the call fails
// before it loads a configuration.
TEST_F(UlCreateUo, NoUsableSiteFailsThroughItsLabel) {
  recorded_->sites = {"", " "};
  try {
    UL_CreateUO("alice");
    FAIL();
  } catch (const AutomationError& e) {
    EXPECT_NE(e.description().find(" METHOD: Lib_UserLib.UL_CreateUO\r\n"), std::string::npos);
  }
  EXPECT_TRUE(recorded_->loadedFile.empty());
}

// The password is in use when the logon fails, so both ways out are searched for it: the error's
// description and the messages in the log. The number of the logon error must survive the
// wrapping.
TEST_F(UlCreateUo, RefusedLogonFailsAndNeverLogsThePassword) {
  recorded_->sites = {"main"};
  recorded_->refuseLogon = true;
  try {
    UL_CreateUO("alice");
    FAIL();
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), -2147023570);
    EXPECT_NE(e.description().find(" METHOD: Lib_UserLib.UL_CreateUO\r\n"), std::string::npos);
    EXPECT_EQ(e.description().find("s3cret"), std::string::npos);
  }
  for (const auto& entry : host_.logEntries()) EXPECT_EQ(entry.message.find("s3cret"), std::string::npos);
}

}  // namespace
}  // namespace stovial::foundation
