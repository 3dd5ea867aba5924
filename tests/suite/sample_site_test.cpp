// The sample site that `stovial init` lays out.
#include "suite/sample_site.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <set>

#include "foundation/lib_sql.h"
#include "foundation/lib_userlib.h"
#include "platform/automation.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/thread_cache.h"
#include "records/registration.h"
#include "suite/stand_ins.h"
#include "support/run_cli.h"
#include "support/site_fixture.h"

namespace stovial::suite {
namespace {

using stovial::testing::CliRun;
using stovial::testing::runCli;

namespace fs = std::filesystem;
using testing::DbProvider;
using testing::SiteFixture;

// Throws on failure because the ASSERT macros work only in functions that return void. The caller
// has to remove the folder.
std::string temporaryFolder() {
  std::string pattern = sys::tempFolder() + "stovial-init-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  return pattern;
}

TEST(SampleSite, LaysOutTheSitesFilesAndFolders) {
  SiteFixture site;
  for (const char* folder : {"data", "sites/main", "mail/pickup", "mail/drop", "export", "attachments", "log"})
    EXPECT_TRUE(files::FolderExists(site.file(folder))) << folder;
  for (const char* file :
       {"site.xml", "sites/main/siteconfiguration.xml", "data/requisition.db", "data/catalog.db", "data/suite.db"})
    EXPECT_TRUE(files::FileExists(site.file(file))) << file;
  // The configuration holds the membership password, so group and others may have no access at
  // all.
  auto perms = fs::status(site.file("sites/main/siteconfiguration.xml")).permissions();
  EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  // Laying out a second site in the same folder has to fail, as it would otherwise overwrite the
  // first one's data.
  EXPECT_THROW(createSampleSite(site.path()), AutomationError);  // a site is there already
}

TEST(SampleSite, SettingsOfTheHost) {
  SiteFixture site;
  EXPECT_EQ(site.host().setting("site"), site.path());
  EXPECT_EQ(site.host().setting("log.file"), site.file("log/stovial.log"));
  EXPECT_EQ(site.host().setting("mail.pickup"), site.file("mail/pickup"));
  EXPECT_EQ(site.host().setting("mail.drop.main"), site.file("mail/drop"));
  // The drop folder is found under mail.drop.main, while the plain name reads as an empty string.
  EXPECT_EQ(site.host().setting("mail.drop"), "");
  EXPECT_EQ(site.host().setting("user"), "fatima");
  EXPECT_EQ(site.host().setting("organisation"), "example");
  EXPECT_TRUE(site.host().application()->Value("I18NMessageManager").isObject());
  for (const char* progId :
       {"Orvane.Configuration", "Orvane.Log", "Dunmere.User", "Dunmere.Members", "Vorlith.User",
        "Vorlith.BusinessPartner", "Ferrol.Product", "Ferrol.Property", "Ferrol.UNSPSC", "Ostrel.DataFunctions",
        "Quenvar.ErrorLog", "Wendric.Approval", "CDONTS.NewMail", "CDO.DropDirectory"}) {
    // ASSERT ends the test here, so CreateObject is not tried on a name that is not registered.
    ASSERT_TRUE(site.host().registry().contains(progId)) << progId;
    // The log is checked only for being registered. The others also have to create an object that
    // has a type library.
    if (std::string(progId) != "Orvane.Log") {
      EXPECT_TRUE(CreateObject(progId)->typeLibrary()) << progId;
    }
  }
}

// Builds a new site for every test and provider, so the checks see the data exactly as it was laid
// out.
class SampleData : public ::testing::TestWithParam<DbProvider> {
 protected:
  void SetUp() override {
    if (!testing::TestDatabase::available(GetParam())) GTEST_SKIP() << "STOVIAL_TEST_PG names no PostgreSQL server";
    site_ = std::make_unique<SiteFixture>(GetParam());
  }
  // Reads the requisition database. The product test passes the catalog's connection string
  // itself, because on SQLite the catalog is a file of its own.
  std::vector<std::vector<Variant>> requisition(const std::string& sql) {
    return site_->rows(site_->requisitionConnectionString(), sql);
  }
  std::unique_ptr<SiteFixture> site_;
};

TEST_P(SampleData, EveryTextExistsInEnglishAndGermanAndIsNotBlank) {
  // Collects the locales found for each label. Comparing the whole set with 1031 and 1033 catches
  // a missing translation as well as a locale too many.
  std::map<std::string, std::set<int32_t>> locales;
  for (const auto& row : requisition("SELECT LABEL, LOCALEID, TEXT FROM I18NTEXT")) {
    locales[row[0].toText()].insert(row[1].toInt32());
    EXPECT_FALSE(trimBlanks(row[2].toText()).empty()) << row[0].toText();
  }
  EXPECT_GE(locales.size(), 100u);
  for (const auto& [label, ids] : locales) EXPECT_EQ(ids, (std::set<int32_t>{1031, 1033})) << label;
  // The label goes into the SQL text as it is, so it must not contain a quote. The first row is
  // read without a check, so the text has to exist.
  auto word = [&](const char* label, int locale) {
    return requisition("SELECT TEXT FROM I18NTEXT WHERE LABEL = '" + std::string(label) +
                       "' AND LOCALEID = " + std::to_string(locale))[0][0]
        .toText();
  };
  EXPECT_EQ(word("SLBRE0308", 1033), "Approved");
  EXPECT_EQ(word("SLBRE0314", 1031), "Abgelehnt");
}

TEST_P(SampleData, ParametersAndDocumentRules) {
  std::map<std::string, std::string> parameters;
  for (const auto& row : requisition("SELECT PARAMNAME, PARAMVALUE FROM REQUISITIONPARAMETER"))
    parameters[row[0].toText()] = row[1].toText();
  // The whole map is compared, so a parameter added to the sample data has to be added here too.
  // SendDirectoryWH holds the full path of the site's export folder.
  EXPECT_EQ(parameters, (std::map<std::string, std::string>{{"NUMBEROFDOCUMENTSTOPROCESS", "10"},
                                                            {"NonWorkingDay1", "Saturday"},
                                                            {"NonWorkingDay2", "Sunday"},
                                                            {"RefetchApprovalRules", "FALSE"},
                                                            {"SendDirectoryWH", site_->file("export")},
                                                            {"SendFileWH", "warehouseorder.xml"}}));
  // Each rule becomes "commodity:target:type". A null commodity code is shown as "*", and a rule
  // with neither flag set as "publisher", so a row of null, false, false and 1 reads
  // "*:publisher:1".
  std::vector<std::string> rules;
  for (const auto& row :
       requisition("SELECT COMMODITYCODE, TOERPSYSTEM, SENDTOFILE, REQUISITIONTYPE FROM DOCUMENTRULES "
                   "ORDER BY DOCUMENTRULEID"))
    rules.push_back((row[0].isNull() ? std::string("*") : row[0].toText()) + ":" + (row[1].toBool() ? "erp" : "") +
                    (row[2].toBool() ? "file" : "") + (!row[1].toBool() && !row[2].toBool() ? "publisher" : "") + ":" +
                    row[3].toText());
  EXPECT_EQ(rules, (std::vector<std::string>{"PAPER:file:1", "PPE:erp:1", "*:publisher:1"}));
}

TEST_P(SampleData, ProductsAndTheirStates) {
  auto rows =
      site_->rows(site_->catalogConnectionString(),
                  "SELECT PRODUCTID, COMMODITYCODE, PRODUCTEXPIRYDATE, DISABLED FROM PRODUCT ORDER BY PRODUCTID");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0][1].toText(), "PAPER");
  EXPECT_EQ(rows[1][1].toText(), "PPE");
  // The third product expired yesterday, counted from the current day, so the sample has an
  // expired product whatever the date.
  EXPECT_EQ(rows[2][2].toDate().days, sys::today().days - 1);
  EXPECT_TRUE(rows[3][3].toBool());
  // Follows the commodity PPE through its property group to the properties in that group, of which
  // there have to be two.
  EXPECT_EQ(site_
                ->scalar(site_->catalogConnectionString(),
                         "SELECT COUNT(*) FROM PROPSBYPROPGROUP G JOIN COMMODITY C ON C.PROPERTYGROUPID = "
                         "G.PROPERTYGROUPID WHERE C.COMMODITYCODE = 'PPE'")
                .toInt32(),
            2);
  EXPECT_EQ(site_->scalar(site_->catalogConnectionString(), "SELECT COUNT(*) FROM PROPERTYENUM WHERE PROPERTYID = 1")
                .toInt32(),
            4);
}

