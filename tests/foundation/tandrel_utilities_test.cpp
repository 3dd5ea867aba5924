// Parameters, application links, documents written to folders, translated texts and user
// decimals on a sample site, with the requisition database on SQLite and on PostgreSQL.
#include "foundation/tandrel_utilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "foundation/lib_error_handling.h"
#include "foundation/lib_sql.h"
#include "platform/automation.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/thread_cache.h"
#include "suite/interfaces/text_service.h"
#include "suite/site.h"
#include "suite/stand_ins.h"
#include "support/errors.h"
#include "support/site_fixture.h"

namespace stovial::foundation {
namespace {

using testing::DbProvider;
using testing::requiredError;
using testing::SiteFixture;

// A text service that answers every label with a fixed text ("" for none).
class FixedTexts : public suite::ITextService {
 public:
  explicit FixedTexts(std::string text) : text_(std::move(text)) {}
  std::string GetText(const std::string& label, const std::string& locale) override {
    // Records every lookup in order, so a test can check both the locale passed on and the number
    // of calls.
    asked.push_back(label + "/" + locale);
    return text_;
  }
  std::vector<std::string> asked;

 private:
  std::string text_;
};

// Each test gets its own sample site for the database provider it runs on. The helpers change that
// site from outside the functions under test: rows by direct SQL, settings through site.xml, and
// components through the registry.
class TandrelUtilities : public ::testing::TestWithParam<DbProvider> {
 protected:
  void SetUp() override {
    // Skipping returns from SetUp with site_ still null, so TearDown must not use it.
    if (!testing::TestDatabase::available(GetParam())) GTEST_SKIP() << "STOVIAL_TEST_PG names no PostgreSQL server";
    site_ = std::make_unique<SiteFixture>(GetParam());
  }
  // Goes back to the real clock after every test, so a time fixed by one test does not reach the
  // next.
  void TearDown() override { sys::setClock(std::nullopt); }

  void sql(const std::string& text) { site_->execute(site_->requisitionConnectionString(), text); }
  // Rewrites site.xml and loads the configuration stand-in again.
  void editSite(const std::string& from, const std::string& to) {
    std::string path = site_->file("site.xml");
    std::string text = files::readFile(path);
    // A missing text stops only this helper and the calling test goes on. Every occurrence is
    // replaced, so the text passed in should be specific enough to match a single place.
    ASSERT_NE(text.find(from), std::string::npos) << from;
    files::writeFileAtomically(path, replaceAll(text, from, to));
    suite::registerConfiguration(site_->host(), suite::Site::load(site_->path()));
  }
  // Counts the creations of a component while keeping its stand-in.
  std::shared_ptr<int> countCreations(const std::string& progId) {
    // The count is shared with the registered factory, which may outlive this call. The component
    // must already be registered, because its entry is used to build the replacement.
    auto count = std::make_shared<int>(0);
    const ComponentRegistry::Entry* entry = site_->host().registry().find(progId);
    // Copies the factory before the same name is registered again, so the wrapper does not depend
    // on the old entry.
    ComponentFactory real = entry->factory;
    site_->host().registry().add(progId, entry->attribute, [count, real] {
      // Counts before creating, so a creation that fails is counted too.
      ++*count;
      return real();
    });
    return count;
  }
  // Recognises by their text the log entries written when a parameter is missing from the kept
  // table.
  size_t notActualErrors() const {
    size_t n = 0;
    for (const auto& e : site_->logEntries())
      if (e.message.find("Not an actual error") != std::string::npos) ++n;
    return n;
  }

