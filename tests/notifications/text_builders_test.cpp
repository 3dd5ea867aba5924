// The pieces of the notification texts beyond the fixture basket: the append buffer, line
// states, Null columns, date formats and their hints, the reasons' selections and failures,
// underlines, and the failures of the builders that trap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/lib_mts.h"
#include "notifications/common_utilities.h"
#include "notifications/notifications_fixture.h"
#include "notifications/warehouse_utilities.h"
#include "platform/automation.h"

namespace stovial::notifications {
namespace {

using testing::goldenText;
using testing::kBasketId;
using testing::kBasketPrefix;
using testing::kUniqueId;
using testing::NotificationSite;

// Checks the text builders against a sample site: the tests change rows through SQL, call a
// builder with a user and a requisition key, and compare the returned text whole or search it for
// a fragment. The user passed in decides the language and the date format, so carla stands for the
// English expectations and bruno for the German ones. The append buffer keeps its used length
// outside the string it fills, so a reset has to come before the first append to another string.
// Builders expected to fail run in a call of their own, whose vote is then read.
const std::string kPrefix = kBasketPrefix;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The approvers named by a reasons text, in order.
std::vector<std::string> approversOf(const std::string& reasons) {
  std::vector<std::string> users;
  const std::string marker = "Approver : ";
  // A name runs from the end of its marker to the next line end; with no line end left, find
  // returns npos and substr takes the rest of the text. The search resumes one character past the
  // marker's start, so two entries of one user give that name twice.
  for (size_t at = reasons.find(marker); at != std::string::npos; at = reasons.find(marker, at + 1)) {
    size_t start = at + marker.size();
    users.push_back(reasons.substr(start, reasons.find("\r\n", start) - start));
  }
  return users;
}

// ---- Append buffer -------------------------------------------------------------------------

TEST(AppendBuffer, GrowsByAtLeast150BlanksWhenTheTextWouldReachItsEnd) {
  // One append: the size of the text, then the buffer length and used length expected after it.
  // Once used length plus text reaches the buffer length, the buffer grows by the larger of 150
  // and the text's size. With 140 used of 150, a text of 200 makes 340, so 200 blanks are added
  // and the length becomes 350. In the last run 151 characters fill their buffer exactly, and one
  // more adds 150, which gives 301.
  struct Step {
    size_t append;
    size_t length;  // buffer length after the step
    int32_t used;
  };
  const std::vector<std::vector<Step>> runs = {
      {{10, 150, 10}},
      {{140, 150, 140}, {200, 350, 340}},
      {{140, 150, 140}, {10, 300, 150}},  // reaching the end exactly grows it too
      {{149, 150, 149}, {0, 150, 149}},   // an empty text does not
      {{0, 150, 0}},                      // except into an empty buffer
      {{151, 151, 151}, {1, 301, 152}},
  };
  for (const auto& run : runs) {
    std::string buffer;
    resetAppendBuffer(buffer);
    std::string expected;
    char letter = 'a';
    for (const auto& step : run) {
      // The letter changes with the step, so a text written at a wrong position or over an earlier
      // one shows up in the comparison with `expected`.
      std::string text(step.append, letter++);
      AppendToBuffer(buffer, text);
      expected += text;
      EXPECT_EQ(buffer.size(), step.length);
      EXPECT_EQ(appendBufferUsedLength(), step.used);
    }
    EXPECT_EQ(cutAppendBuffer(buffer), expected);
    // The part behind the used length must hold nothing but blanks, otherwise leftovers could be
    // taken for text.
    EXPECT_EQ(buffer.substr(expected.size()), std::string(buffer.size() - expected.size(), ' '));
  }
}

// The second append starts at position 0 again only because of the reset between the two; the cut
// then returns "second" without a trace of "first".
TEST(AppendBuffer, ResetStartsAgainAndAForeignShortBufferIsRefused) {
  std::string buffer;
  resetAppendBuffer(buffer);
  AppendToBuffer(buffer, "first");
  resetAppendBuffer(buffer);
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(appendBufferUsedLength(), 0);
  AppendToBuffer(buffer, "second");
  EXPECT_EQ(cutAppendBuffer(buffer), "second");
  std::string other;  // not reset: the used length belongs to `buffer`
  // The used length is still 6 from "second" while `other` is empty, so the position to write at
  // lies outside the string and the append must raise.
  EXPECT_THROW(AppendToBuffer(other, "x"), AutomationError);
  // `buffer` and `other` end with this test, but the used length kept beside them does not, so it
  // is dropped here.
  forgetAppendBuffer();
}

// ---- Line blocks ---------------------------------------------------------------------------

class LineBlocks : public testing::NotificationsTest {
 protected:
  void SetUp() override {
    NotificationsTest::SetUp();
    site().insertBasket();
  }
};

TEST_F(LineBlocks, StateTextsByLineStatus) {
  // The states 20 and 29 lie just outside the named range and, like Null, give an empty text while
  // the "Status: " label stays. 27 is inside the range and has a text of its own, "Undefined".
  const std::pair<const char*, const char*> states[] = {
      {"21", "Created"}, {"22", "Being approved"}, {"23", "Approved"},  {"24", "Rejected"}, {"25", "Sent"},
      {"26", "Closed"},  {"27", "Undefined"},      {"28", "Cancelled"}, {"20", ""},         {"29", ""},
      {"NULL", ""},
  };
  for (const auto& [status, text] : states) {
    SCOPED_TRACE(status);
    // The status is put into the statement without quotes, so the entry "NULL" becomes a real SQL
    // Null and not a text.
    site().execute(std::string("UPDATE REQUISITIONLINE SET LINESTATUS = ") + status +
                   " WHERE REQUISITIONID = 4711 AND REQUISITIONLINENUMBER = 2");
    std::string block = GetBasketLineEmailText("carla", site().lineRow(2));
    // The label of the following row is part of the fragment, so an empty status cannot pass when
    // some other text stands there.
    EXPECT_TRUE(contains(block, std::string("\r\nStatus: ") + text + "\r\nDescription: ")) << block;
  }
}

// A Null column empties its value but leaves the row's fixed parts: "Quantity:  ()" keeps the
// blank between quantity and unit and the brackets around the unit, which is why two blanks follow
// the colon. The date row keeps its two blanks and the hint in the same way.
TEST_F(LineBlocks, NullColumnsAreEmptyAndANullDateKeepsItsHint) {
  site().execute(
      "UPDATE REQUISITIONLINE SET ITEMDESCRIPTION = NULL, PARTNUMBERLINE = NULL, LINEQUANTITY = NULL, "
      "UNITCODE = NULL, DATEREQUIRED = NULL, COMMODITYCODE = NULL, RUSHREQUISITION = NULL "
      "WHERE REQUISITIONID = 4711 AND REQUISITIONLINENUMBER = 2");
  std::string block = GetBasketLineEmailText("carla", site().lineRow(2));
  // The whole block is compared here, so a row added for one of the Null columns, such as rush or
  // commodity, would fail too. The prefix is stored with a trailing blank and shown without it, as
  // "4711 - AL - 2".
  EXPECT_EQ(block,
            "Requisition line\r\nRequisition: 4711 - AL - 2\r\nStatus: Created\r\nDescription: \r\nPart number: \r\n"
            "Quantity:  ()\r\nDate required:  [MM/DD/YYYY]");
  // For bruno the hint is translated along with the labels: TT.MM.JJJJ in place of DD.MM.YYYY.
  std::string details = GetLineMailDetails("bruno", site().lineRow(2));
  EXPECT_TRUE(contains(details, "\r\nMenge:  ()\r\nBedarfsdatum:  [TT.MM.JJJJ]\r\nWarengruppe: \r\n")) << details;
  auto row = site().lineRow(2);
  EXPECT_TRUE(contains(GetLineMailSummary("carla", row), "\r\nDate required:  [MM/DD/YYYY]")) << details;
  EXPECT_TRUE(contains(GetBasketEmailBody("carla", "", kBasketId, kPrefix, 3), "Date required:  [MM/DD/YYYY]"));
  EXPECT_TRUE(contains(GetBasketDetails("carla", kBasketId, kPrefix), "Date required:  [MM/DD/YYYY]\r\n"));
}

TEST_F(LineBlocks, DatesInTheUsersFormatWithItsHint) {
  struct Case {
    const char* pattern;
    const char* text;  // date and hint of line 1 (2024-03-15) for carla, in English
  };
  // The date follows the pattern literally, while the hint is widened to two-digit days and months
  // and a four-digit year. So D.M.YYYY prints 15.3.2024 beside [DD.MM.YYYY], and YYMMDD prints
  // 240315 beside [YYYYMMDD].
  const Case cases[] = {
      {"MM/DD/YYYY", "03/15/2024 [MM/DD/YYYY]"}, {"DD.MM.YYYY", "15.03.2024 [DD.MM.YYYY]"},
      {"YYYY-MM-DD", "2024-03-15 [YYYY-MM-DD]"}, {"DD/MM/YY", "15/03/24 [DD/MM/YYYY]"},
      {"D.M.YYYY", "15.3.2024 [DD.MM.YYYY]"},    {"YYMMDD", "240315 [YYYYMMDD]"},
  };
  int32_t id = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    // Each pattern gets a row under a new id, 101 to 106, and carla is pointed at it before the
    // builders run.
    ++id;
    site().executeSuite("INSERT INTO DATEFORMAT (DATEFORMATID, PATTERN) VALUES (" + std::to_string(id) + ", '" +
                        c.pattern + "')");
    site().executeSuite("UPDATE SUITEUSER SET DATEFORMAT = " + std::to_string(id) + " WHERE USERID = 'carla'");
    std::string expected = std::string("Date required: ") + c.text;
    // Both fragments end with the next label, which differs between the two builders. Anything
    // printed between the hint and that label therefore fails the test.
    EXPECT_TRUE(contains(GetBasketLineEmailText("carla", site().lineRow(1)), expected + "\r\nBusiness partner: "));
    EXPECT_TRUE(contains(GetLineMailDetails("carla", site().lineRow(1)), expected + "\r\nCommodity: "));
    // The summary keeps the stored date and the month/day/year hint whatever the format.
    auto row = site().lineRow(1);
    EXPECT_TRUE(contains(GetLineMailSummary("carla", row), "Date required: 2024-03-15 [MM/DD/YYYY]"));
  }
}

// ---- Reasons -------------------------------------------------------------------------------

class Reasons : public testing::NotificationsDbTest {
 protected:
  void SetUp() override {
    NotificationsDbTest::SetUp();
    // GTEST_SKIP in the base SetUp leaves only that function. Without this check the code below
    // would use a site that was never created.
    if (IsSkipped()) return;
    site().insertBasket();
    site().insertHeader(4712, "BR");
    site().execute(
        "INSERT INTO APPROVALENTRY (REQUISITIONID, REQUISITIONERPREFIX, REQUISITIONLINENUMBER, "
        "CONSOLIDATEDDOCUMENTID, USERID, SEQUENCENUMBER, REASONS) VALUES "
        "(4712, 'BR', NULL, 900, 'fatima', 'B1', 'Second of the document.'), "
        "(4712, 'BR', 2, 900, 'erik', 'A1', 'First of the document.')");
  }
};

TEST_P(Reasons, SelectionByDocumentBasketOrLine) {
  struct Case {
    bool consolidated;
    int32_t id;
    int32_t line;
    std::vector<std::string> approvers;
  };
  const Case cases[] = {
      {false, 4711, 0, {"carla", "dmitri", "dmitri"}},
      {false, 4711, 1, {"dmitri"}},
      {false, 4711, 2, {}},
      {true, 900, 0, {"erik", "fatima"}},
      {true, 900, 2, {"erik", "fatima"}},  // the line number plays no part
      {true, 4711, 0, {}},
      {false, 4712, 0, {"erik", "fatima"}},
      {false, 4713, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.consolidated) + " " + std::to_string(c.id) + " " + std::to_string(c.line));
    bool consolidated = c.consolidated;
    std::string text = GetApprovalReasonsText(c.id, "carla", consolidated, c.line).toText();
    EXPECT_EQ(approversOf(text), c.approvers) << text;
  }
}

