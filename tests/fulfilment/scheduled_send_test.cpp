// The scheduled send on the sample site: baskets approved by SQL, one unit of work per basket.
#include <gtest/gtest.h>

#include <sstream>

#include "fulfilment/send_fixture.h"
#include "platform/db/schema.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/text.h"
#include "records/enums.h"
#include "records/requisition_t.h"
#include "support/errors.h"

namespace stovial::fulfilment {
namespace {

using Kind = records::BasketSendOutcome::Kind;

// Drives the scheduled send from the choice of baskets to the state they end in. The tests approve
// baskets, change header, line, parameter or error log rows by SQL, then run the component and
// compare its report with the states, exported files, entries and mails. Throughout, 23 is the
// state of an approved basket and 25 that of a sent one. An entry in the error log keeps a basket
// out of later runs, which is why many tests end with another run.
class ScheduledSend : public SendSite {
 protected:
  records::SendReport run() {
    records::SendReport report;
    CreateObjectAs<records::RequisitionT>(records::kRequisitionTProgId)->run(report);
    return report;
  }
};

TEST_P(ScheduledSend, APaperBasketIsExportedAndLeavesTheSendInState25) {
  EXPECT_TRUE(run().baskets.empty()) << "no approved basket: a quiet run";
  int32_t id = approvedBasket("alice", {100});
  records::SendReport report = run();
  ASSERT_EQ(report.baskets.size(), 1u);
  EXPECT_EQ(report.baskets[0].kind, Kind::Sent);
  EXPECT_EQ(report.baskets[0].documents, 1);
  EXPECT_EQ(report.baskets[0].label, std::to_string(id) + "-AL");
  EXPECT_EQ(filesIn("export").size(), 1u);
  EXPECT_EQ(headerStatus(id), 25);
  EXPECT_EQ(lineStatus(id, 1), 25);
  // The header writes a log row of its own, recognised by its missing line number.
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONLOG WHERE LOGSTATUS = 25 AND REQUISITIONLINENUMBER IS NULL"), 1);
  EXPECT_TRUE(run().baskets.empty());
}

// Sets stand on their own here: the paper line goes out and ends in 25, while the ERP line stays
// in 23. The header stays in 23 too, because not every line has left.
TEST_P(ScheduledSend, AnErpSetOfABackEndWithoutOrdersIsHeldBackWhileTheBasketsOtherSetsAreSent) {
  int32_t id = approvedBasket("alice", {100, 200});
  execute("UPDATE REQUISITIONLINE SET WAREHOUSECODE = 'WH3' WHERE REQUISITIONLINENUMBER = 2");  // a VK4 back end
  records::SendReport report = run();
  ASSERT_EQ(report.baskets.size(), 1u);
  EXPECT_EQ(report.baskets[0].kind, Kind::HeldBack);
  EXPECT_EQ(report.baskets[0].documents, 1);
  EXPECT_NE(report.baskets[0].text.find("ERP back end of warehouse WH3 (VK4, integration server 2) takes no orders"),
            std::string::npos)
      << report.baskets[0].text;
  bool logged = false;
  for (const auto& entry : site_->logEntries())
    logged = logged || entry.message.find("takes no orders") != std::string::npos;
  EXPECT_TRUE(logged) << "an operator log entry";
  EXPECT_EQ(lineStatus(id, 1), 25);
  EXPECT_EQ(lineStatus(id, 2), 23);
  EXPECT_EQ(headerStatus(id), 23);
  EXPECT_EQ(entries(id).size(), 1u);
  EXPECT_EQ(site_->pickupMails().size(), 1u);
  EXPECT_TRUE(run().baskets.empty()) << "held back by its entry";
}

TEST_P(ScheduledSend, LinesWithoutARuleAreMailedOnceAndLoggedOneByOne) {
  execute("DELETE FROM DOCUMENTRULES WHERE DOCUMENTRULEID = 3");
  int32_t id = approvedBasket("alice", {100, 100, 100});
  execute("UPDATE REQUISITIONLINE SET COMMODITYCODE = 'INK', DOCUMENTRULEID = NULL WHERE REQUISITIONLINENUMBER > 1");
  records::SendReport report = run();
  ASSERT_EQ(report.baskets.size(), 1u);
  EXPECT_EQ(report.baskets[0].kind, Kind::HeldBack);
  std::vector<std::string> logged = entries(id);
  // Two lines fail, which gives two entries but a single mail that names both.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0], std::to_string(id) + " - AL-2 - no document rule applies to the line");
  ASSERT_EQ(site_->pickupMails().size(), 1u);
  std::string mail = files::readFile(site_->pickupMails()[0]);
  EXPECT_NE(mail.find("Requisition not sent " + std::to_string(id) + " - AL"), std::string::npos) << mail;
  EXPECT_NE(mail.find(std::to_string(id) + " - AL-3"), std::string::npos) << mail;
  // A line without a rule stops the basket before any set is sent, unlike a set that the ERP
  // refuses, where the other sets still go out.
  EXPECT_EQ(lineStatus(id, 1), 23) << "the basket is not sent at all";
  EXPECT_TRUE(filesIn("export").empty());
  EXPECT_TRUE(run().baskets.empty());
}

TEST_P(ScheduledSend, APastOrMissingRequiredDateStopsTheBasketWithoutMail) {
  struct Case {
    std::string dateRequired, text;
  };
  // The date is joined into the SQL as it is, so the first case carries its own quotes and NULL
  // has none.
  for (const Case& c : {Case{"'" + sys::formatDateOnly(DateValue{sys::today().days - 1}) + " 00:00:00'",
                             "the date required has passed"},
                        Case{"NULL", "no required date"}}) {
    SCOPED_TRACE(c.dateRequired);
    int32_t id = approvedBasket("alice", {100, 100});
    execute("UPDATE REQUISITIONLINE SET DATEREQUIRED = " + c.dateRequired +
            " WHERE REQUISITIONID = " + std::to_string(id) + " AND REQUISITIONLINENUMBER = 2");
    records::SendReport report = run();
    // The basket of the first case is still approved in the second round but is held by its entry,
    // so the report names only the new one.
    ASSERT_EQ(report.baskets.size(), 1u);
    EXPECT_EQ(report.baskets[0].kind, Kind::HeldBack);
    EXPECT_EQ(entries(id), (std::vector<std::string>{std::to_string(id) + "-AL-2:" + c.text}));
    EXPECT_EQ(lineStatus(id, 1), 23);
  }
  EXPECT_TRUE(site_->pickupMails().empty());
}

TEST_P(ScheduledSend, ARejectedLineDoesNotKeepTheBasketInTheSend) {
  int32_t id = approvedBasket("alice", {100, 100});
  execute("UPDATE REQUISITIONLINE SET LINESTATUS = 24 WHERE REQUISITIONLINENUMBER = 2");
  run();
  EXPECT_EQ(lineStatus(id, 1), 25);
  EXPECT_EQ(lineStatus(id, 2), 24);
  EXPECT_EQ(headerStatus(id), 25);
}

TEST_P(ScheduledSend, TheNumberOfDocumentsToProcessLimitsARunLowestIdsFirst) {
  execute("UPDATE REQUISITIONPARAMETER SET PARAMVALUE = '3' WHERE PARAMNAME = 'NUMBEROFDOCUMENTSTOPROCESS'");
  std::vector<int32_t> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(approvedBasket("alice", {100}));
  records::SendReport first = run();
  // With a limit of 3, five baskets need two runs, 3 and then 2. The first run must take the
  // lowest ids, in ascending order.
  ASSERT_EQ(first.baskets.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(first.baskets[i].requisitionId, ids[i]);
  EXPECT_EQ(run().baskets.size(), 2u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONHEADER WHERE HEADERSTATUS = 25"), 5);
}

TEST_P(ScheduledSend, AFailingBasketIsLoggedAndRolledBackWhileTheOthersAreSent) {
  int32_t good1 = approvedBasket("alice", {100});
  int32_t bad = approvedBasket("alice", {100});
  int32_t good2 = approvedBasket("alice", {100});
  // A header without a user makes this basket fail during its send. It lies between two good ones,
  // so the test also shows that the run goes on after a failure.
  execute("UPDATE REQUISITIONHEADER SET USERID = NULL WHERE REQUISITIONID = " + std::to_string(bad));
  records::SendReport report;
  auto sender = CreateObjectAs<records::RequisitionT>(records::kRequisitionTProgId);
  // The error is raised only after all three baskets have been tried, and its text counts the
  // failures. The report is the caller's own, so it is still complete after the exception.
  AutomationError error = testing::requiredError([&] { sender->run(report); });
  EXPECT_NE(error.description().find("1 of 3 baskets"), std::string::npos) << error.description();
  ASSERT_EQ(report.baskets.size(), 3u);
  EXPECT_EQ(report.baskets[1].kind, Kind::Failed);
  EXPECT_EQ(headerStatus(good1), 25);
  EXPECT_EQ(headerStatus(good2), 25);
  EXPECT_EQ(headerStatus(bad), 23);
  EXPECT_EQ(lineStatus(bad, 1), 23);
  // The entry is there although the basket's unit of work was rolled back, so it does not belong
  // to that unit. It is also what keeps the next run from trying the basket again.
  std::vector<std::string> logged = entries(bad);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].rfind("The send failed: ", 0), 0u);
  EXPECT_FALSE(site_->logEntries().empty());
  EXPECT_EQ(filesIn("export").size(), 2u);
  EXPECT_TRUE(run().baskets.empty()) << "nothing is sent twice";
  EXPECT_EQ(filesIn("export").size(), 2u);
}

TEST_P(ScheduledSend, ADirectCallSkipsABasketThatIsNotApproved) {
  int32_t id = approvedBasket("alice", {100});
  // Only the header loses its approval; the lines stay in 23. The send must therefore look at the
  // header's state and report the basket as skipped.
  execute("UPDATE REQUISITIONHEADER SET HEADERSTATUS = 22");
  records::SendReport report;
  CreateObjectAs<records::RequisitionT>(records::kRequisitionTProgId)
      ->SendBasketsWH(Variant(VariantArray({Variant(id)})), report);
  ASSERT_EQ(report.baskets.size(), 1u);
  EXPECT_EQ(report.baskets[0].kind, Kind::Skipped);
  EXPECT_EQ(lineStatus(id, 1), 23);
  // An array without items is a valid argument that does nothing, here by a call through the
  // method's name.
  EXPECT_NO_THROW(CreateObject(records::kRequisitionTProgId)->invoke("SendBasketsWH", {Variant(VariantArray())}));
}

TEST_P(ScheduledSend, LinesOfOneWarehouseWorkCentreCostCentreAndRuleTravelTogether) {
  int32_t id = approvedBasket("alice", {100, 100, 100});
  execute("UPDATE REQUISITIONLINE SET LINECOSTCENTER = 'CC200' WHERE REQUISITIONLINENUMBER = 2");
  execute("UPDATE REQUISITIONLINE SET WAREHOUSECODE = NULL WHERE REQUISITIONLINENUMBER = 1");
  execute("UPDATE REQUISITIONLINE SET WAREHOUSECODE = '' WHERE REQUISITIONLINENUMBER = 3");
  records::SendReport report = run();
  ASSERT_EQ(report.baskets.size(), 1u);
  EXPECT_EQ(report.baskets[0].documents, 2);
  std::vector<std::string> written = filesIn("export");
  ASSERT_EQ(written.size(), 2u);
  std::string first = files::ReadTextFile(site_->file("export/" + written[0]));
  std::string label = std::to_string(id) + "-AL-";
  EXPECT_NE(first.find("<Id>" + label + "1</Id>"), std::string::npos);
  EXPECT_NE(first.find("<Id>" + label + "3</Id>"), std::string::npos);
  EXPECT_EQ(first.find("<Id>" + label + "2</Id>"), std::string::npos);
  EXPECT_EQ(headerStatus(id), 25);
}

TEST_P(ScheduledSend, ARefusedAttachmentPathHoldsThePublishedSetBack) {
  int32_t id = approvedBasket("alice", {100, 100});
  execute("UPDATE REQUISITIONLINE SET COMMODITYCODE = 'OFFICE', DOCUMENTRULEID = NULL WHERE REQUISITIONLINENUMBER = 2");
  execute(
      "INSERT INTO REQUISITIONATTACHEDFILE (REQUISITIONID, REQUISITIONERPREFIX, REQUISITIONLINENUMBER, "
      "REQUISITIONFILENAME, REQUISITIONFILEDESCRIPTION, INTERNALATTACHMENT) VALUES (" +
      std::to_string(id) + ", 'AL', 2, '..', 'outside', 0)");
  records::SendReport report = run();
  ASSERT_EQ(report.baskets.size(), 1u);
  EXPECT_EQ(report.baskets[0].kind, Kind::HeldBack);
  EXPECT_NE(report.baskets[0].text.find("attachment"), std::string::npos) << report.baskets[0].text;
  EXPECT_EQ(lineStatus(id, 1), 25) << "the basket's other set is sent";
  EXPECT_EQ(lineStatus(id, 2), 23);
  EXPECT_EQ(entries(id).size(), 1u);
  // The publisher's folder stays completely empty, so the path is checked before a document id is
  // taken or anything is written.
  EXPECT_TRUE(filesIn("publisher").empty()) << "nothing is published";
}

TEST_P(ScheduledSend, OnlyTypeTwoEntriesOfTheSystemHoldABasketBack) {
  int32_t held = approvedBasket("alice", {100});
  int32_t other = approvedBasket("alice", {100});
  // The first number is the source and the second the type; both must be 2 to hold a basket. Each
  // entry of the other basket has only one of them right, so checking a single column would hold
  // it by mistake.
  execute("INSERT INTO ERRORLOG (ERRORMESSAGEID, ERRORSOURCE, ERRORTYPE, ERRORTEXT) VALUES ('" + std::to_string(held) +
          "-AL', 2, 2, 'held'), ('" + std::to_string(other) + "-AL', 2, 1, 'other type'), ('" + std::to_string(other) +
          "-AL', 1, 2, 'other source')");
  records::SendReport report = run();
  ASSERT_EQ(report.baskets.size(), 1u);
  EXPECT_EQ(report.baskets[0].requisitionId, other);
  EXPECT_EQ(headerStatus(held), 23);
}

TEST_P(ScheduledSend, AnEntryHoldsTheBasketWhoseIdAndDashBeginItsMessageId) {
  struct Case {
    std::string messageId;  // "ID" stands for the basket's id
    bool holds;
  };
  // The id must start the text and be followed at once by a dash. "ID0-AL" belongs to a longer id,
  // for example 120 against 12, and the percent sign in "ID-%" is an ordinary character. What
  // follows the dash does not matter.
  for (const Case& c : {Case{"ID-AL", true}, Case{"ID-", true}, Case{"ID-AL-3", true}, Case{"ID-%", true},
                        Case{"ID-al", true}, Case{"ID", false}, Case{"0ID-AL", false}, Case{" ID-AL", false},
                        Case{"ID0-AL", false}, Case{"-ID-AL", false}, Case{"ID AL", false}}) {
    SCOPED_TRACE(c.messageId);
    int32_t id = approvedBasket("alice", {100});
    std::string messageId = replaceAll(c.messageId, "ID", std::to_string(id));
    execute("INSERT INTO ERRORLOG (ERRORMESSAGEID, ERRORSOURCE, ERRORTYPE, ERRORTEXT) VALUES ('" + messageId +
            "', 2, 2, 'entry')");
    records::SendReport report = run();
    // Baskets of earlier rounds do not disturb the count: they are either sent or still held by
    // their own entry.
    EXPECT_EQ(report.baskets.size(), c.holds ? 0u : 1u);
    EXPECT_EQ(headerStatus(id), c.holds ? 23 : 25);
  }
}

TEST_P(ScheduledSend, HeldBackBasketsBeforeTheOthersLeaveTheRunItsNumber) {
  execute("UPDATE REQUISITIONPARAMETER SET PARAMVALUE = '2' WHERE PARAMNAME = 'NUMBEROFDOCUMENTSTOPROCESS'");
  std::vector<int32_t> ids;
  for (int i = 0; i < 6; ++i) ids.push_back(approvedBasket("alice", {100}));
  // The first, second and fourth baskets are held by entries, and the third is excluded below by
  // its type. Only the last two are left for a limit of 2. If the limit were applied before the
  // held ones are left out, the run would pick the first two and send nothing.
  for (size_t i : {0, 1, 3})
    execute("INSERT INTO ERRORLOG (ERRORMESSAGEID, ERRORSOURCE, ERRORTYPE, ERRORTEXT) VALUES ('" +
            std::to_string(ids[i]) + "-AL', 2, 2, 'held')");
  // Entries of baskets that are not approved or do not exist hold nothing back.
  execute(
      "INSERT INTO ERRORLOG (ERRORMESSAGEID, ERRORSOURCE, ERRORTYPE, ERRORTEXT) VALUES ('999999-AL', 2, 2, "
      "'gone'), (NULL, 2, 2, 'no id'), ('', 2, 2, 'blank')");
  execute("UPDATE REQUISITIONHEADER SET REQUISITIONTYPE = 2 WHERE REQUISITIONID = " + std::to_string(ids[2]));
  records::SendReport first = run();
  ASSERT_EQ(first.baskets.size(), 2u);
  EXPECT_EQ(first.baskets[0].requisitionId, ids[4]);
  EXPECT_EQ(first.baskets[1].requisitionId, ids[5]);
  EXPECT_TRUE(run().baskets.empty());
  EXPECT_EQ(headerStatus(ids[2]), 23) << "not a warehouse basket";
}

TEST_P(ScheduledSend, TheSelectionsIndexesAreOnTheSiteAndCanBeAddedToAnEarlierOne) {
  const std::vector<std::string> names{"REQUISITIONHEADER_HEADERSTATUS_REQUISITIONTYPE_REQUISITIONID",
                                       "ERRORLOG_ERRORTYPE_ERRORSOURCE_ERRORMESSAGEID"};
  // The two databases list their indexes in different catalogues. PostgreSQL folds unquoted names
  // to lower case, so the name is lowered for its query, while SQLite keeps the letters as
  // written.
  bool sqlite = site_->provider() == testing::DbProvider::SQLite;
  auto present = [&](const std::string& name) {
    return count(sqlite ? "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = '" + name + "'"
                        : "SELECT COUNT(*) FROM pg_indexes WHERE schemaname = current_schema() AND indexname = '" +
                              lowerCase(name) + "'") == 1;
  };
  // The script's statements that may run again on a database made without them.
  std::vector<std::string> again;
  std::string statement;
  std::stringstream script(db::providerScript(db::providerOf(requisitionDb()), "requisition"));
  // The script is cut into statements by lines: lines that start with "--" are dropped, and a
  // statement ends with the line that contains a semicolon. Only statements that create one of the
  // two indexes are kept.
  for (std::string line; std::getline(script, line);) {
    if (line.rfind("--", 0) == 0) continue;
    statement += line + "\n";
    if (line.find(';') == std::string::npos) continue;
    for (const std::string& name : names)
      if (statement.rfind("CREATE INDEX IF NOT EXISTS " + name, 0) == 0) again.push_back(statement);
    statement.clear();
  }
  // Without this check a renamed index or a changed wording in the script would leave fewer
  // statements, and the rest would test less than it seems to.
  ASSERT_EQ(again.size(), names.size());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(present(name));
    execute("DROP INDEX " + name);
    EXPECT_FALSE(present(name));
  }
  // Running them twice shows that IF NOT EXISTS makes a repetition harmless.
  for (int i = 0; i < 2; ++i)
    for (const std::string& sql : again) execute(sql);
  for (const std::string& name : names) EXPECT_TRUE(present(name)) << name;
}

TEST_P(ScheduledSend, ANumberOfDocumentsToProcessBelowOneTakesTheDefaultTen) {
  // One basket more than the default makes the limit visible: 10 are sent and 1 stays in state 23.
  for (int i = 0; i < 11; ++i) approvedBasket("alice", {100});
  for (std::string value : {"-1", "0", "-32768", "", "NULL"}) {
    SCOPED_TRACE(value);
    execute("UPDATE REQUISITIONPARAMETER SET PARAMVALUE = " + (value == "NULL" ? value : "'" + value + "'") +
            " WHERE PARAMNAME = 'NUMBEROFDOCUMENTSTOPROCESS'");
    // Baskets sent in the round before are put back to approved, header and lines alike, so that
    // each value starts again with eleven.
    execute("UPDATE REQUISITIONHEADER SET HEADERSTATUS = 23");
    execute("UPDATE REQUISITIONLINE SET LINESTATUS = 23");
    records::SendReport report = run();
    EXPECT_EQ(report.baskets.size(), 10u);
    EXPECT_EQ(report.failures(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONHEADER WHERE HEADERSTATUS = 23"), 1);
  }
}

TEST_P(ScheduledSend, ADirectCallRefusesAnArgumentThatNamesNoBasketBeforeSendingAny) {
  int32_t id = approvedBasket("alice", {100});
  // This id is far above the single basket made here, so no basket has it.
  int32_t missing = id + 1000;
  struct Case {
    std::string name;
    Variant ids;
  };
  // The pairs with a good id are the telling ones: if the array were checked item by item while
  // sending, the good basket would already be gone when the bad item is met. Both orders of good
  // and missing are tried.
  for (const Case& c :
       {Case{"a number", Variant(id)}, Case{"a text", Variant(std::to_string(id))}, Case{"Empty", Variant()},
        Case{"Null", Variant::null()},
        Case{"a good and a missing id", Variant(VariantArray({Variant(id), Variant(missing)}))},
        Case{"a missing and a good id", Variant(VariantArray({Variant(missing), Variant(id)}))},
        Case{"an id that is no number", Variant(VariantArray({Variant(id), Variant("basket")}))},
        Case{"an Empty item", Variant(VariantArray({Variant(id), Variant()}))},
        Case{"a Null item", Variant(VariantArray({Variant(id), Variant::null()}))},
        Case{"two dimensions", Variant(VariantArray({VariantArray::Bounds{0, 1}, VariantArray::Bounds{0, 1}}))}}) {
    SCOPED_TRACE(c.name);
    records::SendReport report;
    auto sender = CreateObjectAs<records::RequisitionT>(records::kRequisitionTProgId);
    EXPECT_EQ(testing::errorNumber([&] { sender->SendBasketsWH(c.ids, report); }), records::eInvalidParameter);
    EXPECT_TRUE(report.baskets.empty());
    // The call by name has no report argument and must refuse the same arguments with the same
    // error number.
    EXPECT_EQ(
        testing::errorNumber([&] { CreateObject(records::kRequisitionTProgId)->invoke("SendBasketsWH", {c.ids}); }),
        records::eInvalidParameter);
  }
  // The states are read after all cases, so one case that had sent the basket would show here.
  EXPECT_EQ(lineStatus(id, 1), 23);
  EXPECT_EQ(headerStatus(id), 23);
  EXPECT_TRUE(filesIn("export").empty());
  records::SendReport report;
  CreateObjectAs<records::RequisitionT>(records::kRequisitionTProgId)
      ->SendBasketsWH(Variant(VariantArray({Variant(std::to_string(id))})), report);
  ASSERT_EQ(report.baskets.size(), 1u);
  EXPECT_EQ(report.baskets[0].kind, Kind::Sent);
}

// The tests above are parameterised by database provider and run only through this instantiation.
STOVIAL_DB_TEST_SUITE(ScheduledSend);

}  // namespace
}  // namespace stovial::fulfilment
