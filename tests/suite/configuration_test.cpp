/*
 * Checks how a site's settings are found, first through the configuration component on the sample
 * site and then by loading hand-written files directly. With the component, a selection by
 * application, scope or file has to come before a lookup, because GetValue answers from what was
 * selected last. The SiteFile tests write into a temporary folder of their own and call Site::load
 * or SiteConfigurationFile::load, which shows how paths are resolved and how unreadable files are
 * reported. The last test covers the salted password hash of service accounts.
 */
#include "suite/interfaces/configuration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/automation.h"
#include "platform/files.h"
#include "platform/system.h"
#include "suite/site.h"
#include "support/site_fixture.h"

namespace stovial::suite {
namespace {

using testing::SiteFixture;

// Gives a new component with nothing selected. The tests hold on to the one they get, because the
// selection lives in it.
std::shared_ptr<IConfiguration> configuration() { return CreateObjectAs<IConfiguration>(kConfigurationProgId); }

TEST(Configuration, ReadsTheSampleSitesApplicationsScopesAndSites) {
  SiteFixture site;
  auto config = configuration();
  // The cases share one component. select runs just before the lookup and replaces the selection
  // of the case before, so the cases do not depend on their order.
  struct Case {
    std::function<void(IConfiguration&)> select;
    const char* section;
    const char* key;
    std::string expected;
  };
  // Section and key names are matched without regard to case: the last case asks for "global" and
  // "applicationdirectory", while the one before it finds its key under "GLOBAL". The connection
  // strings come from the fixture because they contain the site's own folder.
  const std::vector<Case> cases = {
      {[](IConfiguration& c) { c.SelectApplication("Tandrel", 0); }, "CONNECTIONS",
       "TandrelConnection_ConnectionString", site.requisitionConnectionString()},
      {[](IConfiguration& c) { c.SelectApplication("Tandrel", 0); }, "GLOBAL", "TandrelAppEmail",
       "requisitions@example.com"},
      {[](IConfiguration& c) { c.SelectApplication("Orvhost", 0); }, "CONNECTIONS", "FerrolConnection_ConnectionString",
       site.catalogConnectionString()},
      {[](IConfiguration& c) { c.SelectScope(0); }, "COMMONPARAMETERS", "SSLMODE", "NONE"},
      {[](IConfiguration& c) { c.SelectScope(0); }, "COMMONPARAMETERS", "DEFAULTLANGUAGE", "1033"},
      {[](IConfiguration& c) { c.SelectScope(0); }, "COMMONPARAMETERS", "UNSPSCIMPLEMENTED", "Yes"},
      {[](IConfiguration& c) { c.SelectScope(0); }, "GLOBAL", "NONSECUREHOSTNAME", "localhost:8080"},
      {[](IConfiguration& c) { c.SelectScope(0); }, "global", "applicationdirectory", "requisitions"},
  };
  for (const auto& c : cases) {
    c.select(*config);
    EXPECT_EQ(config->GetValue(c.section, c.key).toText(), c.expected) << c.section << "/" << c.key;
  }
  // The string holds the full path of the database under the site's folder, so it does not depend
  // on the working directory of the process.
  EXPECT_EQ(site.requisitionConnectionString(), "sqlite:" + site.path() + "/data/requisition.db");
  EXPECT_EQ(config->GetBaseFolder(), site.path() + "/attachments");
}

TEST(Configuration, UnknownKeysAndNothingSelectedGiveEmpty) {
  SiteFixture site;
  auto config = configuration();
  EXPECT_TRUE(config->GetValue("COMMONPARAMETERS", "SSLMODE").isEmpty());  // nothing selected yet
  config->SelectApplication("Tandrel", 0);
  // A missing key or section gives an Empty variant, not an error. A caller has to test for it,
  // since a misspelt name looks the same as a setting left out.
  EXPECT_TRUE(config->GetValue("CONNECTIONS", "NoSuchKey").isEmpty());
  EXPECT_TRUE(config->GetValue("NOSECTION", "TandrelAppEmail").isEmpty());
  EXPECT_TRUE(config->GetValue("COMMONPARAMETERS", "SSLMODE").isEmpty());  // a scope key, not the application's
  // Selecting an unknown application raises nothing but drops the earlier selection. The Tandrel
  // key asked for next, which the sample site does have, is no longer found.
  config->SelectApplication("NoSuchApplication", 0);
  EXPECT_TRUE(config->GetValue("CONNECTIONS", "TandrelConnection_ConnectionString").isEmpty());
  config->SelectScope(7);
  EXPECT_TRUE(config->GetValue("COMMONPARAMETERS", "SSLMODE").isEmpty());
  // Empty converts to 0, so a caller that converts at once gets language 0 and no error.
  EXPECT_EQ(config->GetValue("COMMONPARAMETERS", "DEFAULTLANGUAGE").toInt16(), 0);
}

TEST(Configuration, GetSitesAndLoadFileGiveTheMembershipKeys) {
  SiteFixture site;
  auto config = configuration();
  DictionaryPtr sites = config->GetSites("Tandrel");
  ASSERT_EQ(sites->Count(), 1);
  // The dictionary is keyed by site name and its items are ISiteInfo objects. The assertion on the
  // cast stops the test before a null pointer is used.
  auto main = sites->Item(Variant("main")).as<ISiteInfo>();
  ASSERT_TRUE(main);
  EXPECT_EQ(main->ConfigDir(), site.path() + "/sites/main");
  // An application without sites gives an empty dictionary, so callers can loop over it without a
  // null check.
  EXPECT_EQ(config->GetSites("Orvhost")->Count(), 0);

  // The path mixes slashes with a backslash before the file name, and LoadFile accepts it. From
  // here on GetValue answers from this file.
  config->LoadFile(main->ConfigDir() + "\\siteconfiguration.xml");
  EXPECT_EQ(config->GetValue("MEMBERSHIP", "MemScriptUser").toText(), "svc-requisition");
  EXPECT_EQ(config->GetValue("MEMBERSHIP", "MemScriptCode").toText(), site.membershipPassword());
  EXPECT_EQ(config->GetValue("MEMBERSHIP", "LDAPRoot").toText(), "o=example");
  EXPECT_THROW(config->LoadFile(site.path() + "\\nothing.xml"), AutomationError);
}

TEST(Configuration, TheServicePasswordMayComeFromTheEnvironment) {
  SiteFixture site;
  auto config = configuration();
  // The variable outranks the text in the file while it holds something. The environment belongs
  // to the whole process, so the test removes the variable at its end to keep it from later tests.
  std::string path = site.file("sites/main/siteconfiguration.xml");
  ::setenv("STOVIAL_MEMBERSHIP_CODE", "from-the-environment", 1);
  config->LoadFile(path);
  EXPECT_EQ(config->GetValue("MEMBERSHIP", "MemScriptCode").toText(), "from-the-environment");
  ::setenv("STOVIAL_MEMBERSHIP_CODE", "", 1);  // empty counts as not set
  // The file is unchanged and only the variable differs, so this second load shows that the
  // environment is looked at again on loading.
  config->LoadFile(path);
  EXPECT_EQ(config->GetValue("MEMBERSHIP", "MemScriptCode").toText(), site.membershipPassword());
  ::unsetenv("STOVIAL_MEMBERSHIP_CODE");
}

// Site files written by hand: the resolution rules and the failures.
class SiteFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, which is why the pattern is a writable string and
    // folder_ is taken from it only after the call succeeded.
    std::string pattern = sys::tempFolder() + "stovial-sitefile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::filesystem::remove_all(folder_, ec);
  }
  // The name is fixed because Site::load is given the folder and looks for site.xml in it.
  void write(const std::string& xml) { files::writeFileAtomically(folder_ + "/site.xml", xml); }
  std::string folder_;
};