TEST_P(Reasons, AFailureIsLoggedAndTheMailGoesOnWithoutReasonsAndWithoutAVote) {
  // With the table renamed the select on it fails in the database. Nothing renames it back,
  // because the next test gets a site of its own.
  site().execute("ALTER TABLE APPROVALENTRY RENAME TO APPROVALENTRY_AWAY");
  // The starting value tells a builder that returned an empty text from one that never returned.
  std::string reasons = "not called", body;
  bool aborted = site().callVotesAbort([&] {
    // The call votes to complete before the failure, so an abort seen afterwards could only come
    // from the builders.
    foundation::MTS_SetComplete();
    bool consolidated = false;
    reasons = GetApprovalReasonsText(kBasketId, "carla", consolidated, 0).toText();
    // The rest of the notice still reads in the same transaction.
    body = GetBasketEmailBody("carla", "SLBRE0407", kBasketId, kPrefix, 3);
  });
  EXPECT_FALSE(aborted);
  EXPECT_EQ(reasons, "");
  EXPECT_EQ(body.rfind("Your requisition has been approved\r\n\r\nRequisition details\r\n\r\nRequisition line\r\n", 0),
            0u)
      << body;
  bool logged = false;
  for (const auto& entry : site().fixture().logEntries())
    logged = logged || contains(entry.message, "Stovial.CommonUtilities.GetApprovalReasonsText");
  EXPECT_TRUE(logged);
}

