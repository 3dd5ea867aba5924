// UL_CreateUO against the real configuration and membership stand-ins of a sample site.
#include <gtest/gtest.h>

#include "foundation/lib_userlib.h"
#include "platform/automation.h"
#include "platform/files.h"
#include "platform/text.h"
#include "suite/site.h"
#include "suite/stand_ins.h"
#include "support/errors.h"
#include "support/site_fixture.h"

namespace stovial::foundation {
namespace {

using testing::SiteFixture;

// Each test starts from a sample site, edits its XML files where the case needs it, and calls
// UL_CreateUO, checking either the user object returned or the error raised. An edit rewrites a
// file on disk and then registers a configuration loaded from it, so the next call works on the
// changed site, and edits within one test build on each other. Error texts are captured through
// one helper, which expects the call to fail.
class CreateUO : public ::testing::Test {
 protected:
  // Rewrites a file of the site and reloads the configuration stand-in.
  void edit(const std::string& relative, const std::string& from, const std::string& to) {
    std::string path = site_.file(relative);
    std::string text = files::readFile(path);
    // Replacing absent text would change nothing, and the test would then run on an unedited site.
    // ASSERT_NE leaves only this function, which must return void for it.
    ASSERT_NE(text.find(from), std::string::npos) << from;
    files::writeFileAtomically(path, replaceAll(text, from, to));
    suite::registerConfiguration(site_.host(), suite::Site::load(site_.path()));
  }
  std::string serviceAccountLine() const {
    std::string text = files::readFile(site_.file("sites/main/siteconfiguration.xml"));
    size_t start = text.find("<serviceaccount");
    // The position found is that of "/>", so 2 is added to take in both characters, and start is
    // subtracted to turn an end position into a length.
    return text.substr(start, text.find("/>", start) + 2 - start);
  }
  AutomationError failure(const std::string& userId) {
    return testing::requiredError([&] { UL_CreateUO(userId); });
  }

  SiteFixture site_;
};

TEST_F(CreateUO, LogsOnTheUserWithTheSitesServiceAccount) {
  auto alice = UL_CreateUO("alice");
  EXPECT_EQ(alice->Locale(), "1033");
  EXPECT_EQ(alice->Office(), "Main Office");
  EXPECT_TRUE(alice->RequisitionRight());
  EXPECT_EQ(UL_CreateUO("bruno")->Locale(), "1031");
  EXPECT_TRUE(site_.logEntries().empty());
}

TEST_F(CreateUO, AWrongServicePasswordIsRefusedAndNeverLogged) {
  // The angle brackets tie the replacement to the password as the whole content of an element.
  edit("sites/main/siteconfiguration.xml", ">" + site_.membershipPassword() + "<", ">not-the-password<");
  AutomationError e = failure("alice");
  EXPECT_NE(e.description().find(" METHOD: Lib_UserLib.UL_CreateUO\r\n"), std::string::npos);
  EXPECT_NE(e.description().find("Logon refused"), std::string::npos);
  EXPECT_EQ(e.description().find("not-the-password"), std::string::npos);
  ASSERT_EQ(site_.logEntries().size(), 1u);
  // The log must show neither the password that was tried nor the site's real one.
  EXPECT_EQ(site_.logEntries()[0].message.find("not-the-password"), std::string::npos);
  EXPECT_EQ(site_.logEntries()[0].message.find(site_.membershipPassword()), std::string::npos);
}

TEST_F(CreateUO, AnUnknownUserFailsThroughTheSink) {
  AutomationError e = failure("nobody");
  EXPECT_NE(e.description().find(" METHOD: Lib_UserLib.UL_CreateUO\r\n"), std::string::npos);
  EXPECT_NE(e.description().find("nobody"), std::string::npos);
}

TEST_F(CreateUO, TheLastSiteWithANonBlankKeyIsUsed) {
  // Only B leads to the real configuration, so success shows that the blank keys and the earlier A
  // were passed over.
  edit("site.xml", R"(<site name="main" configdir="sites/main"/>)",
       R"(<site name="" configdir="nowhere"/><site name="  " configdir="nowhere"/>)"
       R"(<site name="A" configdir="nowhere"/><site name="B" configdir="sites/main"/>)");
  EXPECT_EQ(UL_CreateUO("alice")->RequisitionPrefix(), "AL");

  edit("site.xml", R"(<site name="B" configdir="sites/main"/>)", R"(<site name="B" configdir="nowhere"/>)");
  AutomationError e = failure("alice");
  EXPECT_NE(e.description().find("nowhere"), std::string::npos);
}

TEST_F(CreateUO, NoSiteWithANonBlankKeyFailsInsteadOfReadingFromTheRoot) {
  // Both directories are valid here, so the failure can come only from the blank keys.
  edit("site.xml", R"(<site name="main" configdir="sites/main"/>)",
       R"(<site name="" configdir="sites/main"/><site name=" " configdir="sites/main"/>)");
  AutomationError e = failure("alice");
  EXPECT_NE(e.description().find(" METHOD: Lib_UserLib.UL_CreateUO\r\n"), std::string::npos);
  // An empty directory joined to the file name would give this path.
  EXPECT_EQ(e.description().find("\\siteconfiguration.xml"), std::string::npos);
}

TEST_F(CreateUO, AnEmptyDirectoryRootPassesTheAccountWithoutAComma) {
  // With the root the account is "svc-requisition,o=example"; without it the directory must
  // know the plain account.
  edit("sites/main/siteconfiguration.xml", "<key name=\"LDAPRoot\">o=example</key>", "<key name=\"LDAPRoot\"></key>");
  // The closing quote directly after the name rules out a trailing comma.
  EXPECT_NE(failure("alice").description().find("'svc-requisition'"), std::string::npos);
  std::string line = serviceAccountLine();
  edit("sites/main/siteconfiguration.xml", line, replaceAll(line, "svc-requisition,o=example", "svc-requisition"));
  EXPECT_EQ(UL_CreateUO("alice")->Locale(), "1033");
}

}  // namespace
}  // namespace stovial::foundation