TEST_F(SiteFile, RelativePathsAndSqliteConnectionStringsResolveAgainstTheSiteFolder) {
  // The entries come in contrasting pairs. "Export" is marked path="true" and becomes a full path,
  // while "Plain" is not and stays "export". A relative SQLite file gets the site's folder in
  // front, while an absolute one and a PostgreSQL URL stay as written.
  write(R"(<site>
  <basefolder>store</basefolder>
  <suitedatabase>sqlite:data/suite.db</suitedatabase>
  <host><setting name="mail.pickup" path="true">mail\pickup</setting><setting name="user">bob</setting></host>
  <application name="Tandrel">
    <section name="CONNECTIONS">
      <key name="TandrelConnection_ConnectionString">sqlite:data/r.db</key>
      <key name="Absolute">sqlite:/var/r.db</key>
      <key name="Server">postgresql://u@db/requisitions</key>
    </section>
    <section name="FOLDERS"><key name="Export" path="true">./export</key><key name="Plain">export</key></section>
    <sites><site name="" configdir="ignored"/><site name="a" configdir="/etc/a"/><site name="b" configdir="sites/b"/></sites>
  </application>
</site>)");
  SitePtr site = Site::load(folder_);
  // The file spells the name "Tandrel", so this also checks that applications are found without
  // regard to case.
  const ApplicationConfig* app = site->application("tandrel");
  ASSERT_TRUE(app);
  EXPECT_EQ(site->requisitionConnectionString(), "sqlite:" + site->folder() + "/data/r.db");
  // value() gives an optional. Comparing it with a string fails the check when the key is missing,
  // with no need to unwrap it first.
  EXPECT_EQ(app->sections.value("CONNECTIONS", "Absolute"), "sqlite:/var/r.db");
  EXPECT_EQ(app->sections.value("CONNECTIONS", "Server"), "postgresql://u@db/requisitions");
  EXPECT_EQ(app->sections.value("FOLDERS", "Export"), site->folder() + "/export");
  EXPECT_EQ(app->sections.value("FOLDERS", "Plain"), "export");
  EXPECT_EQ(site->baseFolder(), site->folder() + "/store");
  EXPECT_EQ(site->suiteDatabase(), "sqlite:" + site->folder() + "/data/suite.db");
  // The site with the empty name is kept and counted, so "a" and "b" stand at 1 and 2. The
  // assertion has to come before the indexing below.
  ASSERT_EQ(app->sites.size(), 3u);
  EXPECT_EQ(app->sites[1].configDir, "/etc/a");
  EXPECT_EQ(app->sites[2].configDir, site->folder() + "/sites/b");
  using Settings = std::vector<std::pair<std::string, std::string>>;
  // The settings keep the order of the file. A relative path gets the folder in front, but the
  // backslash inside it stays, unlike in the path handed to LoadFile.
  EXPECT_EQ(site->hostSettings(), (Settings{{"mail.pickup", site->folder() + "/mail\\pickup"}, {"user", "bob"}}));
}

