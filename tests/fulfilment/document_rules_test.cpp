// Document rules: the rule search in four levels, the rules a basket's lines name, stamping.
#include "fulfilment/document_rules.h"

#include <gtest/gtest.h>

#include "platform/system.h"
#include "support/business_db_fixture.h"

namespace stovial::fulfilment {
namespace {

// The tests fill the rule tables through small insert helpers and then run the rule search on
// made-up one-row recordsets for the basket header and the line. The search helper gathers the
// returned document type and the by-reference results in one struct, with start values that show
// whether the search wrote to them. The later tests skip the search and check how rule details are
// read by id, from a set of lines or from an open recordset, and how a rule id is written to a
// line.
class DocumentRules : public testing::BusinessDbTest {
 protected:
  // A rule with office, commodity and validity ("NULL" for none).
  void rule(int32_t id, const std::string& office, const std::string& commodity, bool toErp = false,
            const std::string& dateFrom = "NULL", const std::string& dateTo = "NULL", int32_t requisitionType = 1) {
    // Office, commodity and dates are pasted in as SQL text, so callers pass their own quotes or
    // NULL. Series, type and document type are derived from the id: rule 4 gets 'S4', 'T4' and
    // 'DOC4', which lets a test tell from the result which rule was read.
    db().execute(
        "INSERT INTO DOCUMENTRULES (DOCUMENTRULEID, ORDERSERIES, ORDERTYPE, TOERPSYSTEM, OFFICEDESCRIPTION, "
        "COMMODITYCODE, DOCUMENTTYPEID, DATEFROM, DATETO, REQUISITIONTYPE, SENDTOFILE) VALUES (" +
        std::to_string(id) + ", 'S" + std::to_string(id) + "', 'T" + std::to_string(id) + "', " + (toErp ? "1" : "0") +
        ", " + office + ", " + commodity + ", 'DOC" + std::to_string(id) + "', " + dateFrom + ", " + dateTo + ", " +
        std::to_string(requisitionType) + ", 1)");
  }
  void listProduct(int32_t ruleId, int32_t productId) {
    db().execute("INSERT INTO PRODUCTSBYDOCUMENTRULES (DOCUMENTRULEID, PRODUCTID) VALUES (" + std::to_string(ruleId) +
                 ", " + std::to_string(productId) + ")");
  }
  // A quoted SQL date relative to today: day(-1) is yesterday and day(0) is today.
  static std::string day(int offset) { return "'" + sys::formatDateOnly(DateValue{sys::today().days + offset}) + "'"; }