  std::unique_ptr<SiteFixture> site_;
};

// ---- GetParameter and getParameterValue ----------------------------------------------------

TEST_P(TandrelUtilities, GetParameterReadsTheRowAfreshOnEveryCall) {
  std::string name = "SendFileWH", lower = "sendfilewh", days = "NonWorkingDay1";
  EXPECT_EQ(GetParameter(name), "warehouseorder.xml");
  EXPECT_EQ(GetParameter(lower), "warehouseorder.xml");  // the database compares without case
  EXPECT_EQ(GetParameter(days), "Saturday");
  // The row changes between two calls on the same thread; a kept value would still say Saturday.
  sql("UPDATE REQUISITIONPARAMETER SET PARAMVALUE = 'Friday' WHERE PARAMNAME = 'NonWorkingDay1'");
  EXPECT_EQ(GetParameter(days), "Friday");
}

TEST_P(TandrelUtilities, GetParameterFailsForAMissingRowOrANullValue) {
  // A row without a value must fail in the same way as a row that does not exist.
  sql("INSERT INTO REQUISITIONPARAMETER (PARAMNAME, PARAMVALUE) VALUES ('Empty', NULL)");
  for (std::string name : {"NoSuchParameter", "Empty"}) {
    AutomationError e = requiredError([&] { GetParameter(name); });
    EXPECT_NE(e.description().find(" METHOD: Malvor.RequisitionUtilities.GetParameter\r\n"), std::string::npos);
    EXPECT_NE(e.description().find(" INFO: ParamName = " + name + ".\r\n"), std::string::npos) << name;
  }
}

TEST_P(TandrelUtilities, AFailingGetParameterVotesAbort) {
  runInNewTransaction([&] {
    auto connection = getConnection();
    connection->Execute("INSERT INTO REQUISITIONPARAMETER (PARAMNAME, PARAMVALUE) VALUES ('Written', 'x')");
    std::string name = "NoSuchParameter";
    // The exception ends here and the unit of work returns normally, so only the abort vote cast
    // by GetParameter can undo the insert.
    EXPECT_THROW(GetParameter(name), AutomationError);
  });
  EXPECT_TRUE(site_
                  ->scalar(site_->requisitionConnectionString(),
                           "SELECT PARAMVALUE FROM REQUISITIONPARAMETER WHERE PARAMNAME = 'Written'")
                  .isEmpty());
}

TEST_P(TandrelUtilities, GetParameterValueKeepsTheTableForTheThread) {
  EXPECT_EQ(getParameterValue("RefetchApprovalRules"), "FALSE");
  EXPECT_EQ(getParameterValue("NUMBEROFDOCUMENTSTOPROCESS"), "10");
  // Both changes come after the first call has loaded the table, so this thread should see neither
  // of them.
  sql("INSERT INTO REQUISITIONPARAMETER (PARAMNAME, PARAMVALUE) VALUES ('AddedLater', 'x')");
  sql("UPDATE REQUISITIONPARAMETER SET PARAMVALUE = 'TRUE' WHERE PARAMNAME = 'RefetchApprovalRules'");
  EXPECT_EQ(getParameterValue("RefetchApprovalRules"), "FALSE");
  EXPECT_TRUE(site_->logEntries().empty());

  EXPECT_EQ(getParameterValue("AddedLater"), "");            // not seen by this thread
  EXPECT_EQ(getParameterValue("refetchapprovalrules"), "");  // names compare exactly
  EXPECT_EQ(notActualErrors(), 2u);
  EXPECT_NE(site_->logEntries().back().source.find("refetchapprovalrules"), std::string::npos);
  EXPECT_EQ(getParameterValue("refetchapprovalrules"), "");
  EXPECT_EQ(notActualErrors(), 3u);  // every call logs again
  std::string exact = "refetchapprovalrules";
  // The same name succeeds here, because this function asks the database, which ignores case and
  // already holds the new value.
  EXPECT_EQ(GetParameter(exact), "TRUE");
}

TEST_P(TandrelUtilities, GetParameterValueOnAnEmptyTableLogsNothing) {
  sql("DELETE FROM REQUISITIONPARAMETER");
  // An empty table gives "" without a log entry, unlike a missing name in a table that has rows.
  // Repeating the call shows that later calls stay silent as well.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(getParameterValue("RefetchApprovalRules"), "");
  EXPECT_TRUE(site_->logEntries().empty());
}

TEST_P(TandrelUtilities, AFailedFirstLoadLeavesNoHalfCache) {
  // The null value breaks the loading of the whole table, so even a lookup of another, intact
  // parameter fails.
  sql("INSERT INTO REQUISITIONPARAMETER (PARAMNAME, PARAMVALUE) VALUES ('Broken', NULL)");
  EXPECT_THROW(getParameterValue("RefetchApprovalRules"), AutomationError);
  sql("UPDATE REQUISITIONPARAMETER SET PARAMVALUE = 'mended' WHERE PARAMNAME = 'Broken'");
  // Had the rows read before the failure been kept, this lookup could find no Broken entry and
  // would return "".
  EXPECT_EQ(getParameterValue("Broken"), "mended");  // the table is read again
  EXPECT_EQ(getParameterValue("RefetchApprovalRules"), "FALSE");
}

// ---- getApplicationURL ---------------------------------------------------------------------

TEST_P(TandrelUtilities, ApplicationLinksFollowTheSslMode) {
  EXPECT_EQ(getApplicationURL(), "HTTP://localhost:8080/requisitions");
  struct Case {
    const char* mode;
    const char* url;
  };
  // Holds the element as it stands in site.xml at the moment. Each round replaces it and remembers
  // the new text, since the next edit has to find it.
  std::string current = "<key name=\"SSLMODE\">NONE</key>";
  // Only NONE, in upper or lower case, selects the plain link; any other text, including an empty
  // one, selects the HTTPS address.
  for (const Case& c : {Case{"none", "HTTP://localhost:8080/requisitions"},
                        Case{"SSL", "HTTPS://requisitions.example.com/requisitions"},
                        Case{" NONE", "HTTPS://requisitions.example.com/requisitions"},  // nothing is trimmed
                        Case{"", "HTTPS://requisitions.example.com/requisitions"}}) {
    std::string next = std::string("<key name=\"SSLMODE\">") + c.mode + "</key>";
    editSite(current, next);
    current = next;
    EXPECT_EQ(getApplicationURL(), c.url) << c.mode;
  }
}

// ---- writeToFile ---------------------------------------------------------------------------

TEST_P(TandrelUtilities, DocumentsAreWrittenUnderStampedNamesOneFilePerDocument) {
  // With the clock fixed, every name in this second gets the stamp 20260304050607, which forces
  // the names to collide.
  sys::setClock(sys::makeDate(2026, 3, 4, 5, 6, 7));
  std::string folder = site_->file("export");
  writeToFile("<a/>", folder, "order.xml");
  // The ending is dropped regardless of case, and the trailing backslash on the folder makes no
  // difference.
  writeToFile("<b/>", folder + "\\", "order.XML");  // same name: a file of its own
  writeToFile("<c/>", folder, "order");
  // Only .xml at the very end is dropped; in the middle of a name it stays.
  writeToFile("<d/>", folder, "order.xml.bak");
  sys::setClock(sys::makeDate(2026, 3, 4, 5, 6, 8));
  writeToFile("<e/>", folder, "order");
  using Names = std::vector<std::string>;
  // The three documents named order share one second and become the plain name, _1 and _2. One
  // second later the stamp differs, so no number is needed.
  EXPECT_EQ(files::listFiles(folder),
            (Names{"order.xml.bak20260304050607.xml", "order20260304050607.xml", "order20260304050607_1.xml",
                   "order20260304050607_2.xml", "order20260304050608.xml"}));
  std::string bytes = files::readFile(folder + "/order20260304050607_1.xml");
  // The file starts with the two-byte UTF-16 little-endian mark, followed by the encoded text, so
  // the raw bytes are compared here and the decoded text below.
  EXPECT_EQ(bytes, std::string("\xFF\xFE", 2) + files::utf8ToUtf16le("<b/>"));
  EXPECT_EQ(files::ReadTextFile(folder + "/order20260304050607.xml"), "<a/>");
}

TEST_P(TandrelUtilities, WriteToFileCreatesOneFolderLevel) {
  sys::setClock(sys::makeDate(2026, 1, 2, 3, 4, 5));
  // The folder is given with a backslash and found again with a slash, and the letter outside
  // ASCII checks that the text survives the encoding.
  writeToFile("<x>ä</x>", site_->file("export\\new"), "doc");
  EXPECT_EQ(files::ReadTextFile(site_->file("export/new/doc20260102030405.xml")), "<x>ä</x>");
  // Two levels are missing here, a and b. The call fails and must not leave the first of them
  // behind.
  AutomationError e = requiredError([&] { writeToFile("<x/>", site_->file("export/a/b"), "doc"); });
  EXPECT_NE(e.description().find(" METHOD: Malvor.RequisitionUtilities.writeToFile\r\n"), std::string::npos);
  EXPECT_FALSE(files::FolderExists(site_->file("export/a")));
}

TEST_P(TandrelUtilities, ADocumentOfATransactionIsNamedAtItsCommitAndGoneAtItsRollback) {
  sys::setClock(sys::makeDate(2026, 1, 2, 3, 4, 5));
  std::string folder = site_->file("export");
  EXPECT_TRUE(runInNewTransaction([&] {
    writeToFile("<kept/>", folder, "doc");
    ASSERT_EQ(files::listFiles(folder).size(), 1u);
    std::string temporary = files::listFiles(folder)[0];
    // Until the commit the document carries a temporary name: a tilde, the stem with its stamp,
    // and the ending .part.
    EXPECT_EQ(temporary.rfind("~doc20260102030405.", 0), 0u) << temporary;
    EXPECT_EQ(temporary.substr(temporary.size() - 5), ".part") << "no reader takes it for a document";
    EXPECT_EQ(unnamedDocuments(folder), std::vector<std::string>{files::joinPath(folder, temporary)});
  }));
  // The commit has renamed the file, so the temporary name is gone and no second copy remains.
  EXPECT_EQ(files::listFiles(folder), std::vector<std::string>{"doc20260102030405.xml"});
  // The exception leaves the unit of work and rolls it back, which has to remove the temporary
  // file of the second document.
  EXPECT_THROW(runInNewTransaction([&] {
                 writeToFile("<undone/>", folder, "doc");
                 throw AutomationError(5, "test", "the unit fails after its document");
               }),
               AutomationError);
  EXPECT_EQ(files::listFiles(folder), std::vector<std::string>{"doc20260102030405.xml"});
  EXPECT_TRUE(unnamedDocuments(folder).empty());
  // A folder that does not exist gives an empty list and no error.
  EXPECT_TRUE(unnamedDocuments(site_->file("no-such-folder")).empty());
  // Named at the commit with the first free name: a file of the same name written meanwhile stays.
  runInNewTransaction([&] {
    writeToFile("<second/>", folder, "doc");
    // The plain name is taken by the first document, so _1 would have been free when writeToFile
    // ran. Taking it before the commit shows that the number is chosen only then, which gives _2.
    files::writeFileAtomically(folder + "/doc20260102030405_1.xml", "another writer's");
  });
  EXPECT_EQ(files::readFile(folder + "/doc20260102030405_1.xml"), "another writer's");
  EXPECT_EQ(files::ReadTextFile(folder + "/doc20260102030405_2.xml"), "<second/>");
}

TEST_P(TandrelUtilities, AStemThatIsNoFileNameIsRefusedAndNothingWritten) {
  std::string folder = site_->file("export/stems");
  // Covers path separators of both kinds, the parent folder, and the control characters tab and
  // 0x7F. The hexadecimal escape ends before y because y is no hexadecimal digit.
  for (const std::string& stem : std::vector<std::string>{"../outside", "a/b", "a\\b", "..", "x\ty", "x\x7Fy"}) {
    SCOPED_TRACE(stem);
    AutomationError e = requiredError([&] { writeToFile("<x/>", folder, stem); });
    EXPECT_NE(e.description().find("cannot name a document"), std::string::npos) << e.description();
    // The stem is checked before the folder is created, so a refused call leaves no empty folder
    // either.
    EXPECT_FALSE(files::FolderExists(folder));
  }
  // A stem such as ../outside would have put its file one level up, so the parent folder is
  // inspected as well.
  std::vector<std::string> beside;
  for (const auto& name : files::listFiles(site_->file("export"))) beside.push_back(name);
  EXPECT_TRUE(beside.empty());
  // A dot inside the stem is allowed; the rule is not simply letters and digits.
  EXPECT_NO_THROW(writeToFile("<x/>", folder, "order.v2"));
}

TEST_P(TandrelUtilities, WritersCreatingAMissingFolderAtOnceAllSucceed) {
  constexpr int kWriters = 8;
  // Every round uses a folder that does not exist yet, so the race to create it is run a hundred
  // times.
  for (int round = 0; round < 100; ++round) {
    std::string folder = site_->file("export/round" + std::to_string(round));
    // One slot per thread: each writer touches only its own, and they are read after the joins, so
    // no lock is needed.
    std::vector<std::string> failures(kWriters);
    std::vector<std::thread> writers;
    std::atomic<int> ready{0};
    for (int i = 0; i < kWriters; ++i)
      writers.emplace_back([&, i] {
        // Each writer reports itself and then waits for the others, so that all eight reach the
        // missing folder at nearly the same time.
        ++ready;
        while (ready < kWriters) std::this_thread::yield();
        try {
          // The stems differ, so the writers compete only for the folder and not for file names.
          writeToFile("<x/>", folder, "doc" + std::to_string(i));
        } catch (const AutomationError& e) {
          failures[i] = e.description();
        }
      });
    for (auto& writer : writers) writer.join();
    for (const std::string& failure : failures) EXPECT_EQ(failure, "");
    EXPECT_EQ(files::listFiles(folder).size(), static_cast<size_t>(kWriters));
  }
}

// ---- Translated texts ----------------------------------------------------------------------

TEST_P(TandrelUtilities, TextsComeInTheUsersLanguageFromTheTable) {
  EXPECT_EQ(getI18N("alice", "SLBRE0308"), "Approved");
  EXPECT_EQ(getI18N("bruno", "SLBRE0308"), "Genehmigt");
  EXPECT_EQ(getI18N("bruno", "SLBRE0314"), "Abgelehnt");
  // An unknown label is no error: the text names the user, the locale and the code that were
  // looked up.
  EXPECT_EQ(getI18N("alice", "SLBRE9999"),
            "Label or Locale not known for user:alice locale: 1033 Message Code: SLBRE9999");
  EXPECT_EQ(getI18N("nobody", "   "), "");  // no lookup at all, so no logon of an unknown user
  // The same unknown user with a real code does need a logon, and that fails.
  AutomationError e = requiredError([&] { getI18N("nobody", "SLBRE0308"); });
  EXPECT_NE(e.description().find(" METHOD: Malvor.Requisition.getI18N\r\n"), std::string::npos);
}

TEST_P(TandrelUtilities, TheUsersLocaleIsKeptUntilAnotherUserIsNamed) {
  auto logons = countCreations("Dunmere.User");
  getI18N("alice", "SLBRE0308");
  getI18N("alice", "SLBRE0314");
  EXPECT_EQ(*logons, 1);
  // Only the last user is kept, so going to bruno and back to alice costs a logon each time: 1,
  // then 2, then 3.
  getI18N("bruno", "SLBRE0308");
  getI18N("alice", "SLBRE0308");
  EXPECT_EQ(*logons, 3);
}

TEST_P(TandrelUtilities, ABlankUserOnAFreshThreadHasLocaleZero) {
  auto logons = countCreations("Dunmere.User");
  // No user was named on this thread before, so the locale is still 0, for which the table has no
  // text.
  EXPECT_EQ(getI18N("", "SLBRE0308"), "Label or Locale not known for user: locale: 0 Message Code: SLBRE0308");
  EXPECT_EQ(*logons, 0);
}

TEST_P(TandrelUtilities, InsideAContextTheTextServiceAnswers) {
  auto service = std::make_shared<FixedTexts>("from the service");
  // Replaces the site's own text service with one that gives the same answer to everything, so its
  // text shows which source was used.
  site_->host().application()->SetValue(suite::kTextServiceName, Variant(service));
  runInNewTransaction([&] {
    EXPECT_EQ(getI18N("bruno", "SLBRE0308"), "from the service");
    DictionaryPtr texts = getMultipleI18N("bruno", Variant(VariantArray({Variant("SLBRE0308"), Variant("SLBRE0314")})));
    EXPECT_EQ(texts->Item(Variant("SLBRE0314")).toText(), "from the service");
  });
  // One entry from the single lookup and two from the multiple one, all with bruno's locale 1031.
  // The lookup after the transaction adds none, because it goes to the table.
  EXPECT_EQ(service->asked, (std::vector<std::string>{"SLBRE0308/1031", "SLBRE0308/1031", "SLBRE0314/1031"}));
  EXPECT_EQ(getI18N("bruno", "SLBRE0308"), "Genehmigt");  // outside a context: the table

  // A service that answers "" counts as not knowing the label, so the usual message takes its
  // place.
  auto silent = std::make_shared<FixedTexts>("");
  site_->host().application()->SetValue(suite::kTextServiceName, Variant(silent));
  runInNewTransaction([&] {
    EXPECT_EQ(getI18N("bruno", "SLBRE0308"),
              "Label or Locale not known for user:bruno locale: 1031 Message Code: SLBRE0308");
    EXPECT_THROW(getMultipleI18N("bruno", Variant(VariantArray({Variant("SLBRE0308"), Variant("SLBRE0308")}))),
                 AutomationError);  // a label twice
  });

  // Without a service, a lookup inside a context fails; it does not fall back to the table.
  site_->host().application()->SetValue(suite::kTextServiceName, Variant());
  runInNewTransaction([&] {
    AutomationError e = requiredError([&] { getI18N("bruno", "SLBRE0308"); });
    EXPECT_NE(e.description().find(" METHOD: Malvor.Requisition.getI18N\r\n"), std::string::npos);
  });
}

TEST_P(TandrelUtilities, TheSampleTextServiceAnswersInsideAContext) {
  // No service is put in place here, so the answers come from the one that the sample site
  // provides.
  runInNewTransaction([&] {
    EXPECT_EQ(getI18N("bruno", "SLBRE0314"), "Abgelehnt");
    EXPECT_EQ(getI18N("alice", "SLBRE0310"), "Being approved");
  });
}

TEST_P(TandrelUtilities, SeveralTextsInOneLookup) {
  auto labels = [](std::vector<const char*> codes) {
    std::vector<Variant> items;
    for (const char* c : codes) items.push_back(Variant(c));
    return Variant(VariantArray(std::move(items)));
  };
  DictionaryPtr texts = getMultipleI18N("bruno", labels({"SLBRE0308", "SLBRE0314", "SLBRE9999"}));
  std::vector<std::string> got;
  for (const auto& [key, item] : texts->entries()) got.push_back(key.toText() + "=" + item.toText());
  // Sorted so that the comparison does not depend on the order in which the dictionary lists its
  // entries.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{
                     "SLBRE0308=Genehmigt", "SLBRE0314=Abgelehnt",
                     "SLBRE9999=Label or Locale not known for user:bruno locale: 1031 Message Code: SLBRE9999"}));
  EXPECT_EQ(getMultipleI18N("alice", labels({"SLBRE2351"}))->Count(), 1);
  // An empty list of labels gives an empty dictionary and no error.
  EXPECT_EQ(getMultipleI18N("alice", labels({}))->Count(), 0);
  // Labels with quotes enter the statement as data.
  EXPECT_EQ(getMultipleI18N("alice", labels({"x' OR '1'='1"}))->Count(), 1);
}