STOVIAL_DB_TEST_SUITE(Reasons);

// ---- Approval requests ---------------------------------------------------------------------

class ApprovalRequests : public testing::NotificationsTest {
 protected:
  void SetUp() override {
    NotificationsTest::SetUp();
    site().insertBasket();
  }
  // Replaces one text of locale 1033, the locale carla's mails are read in. The text goes into the
  // statement as it is, so it must not contain a single quote.
  void setText(const char* label, const std::string& text) {
    site().execute("UPDATE I18NTEXT SET TEXT = '" + text + "' WHERE LOCALEID = 1033 AND LABEL = '" + label + "'");
  }
};

TEST_F(ApprovalRequests, UnderlinesAreOneCharacterLongerThanTheirHeadings) {
  // The length counts characters and not bytes: "Prüfung" has 7 characters but 8 bytes in UTF-8,
  // and 8 dashes are expected where counting bytes would give 9. An empty heading still gets one
  // dash.
  const std::pair<const char*, size_t> headings[] = {{"Identifier", 11}, {"", 1}, {"Prüfung", 8}};
  for (const auto& [heading, dashes] : headings) {
    SCOPED_TRACE(heading);
    setText("SLBRE2353", heading);
    std::string body = getBasketApprovalEmailBody("carla", kBasketId, kPrefix, 17, kUniqueId);
    EXPECT_TRUE(
        contains(body, std::string("ROLE=4\r\n\r\n") + heading + "\r\n" + std::string(dashes, '-') + "\r\nTo approve"))
        << body;
  }
}

