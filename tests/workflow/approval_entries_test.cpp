/*
 * Tests how approval entries are written, singly and from approver sets, how a stored set is read
 * back, and the helpers for ids, padding and end dates. The fixture fixes the clock and inserts a
 * basket before each database test, which then calls the functions under test and reads
 * APPROVALENTRY back as maps from column name to value. Rows come by APPROVALID, so tests pick
 * them by index in order of insertion. The tests without a database come last; a clock setting
 * outlives a test, so code that sets it also resets it.
 */
#include "workflow/approval_entries.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/system.h"
#include "workflow/approver_dictionary.h"
#include "workflow_fixture.h"

namespace stovial::workflow {
namespace {

using Row = std::map<std::string, Variant>;

// Serves both as the select list and as the row keys in entries. A test that reads a column not
// listed here gets a default Variant from the map, not an error.
const char* const kColumns[] = {"APPROVALID",
                                "REQUISITIONID",
                                "REQUISITIONERPREFIX",
                                "REQUISITIONLINENUMBER",
                                "CONSOLIDATEDDOCUMENTID",
                                "APPROVALSTATUS",
                                "DESCRIPTION",
                                "USERID",
                                "SEQUENCENUMBER",
                                "ENTRYEMAIL",
                                "PROGRESS",
                                "DETAILEDDESCRIPTION",
                                "APPROVALTYPE",
                                "FROMUSERID",
                                "VISIBILITY",
                                "REQUISITIONTYPE",
                                "SUBMITTEDDATE",
                                "ENDDATE",
                                "HOLDREQUISITION",
                                "UNIQUEID",
                                "ACTIONDATE",
                                "REVISION",
                                "ALERT"};

std::string text(const Variant& v) { return v.isNull() ? "NULL" : v.toText(); }

// Repeats the whole piece, so a multi-byte character is never split: 255 times a two-byte
// character gives 510 bytes.
std::string repeat(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Lower-case digits, hyphens or braces make an id fail, as does a length other than 32.
bool isEntryId(const std::string& id) {
  if (id.size() != 32) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// Sets the eight fields of an entry. The approval id is a Variant because tests pass numbers,
// blank text and padded text; the detailed text follows from the description, "rule" giving "rule
// in detail".
ApproverEntry entry(int32_t status, const std::string& user, const Variant& approvalId, const std::string& sequence,
                    const std::string& description = "rule", int32_t approvalType = 0) {
  ApproverEntry e;
  e.status = Variant(status);
  e.entryEmail = Variant(true);
  e.userId = Variant(user);
  e.approvalId = approvalId;
  e.description = Variant(description);
  e.detailedDescription = Variant(description + " in detail");
  e.sequenceNumber = Variant(sequence);
  e.approvalType = Variant(approvalType);
  return e;
}

// Insertion order is kept, and tests rely on it; a user given twice makes addApprover throw.
ApproverDictionary setOf(const std::vector<ApproverEntry>& entries) {
  ApproverDictionary set = newApproverDictionary();
  for (const auto& e : entries) addApprover(set, e);
  return set;
}

class ApprovalEntryStore : public testing::WorkflowDbTest {
 protected:
  void SetUp() override {
    WorkflowDbTest::SetUp();
    // A skip in the base SetUp returns only from that function, so this one must stop too before
    // it uses the database.
    if (IsSkipped()) return;
    // now_ and today_ are this moment written as text and must change with it.
    sys::setClock(sys::makeDate(2026, 12, 3, 14, 5, 9));
    basket_ = insertHeader("alice");
  }
  void TearDown() override {
    // TearDown also runs after a failed or skipped test, so the fixed time does not reach later
    // tests.
    sys::setClock(std::nullopt);
    WorkflowDbTest::TearDown();
  }

  // where is SQL put in as it stands, without the word WHERE; when empty, the rows of the whole
  // table come back, other baskets included.
  std::vector<Row> entries(const std::string& where = "") {
    std::string columns;
    for (const char* c : kColumns) columns += std::string(columns.empty() ? "" : ", ") + c;
    std::vector<Row> out;
    for (const auto& values : db().rows("SELECT " + columns + " FROM APPROVALENTRY " +
                                        (where.empty() ? "" : "WHERE " + where) + " ORDER BY APPROVALID")) {
      Row row;
      for (size_t i = 0; i < values.size(); ++i) row[kColumns[i]] = values[i];
      out.push_back(row);
    }
    return out;
  }

  int32_t basket_ = 0;
  const std::string now_ = "2026-12-03 14:05:09";
  const std::string today_ = "2026-12-03";
};

TEST_P(ApprovalEntryStore, LineEntryDatesPerStatus) {
  struct Case {
    int32_t status;
    const char* actionDate;
  };
  // 21 and 22 get an action date and 23 and 24 none, while the end date is set for the four. The
  // row just added is the last one, since it has the highest id.
  const Case cases[] = {{21, "2026-12-03 14:05:09"}, {22, "2026-12-03 14:05:09"}, {23, "NULL"}, {24, "NULL"}};
  for (const Case& c : cases) {
    InsertApprovalEntryWH(basket_, "AL", 2, 0, "bruno", c.status, true, "d", "X1", "dd", 3, true, "", true, 1);
    Row row = entries().back();
    EXPECT_EQ(text(row["SUBMITTEDDATE"]), now_) << c.status;
    EXPECT_EQ(text(row["ACTIONDATE"]), c.actionDate) << c.status;
    EXPECT_EQ(text(row["ENDDATE"]), today_) << c.status;
  }
}

TEST_P(ApprovalEntryStore, LineEntryWritesTheCallersValues) {
  const std::string longText = repeat("x", 300);
  // The two calls differ in the edge values: consolidated document 0 is stored as Null, 88 as it
  // is. The prefix keeps its trailing blank. PROGRESS true beside VISIBILITY false shows a swap of
  // the two.
  InsertApprovalEntryWH(basket_, "AL ", 4, 0, "bruno", 23, false, longText, "X2", longText, 7, true, "carla", false, 1);
  InsertApprovalEntryWH(basket_, "AL", 5, 88, "dora", 23, true, "d", "I1", "dd", 0, false, "", true, 1);
  std::vector<Row> rows = entries();
  ASSERT_EQ(rows.size(), 2u);
  Row& r = rows[0];
  EXPECT_EQ(r["REQUISITIONID"].toInt32(), basket_);
  EXPECT_EQ(text(r["REQUISITIONERPREFIX"]), "AL ");
  EXPECT_EQ(r["REQUISITIONLINENUMBER"].toInt32(), 4);
  EXPECT_TRUE(r["CONSOLIDATEDDOCUMENTID"].isNull());
  EXPECT_EQ(text(r["USERID"]), "bruno");
  EXPECT_EQ(text(r["SEQUENCENUMBER"]), "X2");
  EXPECT_EQ(text(r["DESCRIPTION"]), longText);  // single insertions store the whole text
  EXPECT_EQ(text(r["DETAILEDDESCRIPTION"]), longText);
  EXPECT_FALSE(r["ENTRYEMAIL"].toBool());
  EXPECT_TRUE(r["PROGRESS"].toBool());
  EXPECT_FALSE(r["VISIBILITY"].toBool());
  EXPECT_EQ(r["APPROVALTYPE"].toInt32(), 7);
  EXPECT_EQ(text(r["FROMUSERID"]), "carla");
  EXPECT_EQ(r["REQUISITIONTYPE"].toInt32(), 1);
  EXPECT_EQ(r["HOLDREQUISITION"].toInt32(), 0);
  EXPECT_EQ(r["ALERT"].toInt32(), 0);
  // A single insertion leaves the revision Null, and formApprovalEntries passes over such rows.
  EXPECT_TRUE(r["REVISION"].isNull());
  EXPECT_TRUE(isEntryId(text(r["UNIQUEID"]))) << text(r["UNIQUEID"]);
  EXPECT_EQ(rows[1]["CONSOLIDATEDDOCUMENTID"].toInt32(), 88);
  EXPECT_NE(text(rows[0]["UNIQUEID"]), text(rows[1]["UNIQUEID"]));
}

TEST_P(ApprovalEntryStore, BasketEntryDatesPerStatus) {
  struct Case {
    int32_t status;
    const char* actionDate;
    const char* endDate;
  };
  // Here the end date depends on the status: 23 gets today's date, 21 and 22 get none, unlike
  // entries of a line.
  const Case cases[] = {
      {21, "2026-12-03 14:05:09", "NULL"}, {22, "2026-12-03 14:05:09", "NULL"}, {23, "NULL", "2026-12-03"}};
  for (const Case& c : cases) {
    InsertBasketApprovalEntryWH(basket_, "AL", "bruno", 2, c.status, true, "d", "X1", "dd", "", true, true);
    Row row = entries().back();
    EXPECT_EQ(text(row["SUBMITTEDDATE"]), now_) << c.status;
    EXPECT_EQ(text(row["ACTIONDATE"]), c.actionDate) << c.status;
    EXPECT_EQ(text(row["ENDDATE"]), c.endDate) << c.status;
  }
  Row row = entries().back();
  EXPECT_TRUE(row["REQUISITIONLINENUMBER"].isNull());
  EXPECT_EQ(row["REQUISITIONTYPE"].toInt32(), 0);
  EXPECT_EQ(row["APPROVALTYPE"].toInt32(), 2);
  EXPECT_EQ(row["HOLDREQUISITION"].toInt32(), 0);  // the column's default
  EXPECT_EQ(row["ALERT"].toInt32(), 0);
  EXPECT_TRUE(row["REVISION"].isNull());
  EXPECT_TRUE(row["CONSOLIDATEDDOCUMENTID"].isNull());
  EXPECT_TRUE(isEntryId(text(row["UNIQUEID"])));
}

TEST_P(ApprovalEntryStore, ApproverSetBecomesWaitingBasketEntriesInItsOrder) {
  const std::string accented = repeat("\xC3\xA9", 300);  // 300 characters, 600 bytes
  // The set runs against both the sequence numbers (X2, I1) and the approval ids (12, 11), so rows
  // sorted by either would fail. The texts of 300 characters are cut to 255 characters, not bytes:
  // the accented one keeps 510 bytes.
  InsertApprovalEntriesBatchUpdateWH(setOf({entry(23, "carla", Variant(12), "X2", repeat("r", 300), 4),
                                            entry(22, "bruno", Variant(11), "I1", accented)}),
                                     basket_, "AL");
  std::vector<Row> rows = entries();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(text(rows[0]["USERID"]), "carla");
  EXPECT_EQ(text(rows[1]["USERID"]), "bruno");
  for (Row& r : rows) {
    EXPECT_TRUE(r["REQUISITIONLINENUMBER"].isNull());
    EXPECT_TRUE(r["CONSOLIDATEDDOCUMENTID"].isNull());
    EXPECT_EQ(r["REVISION"].toInt32(), 0);
    EXPECT_EQ(r["REQUISITIONTYPE"].toInt32(), 1);
    EXPECT_FALSE(r["PROGRESS"].toBool());
    EXPECT_FALSE(r["VISIBILITY"].toBool());
    EXPECT_TRUE(r["ENTRYEMAIL"].toBool());
    EXPECT_TRUE(r["ENDDATE"].isNull());
    EXPECT_EQ(text(r["FROMUSERID"]), "");
    EXPECT_EQ(r["HOLDREQUISITION"].toInt32(), 0);
    EXPECT_EQ(text(r["SUBMITTEDDATE"]), now_);
    EXPECT_TRUE(isEntryId(text(r["UNIQUEID"])));
  }
  EXPECT_EQ(text(rows[0]["DESCRIPTION"]), repeat("r", 255));
  EXPECT_EQ(text(rows[0]["DETAILEDDESCRIPTION"]), repeat("r", 255));
  EXPECT_EQ(text(rows[1]["DESCRIPTION"]), repeat("\xC3\xA9", 255));
  EXPECT_EQ(rows[0]["APPROVALSTATUS"].toInt32(), 23);
  EXPECT_EQ(rows[0]["APPROVALTYPE"].toInt32(), 4);
  EXPECT_EQ(text(rows[0]["SEQUENCENUMBER"]), "X2");
  EXPECT_TRUE(rows[0]["ACTIONDATE"].isNull());
  EXPECT_EQ(text(rows[1]["ACTIONDATE"]), now_);  // stored decided
  EXPECT_NE(text(rows[0]["UNIQUEID"]), text(rows[1]["UNIQUEID"]));
}

TEST_P(ApprovalEntryStore, ApproverSetOfALineWithAConsolidatedDocument) {
  // The optional last two arguments are the line and the consolidated document; 0 for the document
  // becomes Null, as in the single insertion.
  InsertApprovalEntriesBatchUpdateWH(setOf({entry(23, "bruno", Variant(1), "X1")}), basket_, "AL", Variant(3),
                                     Variant(9));
  InsertApprovalEntriesBatchUpdateWH(setOf({entry(23, "carla", Variant(1), "X1")}), basket_, "AL", Variant(4),
                                     Variant(0));
  std::vector<Row> rows = entries();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["REQUISITIONLINENUMBER"].toInt32(), 3);
  EXPECT_EQ(rows[0]["CONSOLIDATEDDOCUMENTID"].toInt32(), 9);
  EXPECT_EQ(rows[1]["REQUISITIONLINENUMBER"].toInt32(), 4);
  EXPECT_TRUE(rows[1]["CONSOLIDATEDDOCUMENTID"].isNull());
}

TEST_P(ApprovalEntryStore, NothingOrAnEmptySetStoresNothing) {
  // The first set is a null pointer, the second an existing set without entries.
  for (const ApproverDictionary& set : {ApproverDictionary(), newApproverDictionary()}) {
    EXPECT_NO_THROW(InsertApprovalEntriesBatchUpdateWH(set, basket_, "AL"));
    EXPECT_NO_THROW(InsertAdHocApprovalEntriesBatchUpdate(set, basket_, 1, "AL"));
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM APPROVALENTRY"), 0);
}

TEST_P(ApprovalEntryStore, AFailingSetStoresNoneOfItsRows) {
  // The bad entry comes second, after one that could be stored; an empty table afterwards shows
  // that bruno's row did not stay either. "many" fails on conversion to a number.
  ApproverEntry bad = entry(23, "carla", Variant(2), "X2");
  bad.status = Variant("many");
  try {
    InsertApprovalEntriesBatchUpdateWH(setOf({entry(23, "bruno", Variant(1), "X1"), bad}), basket_, "AL");
    FAIL() << "expected a conversion error";
  } catch (const AutomationError& e) {
    EXPECT_NE(e.description().find("Stovial.Requisition.InsertApprovalEntriesBatchUpdateWH"), std::string::npos)
        << e.description();
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM APPROVALENTRY"), 0);
}

TEST_P(ApprovalEntryStore, AdHocSetResequencesStoredRowsAndAddsTheRest) {
  int32_t other = insertHeader("zoe");
  InsertApprovalEntriesBatchUpdateWH(setOf({entry(23, "bruno", Variant(1), "X1"), entry(23, "carla", Variant(2), "X2"),
                                            entry(23, "dora", Variant(3), "X3")}),
                                     basket_, "AL");
  InsertApprovalEntriesBatchUpdateWH(setOf({entry(23, "zoe", Variant(1), "X1")}), other, "ZO");
  std::vector<Row> stored = entries();
  const int32_t bruno = stored[0]["APPROVALID"].toInt32(), carla = stored[1]["APPROVALID"].toInt32();
  // stored covers both baskets, so index 3 is zoe's row, the fourth inserted.
  const int32_t foreign = stored[3]["APPROVALID"].toInt32();
  const std::string carlaUid = text(stored[1]["UNIQUEID"]);

  // The approval id, trimmed of blanks, decides each entry's way. If it belongs to a row of this
  // basket, that row gets the new sequence number: carla goes from X2 to X1 and bruno from X1 to
  // X2, while bruno's status 22 and changed text are not taken over. Otherwise a row is added, as
  // for erik, fay and gus.
  InsertAdHocApprovalEntriesBatchUpdate(setOf({entry(23, "carla", Variant(" " + std::to_string(carla) + " "), "X1"),
                                               entry(22, "bruno", Variant(bruno), "X2", "changed text"),
                                               entry(23, "erik", Variant("  "), "XA001", "ad hoc", 5),
                                               entry(23, "fay", Variant(999999), "XA002", "ad hoc"),
                                               entry(23, "gus", Variant(foreign), "XA003", "ad hoc")}),
                                        basket_, 2, "AL");

  std::vector<Row> rows = entries("REQUISITIONID = " + std::to_string(basket_));
  ASSERT_EQ(rows.size(), 6u);
  // Stored rows named by the set: only the sequence number moves.
  EXPECT_EQ(text(rows[0]["SEQUENCENUMBER"]), "X2");
  EXPECT_EQ(rows[0]["APPROVALSTATUS"].toInt32(), 23);
  EXPECT_EQ(text(rows[0]["DESCRIPTION"]), "rule");
  // The call passes revision 2, yet a row that is only resequenced keeps revision 0.
  EXPECT_EQ(rows[0]["REVISION"].toInt32(), 0);
  EXPECT_EQ(text(rows[1]["SEQUENCENUMBER"]), "X1");
  EXPECT_EQ(text(rows[1]["UNIQUEID"]), carlaUid);
  // A row the set does not name stays as it was.
  EXPECT_EQ(text(rows[2]["USERID"]), "dora");
  EXPECT_EQ(text(rows[2]["SEQUENCENUMBER"]), "X3");
  // A blank id, an unknown id and another basket's id become new rows of the revision.
  std::vector<std::string> added;
  for (size_t i = 3; i < rows.size(); ++i) {
    Row& r = rows[i];
    added.push_back(text(r["USERID"]) + ":" + text(r["SEQUENCENUMBER"]));
    EXPECT_EQ(r["REVISION"].toInt32(), 2);
    EXPECT_EQ(r["REQUISITIONTYPE"].toInt32(), 0);
    EXPECT_TRUE(r["REQUISITIONLINENUMBER"].isNull());
    EXPECT_FALSE(r["PROGRESS"].toBool());
    EXPECT_FALSE(r["VISIBILITY"].toBool());
    EXPECT_EQ(text(r["FROMUSERID"]), "");
    EXPECT_EQ(text(r["SUBMITTEDDATE"]), now_);
    EXPECT_TRUE(r["ACTIONDATE"].isNull());
    EXPECT_TRUE(r["ENDDATE"].isNull());
    EXPECT_TRUE(isEntryId(text(r["UNIQUEID"])));
  }
  EXPECT_EQ(added, (std::vector<std::string>{"erik:XA001", "fay:XA002", "gus:XA003"}));
  EXPECT_EQ(rows[3]["APPROVALTYPE"].toInt32(), 5);
  // gus was given the id of zoe's row; it must not be resequenced to XA003.
  EXPECT_EQ(text(entries("REQUISITIONID = " + std::to_string(other))[0]["SEQUENCENUMBER"]), "X1");
}

TEST_P(ApprovalEntryStore, StoredSetReadBackSplitIntoExplicitAndImplicit) {
  // User and revision are SQL fragments, so that NULL can be passed; a user name brings its own
  // quotes. The new row has the highest id, which is returned.
  auto rowOf = [&](const std::string& user, const std::string& sequence, const std::string& revision,
                   const std::string& status = "23") {
    db().execute(
        "INSERT INTO APPROVALENTRY (REQUISITIONID, REQUISITIONERPREFIX, USERID, SEQUENCENUMBER, REVISION, "
        "APPROVALSTATUS, ENTRYEMAIL, DESCRIPTION, DETAILEDDESCRIPTION, APPROVALTYPE) VALUES (" +
        std::to_string(basket_) + ", 'AL', " + user + ", '" + sequence + "', " + revision + ", " + status +
        ", 1, 'desc " + sequence + "', 'detail', 6)");
    return db().scalar("SELECT MAX(APPROVALID) FROM APPROVALENTRY").toInt32();
  };
  rowOf("'erik'", "X2", "1");
  int32_t bruno = rowOf("'bruno'", "X1", "1", "22");
  rowOf("'carla'", "I1", "1");
  rowOf("NULL", "I2", "1");
  rowOf("'dora'", "AI0", "1");
  rowOf("'fay'", "X1", "2");
  rowOf("'gus'", "X3", "NULL");

  ApproverDictionary implicitSet;
  ApproverDictionary explicitSet = setOf({entry(23, "given", Variant(""), "XA001")});
  // An explicit set that exists is added to, so given stays first; the null implicit set is
  // created.
  formApprovalEntries(basket_, 1, implicitSet, explicitSet);
  ASSERT_TRUE(implicitSet);
  auto keys = [](const ApproverDictionary& set) {
    std::vector<std::string> out;
    for (const auto& [key, item] : set->entries()) out.push_back(key.toText());
    return out;
  };
  EXPECT_EQ(keys(explicitSet), (std::vector<std::string>{"given", "bruno", "erik"}));
  EXPECT_EQ(keys(implicitSet), (std::vector<std::string>{"carla", ""}));

  ApproverEntry b = approverOf(explicitSet, "bruno");
  EXPECT_EQ(b.status.toInt32(), 22);
  EXPECT_TRUE(b.entryEmail.toBool());
  EXPECT_EQ(b.userId.toText(), "bruno");
  EXPECT_EQ(b.approvalId.toInt32(), bruno);
  EXPECT_EQ(b.description.toText(), "desc X1");
  EXPECT_EQ(b.detailedDescription.toText(), "detail");
  EXPECT_EQ(b.sequenceNumber.toText(), "X1");
  EXPECT_EQ(b.approvalType.toInt32(), 6);
  EXPECT_TRUE(approverOf(implicitSet, "").userId.isText());  // a Null approver reads as ""
}

TEST_P(ApprovalEntryStore, StoredSetWithAnApproverTwiceFails) {
  // The two rows differ in step, but a set is keyed by user, so the second bruno is a duplicate.
  for (const char* sequence : {"X1", "X2"})
    db().execute(
        "INSERT INTO APPROVALENTRY (REQUISITIONID, USERID, SEQUENCENUMBER, REVISION, APPROVALSTATUS) VALUES (" +
        std::to_string(basket_) + ", 'bruno', '" + sequence + "', 0, 23)");
  ApproverDictionary implicitSet, explicitSet;
  try {
    formApprovalEntries(basket_, 0, implicitSet, explicitSet);
    FAIL() << "expected a duplicate key";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), vberr::kDuplicateKey);
    EXPECT_NE(e.description().find("Malvor.ApprovalEntries.formApprovalEntries"), std::string::npos);
  }
}

STOVIAL_DB_TEST_SUITE(ApprovalEntryStore);

TEST(ApprovalEntryIds, ThirtyTwoUpperCaseHexDigitsNewEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 500; ++i) {
    std::string id = GetGUID();
    EXPECT_TRUE(isEntryId(id)) << id;
    seen.insert(id);
  }
  // A set drops repeats, so a size of 500 means that no two ids were equal.
  EXPECT_EQ(seen.size(), 500u);
}

TEST(ApprovalEntryIds, PadWithZeros) {
  struct Case {
    int16_t width, length;
    const char* padding;
  };
  // The result is the padding alone, width minus length zeros: 8 and 3 give five, equal values
  // give none. A length above the width, as 1 and 2 below, raises an error.
  for (const Case& c : {Case{8, 3, "00000"}, Case{2, 2, ""}, Case{4, 0, "0000"}, Case{2, 1, "0"}})
    EXPECT_EQ(PadWithZeros(c.width, c.length), c.padding) << c.width << "/" << c.length;
  try {
    PadWithZeros(1, 2);
    FAIL() << "expected error 5";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), vberr::kInvalidProcedureCall);
  }
}