  struct Found {
    int32_t ruleId;
    std::string documentType, orderSeries, orderType;
  };
  Found search(Variant office, Variant commodity, Variant product) {
    auto header = db::Recordset::fabricate({{"OFFICEDESCRIPTION", db::ColumnKind::Text}}, {{office}});
    auto line = db::Recordset::fabricate(
        {{"COMMODITYCODE", db::ColumnKind::Text}, {"PRODUCTID", db::ColumnKind::Integer}}, {{commodity, product}});
    bool toErp = false, toFile = false;
    // "kept" survives only if the search leaves the argument alone, and -1 differs from the 0
    // reported when no rule fits.
    std::string series = "kept", type = "kept";
    int32_t ruleId = -1;
    std::string documentType = RetrieveDocTypeIDWH(header, line, toErp, series, type, ruleId, toFile);
    return {ruleId, documentType, series, type};
  }
};

TEST_P(DocumentRules, TheFourLevelsInOrderOfPreference) {
  rule(1, "NULL", "NULL");
  rule(2, "NULL", "'PAPER'");
  rule(3, "'Main Office'", "NULL");
  rule(4, "'Main Office'", "'PAPER'");
  struct Case {
    Variant office, commodity;
    int32_t expected;
  };
  // A rule's NULL fits any value, but a rule with a value needs that value: Main Office with INK
  // misses rule 4, which wants PAPER, and gets 3. A Null in the basket or line matches only rules
  // that leave the field open, so Null with PAPER gets 2.
  for (const Case& c : {Case{Variant("Main Office"), Variant("PAPER"), 4},
                        Case{Variant("Main Office"), Variant("INK"), 3}, Case{Variant("Branch"), Variant("PAPER"), 2},
                        Case{Variant("Branch"), Variant("INK"), 1}, Case{Variant::null(), Variant("PAPER"), 2},
                        Case{Variant("Main Office"), Variant::null(), 3}, Case{Variant::null(), Variant::null(), 1}}) {
    auto show = [](const Variant& v) { return v.isNull() ? std::string("Null") : v.toText(); };
    SCOPED_TRACE(show(c.office) + "/" + show(c.commodity));
    Found found = search(c.office, c.commodity, Variant(100));
    EXPECT_EQ(found.ruleId, c.expected);
    EXPECT_EQ(found.documentType, "DOC" + std::to_string(c.expected));
  }
}

TEST_P(DocumentRules, AListedProductBeatsAGenericRuleAndTheHighestIdWinsAmongEquals) {
  // The ids go in out of order, so rule 7 cannot win over 5 and 6 merely by being inserted last.
  rule(5, "NULL", "NULL");
  rule(7, "NULL", "NULL");
  rule(6, "NULL", "NULL");
  listProduct(6, 100);
  rule(8, "NULL", "NULL");
  // Rule 8 has the highest id but lists only product 999, which rules it out for the searches
  // below.
  listProduct(8, 999);
  // Product 100 is listed by rule 6, which beats the higher generic rule 7. Product 200 and a Null
  // product are listed nowhere, so 5 and 7 compete and 7 wins.
  EXPECT_EQ(search(Variant::null(), Variant::null(), Variant(100)).ruleId, 6);
  EXPECT_EQ(search(Variant::null(), Variant::null(), Variant(200)).ruleId, 7);
  EXPECT_EQ(search(Variant::null(), Variant::null(), Variant::null()).ruleId, 7);
}

TEST_P(DocumentRules, ValidityTypeAndNoRule) {
  // Each of these three rules fails for one reason: it ended yesterday, it starts tomorrow, or its
  // requisition type is 0.
  rule(1, "NULL", "NULL", false, "NULL", day(-1));
  rule(2, "NULL", "NULL", false, day(1), "NULL");
  rule(3, "NULL", "NULL", false, "NULL", "NULL", 0);
  Found none = search(Variant::null(), Variant::null(), Variant(100));
  EXPECT_EQ(none.ruleId, 0);
  EXPECT_EQ(none.documentType, "");
  // Without a rule the series is left as the caller had it.
  EXPECT_EQ(none.orderSeries, "kept");
  // Both ends of the validity are inclusive, so a rule from today to today applies today.
  rule(4, "NULL", "NULL", false, day(0), day(0));
  EXPECT_EQ(search(Variant::null(), Variant::null(), Variant(100)).ruleId, 4);
}

TEST_P(DocumentRules, OrderSeriesAndTypeOnlyForErpRules) {
  rule(1, "NULL", "'PAPER'", false);
  rule(2, "NULL", "'PPE'", true);
  Found file = search(Variant::null(), Variant("PAPER"), Variant(100));
  // Rule 1 has the series 'S1' in the table, but as it is not for the ERP the search clears the
  // argument. This differs from finding no rule, where it is left alone.
  EXPECT_EQ(file.orderSeries, "");
  EXPECT_EQ(file.orderType, "");
  Found erp = search(Variant::null(), Variant("PPE"), Variant(100));
  EXPECT_EQ(erp.orderSeries, "S2");
  EXPECT_EQ(erp.orderType, "T2");
}

TEST_P(DocumentRules, TheRulesTheLinesName) {
  rule(1, "NULL", "NULL");
  rule(2, "NULL", "NULL");
  // Four lines name two different rules: the Null is skipped and the second 2 adds nothing.
  auto lines = db::Recordset::fabricate({{"DOCUMENTRULEID", db::ColumnKind::Integer}},
                                        {{Variant(2)}, {Variant::null()}, {Variant(1)}, {Variant(2)}});
  DictionaryPtr rules = CollectAllDocumentRuleDetails(lines);
  // The lines are read to the end and not rewound, so a caller that needs them again must move
  // back first.
  EXPECT_TRUE(lines->Eof());
  ASSERT_EQ(rules->Count(), 2);
  // The outer keys are the rule ids as text, although the column is an integer.
  DictionaryPtr two = rules->Item(Variant("2")).as<Dictionary>();
  EXPECT_EQ(two->entries().front().first.toText(), "ORDERSERIES");
  EXPECT_EQ(two->Item(Variant("DOCUMENTTYPEID")).toText(), "DOC2");
  EXPECT_EQ(two->Count(), 25);
  EXPECT_TRUE(rules->Exists(Variant("1")));

  auto noRules = db::Recordset::fabricate({{"DOCUMENTRULEID", db::ColumnKind::Integer}}, {{Variant::null()}});
  EXPECT_EQ(CollectAllDocumentRuleDetails(noRules)->Count(), 0);
  // An unknown id gives an empty dictionary, not a null pointer.
  EXPECT_EQ(getDocumentRuleDetails(99)->Count(), 0);
  int32_t id = 1;
  EXPECT_EQ(FetchDetailsFromDocumentRuleId(id)->Count(), 25);
}

TEST_P(DocumentRules, FromARecordsetKeepsItsPosition) {
  rule(1, "NULL", "NULL");
  rule(2, "NULL", "NULL");
  auto rs = db::Recordset::create();
  rs->Open("SELECT * FROM DOCUMENTRULES ORDER BY DOCUMENTRULEID", db().connect());
  // The recordset stands on rule 2 while rule 1 is asked for, so the function has to look behind
  // the current row and then come back.
  rs->MoveNext();
  EXPECT_EQ(getDocumentRuleDetailsFromRs(rs, 1)->Item(Variant("DOCUMENTTYPEID")).toText(), "DOC1");
  EXPECT_EQ(rs->Fields()["DOCUMENTRULEID"].Value().toInt32(), 2);
}

TEST_P(DocumentRules, StampingOnlyALineWithoutRule) {
  rule(3, "NULL", "NULL");
  auto line = db::Recordset::fabricate({{"DOCUMENTRULEID", db::ColumnKind::Integer}}, {{Variant::null()}});
  UpdateBusinessRuleDetailsToLine(3, line);
  EXPECT_EQ(line->Fields()["DOCUMENTRULEID"].Value().toInt32(), 3);
  // The line already carries rule 3 and keeps it.
  UpdateBusinessRuleDetailsToLine(4, line);
  EXPECT_EQ(line->Fields()["DOCUMENTRULEID"].Value().toInt32(), 3);
  auto other = db::Recordset::fabricate({{"DOCUMENTRULEID", db::ColumnKind::Integer}}, {{Variant::null()}});
  // No rule 99 exists, so even a line without a rule stays Null.
  UpdateBusinessRuleDetailsToLine(99, other);
  EXPECT_TRUE(other->Fields()["DOCUMENTRULEID"].Value().isNull());
}

STOVIAL_DB_TEST_SUITE(DocumentRules);

}  // namespace
}  // namespace stovial::fulfilment
