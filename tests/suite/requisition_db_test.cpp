// Stand-ins that work on the requisition database: the user error log and the text service, on
// SQLite and on PostgreSQL, inside and outside the caller's transaction.
#include <gtest/gtest.h>

#include "foundation/lib_general.h"
#include "foundation/lib_sql.h"
#include "platform/automation.h"
#include "platform/db/sql_format.h"
#include "suite/interfaces/error_log.h"
#include "suite/interfaces/text_service.h"
#include "support/site_fixture.h"

namespace stovial::suite {
namespace {

using testing::DbProvider;
using testing::SiteFixture;

class RequisitionDatabase : public ::testing::TestWithParam<DbProvider> {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so site_ may stay null here without being
    // used.
    if (!testing::TestDatabase::available(GetParam())) GTEST_SKIP() << "STOVIAL_TEST_PG names no PostgreSQL server";
    site_ = std::make_unique<SiteFixture>(GetParam());
  }
  // The keys are the column names of the ERRORLOG table. The default source of 2 is also the
  // source that the RemoveEntries calls below pass, so entries made with defaults are within their
  // reach.
  static DictionaryPtr entry(const std::string& id, int32_t source = 2, const std::string& text = "problem") {
    auto e = Dictionary::create();
    e->Add(Variant("ERRORMESSAGEID"), Variant(id));
    e->Add(Variant("ERRORSOURCE"), Variant(source));
    e->Add(Variant("ERRORTEXT"), Variant(text));
    e->Add(Variant("ERRORTYPE"), Variant(int16_t{2}));
    return e;
  }
  // Gives each row as "id/source", for example "12-AL/2", in the order of ERRORLOGID. The expected
  // lists below rely on that order.
  std::vector<std::string> messageIds() {
    std::vector<std::string> ids;
    for (const auto& row : site_->rows(site_->requisitionConnectionString(),
                                       "SELECT ERRORMESSAGEID, ERRORSOURCE FROM ERRORLOG ORDER BY ERRORLOGID"))
      ids.push_back(row[0].toText() + "/" + row[1].toText());
    return ids;
  }
  std::unique_ptr<SiteFixture> site_;
};

TEST_P(RequisitionDatabase, WriteStoresOneRowWithTheEntrysValues) {
  auto log = CreateObjectAs<IErrorLog>(kErrorLogProgId);
  DictionaryPtr e = entry("12-AL", 2, "12-AL-1:the date required has passed");
  log->Write(e);
  auto rows = site_->rows(site_->requisitionConnectionString(),
                          "SELECT ERRORMESSAGEID, ERRORSOURCE, ERRORTEXT, ERRORTYPE, ERRORDATE FROM ERRORLOG");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].toText(), "12-AL");
  EXPECT_EQ(rows[0][1].toInt32(), 2);
  EXPECT_EQ(rows[0][2].toText(), "12-AL-1:the date required has passed");
  EXPECT_EQ(rows[0][3].toInt32(), 2);
  // The entry carries no date, so the error log has to fill in ERRORDATE itself.
  EXPECT_FALSE(rows[0][4].isNull());
  // A null dictionary is refused with an error.
  DictionaryPtr nothing;
  EXPECT_THROW(log->Write(nothing), AutomationError);
}

TEST_P(RequisitionDatabase, TheErrorLogCommitsAndRollsBackWithTheCallersTransaction) {
  // The function ends without an error, so the transaction commits and the caller's row and the
  // error log's row both stay.
  runInNewTransaction([&] {
    // The caller's own statement and the error log's share the transaction's session.
    auto connection = foundation::getConnection();
    connection->Execute("INSERT INTO ERRORLOG (ERRORMESSAGEID, ERRORSOURCE) VALUES ('1-CALLER', 2)");
    auto log = foundation::gen_getComponentAs<IErrorLog>(kErrorLogProgId);
    DictionaryPtr e = entry("1-KEPT");
    log->Write(e);
  });
  EXPECT_EQ(messageIds(), (std::vector<std::string>{"1-CALLER/2", "1-KEPT/2"}));

  // The error log adds one row and removes another before the caller fails. Both changes have to
  // be undone and the error has to reach the code outside, so the list afterwards equals the one
  // before.
  EXPECT_THROW(runInNewTransaction([&] {
                 auto log = foundation::gen_getComponentAs<IErrorLog>(kErrorLogProgId);
                 DictionaryPtr e = entry("2-UNDONE");
                 log->Write(e);
                 log->RemoveEntries(2, "1-KEPT");
                 raiseRuntimeError(vberr::kInvalidProcedureCall, "the caller fails");
               }),
               AutomationError);
  EXPECT_EQ(messageIds(), (std::vector<std::string>{"1-CALLER/2", "1-KEPT/2"}));
}

