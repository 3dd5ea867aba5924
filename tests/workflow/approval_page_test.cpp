// The approval list's actions on the sample site: form streams as a browser posts them, key
// lists, the ad hoc approvers an approve brings in, and the lines an approver marks rejected.
#include <gtest/gtest.h>

#include "platform/text.h"
#include "workflow/common_utilities.h"
#include "workflow_site.h"

namespace stovial::workflow {
namespace {

using testing::requiredError;

// Adds to the site fixture the strings a page would send, the calls that take them, and queries on
// the outcome. Most tests start from submitted(), where carla's entry has status 23 and dmitri's
// step waits behind it.
class ApprovalPage : public testing::WorkflowSite {
 protected:
  // A submitted basket of alice: carla's step is active.
  int32_t submitted() {
    int32_t id = basket("alice", {100});
    submit("alice", {id});
    // Takes the mails of the submission out of the way, so that a test looks at those its own
    // action causes.
    mails();
    return id;
  }
  // The form field of a ticked box, as the page names it.
  std::string box(int32_t id, const std::string& user, const std::string& prefix = "AL") {
    // Four parts joined by "mtaal": for basket 17 and entry 42 this gives
    // "chkmtaal17mtaalALmtaal42". The prefix can be varied to try one with blanks.
    return "chkmtaal" + std::to_string(id) + "mtaal" + prefix + "mtaal" + std::to_string(approvalId(id, user));
  }
  // The same parts without the leading "chk", for example "17mtaalALmtaal42", as the key lists use
  // them.
  std::string key(int32_t id, const std::string& user) {
    return std::to_string(id) + "mtaalALmtaal" + std::to_string(approvalId(id, user));
  }
  // Limited to the basket-level entry; a line entry of the same user would otherwise add a second
  // row.
  int32_t entryStatus(int32_t id, const std::string& user) {
    return count("SELECT APPROVALSTATUS FROM APPROVALENTRY WHERE REQUISITIONID = " + std::to_string(id) +
                 " AND REQUISITIONLINENUMBER IS NULL AND USERID = '" + user + "'");
  }
  bool held(int32_t id, const std::string& user) {
    return scalar("SELECT HOLDREQUISITION FROM APPROVALENTRY WHERE REQUISITIONID = " + std::to_string(id) +
                  " AND REQUISITIONLINENUMBER IS NULL AND USERID = '" + user + "'")
        .toBool();
  }
  // The helper takes the action before the user so that carla can be the default; the call itself
  // wants the user first.
  void form(const std::string& stream, const std::string& action, const std::string& user = "carla") {
    reader()->FetchUpdateBasketApprovalEntriesWH(stream, user, action);
  }
  void keys(const std::vector<std::string>& list, const std::string& action, const std::string& user = "carla") {
    // The keys are packed as an array of Variants inside one Variant, the form in which the list
    // is handed over.
    std::vector<Variant> items;
    for (const auto& k : list) items.emplace_back(k);
    reader()->ApproveRejectandOnHoldRequisitions(user, Variant(VariantArray(std::move(items))), action);
  }
  // The row is for revision 0 and not parallel. It creates no approval entry by itself; that
  // happens when an open entry is approved.
  void adHocApprover(int32_t id, const std::string& user, int32_t sequence) {
    execute(
        "INSERT INTO ADHOCAPPROVER (REQUISITIONID, REVISION, APPROVERID, SEQUENCENUMBER, PARALLELAPPROVER) VALUES (" +
        std::to_string(id) + ", 0, '" + user + "', " + std::to_string(sequence) + ", 0)");
  }
  // "user:sequence" of every basket-level entry, in sequence order.
  std::vector<std::string> steps(int32_t id) {
    std::vector<std::string> out;
    for (const auto& row : rows("SELECT USERID, SEQUENCENUMBER FROM APPROVALENTRY WHERE REQUISITIONID = " +
                                std::to_string(id) + " AND REQUISITIONLINENUMBER IS NULL ORDER BY SEQUENCENUMBER"))
      out.push_back(row[0].toText() + ":" + row[1].toText());
    return out;
  }
  // Returns the line numbers in ascending order, for one user and one basket.
  std::vector<int32_t> marks(int32_t id, const std::string& user) {
    std::vector<int32_t> out;
    for (const auto& row : rows("SELECT REQUISITIONLINENUMBER FROM TEMPREJECTEDLINE WHERE REQUISITIONID = " +
                                std::to_string(id) + " AND USERID = '" + user + "' ORDER BY REQUISITIONLINENUMBER"))
      out.push_back(row[0].toInt32());
    return out;
  }
  void markRejected(const std::string& user, int32_t id, Variant lines) {
    std::string u = user;
    Variant none;
    reader()->UpdateTempRejectedLines(u, id, lines, none);
  }
};

TEST_P(ApprovalPage, AFormApprovesEveryTickedBasketInFormOrder) {
  int32_t first = submitted(), second = submitted();
  // As a browser posts the list: a search field, the boxes, a comment and the button.
  form("txtSearch=paper+%26+gloves&" + box(first, "carla") + "=on&txtComment=Looks+good%21&" + box(second, "carla") +
           "=on&btnSubmit=Approve",
       "approve");
  EXPECT_EQ(entryStatus(first, "carla"), 22);
  EXPECT_EQ(entryStatus(second, "carla"), 22);
  EXPECT_EQ(headerStatus(first), 22);
  // dmitri's step follows in each basket, in the order of the form.
  auto sent = mails();
  EXPECT_EQ(subjectsTo(sent, "dmitri@example.com"),
            (std::vector<std::string>{"Approval request [Requisition : " + std::to_string(first) + " - AL]",
                                      "Approval request [Requisition : " + std::to_string(second) + " - AL]"}));
}

// The form knows "approve" and "reject" in lower case; whatever else arrives, "Approve" included,
// puts the entry on hold.
TEST_P(ApprovalPage, TheFormsActionWordsAreExact) {
  struct Case {
    const char* action;
    int32_t entry;  // carla's entry after it
    bool held;
    int32_t header;
  };
  // A header status of 22 says little here, since it is the same after an approval and after a
  // hold; the entry tells them apart. A rejection gives the entry 21 but the header 24.
  const Case cases[] = {{"approve", 22, false, 22},
                        {"reject", 21, false, 24},
                        {"Approve", 23, true, 22},
                        {"hold", 23, true, 22},
                        {"anything", 23, true, 22}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    int32_t id = submitted();
    // The button's value is "Go" in all cases, so the outcome follows from the action argument and
    // not from the form.
    form(box(id, "carla") + "=on&btnSubmit=Go", c.action);
    EXPECT_EQ(entryStatus(id, "carla"), c.entry);
    EXPECT_EQ(held(id, "carla"), c.held);
    EXPECT_EQ(headerStatus(id), c.header);
  }
}

TEST_P(ApprovalPage, OnlyFieldsThatAreTickedBoxesCount) {
  int32_t ticked = submitted(), mentioned = submitted();
  // A comment holding the text of a ticked box, encoded as the browser encodes it.
  std::string inComment = "see &" + box(mentioned, "carla") + "=on&";
  // Once encoded, the comment has no bare "&" or "=". The stream must therefore be split into
  // fields before decoding; decoding first would turn the comment's text into a ticked box for the
  // second basket.
  std::string encoded = replaceAll(replaceAll(replaceAll(inComment, "=", "%3D"), "&", "%26"), " ", "+");
  // The second basket is also named with the value "off" and with no value at all; neither counts
  // as ticked.
  form("txtComment=" + encoded + "&" + box(ticked, "carla") + "=on&" + box(mentioned, "carla") + "=off&" +
           box(mentioned, "carla") + "&btnSubmit=Approve",
       "approve");
  EXPECT_EQ(entryStatus(ticked, "carla"), 22);
  EXPECT_EQ(entryStatus(mentioned, "carla"), 23);
  // A box whose name is encoded is still a box.
  form(replaceAll(box(mentioned, "carla"), "mtaal", "%6Dtaal") + "=o%6E", "approve");
  EXPECT_EQ(entryStatus(mentioned, "carla"), 22);
}

TEST_P(ApprovalPage, AFormWithoutTickedBoxesChangesNothing) {
  int32_t id = submitted();
  // The texts include "chk" as a comment's value and as a field without "on". The action is
  // "reject", so a box read by mistake would show up as status 21.
  for (const char* stream : {"", "btnSubmit=Approve", "txtComment=chk&x=on", "chk"}) {
    SCOPED_TRACE(stream);
    form(stream, "reject");
    EXPECT_EQ(entryStatus(id, "carla"), 23);
  }
}

TEST_P(ApprovalPage, AMalformedFormChangesNoBasket) {
  int32_t id = submitted();
  const std::string good = box(id, "carla") + "=on&";
  // A valid box comes first each time, so a basket changed before the whole form was read would
  // show. What follows is an id that is no number, a name with too few or too many parts, "chkAll"
  // without any, or a broken escape, which counts even in a comment field.
  for (const std::string& bad :
       {good + "chkmtaalxmtaalALmtaal1=on", good + "chkmtaal7mtaalAL=on", good + "chkmtaal7mtaalALmtaal1mtaal2=on",
        good + "chkAll=on", good + "txtComment=100%", good + "txtComment=%G1"}) {
    SCOPED_TRACE(bad);
    AutomationError e = requiredError([&] { form(bad, "approve"); });
    EXPECT_NE(e.description().find("Stovial.Requisition.FetchUpdateBasketApprovalEntriesWH"), std::string::npos);
    EXPECT_EQ(entryStatus(id, "carla"), 23);
  }
}

// Fatima is listed for the basket from the start, but gets an entry only when somebody approves an
// entry that is open for him.
TEST_P(ApprovalPage, AnApproveBringsInTheRevisionsAdHocApproversOnlyForAnOpenEntry) {
  int32_t id = submitted();
  adHocApprover(id, "fatima", 1);
  // Not carla's: dmitri's step is not active yet, so nothing happens.
  form(box(id, "dmitri") + "=on", "approve", "dmitri");
  EXPECT_EQ(steps(id), (std::vector<std::string>{"carla:I1", "dmitri:X1"}));

  // The prefix is sent with blanks around it; the entry made for fatima must still hold plain
  // "AL".
  form(box(id, "carla", " AL ") + "=on", "approve");
  EXPECT_EQ(entryStatus(id, "carla"), 22);
  // Sequence 1 becomes "XA001". Compared as text it follows "X1", because the digit sorts before
  // the letter, which puts fatima behind dmitri.
  EXPECT_EQ(steps(id), (std::vector<std::string>{"carla:I1", "dmitri:X1", "fatima:XA001"}));
  EXPECT_EQ(scalar("SELECT REQUISITIONERPREFIX FROM APPROVALENTRY WHERE USERID = 'fatima'").toText(), "AL");

  // A stale page approving again brings in no one.
  adHocApprover(id, "erik", 2);
  form(box(id, "carla") + "=on", "approve");
  EXPECT_EQ(steps(id), (std::vector<std::string>{"carla:I1", "dmitri:X1", "fatima:XA001"}));
  keys({key(id, "carla")}, "Approve");
  EXPECT_EQ(steps(id), (std::vector<std::string>{"carla:I1", "dmitri:X1", "fatima:XA001"}));

  // The ad hoc step comes after dmitri's.
  EXPECT_EQ(decide(id, "dmitri", 22), 22);
  EXPECT_TRUE(scalar("SELECT PROGRESS FROM APPROVALENTRY WHERE USERID = 'fatima'").toBool());
}

// These words are "Approve", "Reject" and "OnHold", capitals included. Unlike the form, an unknown
// or empty word changes nothing here and does not put the entry on hold.
TEST_P(ApprovalPage, AKeyListAppliesTheActionWordsExactly) {
  struct Case {
    const char* action;
    int32_t entry;
    bool held;
  };
  const Case cases[] = {
      {"Approve", 22, false}, {"Reject", 21, false}, {"OnHold", 23, true}, {"approve", 23, false}, {"", 23, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    int32_t id = submitted();
    keys({key(id, "carla")}, c.action);
    EXPECT_EQ(entryStatus(id, "carla"), c.entry);
    EXPECT_EQ(held(id, "carla"), c.held);
  }
}

TEST_P(ApprovalPage, AKeyListIsReadWholeBeforeTheFirstChange) {
  int32_t first = submitted(), second = submitted();
  // A hold needs the id alone.
  keys({std::to_string(first), std::to_string(second) + "mtaalAL"}, "OnHold");
  EXPECT_TRUE(held(first, "carla"));
  EXPECT_TRUE(held(second, "carla"));
  for (const char* action : {"Approve", "Reject"}) {
    SCOPED_TRACE(action);
    // Approving and rejecting need all three parts: the keys lack the approval id, have an id that
    // is no number, or exceed 32 bits.
    for (const std::string& bad : {std::to_string(second) + "mtaalAL", std::string("xmtaalALmtaal1"),
                                   std::to_string(second) + "mtaalALmtaal99999999999"}) {
      // The valid key comes first, so its entry staying at 23 proves that the list is checked
      // before anything is written.
      AutomationError e = requiredError([&] { keys({key(first, "carla"), bad}, action); });
      EXPECT_NE(e.description().find("Malvor.Requisition.FetchUpdateLineApprovalEntries"), std::string::npos);
      EXPECT_EQ(entryStatus(first, "carla"), 23);
    }
  }
  // Even a hold needs a number as id.
  AutomationError e = requiredError([&] { keys({"x"}, "OnHold"); });
  EXPECT_EQ(e.number(), vberr::kTypeMismatch);
}

// A new list takes the place of the old one for the same user and basket, so 2 and 5 give way to
// 3. Dmitri's mark is there to show that other users are not affected.
TEST_P(ApprovalPage, RejectedLinesAreReplacedAsAWhole) {
  int32_t id = submitted();
  markRejected("carla", id, Variant(VariantArray({Variant(2), Variant(5)})));
  markRejected("dmitri", id, Variant(VariantArray({Variant(1)})));
  EXPECT_EQ(marks(id, "carla"), (std::vector<int32_t>{2, 5}));
  // The number may come as text; "3" is converted.
  markRejected("carla", id, Variant(VariantArray({Variant("3")})));
  EXPECT_EQ(marks(id, "carla"), (std::vector<int32_t>{3}));

  // A line that is no 16-bit number fails before any mark goes.
  for (const Variant& bad : {Variant("x"), Variant(40000), Variant(-40000), Variant::null()}) {
    SCOPED_TRACE(bad.isNull() ? "Null" : bad.toText());
    AutomationError e = requiredError([&] { markRejected("carla", id, Variant(VariantArray({Variant(4), bad}))); });
    EXPECT_NE(e.description().find("Malvor.Requisition.UpdateTempRejectedLine"), std::string::npos);
    EXPECT_EQ(marks(id, "carla"), (std::vector<int32_t>{3}));
  }

  // An empty list is a valid way to clear the marks.
  markRejected("carla", id, Variant(VariantArray()));
  EXPECT_TRUE(marks(id, "carla").empty());
  // Sets a mark again, so that the next call has something to clear: a value that is no array acts
  // like an empty list.
  markRejected("carla", id, Variant(VariantArray({Variant(7)})));
  markRejected("carla", id, Variant("not a list"));
  EXPECT_TRUE(marks(id, "carla").empty());
  EXPECT_EQ(marks(id, "dmitri"), (std::vector<int32_t>{1}));
}

TEST(UrlDecoding, FormDecodingInTheAnsiCodePage) {
  struct Case {
    std::string text, decoded;
  };
  // Bytes are read as Windows-1252 and returned as UTF-8: %80 is the euro sign, U+20AC, and %81,
  // which has no character there, becomes U+0081. "100%25" gives "100%" and is not decoded a
  // second time. In the last case bytes that are already UTF-8 pass through unchanged.
  const Case cases[] = {{"", ""},
                        {"+", " "},
                        {"a+", "a "},
                        {"%41%42", "AB"},
                        {"%3d%3D", "=="},
                        {"Gr%FC%DFe", "Grüße"},
                        {"%80%96%9F", "\u20AC\u2013\u0178"},
                        {"%81%8D", "\u0081\u008D"},
                        {"100%25", "100%"},
                        {"f\xC3\xBCr+%26", "für &"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A copy is needed because URLDecode changes its argument; the result has to be both returned
    // and left in the variable.
    std::string text = c.text;
    EXPECT_EQ(URLDecode(text), c.decoded);
    EXPECT_EQ(text, c.decoded);
  }
  // An escape needs two hex digits after the percent sign. "%%41" fails because the first sign is
  // followed by "%4"; a doubled sign does not stand for a single one.
  for (const char* bad : {"%", "a%4", "%G1", "%%41", "%4 "}) {
    SCOPED_TRACE(bad);
    std::string text = bad;
    AutomationError e = requiredError([&] { URLDecode(text); });
    EXPECT_EQ(e.number(), vberr::kTypeMismatch);
    EXPECT_NE(e.description().find("Stovial.Requisition.URLCharDecode"), std::string::npos);
    EXPECT_NE(e.description().find("Stovial.Requisition.URLDecode"), std::string::npos);
  }
  EXPECT_EQ(URLCharDecode("%e9"), "é");
  // The last two characters alone are read as hex digits; what stands before them is not checked,
  // so "xyz41" gives 0x41, "A".
  EXPECT_EQ(URLCharDecode("xyz41"), "A");
}

// Applies to the tests of ApprovalPage. UrlDecoding is a plain TEST without a fixture and runs
// once, with no database.
STOVIAL_WORKFLOW_PROVIDERS(ApprovalPage);

}  // namespace
}  // namespace stovial::workflow