// The two calls also differ in the argument 17 or 18, and the texts still match after the key is
// replaced, so that number does not show in the body.
TEST_F(ApprovalRequests, LineLevelBodyDiffersOnlyInTheRequisitionKey) {
  std::string basket = getBasketApprovalEmailBody("bruno", kBasketId, kPrefix, 17, kUniqueId);
  std::string line = getLineApprovalEmailBody("bruno", kBasketId, kPrefix, 2, 18, kUniqueId, Variant());
  EXPECT_EQ(line, replaceAll(basket, "Anforderung : 4711 - AL\r\n", "Anforderung : 4711 - AL - 2\r\n"));
  // The user name follows the unique id with no separator between them.
  EXPECT_TRUE(contains(line, "\r\nUAEIDCODE = 0123456789ABCDEF0123456789ABCDEFbruno\r\n"));
}

TEST_F(ApprovalRequests, BasketWithoutLinesGivesTheHeadOfTheAttachmentOnly) {
  site().insertHeader(4712, "AL");
  std::string golden = goldenText("en/basket_details.txt");
  // The expected head is cut from the golden text of basket 4711 and must fit basket 4712 as well,
  // so nothing before the first line block may depend on the basket's number.
  EXPECT_EQ(GetBasketDetails("carla", 4712, "AL"), golden.substr(0, golden.find("Requisition line")));
}