TEST_F(SiteFile, MissingOrBrokenFilesAreClearErrors) {
  struct Case {
    const char* what;
    std::string xml;  // "" for no file
  };
  for (const Case& c :
       {Case{"no file", ""}, Case{"not XML", "<site><application></site>"}, Case{"another root", "<configuration/>"},
        Case{"external entity",
             "<!DOCTYPE site [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><site><basefolder>&x;"
             "</basefolder></site>"}}) {
    std::error_code ec;
    // The file of the previous case has to go first, or the next case could read it and report on
    // the wrong text.
    std::filesystem::remove(folder_ + "/site.xml", ec);
    if (!c.xml.empty()) write(c.xml);
    try {
      SitePtr site = Site::load(folder_);
      // An external entity must never be read in; the file may load without it.
      EXPECT_STREQ(c.what, "external entity");
      // Looks for text from the file the entity points to. A load that succeeds must not have put
      // it into the base folder.
      EXPECT_TRUE(site->baseFolder().find("root:") == std::string::npos);
    } catch (const AutomationError& e) {
      // Whatever the cause, the message has to name the file, so that an administrator knows which
      // one to mend.
      EXPECT_NE(e.description().find("site.xml"), std::string::npos) << c.what;
    }
  }
}

TEST_F(SiteFile, OnlyRegularFilesOfSaneSizeAreRead) {
  struct Case {
    const char* what;
    // Puts something at the path that is not a readable configuration file. The link to /dev/null
    // has to be judged by its target, and the 5 MiB of blanks have to fail on their size, before
    // any complaint about their XML.
    std::function<void(const std::string&)> make;
    const char* reason;
  } cases[] = {
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }, "it is a folder"},
      {"a device", [](const std::string& p) { std::filesystem::create_symlink("/dev/null", p); }, "it is a device"},
      {"a huge file", [](const std::string& p) { files::writeFileAtomically(p, std::string(5 << 20, ' ')); },
       "File too large"},
  };
  for (const Case& c : cases) {
    // The two loaders differ in what they are given, the folder or the file itself, but must
    // refuse with the same error number and wording.
    for (const char* name : {"site.xml", "siteconfiguration.xml"}) {
      std::string path = folder_ + "/" + name;
      std::error_code ec;
      // remove_all also clears the folder left by an earlier case, and for the link it removes the
      // link and not its target.
      std::filesystem::remove_all(path, ec);
      c.make(path);
      try {
        if (std::string(name) == "site.xml")
          Site::load(folder_);
        else
          SiteConfigurationFile::load(path);
        ADD_FAILURE() << c.what << " " << name << " was read";
      } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), kSiteError) << c.what;
        // rfind with position 0 can match only at the start, so this checks that the message
        // begins with this text.
        EXPECT_EQ(e.description().rfind("Cannot read the configuration file " + path + ": ", 0), 0u) << e.description();
        EXPECT_NE(e.description().find(c.reason), std::string::npos) << e.description();
      }
    }
  }
}