TEST_P(TandrelUtilities, DefaultLanguageTexts) {
  EXPECT_EQ(getDefaultI18N("SLBRE2621"), "No ERP back end is linked to the warehouse.");
  EXPECT_EQ(getDefaultI18N("  "), "");
  // The message has no user part, because only the configured default locale is involved.
  EXPECT_EQ(getDefaultI18N("SLBRE9999"), "Label or Locale not known for locale: 1033 Message Code: SLBRE9999");
}

TEST_P(TandrelUtilities, WithoutADefaultLanguageTheConfigurationIsReadOnEveryCall) {
  const std::string key = "<key name=\"DEFAULTLANGUAGE\">1031</key>";
  // Removes the setting entirely, which leaves the default locale at 0.
  editSite("<key name=\"DEFAULTLANGUAGE\">1033</key>", "");
  EXPECT_EQ(getDefaultI18N("SLBRE0308"), "Label or Locale not known for locale: 0 Message Code: SLBRE0308");
  // Puts the new key directly behind the opening tag, since the old element is no longer there to
  // be replaced.
  editSite("<section name=\"COMMONPARAMETERS\">", "<section name=\"COMMONPARAMETERS\">" + key);
  EXPECT_EQ(getDefaultI18N("SLBRE0308"), "Genehmigt");  // read again while it was 0
  // The file now says 1033, yet German text still comes back: a locale other than 0 is kept, while
  // 0 was looked up again.
  editSite(key, "<key name=\"DEFAULTLANGUAGE\">1033</key>");
  EXPECT_EQ(getDefaultI18N("SLBRE0308"), "Genehmigt");  // then kept for the thread
}