// Created plainly inside a transaction that has written, the error log works on the caller's
// session: it neither waits for the caller's lock nor commits on its own.
TEST_P(RequisitionDatabase, APlainlyCreatedErrorLogWorksInTheCallersTransaction) {
  // This log is created outside the transaction and used on both sides of it. Its first Write
  // stands on its own and stays, while its Write inside the transaction is undone with the rest.
  auto log = CreateObjectAs<IErrorLog>(kErrorLogProgId);
  DictionaryPtr kept = entry("1-KEPT");
  log->Write(kept);
  // SetAbort raises nothing, so the outcome shows only in the false that runInNewTransaction
  // returns.
  EXPECT_FALSE(runInNewTransaction([&] {
    // The caller writes first and so holds its lock before the error log starts. A log on a second
    // connection would have to wait for a transaction that cannot end before the log returns.
    foundation::getConnection()->Execute("INSERT INTO ERRORLOG (ERRORMESSAGEID, ERRORSOURCE) VALUES ('2-CALLER', 2)");
    auto inside = CreateObjectAs<IErrorLog>(kErrorLogProgId);
    inside->RemoveEntries(2, "1-KEPT");
    DictionaryPtr e = entry("3-UNDONE");
    log->Write(e);
    GetObjectContext()->SetAbort();
  }));
  EXPECT_EQ(messageIds(), (std::vector<std::string>{"1-KEPT/2"}));
}

TEST_P(RequisitionDatabase, RemoveEntriesMatchesEveryFormOfTheLabel) {
  // The ids lie close together, so a match that is too wide removes a neighbour: "12-ALX" if the
  // end is open, "12-AXL" if the underscore stands for any character. The last entry has source 1
  // and has to survive every key.
  const std::vector<std::string> all = {"12-AL/2",  "12-ALX/2", "123-AL/2", "12-A_L/2",
                                        "12-AXL/2", "12-A%L/2", "12-AL/1"};
  struct Case {
    std::string key;
    std::vector<std::string> left;
  };
  // A key may be plain, in other letter case, quoted as an SQL text or escaped as a key text. A
  // percent sign matches any run of characters unless a backslash precedes it. An underscore
  // stands for itself: "12-A_%" removes "12-A_L" and leaves "12-AL", which a one-character
  // wildcard would also have matched.
  const std::vector<Case> cases = {
      {"12-AL", {"12-ALX/2", "123-AL/2", "12-A_L/2", "12-AXL/2", "12-A%L/2", "12-AL/1"}},
      {"12-al", {"12-ALX/2", "123-AL/2", "12-A_L/2", "12-AXL/2", "12-A%L/2", "12-AL/1"}},
      {db::sqlFormat().Text("12-AL"), {"12-ALX/2", "123-AL/2", "12-A_L/2", "12-AXL/2", "12-A%L/2", "12-AL/1"}},
      {db::sqlFormat().KeyText("12-A_L"), {"12-AL/2", "12-ALX/2", "123-AL/2", "12-AXL/2", "12-A%L/2", "12-AL/1"}},
      {"12-%", {"123-AL/2", "12-AL/1"}},
      {"12-A\\%%", {"12-AL/2", "12-ALX/2", "123-AL/2", "12-A_L/2", "12-AXL/2", "12-AL/1"}},
      {"12-A_%", {"12-AL/2", "12-ALX/2", "123-AL/2", "12-AXL/2", "12-A%L/2", "12-AL/1"}},
      {"99-ZZ", all},
  };
  auto log = CreateObjectAs<IErrorLog>(kErrorLogProgId);
  for (const Case& c : cases) {
    site_->execute(site_->requisitionConnectionString(), "DELETE FROM ERRORLOG");
    for (const auto& id : all) {
      // "12-AL/1" splits at the slash into the id "12-AL" and the source 1.
      DictionaryPtr e = entry(id.substr(0, id.find('/')), std::stoi(id.substr(id.find('/') + 1)));
      log->Write(e);
    }
    log->RemoveEntries(2, c.key);
    EXPECT_EQ(messageIds(), c.left) << c.key;
  }
}

TEST_P(RequisitionDatabase, ErrorTextsAndTheTextServiceReadTheTranslatedTexts) {
  auto log = CreateObjectAs<IErrorLog>(kErrorLogProgId);
  EXPECT_EQ(log->GetErrorText("SLBRE2380"), "The date required of a line has passed.");
  // An unknown label comes back as itself, whereas the text service below answers an unknown label
  // with an empty text.
  EXPECT_EQ(log->GetErrorText("SLBRE9999"), "SLBRE9999");

  auto service = site_->host().application()->Value(kTextServiceName).as<ITextService>();
  ASSERT_TRUE(service);
  struct Case {
    const char* label;
    const char* locale;
    const char* text;
  };
  // The label's letter case and blanks around the locale do not matter. A locale without texts and
  // one that is no number both give an empty text, not an error.
  for (const Case& c : {Case{"SLBRE0308", "1033", "Approved"}, Case{"SLBRE0308", "1031", "Genehmigt"},
                        Case{"slbre0314", "1031", "Abgelehnt"}, Case{"SLBRE0314", " 1033 ", "Rejected"},
                        Case{"SLBRE0308", "1036", ""}, Case{"SLBRE9999", "1033", ""}, Case{"SLBRE0308", "en", ""}})
    EXPECT_EQ(service->GetText(c.label, c.locale), c.text) << c.label << " " << c.locale;
}

// Tests written with TEST_P run only once their suite is instantiated with parameters, here the
// database providers.
STOVIAL_DB_TEST_SUITE(RequisitionDatabase);

}  // namespace
}  // namespace stovial::suite