STOVIAL_DB_TEST_SUITE(SampleData);

// Requisition and catalog share one database on the server, while the suite's own data stays in a
// SQLite file in the site's folder.
TEST(SampleSite, OnPostgreSQLTheRequisitionAndCatalogDatabasesLiveOnTheServer) {
  if (!testing::TestDatabase::available(DbProvider::PostgreSQL)) GTEST_SKIP() << "STOVIAL_TEST_PG names no server";
  SiteFixture site(DbProvider::PostgreSQL);
  EXPECT_EQ(site.requisitionConnectionString().rfind("postgresql://", 0), 0u);
  EXPECT_EQ(site.catalogConnectionString(), site.requisitionConnectionString());
  EXPECT_EQ(site.suiteConnectionString(), "sqlite:" + site.file("data/suite.db"));
  EXPECT_FALSE(files::FileExists(site.file("data/requisition.db")));
  // A user can still be loaded in this mixed setup, here one with the German locale.
  EXPECT_EQ(foundation::UL_CreateUO("bruno")->Locale(), "1031");
}

// The database paths have to come from the folder that the site is opened in. A full path kept
// from the time of creation would still point to the old folder after the rename.
TEST(SampleSite, ASiteCanBeMovedAsAWhole) {
  std::string root = temporaryFolder();
  std::string first = root + "/first", moved = root + "/moved";
  createSampleSite(first, SampleSiteOptions{"", "known-password"});
  fs::rename(first, moved);
  {
    Host host;
    HostScope scope(host);
    SitePtr site = registerStandIns(host, moved);
    EXPECT_EQ(site->requisitionConnectionString(), "sqlite:" + moved + "/data/requisition.db");
    // Without this the user could come from what the thread cached for a site used earlier, and
    // the check would say nothing about the moved files.
    clearThreadCaches();
    EXPECT_EQ(foundation::UL_CreateUO("alice")->Locale(), "1033");
    // Cleared again before the host ends and the folder is deleted, so nothing cached from this
    // site reaches a later test.
    clearThreadCaches();
  }
  fs::remove_all(root);
}

