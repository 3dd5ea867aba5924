// The warehouse order of an ERP set through the scheduled send on the sample site: one order
// with one position per line, the write-back of each outcome, the error entries and mail, and
// the required date as the bridge's date object.
#include <gtest/gtest.h>

#include <cmath>

#include "fulfilment/erp_integration.h"
#include "fulfilment/send_fixture.h"
#include "platform/db/recordset.h"
#include "platform/system.h"
#include "records/requisition_t.h"
#include "suite/interfaces/erp.h"
#include "suite/stand_ins.h"
#include "support/db_fixture.h"
#include "support/errors.h"
#include "support/mail_reader.h"

namespace stovial::fulfilment {
namespace {

// Puts baskets through the scheduled send and compares the outcome on both sides: the send's
// report, the write-back on the requisition lines, the ERP's own tables, the error entries and the
// pickup mails. A test makes a basket, bends its rows by SQL where the case needs it, calls run()
// and reads back through line() and erp(). A second run() shows whether a held-back basket would
// be taken again. Two tests call the text and date helpers directly, without a send.
class ErpOrder : public SendSite {
 protected:
  // Injections are set through free functions and not held by the fixture, so one that a test has
  // not used up would otherwise reach the next test.
  void TearDown() override {
    suite::erpClearInjections();
    SendSite::TearDown();
  }
  // The report is returned by value, so an exception from the component loses it. A test that
  // expects the run to raise passes its own report instead.
  records::SendReport run() {
    records::SendReport report;
    CreateObjectAs<records::RequisitionT>(records::kRequisitionTProgId)->run(report);
    return report;
  }
  // The written-back columns stay Variants because the tests tell NULL from a value, for instance
  // an order number without a position.
  struct Line {
    Variant sendPo, tqsId, order, position, dateSend;
    int32_t state;
  };
  // The SELECT's column order must match the member order of Line, since the result is filled by
  // position. The prefix is not part of the condition, so id and line number have to be enough to
  // find the row.
  Line line(int32_t id, int32_t number) {
    auto rows = site_->rows(site_->requisitionConnectionString(),
                            "SELECT SENDPO, TQSID, WHORDERNUMBER, WHORDERLINENUMBER, DATESEND, LINESTATUS FROM "
                            "REQUISITIONLINE WHERE REQUISITIONID = " +
                                std::to_string(id) + " AND REQUISITIONLINENUMBER = " + std::to_string(number));
    const auto& r = rows.at(0);
    return {r[0], r[1], r[2], r[3], r[4], r[5].toInt32()};
  }
  Variant erp(const std::string& sql) { return site_->scalar(site_->suiteConnectionString(), sql); }
  // NULL becomes the word "NULL", so an empty column fails a comparison with a readable message
  // and is not converted.
  static std::string text(const Variant& v) { return v.isNull() ? "NULL" : v.toText(); }
};

TEST_P(ErpOrder, AnApprovedPpeBasketIsOneOrderWithAPositionPerLine) {
  int32_t id = approvedBasket("alice", {200, 200});
  records::SendReport report = run();
  ASSERT_EQ(report.baskets.size(), 1u);
  EXPECT_EQ(report.baskets[0].kind, records::BasketSendOutcome::Kind::Sent) << report.baskets[0].text;
  EXPECT_EQ(report.baskets[0].documents, 1);
  // Both lines carry the same order number and differ in the position, which here equals the line
  // number.
  for (int32_t n : {1, 2}) {
    Line l = line(id, n);
    EXPECT_TRUE(l.sendPo.toBool());
    EXPECT_EQ(l.tqsId.toInt32(), 1);
    EXPECT_EQ(text(l.order), "WO1100001");
    EXPECT_EQ(text(l.position), std::to_string(n));
    // The stored moment has a time of day as the fraction of its day number; floor removes it, so
    // 45000.75 compares as 45000 with today's whole day.
    EXPECT_EQ(std::floor(l.dateSend.toDate().days), sys::today().days);
    EXPECT_EQ(l.state, 25);
  }
  EXPECT_EQ(count("SELECT HEADERSTATUS FROM REQUISITIONHEADER WHERE REQUISITIONID = " + std::to_string(id)), 25);
  EXPECT_EQ(erp("SELECT COUNT(*) FROM ERPORDERPOSITION WHERE ORDERNUMBER = 'WO1100001'").toInt32(), 2);
  EXPECT_EQ(erp("SELECT ITEM FROM ERPORDERPOSITION WHERE POSITIONNUMBER = 1").toText(), "G-200");
  std::string orderText = erp("SELECT ORDERTEXT FROM ERPORDERPOSITION WHERE POSITIONNUMBER = 1").toText();
  // rfind with start position 0 can match only at the beginning, so this is a "starts with" check.
  // The order text goes on after the part compared here.
  EXPECT_EQ(orderText.rfind("Requisition: " + std::to_string(id) + " - AL - 1      ", 0), 0u) << orderText;
  EXPECT_NE(orderText.find(": Alice       "), std::string::npos) << orderText;
  EXPECT_TRUE(entries(id).empty());
  EXPECT_TRUE(site_->pickupMails().empty());
}

// One faulty position refuses the whole order. The faulty line keeps the back end and the order
// number but gets no position, the good line gets neither, and both stay in state 23.
TEST_P(ErpOrder, AFailingPositionMarksItsLineKeepsNoOrderAndHoldsTheBasketBack) {
  int32_t id = createdBasket("alice", {200, 200});
  // Made invalid on the page while the basket is created; a trailing blank in the stored prefix
  // does not keep the ERP's entries from holding the basket back.
  auto list = [](std::vector<Variant> items) { return Variant(VariantArray(std::move(items))); };
  // Names and values are parallel arrays: the value at an index belongs to the column name at the
  // same index.
  Variant names = list({Variant("PARTNUMBERLINE")}), values = list({Variant("X-999")});
  ASSERT_TRUE(CreateObjectAs<records::RequisitionT>(records::kRequisitionTProgId)
                  ->UpdateLineWH("alice", id, "AL", 2, names, values));
  approve(id);
  execute("UPDATE REQUISITIONHEADER SET REQUISITIONERPREFIX = 'AL '");
  records::SendReport report = run();
  ASSERT_EQ(report.baskets.size(), 1u);
  EXPECT_EQ(report.baskets[0].kind, records::BasketSendOutcome::Kind::HeldBack);
  Line failed = line(id, 2), other = line(id, 1);
  EXPECT_FALSE(failed.sendPo.toBool());
  EXPECT_EQ(failed.tqsId.toInt32(), 1);
  EXPECT_EQ(text(failed.order), "WO1100001");
  EXPECT_TRUE(failed.position.isNull());
  EXPECT_EQ(failed.state, 23);
  EXPECT_TRUE(other.order.isNull());
  EXPECT_TRUE(other.tqsId.isNull());
  EXPECT_EQ(other.state, 23);
  // The number WO1100001 stands on the failed line although the ERP holds no order row at all, so
  // a number on a line does not prove that an order exists.
  EXPECT_EQ(erp("SELECT COUNT(*) FROM ERPORDER").toInt32(), 0);
  // The stored prefix is "AL " and the separator is " - ", which puts two blanks before the dash.
  // Trimming the prefix when the text is built would break this comparison and the one of the mail
  // subject.
  std::string errorLine = std::to_string(id) + " - AL  - 2 - Unknown item 'X-999'";  // the prefix as stored
  EXPECT_EQ(entries(id), std::vector<std::string>{errorLine});
  ASSERT_EQ(site_->pickupMails().size(), 1u);
  testing::ReadMail mail = testing::readMail(site_->pickupMails()[0]);
  EXPECT_EQ(mail.subject, "Requisition not sent " + std::to_string(id) + " - AL ");
  EXPECT_EQ(mail.body.rfind("The warehouse order could not be placed:\r\n\r\n" + errorLine, 0), 0u) << mail.body;
  // The basket is still approved, so a repeated run would find it again if its entries did not
  // keep it out.
  EXPECT_TRUE(run().baskets.empty()) << "held back by its entries, not ordered again";
}

TEST_P(ErpOrder, TwoErrorsOfOnePositionAreTwoEntriesAndMailLinesAndOneWriteBack) {
  int32_t id = approvedBasket("alice", {200, 200});
  execute("UPDATE REQUISITIONLINE SET PARTNUMBERLINE = 'X-999', LINEQUANTITY = 0 WHERE REQUISITIONLINENUMBER = 1");
  run();
  std::string start = std::to_string(id) + " - AL - 1 - ";
  std::vector<std::string> lines{start + "Unknown item 'X-999'", start + "The quantity must be above 0"};
  EXPECT_EQ(entries(id), lines);
  ASSERT_EQ(site_->pickupMails().size(), 1u);
  // Both texts joined by one line end must occur as a single piece, which proves that they are
  // neighbours in the mail and in the order of the entries.
  EXPECT_NE(testing::readMail(site_->pickupMails()[0]).body.find(lines[0] + "\r\n" + lines[1]), std::string::npos);
  Line failed = line(id, 1), other = line(id, 2);
  EXPECT_EQ(text(failed.order), "WO1100001");
  EXPECT_TRUE(failed.position.isNull());
  EXPECT_TRUE(other.order.isNull());
  EXPECT_EQ(other.state, 23);
}

TEST_P(ErpOrder, TwoRefusedOrdersOfOneBasketKeepTheEntriesOfBoth) {
  int32_t id = approvedBasket("alice", {200, 200});
  // Two sets, WH1 and WH2 (the default back end), each with a faulty position.
  execute("UPDATE REQUISITIONLINE SET PARTNUMBERLINE = 'X-999'");
  execute("UPDATE REQUISITIONLINE SET WAREHOUSECODE = 'WH2' WHERE REQUISITIONLINENUMBER = 2");
  run();
  std::string start = std::to_string(id) + " - AL - ";
  EXPECT_EQ(entries(id),
            (std::vector<std::string>{start + "1 - Unknown item 'X-999'", start + "2 - Unknown item 'X-999'",
                                      start + "2 - Unknown warehouse 'WH2'"}));
  EXPECT_EQ(site_->pickupMails().size(), 2u);
  EXPECT_TRUE(run().baskets.empty());
}

TEST_P(ErpOrder, TheOrderTextOfALineWithAndWithoutProperties) {
  using db::ColumnKind;
  auto header = db::Recordset::fabricate({{"USERID", ColumnKind::Text}}, {{Variant("alice")}});
  // Search code and remark are null here. The expected text keeps their labels and padding, so a
  // missing value does not move the later fields together.
  auto line = db::Recordset::fabricate({{"REQUISITIONID", ColumnKind::Integer},
                                        {"REQUISITIONERPREFIX", ColumnKind::Text},
                                        {"REQUISITIONLINENUMBER", ColumnKind::Integer},
                                        {"LINESEARCHCODE", ColumnKind::Text},
                                        {"COMMODITYCODE", ColumnKind::Text},
                                        {"ITEMDESCRIPTION", ColumnKind::Text},
                                        {"LINEREMARK", ColumnKind::Text},
                                        {"SHIPTOCONTACTINFORMATION", ColumnKind::Text}},
                                       {{Variant(7), Variant("AL"), Variant(2), Variant::null(), Variant("PPE"),
                                         Variant("Safety gloves"), Variant::null(), Variant("Alice Adams")}});
  // A recordset without rows must add nothing, neither the "Properties: " label nor its padding.
  auto none = db::Recordset::fabricate({{"PROPERTYNAME", ColumnKind::Text}, {"REQVALUE", ColumnKind::Text}}, {});
  auto blanks = [](size_t n) { return std::string(n, ' '); };
  std::string withoutProperties = "Requisition: 7 - AL - 2" + blanks(6) + "Requested by: Alice" + blanks(7) +
                                  "Search code: " + blanks(5) + "Commodity: PPE" + blanks(6) +
                                  "Description: Safety gloves" + blanks(8) + "Remark: " + blanks(6 + 5) +
                                  "Ship-to contact: " + blanks(6) + "Alice Adams" + blanks(7);
  EXPECT_EQ(getTextFieldWH("alice", header, line, none), withoutProperties);
  // The properties follow the unchanged text, and 8 blanks come after each of the two. "Colour"
  // has a null value and still appears with its label.
  auto properties = db::Recordset::fabricate({{"PROPERTYNAME", ColumnKind::Text}, {"REQVALUE", ColumnKind::Text}},
                                             {{Variant("Size"), Variant("L")}, {Variant("Colour"), Variant::null()}});
  EXPECT_EQ(
      getTextFieldWH("alice", header, line, properties),
      withoutProperties + blanks(5) + "Properties: " + blanks(6) + "Size: L" + blanks(8) + "Colour: " + blanks(8));
  EXPECT_FALSE(properties->Eof()) << "moved back to its first row";
}

TEST_P(ErpOrder, AnOrderWithoutResultRowsMarksEveryLineAndIsReported) {
  int32_t id = approvedBasket("alice", {200, 200});
  suite::erpNoResultRowsNextCreate();
  records::SendReport report = run();
  ASSERT_EQ(report.baskets.size(), 1u);
  EXPECT_EQ(report.baskets[0].kind, records::BasketSendOutcome::Kind::HeldBack);
  for (int32_t n : {1, 2}) {
    Line l = line(id, n);
    // Only a stored false passes: NULL makes the first half true, and the || then keeps toBool
    // from being called on it.
    EXPECT_FALSE(l.sendPo.isNull() || l.sendPo.toBool());
    EXPECT_TRUE(l.tqsId.isNull());
    EXPECT_TRUE(l.order.isNull());
    EXPECT_EQ(l.state, 23);
  }
  // The ERP's error names no position: an error of the whole order.
  EXPECT_EQ(entries(id), std::vector<std::string>{std::to_string(id) + " - AL - The ERP did not accept the request"});
  EXPECT_EQ(site_->pickupMails().size(), 1u);
  EXPECT_TRUE(run().baskets.empty());
}

TEST_P(ErpOrder, ATypeInOtherLetterCaseIsSentToAndAFailingErpCallFailsTheBasket) {
  site_->execute(site_->suiteConnectionString(), "UPDATE ERPBACKEND SET BACKENDTYPE = 'vk5' WHERE TQSID = 1");
  int32_t id = approvedBasket("alice", {200});
  EXPECT_EQ(run().baskets.at(0).kind, records::BasketSendOutcome::Kind::Sent);
  EXPECT_EQ(line(id, 1).state, 25);

  int32_t other = approvedBasket("alice", {200});
  // The injection is set after the first basket has been sent, so it hits the second one. The
  // report is declared outside the call because it must outlive the exception: it is filled in
  // before the run raises.
  suite::erpFailNextCall("GetSizeCreate");
  records::SendReport report;
  EXPECT_NE(
      testing::errorNumber([&] { CreateObjectAs<records::RequisitionT>(records::kRequisitionTProgId)->run(report); }),
      0);
  EXPECT_EQ(report.baskets.at(0).kind, records::BasketSendOutcome::Kind::Failed);
  EXPECT_NE(report.baskets[0].text.find("ERPIntegration_SendBasketSetsToErpWH"), std::string::npos);
  EXPECT_EQ(line(other, 1).state, 23);
}

TEST_P(ErpOrder, RequiredDatesReachTheErpAsTheirCalendarDate) {
  // February is the current month so that a date built up from today part by part would show a
  // roll-over: day 31 set while the month is still February 2025 gives 3 March.
  sys::setClock(sys::makeDate(2025, 2, 10, 9, 30));
  struct Case {
    const char* text;
    int year, month, day;
  } cases[] = {{"2024-05-31", 2024, 5, 31},
               {"20240131", 2024, 1, 31},
               {"2024-02-29", 2024, 2, 29},
               {"2024-12-31 00:00:00", 2024, 12, 31}};
  for (const Case& c : cases) {
    Variant date = CreateJavaDate(Variant(c.text));
    sys::DateParts parts = sys::splitDate(date.as<suite::IJavaDate>()->value());
    EXPECT_EQ((std::vector<int>{parts.year, parts.month, parts.day}), (std::vector<int>{c.year, c.month, c.day}))
        << c.text;
  }
  // A leap day as today covers the year in the same way: 29 February moved to 2025 before month
  // and day are set becomes 1 March.
  sys::setClock(sys::makeDate(2024, 2, 29, 8, 0));
  sys::DateParts parts = sys::splitDate(CreateJavaDate(Variant("2025-04-30")).as<suite::IJavaDate>()->value());
  EXPECT_EQ((std::vector<int>{parts.year, parts.month, parts.day}), (std::vector<int>{2025, 4, 30}));
  sys::setClock(std::nullopt);
  // Empty and null dates give a Variant with a null object and no error, while a text that is no
  // date raises.
  EXPECT_TRUE(CreateJavaDate(Variant("")).toObject() == nullptr);
  EXPECT_TRUE(CreateJavaDate(Variant::null()).toObject() == nullptr);
  EXPECT_NE(testing::errorNumber([] { CreateJavaDate(Variant("soon")); }), 0);
}

// TEST_P only describes tests; they run once the suite is instantiated with its database
// providers, which has to happen in this file.
STOVIAL_DB_TEST_SUITE(ErpOrder);

}  // namespace
}  // namespace stovial::fulfilment