// ---- getInUserDecimals ---------------------------------------------------------------------

TEST_P(TandrelUtilities, NumbersTakeTheUsersDecimalSymbol) {
  struct Case {
    const char* user;
    Variant number;
    const char* text;
  };
  // For bruno every point becomes a comma, so 1.234.5 turns into 1,234,5; existing commas stay as
  // they are. Surrounding blanks are removed, even for a blank user. An unknown user causes no
  // error here and gets the number unchanged.
  for (const Case& c : {Case{"bruno", Variant("1234.5"), "1234,5"}, Case{"bruno", Variant("1.234.5"), "1,234,5"},
                        Case{"bruno", Variant(1234.5), "1234,5"}, Case{"bruno", Variant(" 12.5 "), "12,5"},
                        Case{"bruno", Variant("1,234"), "1,234"}, Case{"alice", Variant("1234.5"), "1234.5"},
                        Case{"", Variant(" 1234.5 "), "1234.5"}, Case{"nobody", Variant("1.5"), "1.5"}})
    EXPECT_EQ(getInUserDecimals(c.user, c.number), c.text) << c.user << " " << c.number.toText();
}

TEST_P(TandrelUtilities, TheUsersNumberFormatIsKeptWhileItIsKnown) {
  auto asked = countCreations("Vorlith.User");
  getInUserDecimals("bruno", Variant("1.5"));
  getInUserDecimals("bruno", Variant("2.5"));
  EXPECT_EQ(*asked, 1);
  // One creation for bruno and two for nobody make 3; a user without a known format is asked for
  // again on each call.
  getInUserDecimals("nobody", Variant("1.5"));  // format 0 is not kept
  getInUserDecimals("nobody", Variant("1.5"));
  EXPECT_EQ(*asked, 3);
}

TEST_P(TandrelUtilities, AServerWithACommaGivesPointsToPointUsers) {
  sys::RegionalSettings settings;
  // Reverses the usual direction: numbers now arrive with a comma, which must become a point for
  // alice and stay for bruno.
  settings.decimalSymbol = ",";
  sys::setRegionalSettings(settings);
  // Drops what the thread has kept so far, so that nothing from before the change of settings is
  // used.
  clearThreadCaches();
  EXPECT_EQ(getInUserDecimals("alice", Variant("1234,5")), "1234.5");
  EXPECT_EQ(getInUserDecimals("bruno", Variant("1234,5")), "1234,5");
  // TearDown resets only the clock, so the regional settings are put back here.
  sys::setRegionalSettings(std::nullopt);
}

STOVIAL_DB_TEST_SUITE(TandrelUtilities);

}  // namespace
}  // namespace stovial::foundation