TEST_F(ApprovalRequests, FailuresVoteAbortAndCarryTheirLabels) {
  struct Case {
    const char* what;
    std::function<void()> act;
    const char* label;
  };
  // Labels are compared byte for byte, including their capitals, so an entry here has to change
  // together with the label its builder writes.
  const Case cases[] = {
      {"unknown approver", [] { getBasketApprovalEmailBody("nobody", kBasketId, kPrefix, 17, kUniqueId); },
       "Stovial.WarehouseUtilities.getBasketApprovalEmailBody"},
      {"no such basket", [] { getRequisitionerName(4799); }, "Stovial.RequisitionUtilities.getRequisitionerName"},
      {"details of no basket", [] { GetBasketDetails("carla", 4799, "AL"); },
       "Stovial.RequisitionUtilities.GetBasketDetails"},
      {"notice for an unknown user", [] { GetBasketEmailBody("nobody", "", kBasketId, kPrefix, 3); },
       "Stovial.REquisitionUtilities.GetBasketEmailBody"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string description;
    bool aborted = site().callVotesAbort([&] {
      // The error is caught inside the call, so the abort reported below is the builder's own vote
      // and not the effect of an exception leaving the call. If nothing is raised, the description
      // stays empty and the label check fails.
      try {
        c.act();
      } catch (const AutomationError& e) {
        description = e.description();
      }
    });
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(contains(description, std::string(" METHOD: ") + c.label + "\r\n")) << description;
  }
  EXPECT_EQ(getRequisitionerName(kBasketId), "alice");
}

// ---- Line notices --------------------------------------------------------------------------

TEST_F(LineBlocks, LineNoticesShowReasonsOnlyForLinesInState23Or24) {
  const std::pair<int, bool> states[] = {{21, false}, {22, false}, {23, true}, {24, true}, {25, false}};
  for (const auto& [state, shown] : states) {
    SCOPED_TRACE(state);
    site().execute("UPDATE REQUISITIONLINE SET LINESTATUS = " + std::to_string(state) +
                   " WHERE REQUISITIONID = 4711 AND REQUISITIONLINENUMBER = 1");
    // The row is read after the update, because the builders get the line's state from this
    // recordset.
    auto row = site().lineRow(1);
    std::string approver = GetLineApproverMailBody("carla", "", kBasketId, kPrefix, 1, row).toText();
    std::string user = "carla", intro, prefix = kPrefix;
    int32_t id = kBasketId, line = 1;
    std::string requisitioner = GetLineRequisitionerMailBody(user, intro, id, prefix, line, row).toText();
    EXPECT_EQ(contains(approver, "Reasons : Gloves of size L only.\r\n\r\nRequisition line\r\n"), shown) << approver;
    EXPECT_EQ(contains(requisitioner, "Reasons : Gloves of size L only.\r\n\r\nRequisition line\r\n"), shown);
    // With an empty intro the body begins with the reasons or, when they are left out, directly
    // with the line block; no blank line may remain in front.
    EXPECT_EQ(approver.rfind(shown ? "Approver : dmitri\r\n" : "Requisition line\r\n", 0), 0u);
    // Only the line's own entries: not the basket's reasons.
    EXPECT_FALSE(contains(approver, "carla"));
  }
}

}  // namespace
}  // namespace stovial::notifications