TEST(ApprovalEntryIds, EndDateIsTodayWhateverTheArgument) {
  // Two seconds before midnight: the result is that day's date with the time dropped, whatever the
  // status.
  sys::setClock(sys::makeDate(2027, 1, 31, 23, 59, 58));
  for (int32_t status : {0, 21, 23, -1}) EXPECT_EQ(CalculateEndDate(status), sys::makeDate(2027, 1, 31)) << status;
  // This test has no fixture to reset the clock.
  sys::setClock(std::nullopt);
}

TEST(ApproverEntries, TheEnginesArrayFormRoundTrips) {
  // As the rule engine builds an ad hoc approver: no approval id.
  Variant item(VariantArray({Variant(23), Variant(true), Variant("erik"), Variant(""), Variant("Ad hoc approver"),
                             Variant("Ad hoc approver"), Variant("XA001"), Variant(0)}));
  // The array holds status, mail flag, user, approval id, description, detailed description,
  // sequence number and type at 0 to 7; toVariant must return the same order.
  ApproverEntry e = ApproverEntry::fromVariant(item);
  EXPECT_EQ(e.userId.toText(), "erik");
  EXPECT_EQ(e.sequenceNumber.toText(), "XA001");
  // Empty text counts as no approval id; the number 17 set below counts as one.
  EXPECT_FALSE(e.hasApprovalId());
  Variant back = e.toVariant();
  ASSERT_EQ(back.array().size(), 8u);
  EXPECT_EQ(back.array().lowerBound(), 0);
  for (int32_t i = 0; i < 8; ++i) EXPECT_TRUE(back.array().at(i).equals(item.array().at(i))) << i;
  e.approvalId = Variant(17);
  EXPECT_TRUE(e.hasApprovalId());

  ApproverDictionary set = newApproverDictionary();
  addApprover(set, e);
  EXPECT_EQ(set->Keys().at(0).toText(), "erik");
  EXPECT_THROW(addApprover(set, e), AutomationError);  // one entry per approver

  for (const Variant& bad : {Variant("erik"), Variant(VariantArray({Variant(23)})), Variant()}) {
    try {
      ApproverEntry::fromVariant(bad);
      // Unlike FAIL, ADD_FAILURE does not return, so the remaining values are still tried.
      ADD_FAILURE() << "accepted " << bad.typeName();
    } catch (const AutomationError& error) {
      EXPECT_EQ(error.number(), vberr::kTypeMismatch);
    }
  }
}

}  // namespace
}  // namespace stovial::workflow
