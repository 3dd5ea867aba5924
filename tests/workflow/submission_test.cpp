// Submission for approval on the sample site: each outcome of the state table, the required
// date, the product check, submission on behalf of others, one unit of work per basket, and
// the road of a basket through both approval steps.
#include <gtest/gtest.h>

#include <tuple>

#include "platform/system.h"
#include "records/enums.h"
#include "suite/interfaces/catalog.h"
#include "support/fake_suite.h"
#include "workflow_site.h"

namespace stovial::workflow {
namespace {

using testing::errorNumber;

class Submission : public testing::WorkflowSite {
 protected:
  std::vector<std::string> basketEntries(int32_t id) {
    std::vector<std::string> out;
    // Entries for single lines are left out by the NULL condition. A row reads
    // "user:status:sequence", with "*" when the entry is the active one, as in "carla:23:I1*".
    for (const auto& row : rows("SELECT USERID, APPROVALSTATUS, SEQUENCENUMBER, PROGRESS FROM APPROVALENTRY WHERE "
                                "REQUISITIONLINENUMBER IS NULL AND REQUISITIONID = " +
                                std::to_string(id) + " ORDER BY SEQUENCENUMBER"))
      out.push_back(row[0].toText() + ":" + row[1].toText() + ":" + row[2].toText() + (row[3].toBool() ? "*" : ""));
    return out;
  }
  int32_t current(const std::string& user) {
    return count("SELECT COUNT(*) FROM CURRENTHEADERS WHERE USERID = '" + user + "'");
  }
  int32_t errorEntries() { return count("SELECT COUNT(*) FROM ERRORLOG WHERE ERRORSOURCE = 2"); }
  // The day alone, with offset -1 for yesterday; callers add the time of day they need.
  std::string dayText(double offset) { return sys::formatDateOnly(DateValue{sys::today().days + offset}); }
};

struct OutcomeCase {
  const char* name;
  std::vector<int32_t> products;
  int32_t replaceSecond;                                // product id put on line 2 afterwards, or 0
  std::vector<std::pair<int32_t, int32_t>> extraRules;  // (document type, status) on every office
  bool withoutSampleRules;
  // Expected for the header and for all lines of the basket alike.
  int32_t after;
  std::vector<std::string> entries;
  std::vector<std::string> mailsTo;
};

TEST_P(Submission, EachOutcomeOfTheStateTable) {
  // In the first case alice gets two mails. In the third the approving rule names no approver, so
  // the user part of ":22:X9" is empty.
  const OutcomeCase cases[] = {
      {"a product fails", {100, 200}, 400, {}, false, 24, {"alice:21:I0"}, {"alice@example.com", "alice@example.com"}},
      {"a rule rejects", {100}, 0, {{5, 21}}, false, 24, {}, {"alice@example.com"}},
      {"every rule approves", {100}, 0, {{5, 22}}, true, 23, {":22:X9"}, {"alice@example.com"}},
      {"approval required", {100, 200}, 0, {}, false, 22, {"carla:23:I1*", "dmitri:23:X1"}, {"carla@example.com"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rules of an earlier case would otherwise take part in this one.
    executeSuite("DELETE FROM APPROVALRULE WHERE RULEID >= 10");
    if (c.withoutSampleRules)
      executeSuite("UPDATE APPROVALRULE SET OFFICEDESCRIPTION = 'Nowhere' WHERE RULEID IN (1, 2)");
    int32_t ruleId = 10;
    for (const auto& [type, status] : c.extraRules) rule(ruleId++, type, "", status == 22 ? "" : "erik", "X9", status);
    int32_t id = basket("alice", c.products);
    // Changed after the basket was made, so it is the submission that meets the failing product.
    if (c.replaceSecond)
      execute("UPDATE REQUISITIONLINE SET PRODUCTID = " + std::to_string(c.replaceSecond) +
              " WHERE REQUISITIONLINENUMBER = 2");
    // Makes the basket alice's current one, so that the submission can be seen to remove it from
    // there.
    execute("INSERT INTO CURRENTHEADERS (USERID, REQUISITIONTYPE, REQUISITIONID) VALUES ('alice', 1, " +
            std::to_string(id) + ")");
    // The creation of the basket has left log entries of its own; with them gone, front() is the
    // first state the submission wrote.
    execute("DELETE FROM REQUISITIONLOG");
    mails();
    submit("alice", {id});
    EXPECT_EQ(headerStatus(id), c.after);
    for (int32_t line = 1; line <= static_cast<int32_t>(c.products.size()); ++line) {
      EXPECT_EQ(lineStatus(id, line), c.after) << line;
      // The log begins with 22 whatever the outcome, so a basket enters the workflow before it is
      // approved or rejected.
      EXPECT_EQ(logStates(id, line).front(), 22) << line;
    }
    EXPECT_EQ(logStates(id, 0).front(), 22);
    EXPECT_EQ(basketEntries(id), c.entries);
    EXPECT_EQ(recipients(mails()), c.mailsTo);
    EXPECT_EQ(current("alice"), 0);
    // The rules live in the suite's database and not in the basket, so the change has to be undone
    // before the next case.
    executeSuite("UPDATE APPROVALRULE SET OFFICEDESCRIPTION = 'Main Office' WHERE RULEID IN (1, 2)");
  }
}

TEST_P(Submission, AFailingProductIsNamedInTheEntryAndOnItsLine) {
  int32_t id = basket("alice", {100, 200});
  execute("UPDATE REQUISITIONLINE SET PRODUCTID = 400 WHERE REQUISITIONLINENUMBER = 2");
  submit("alice", {id});
  // The basket's entry puts " - " before the reason, while the line's own entry has the reason
  // alone.
  EXPECT_EQ(scalar("SELECT DESCRIPTION FROM APPROVALENTRY WHERE REQUISITIONLINENUMBER IS NULL").toText(),
            " - The product is disabled: Stapler");
  EXPECT_EQ(scalar("SELECT DESCRIPTION FROM APPROVALENTRY WHERE REQUISITIONLINENUMBER = 2").toText(),
            "The product is disabled: Stapler");
  // The line whose product is in order gets no entry, although the basket is rejected as a whole.
  EXPECT_EQ(count("SELECT COUNT(*) FROM APPROVALENTRY WHERE REQUISITIONLINENUMBER = 1"), 0);
}

// A catalog whose query finds product 100 failing now though its expiry lies earlier today.
class ExpiredThisMorning : public suite::IProduct {
 public:
  CollectionPtr GetProduct(int32_t&) override {
    auto product = Collection::create();
    product->Add(Variant("Copy paper A4"), "PRODUCTDESCRIPTION");
    return product;
  }
  suite::CatalogResultSetPtr QueryCommodity(const Variant&, const std::string&, int32_t, const Variant&,
                                            const std::string&) override {
    return nullptr;
  }
  std::string GetManufacturer(int32_t&) override { return ""; }
  suite::CatalogResultSetPtr QueryProducts(const Variant&, const std::string&, int32_t, const std::string&,
                                           const std::string&, const std::string&, const std::string&) override {
    // Dates are counted in days, so 1.0 / 86400 is one second.
    DateValue thisMorning{sys::now().days - 1.0 / 86400};
    // The product is not disabled and has no effectivity date, so its expiry is the one thing that
    // can reject it.
    return std::make_shared<testing::FakeCatalogResultSet>(
        std::vector<std::string>{"PRODUCTID", "PRODUCTDESCRIPTION", "PRODUCTEFFECTIVITYDATE", "PRODUCTEXPIRYDATE",
                                 "DISABLED"},
        std::vector<std::vector<Variant>>{
            {Variant(100), Variant("Copy paper A4"), Variant::null(), Variant(thisMorning), Variant(false)}});
  }
};

TEST_P(Submission, AProductExpiredEarlierTodayStillRejectsWithAReason) {
  int32_t id = basket("alice", {100});
  // Registered after the basket was made, so the replaced catalog serves the submission and not
  // the creation.
  site_->host().registry().add(suite::kProductProgId, TransactionAttribute::Supports,
                               [] { return std::make_shared<ExpiredThisMorning>(); });
  submit("alice", {id});
  EXPECT_EQ(headerStatus(id), 24);
  // The query reports the product as failing because of the time of day. A comparison by date
  // alone would find nothing wrong with it and leave the entry without a reason.
  EXPECT_EQ(scalar("SELECT DESCRIPTION FROM APPROVALENTRY WHERE REQUISITIONLINENUMBER IS NULL").toText(),
            " - The product has expired: Copy paper A4");
}

TEST_P(Submission, APastRequiredDateGetsOneErrorEntryAndNoSubmission) {
  int32_t id = basket("alice", {100, 200});
  // A stored prefix with a trailing blank names the same entries.
  execute("UPDATE REQUISITIONHEADER SET REQUISITIONERPREFIX = 'AL '");
  execute("UPDATE REQUISITIONLINE SET REQUISITIONERPREFIX = 'AL '");
  // The last second of yesterday is the latest moment that still counts as past.
  execute("UPDATE REQUISITIONLINE SET DATEREQUIRED = '" + dayText(-1) + " 23:59:59' WHERE REQUISITIONLINENUMBER = 2");
  execute("INSERT INTO ERRORLOG (ERRORMESSAGEID, ERRORSOURCE, ERRORTYPE, ERRORTEXT) VALUES ('" + std::to_string(id) +
          "-AL', 2, 2, 'an earlier problem')");
  // With the log empty, the check below shows that the refused submission wrote no state at all.
  execute("DELETE FROM REQUISITIONLOG");
  // The second pass removes the first pass's entry (the escaped key) before it writes its own.
  submit("alice", {id});
  submit("alice", {id});
  // The earlier problem and the entry of the first pass have both been replaced, so repeated
  // attempts do not pile up.
  EXPECT_EQ(errorEntries(), 1);
  EXPECT_EQ(scalar("SELECT ERRORTEXT FROM ERRORLOG").toText(), "The date required of a line has passed.");
  // The key is written without the blank stored after the prefix, or a later pass would not find
  // the entry by it.
  EXPECT_EQ(scalar("SELECT ERRORMESSAGEID FROM ERRORLOG").toText(), std::to_string(id) + "-AL");
  EXPECT_EQ(headerStatus(id), 21);
  EXPECT_TRUE(logStates(id, 0).empty());
  EXPECT_TRUE(mails().empty());

  // A line due today does not block, and the submission removes the stale entry (the quoted key).
  execute("UPDATE REQUISITIONLINE SET DATEREQUIRED = '" + dayText(0) + " 00:00:00'");
  // Midnight today has already gone by, so the submission has to compare days and not times.
  submit("alice", {id});
  EXPECT_EQ(errorEntries(), 0);
  EXPECT_EQ(headerStatus(id), 22);
}

TEST_P(Submission, OnlyTheRequisitionerTheCreatorOrAnAdministratorSubmits) {
  int32_t own = basket("bruno", {100});
  int32_t alices = basket("alice", {100});
  // Baskets are submitted in the order given: bruno's own is finished before the error for alice's
  // is raised, and it stays submitted.
  int32_t error = errorNumber([&] { submit("bruno", {own, alices}); });
  EXPECT_EQ(error, records::eOnlyRequisitionerCanUpdate);
  EXPECT_EQ(headerStatus(own), 22);
  EXPECT_EQ(headerStatus(alices), 21);
  EXPECT_EQ(count("SELECT COUNT(*) FROM APPROVALENTRY WHERE REQUISITIONID = " + std::to_string(alices)), 0);

  execute("UPDATE REQUISITIONHEADER SET REQCREATEDBY = 'bruno' WHERE REQUISITIONID = " + std::to_string(alices));
  submit("bruno", {alices});
  EXPECT_EQ(headerStatus(alices), 22);
  // A new basket, as the one before is already in approval and would prove nothing about the
  // administrator.
  int32_t another = basket("alice", {100});
  submit("fatima", {another});  // a requisition administrator
  EXPECT_EQ(headerStatus(another), 22);
}

TEST_P(Submission, AFailureInsideOneBasketKeepsThatBasketAsItWas) {
  int32_t first = basket("alice", {100});
  int32_t second = basket("alice", {100, 200});
  // Line 2: a disabled product; line 1: a product the catalog fails to answer for, so the switch
  // of the rejected basket fails on it after the logs and entries were written.
  execute("UPDATE REQUISITIONLINE SET PRODUCTID = 400 WHERE REQUISITIONLINENUMBER = 2 AND REQUISITIONID = " +
          std::to_string(second));
  execute("UPDATE REQUISITIONLINE SET PRODUCTID = 999 WHERE REQUISITIONLINENUMBER = 1 AND REQUISITIONID = " +
          std::to_string(second));
  catalogFailsFor(999);
  // Creating the basket logged states too, so the number is compared with the one before and not
  // with zero.
  int32_t logsBefore = count("SELECT COUNT(*) FROM REQUISITIONLOG WHERE REQUISITIONID = " + std::to_string(second));
  // The first basket is complete by the time the second fails; the work undone is that of the
  // second alone.
  EXPECT_NE(errorNumber([&] { submit("alice", {first, second}); }), 0);
  EXPECT_EQ(headerStatus(first), 22);
  EXPECT_EQ(headerStatus(second), 21);
  EXPECT_EQ(lineStatus(second, 1), 21);
  EXPECT_EQ(lineStatus(second, 2), 21);
  EXPECT_EQ(count("SELECT COUNT(*) FROM APPROVALENTRY WHERE REQUISITIONID = " + std::to_string(second)), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONLOG WHERE REQUISITIONID = " + std::to_string(second)), logsBefore);
  // The second basket's rejection mail left with its undone work: only the first basket's request is out.
  EXPECT_EQ(recipients(mails()), std::vector<std::string>{"carla@example.com"});
}

TEST_P(Submission, NothingToSubmit) {
  int32_t id = basket("alice", {100});
  // An upper bound below the lower one makes an array without elements.
  Variant none(VariantArray::withBounds(0, -1));
  reader()->ApproveRequisitionsWH("alice", none);
  submit("alice", {424242});
  // A basket approved already is passed over without an error and keeps its state.
  setStates(id, 23, 23);
  submit("alice", {id});
  EXPECT_EQ(headerStatus(id), 23);
  EXPECT_EQ(count("SELECT COUNT(*) FROM APPROVALENTRY"), 0);
  EXPECT_TRUE(reader()->ApproveLinesWH("alice", 424242));
  execute("DELETE FROM REQUISITIONLINE");
  // Back at 21, the basket could be submitted but for its lines, which have just been deleted.
  setStates(id, 21, 21);
  submit("alice", {id});
  EXPECT_EQ(headerStatus(id), 21);
  EXPECT_TRUE(mails().empty());
}

TEST_P(Submission, TheSameBasketListedTwiceIsSubmittedOnce) {
  int32_t id = basket("alice", {100});
  submit("alice", {id, id});
  EXPECT_EQ(headerStatus(id), 22);
  // One entry for carla and one for dmitri; a second submission would have doubled them or moved
  // the first ones to the history.
  EXPECT_EQ(count("SELECT COUNT(*) FROM APPROVALENTRY"), 2);
  EXPECT_EQ(recipients(mails()), std::vector<std::string>{"carla@example.com"});
}

TEST_P(Submission, ABasketApprovedStepByStep) {
  int32_t id = basket("alice", {100, 200});
  submit("alice", {id});
  auto sent = mails();
  ASSERT_EQ(recipients(sent), std::vector<std::string>{"carla@example.com"});
  // The reply mail check reads this label back from the quoted text to name the requisition in its
  // answers.
  EXPECT_EQ(sent[0].subject, "Approval request [Requisition : " + std::to_string(id) + " - AL]");
  // The request names carla's active entry, so her answer by mail finds it.
  std::string unique = scalar("SELECT UNIQUEID FROM APPROVALENTRY WHERE USERID = 'carla'").toText();
  EXPECT_NE(sent[0].body.find("UAEIDCODE = " + unique + "carla"), std::string::npos) << sent[0].body;
  // decide() returns the state of the basket: it stays at 22 while dmitri's step is open and
  // becomes 23 with his approval.
  EXPECT_EQ(decide(id, "carla", 22), 22);
  EXPECT_EQ(recipients(mails()), std::vector<std::string>{"dmitri@example.com"});
  EXPECT_EQ(decide(id, "dmitri", 22), 23);
  EXPECT_EQ(headerStatus(id), 23);
  EXPECT_EQ(lineStatus(id, 1), 23);
  EXPECT_EQ(lineStatus(id, 2), 23);
  sent = mails();
  ASSERT_EQ(recipients(sent), std::vector<std::string>{"alice@example.com"});
  EXPECT_EQ(sent[0].subject, "Your requisition has been approved");
}

TEST_P(Submission, ARejectedBasketIsSubmittedAgain) {
  int32_t id = basket("alice", {100, 200});
  submit("alice", {id});
  decide(id, "carla", 22);
  EXPECT_EQ(decide(id, "dmitri", 21), 24);
  mails();
  submit("alice", {id});
  EXPECT_EQ(headerStatus(id), 22);
  EXPECT_EQ(lineStatus(id, 1), 22);
  EXPECT_EQ(lineStatus(id, 2), 22);
  // Both entries start again at 23 with carla active; nothing of her earlier approval is carried
  // over.
  EXPECT_EQ(basketEntries(id), (std::vector<std::string>{"carla:23:I1*", "dmitri:23:X1"}));
  // The two entries of the first round are kept in the history.
  EXPECT_EQ(count("SELECT COUNT(*) FROM APPROVALENTRYHISTORY WHERE REQUISITIONID = " + std::to_string(id)), 2);
  EXPECT_EQ(recipients(mails()), std::vector<std::string>{"carla@example.com"});
  decide(id, "carla", 22);
  EXPECT_EQ(decide(id, "dmitri", 22), 23);
  EXPECT_EQ(lineStatus(id, 2), 23);
}

TEST_P(Submission, EveryLineStillInTheWorkflowIsEvaluated) {
  // This rule applies to single lines of one category, so erik's entry appears only if the second
  // line is evaluated.
  rule(10, 6, "PPE", "erik", "X5", 23, "Safety officer");
  // Pairs of header state and state of the second line, the header being open (21) or rejected
  // (24).
  const std::vector<std::pair<int32_t, int32_t>> leftBehind = {{21, 22}, {21, 23}, {24, 22}, {24, 24}};
  for (const auto& [header, line] : leftBehind) {
    SCOPED_TRACE("header " + std::to_string(header) + ", PPE line " + std::to_string(line));
    int32_t id = basket("alice", {100, 200});
    // As an earlier build could leave them: the PPE line moved on before its basket was submitted.
    setStates(id, header, 21);
    execute("UPDATE REQUISITIONLINE SET LINESTATUS = " + std::to_string(line) +
            " WHERE REQUISITIONLINENUMBER = 2 AND REQUISITIONID = " + std::to_string(id));
    submit("alice", {id});
    EXPECT_EQ(basketEntries(id), (std::vector<std::string>{"carla:23:I1*", "dmitri:23:X1", "erik:23:X5"}));
    EXPECT_EQ(lineStatus(id, 1), 22);
    EXPECT_EQ(lineStatus(id, 2), 22);
  }
}

TEST_P(Submission, ACancelledLineIsNeverSubmittedNorSent) {
  int32_t id = basket("alice", {100, 200});
  // The two arrays run in parallel, a field name and its value: the line's state becomes 28,
  // cancelled. They are used again for the second basket below.
  Variant names(VariantArray({Variant("LINESTATUS")})), values(VariantArray({Variant(28)}));
  writer()->UpdateLineWH("alice", id, "AL", 2, names, values);
  submit("alice", {id});
  EXPECT_EQ(headerStatus(id), 22);
  EXPECT_EQ(lineStatus(id, 1), 22);
  EXPECT_EQ(lineStatus(id, 2), 28);
  decide(id, "carla", 22);
  EXPECT_EQ(decide(id, "dmitri", 22), 23);
  EXPECT_EQ(lineStatus(id, 2), 28);
  // Sending moves the approved line and the header to 25 and must leave the cancelled line at 28.
  writer()->SendBasketsWH(Variant(VariantArray({Variant(id)})));
  EXPECT_EQ(lineStatus(id, 1), 25);
  EXPECT_EQ(lineStatus(id, 2), 28);
  EXPECT_EQ(headerStatus(id), 25);

  // A basket of cancelled lines only is left alone, as one without lines.
  int32_t cancelled = basket("alice", {100});
  writer()->UpdateLineWH("alice", cancelled, "AL", 1, names, values);
  mails();
  submit("alice", {cancelled});
  EXPECT_EQ(headerStatus(cancelled), 21);
  EXPECT_EQ(count("SELECT COUNT(*) FROM APPROVALENTRY WHERE REQUISITIONID = " + std::to_string(cancelled)), 0);
  EXPECT_TRUE(mails().empty());
}

TEST_P(Submission, ARefusedSubmitterChangesNothingAndMailsNobody) {
  int32_t withoutRights = basket("alice", {100});
  // Carla now owns the basket and submits it herself, so the refusal is about her rights and not
  // about whose basket it is.
  execute("UPDATE REQUISITIONHEADER SET USERID = 'carla' WHERE REQUISITIONID = " + std::to_string(withoutRights));
  int32_t unknownOwner = basket("alice", {100});
  execute("UPDATE REQUISITIONHEADER SET USERID = 'ghost' WHERE REQUISITIONID = " + std::to_string(unknownOwner));
  int32_t pastDue = basket("alice", {100});
  execute("UPDATE REQUISITIONLINE SET DATEREQUIRED = '" + dayText(-1) +
          " 12:00:00' WHERE REQUISITIONID = " + std::to_string(pastDue));
  // Alice's entry stands under the key that the past-due check would replace. In SQL the doubled
  // quote stands for a single one.
  execute("INSERT INTO ERRORLOG (ERRORMESSAGEID, ERRORSOURCE, ERRORTYPE, ERRORTEXT) VALUES ('" +
          std::to_string(pastDue) + "-AL', 2, 2, 'alice''s own entry')");
  mails();
  const std::vector<std::tuple<const char*, std::string, int32_t, int32_t>> cases = {
      {"no requisition right", "carla", withoutRights, records::eUserNotAuthorized},
      {"requisitioner unknown to the directory", "alice", unknownOwner, records::eInvalidParameter},
      {"another user's past-due basket", "bruno", pastDue, records::eOnlyRequisitionerCanUpdate},
  };
  for (const auto& [name, user, id, error] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(errorNumber([&] { submit(user, {id}); }), error);
    EXPECT_EQ(headerStatus(id), 21);
    EXPECT_EQ(count("SELECT COUNT(*) FROM APPROVALENTRY WHERE REQUISITIONID = " + std::to_string(id)), 0);
    // The one state left is 21 from the creation of the basket.
    EXPECT_TRUE(logStates(id, 0) == std::vector<int32_t>{21});
    EXPECT_TRUE(mails().empty());
  }
  // Bruno has to be refused before the required date is looked at; otherwise his attempt would
  // overwrite the entry alice still needs.
  EXPECT_EQ(scalar("SELECT ERRORTEXT FROM ERRORLOG").toText(), "alice's own entry");
}

TEST_P(Submission, TheRequisitionerHearsTheOutcomeWhoeverSubmits) {
  rule(10, 5, "", "erik", "X9", 21);
  int32_t brunos = basket("bruno", {100});
  // As creator alice may submit the basket, while bruno remains the requisitioner.
  execute("UPDATE REQUISITIONHEADER SET REQCREATEDBY = 'alice' WHERE REQUISITIONID = " + std::to_string(brunos));
  mails();
  submit("alice", {brunos});
  EXPECT_EQ(headerStatus(brunos), 24);
  // The rejection is mailed to bruno alone, although alice made the submission.
  EXPECT_EQ(recipients(mails()), std::vector<std::string>{"bruno@example.com"});
}

TEST_P(Submission, ABasketWhoseProductLeftTheCatalogCanStillBeRejected) {
  int32_t id = basket("alice", {100, 200});
  submit("alice", {id});
  executeCatalog("DELETE FROM PRODUCT WHERE PRODUCTID = 200");
  // The description kept on the line is the one source for the name once the product is gone from
  // the catalog.
  std::string item = scalar("SELECT ITEMDESCRIPTION FROM REQUISITIONLINE WHERE REQUISITIONLINENUMBER = 2").toText();
  EXPECT_EQ(decide(id, "carla", 21), 24);
  EXPECT_EQ(headerStatus(id), 24);
  EXPECT_EQ(lineStatus(id, 2), 24);
  EXPECT_EQ(scalar("SELECT DESCRIPTION FROM APPROVALENTRY WHERE REQUISITIONLINENUMBER = 2").toText(),
            "The product is disabled: " + item);
  // The mails of the rejection are drained, so the next check sees those of the repeated decision
  // alone.
  mails();
  decide(id, "carla", 21);  // decided already: nothing happens, nothing fails
  EXPECT_TRUE(mails().empty());
}

STOVIAL_WORKFLOW_PROVIDERS(Submission);

}  // namespace
}  // namespace stovial::workflow