// What a thread has cached must not outlive a change of the current site. No step clears the
// caches before the end, so the connection has to follow the host, and the host's site, by itself.
TEST(SampleSite, AThreadThatTurnsToAnotherSiteReadsThatSite) {
  std::string root = temporaryFolder();
  createSampleSite(root + "/first");
  createSampleSite(root + "/second");
  // Opens a connection the way the business code does and tells which database it leads to. It is
  // closed again, so a later call has to ask for one anew.
  auto connectionString = [] {
    auto connection = foundation::getConnection();
    std::string text = connection->ConnectionString();
    connection->Close();
    return text;
  };
  std::string firstDatabase, secondDatabase;
  {
    Host first, second;
    HostScope scope(first);
    firstDatabase = registerStandIns(first, root + "/first")->requisitionConnectionString();
    EXPECT_EQ(connectionString(), firstDatabase);
    // Registering a site on a host that is not current must leave the thread on the first site.
    secondDatabase = registerStandIns(second, root + "/second")->requisitionConnectionString();  // not current here
    EXPECT_EQ(connectionString(), firstDatabase);
    {
      // The inner scope makes the second host current, and its end brings the first one back,
      // which the check after the block confirms.
      HostScope inner(second);
      EXPECT_EQ(connectionString(), secondDatabase);
    }
    EXPECT_EQ(connectionString(), firstDatabase);
  }
  {
    Host again;
    // The scope is entered before the site is registered, so the site changes under a host that is
    // already current.
    HostScope scope(again);
    registerStandIns(again, root + "/second");  // the current host turns to the second site
    EXPECT_EQ(connectionString(), secondDatabase);
  }
  clearThreadCaches();
  fs::remove_all(root);
}

TEST(SampleSite, TheCommandLaysOutASiteAndRunsOnIt) {
  std::string root = temporaryFolder();
  std::string dir = root + "/site";
  CliRun init = runCli("init " + dir);
  EXPECT_EQ(init.status, 0) << init.out;
  EXPECT_NE(init.out.find("Created the sample site in " + dir), std::string::npos);
  std::string configuration = files::readFile(dir + "/sites/main/siteconfiguration.xml");
  // The search text is 25 characters long, 23 for the name and 2 for the quote and bracket, so
  // start is the first character of the password. The password ends before the next "<".
  size_t start = configuration.find("STOVIAL_MEMBERSHIP_CODE\">") + 25;
  std::string password = configuration.substr(start, configuration.find('<', start) - start);
  // The length is checked first because an empty password would be found in every output and make
  // the next check meaningless.
  ASSERT_GE(password.size(), 32u);
  EXPECT_EQ(init.out.find(password), std::string::npos);

  // The arguments are given as a JSON array, and the answer is one line of JSON with the result
  // and the arguments changed by reference, here none.
  CliRun call = runCli("--site " + dir + " call Vorlith.User.GetEmailAddress '[\"alice\"]'");
  EXPECT_EQ(call.status, 0) << call.out;
  EXPECT_EQ(call.out, "{\"result\": \"alice@example.com\", \"byref\": {}}\n");
  EXPECT_NE(runCli("call Ostrel.DataFunctions.GetDecimalSymbol '[2]'").status, 0);  // no site: no stand-ins
  ::setenv("STOVIAL_SITE", dir.c_str(), 1);
  CliRun withEnvironment = runCli("call Ostrel.DataFunctions.GetDecimalSymbol '[2]'");
  ::unsetenv("STOVIAL_SITE");
  EXPECT_EQ(withEnvironment.out, "{\"result\": \",\", \"byref\": {}}\n");

  EXPECT_EQ(runCli("init " + dir).status, 1);  // a site is there already
  // Status 2 stands for a command line that is incomplete, here without a folder or without a
  // value after --postgres. Status 1 above is for a command that was understood but failed.
  EXPECT_EQ(runCli("init").status, 2);
  EXPECT_EQ(runCli("init " + dir + " --postgres").status, 2);
  fs::remove_all(root);
}

}  // namespace
}  // namespace stovial::suite