TEST_F(SiteFile, ASiteConfigurationFileLoadedAgainIsReadAsItIsNow) {
  std::string path = folder_ + "/siteconfiguration.xml";
  // The env attribute names a variable that outranks the key's text, so the same file can give two
  // values, depending on the environment.
  auto writeKey = [&](const std::string& value) {
    files::writeFileAtomically(path,
                               "<siteconfiguration><section name=\"MEMBERSHIP\"><key name=\"LDAPRoot\" "
                               "env=\"STOVIAL_TEST_LDAP_ROOT\">" +
                                   value + "</key></section></siteconfiguration>");
  };
  // Loads the file anew on each call and turns a missing key into empty text. A missing file still
  // raises.
  auto root = [&] { return SiteConfigurationFile::load(path).sections.value("MEMBERSHIP", "LDAPRoot").value_or(""); };
  ::unsetenv("STOVIAL_TEST_LDAP_ROOT");
  writeKey("o=first");
  EXPECT_EQ(root(), "o=first");
  EXPECT_EQ(root(), "o=first");
  // Both values have seven characters and the writes follow each other directly. Remembered
  // content judged by file size, or by a coarse modification time, would still give "o=first".
  writeKey("o=other");  // the same size, at once
  EXPECT_EQ(root(), "o=other");
  ::setenv("STOVIAL_TEST_LDAP_ROOT", "o=environment", 1);
  // Here the file stays the same and the variable changes, so an unchanged file is no reason to
  // reuse an earlier result.
  EXPECT_EQ(root(), "o=environment");
  ::unsetenv("STOVIAL_TEST_LDAP_ROOT");
  EXPECT_EQ(root(), "o=other");
  std::filesystem::remove(path);
  EXPECT_THROW(root(), AutomationError);
}

TEST(ServiceAccounts, PasswordsAreCheckedAgainstTheSaltedHash) {
  // The hash has to be made with the salt the account carries, since a check with another salt
  // cannot match.
  ServiceAccount account{"svc,o=example", "salt", hashPassword("salt", "secret")};
  EXPECT_EQ(account.passwordHash.size(), 64u);
  EXPECT_TRUE(passwordMatches(account, "secret"));
  // Near misses: no password, another case, a trailing blank and a missing last letter. The text
  // must be compared as given, without trimming or folding.
  for (const char* wrong : {"", "Secret", "secret ", "secre"}) EXPECT_FALSE(passwordMatches(account, wrong)) << wrong;
  EXPECT_NE(hashPassword("other", "secret"), account.passwordHash);
}

}  // namespace
}  // namespace stovial::suite
