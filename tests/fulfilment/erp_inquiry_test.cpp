// Stock and order-status inquiries of Requisition, and the closing of sent lines by the ERP's
// status of their positions, on the sample site.
#include <gtest/gtest.h>

#include "fulfilment/send_fixture.h"
#include "platform/system.h"
#include "records/enums.h"
#include "records/requisition.h"
#include "records/requisition_t.h"
#include "suite/site.h"
#include "suite/stand_ins.h"
#include "support/db_fixture.h"
#include "support/errors.h"

namespace stovial::fulfilment {
namespace {

class ErpInquiry : public SendSite {
 protected:
  std::shared_ptr<records::Requisition> requisition() {
    return CreateObjectAs<records::Requisition>(records::kRequisitionProgId);
  }
  void send() {
    records::SendReport report;
    CreateObjectAs<records::RequisitionT>(records::kRequisitionTProgId)->run(report);
  }
  void setStatus(int32_t position, int16_t status) {
    // The order number is fixed, so this serves only tests whose sending produces that order.
    ASSERT_TRUE(suite::erpSetStatus(suite::Site::load(site_->path()), "WO1100001", position, status));
  }
  // Returns how many lines were closed. The keys come back through the reference and list the
  // lines considered, which can be more than those closed.
  int32_t close(std::string date, Variant& keys) {
    std::string user = "alice";
    return CreateObjectAs<records::RequisitionT>(records::kRequisitionTProgId)->CloseRequisitionsWH(date, user, keys);
  }
  int32_t lineStatus(int32_t id, int32_t line) {
    return count("SELECT LINESTATUS FROM REQUISITIONLINE WHERE REQUISITIONID = " + std::to_string(id) +
                 " AND REQUISITIONLINENUMBER = " + std::to_string(line));
  }
  // Both header statuses as one text, such as "25/3", so that a single comparison covers the pair.
  std::string header(int32_t id) {
    auto rows =
        site_->rows(site_->requisitionConnectionString(),
                    "SELECT HEADERSTATUS, STATUS FROM REQUISITIONHEADER WHERE REQUISITIONID = " + std::to_string(id));
    return rows.at(0)[0].toText() + "/" + rows.at(0)[1].toText();
  }
  static std::vector<std::string> rowsOf(const Variant& keys) {
    std::vector<std::string> out;
    const VariantArray& a = keys.array();
    // The keys form a two-dimensional array with one row per line, and upperBound is the last
    // valid index, hence <=. A row reads like "12#AL#1": basket id, prefix, line number.
    for (int32_t i = 0; i <= a.upperBound(1); ++i)
      out.push_back(a.at(i, 0).toText() + "#" + a.at(i, 1).toText() + "#" + a.at(i, 2).toText());
    return out;
  }
};

TEST_P(ErpInquiry, StockOfTheUsersWarehousesFromEitherGeneration) {
  // The stock inquiry takes no user argument; which warehouses it covers follows from this
  // setting.
  site_->host().setSetting("user", "alice");
  struct Case {
    const char* warehouse;
    std::vector<std::pair<std::string, std::string>> expected;
  } cases[] = {{"", {{"WH1", "120:105:155"}, {"WH3", "10:5:10"}}},  // every warehouse of hers the ERP returns
               {"WH1", {{"WH1", "120:105:155"}}},
               {"WH3", {{"WH3", "10:5:10"}}}};  // VK4: net and economic stock computed
  for (const Case& c : cases) {
    DictionaryPtr stock = requisition()->GetStockLookUPWH("G-200", "PAIR", c.warehouse);
    ASSERT_TRUE(stock) << c.warehouse;
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& [key, item] : stock->entries()) got.emplace_back(key.toText(), item.toText());
    EXPECT_EQ(got, c.expected) << c.warehouse;
  }
  site_->host().setSetting("user", "bruno");  // WH1 only
  // A warehouse that is not the user's gives an empty dictionary, whereas the unknown item below
  // gives a null pointer and a log entry. Callers have to tell the two apart.
  EXPECT_EQ(requisition()->GetStockLookUPWH("G-200", "PAIR", "WH3")->Count(), 0);

  // Cleared so that the single entry expected below can only come from the next call.
  site_->clearLog();
  EXPECT_FALSE(requisition()->GetStockLookUPWH("X-999", "PAIR", "WH1"));
  ASSERT_EQ(site_->logEntries().size(), 1u);
  EXPECT_NE(site_->logEntries()[0].message.find("Not an actual error"), std::string::npos);
  EXPECT_NE(site_->logEntries()[0].message.find(" Unknown item 'X-999'"), std::string::npos)
      << site_->logEntries()[0].message;
}

TEST_P(ErpInquiry, OrderStatusOfAPosition) {
  approvedBasket("alice", {200});
  send();
  DictionaryPtr status = requisition()->ShowWarehouseDetailsWH("WO1100001", 1, "PAIR", 1);
  ASSERT_TRUE(status);
  std::vector<std::string> keys;
  for (const auto& [key, item] : status->entries()) keys.push_back(key.toText());
  // The vectors are compared in sequence, so the order of the entries counts as well as their
  // names.
  EXPECT_EQ(keys, (std::vector<std::string>{"Item", "AdvisedQuantity", "ReleasedQuantity", "PickedQuantity",
                                            "ApprovedQuantity", "RejectedQuantity", "ShippedQuantity",
                                            "ActualDeliveryDate", "Unit", "LineStatus"}));
  EXPECT_EQ(status->Item(Variant("Item")).toText(), "G-200");
  EXPECT_EQ(status->Item(Variant("LineStatus")).toInt32(), 20);
  // A position the order does not have is no error but an empty result. A 2 as the last argument,
  // below, does raise one.
  EXPECT_EQ(requisition()->ShowWarehouseDetailsWH("WO1100001", 9, "PAIR", 1)->Count(), 0);
  EXPECT_EQ(testing::errorNumber([&] { requisition()->ShowWarehouseDetailsWH("WO1100001", 1, "PAIR", 2); }),
            records::eNoProperTQSLinkedWH);
}

TEST_P(ErpInquiry, ClosingByTheErpsStatusAndAtOnceWithoutOrderKeys) {
  int32_t ordered = approvedBasket("alice", {200, 200});
  int32_t exported = approvedBasket("alice", {100});
  send();
  ASSERT_EQ(lineStatus(ordered, 2), 25);
  std::string today = sys::formatDateOnly(sys::today());

  Variant untouched("kept");
  // Nothing was sent by this date, so no line is closed and the caller's variable is not even
  // overwritten. A text that is no date raises an error instead.
  EXPECT_EQ(close("2000-01-01", untouched), 0);
  EXPECT_EQ(untouched.toText(), "kept");
  EXPECT_NE(testing::errorNumber([&] { close("soon", untouched); }), 0);

  // Status 30 lets a line close, while position 2 stays at 20, which does not.
  setStatus(1, 30);
  // Kept for the second run, which shows that closing works when the caller passes no variable for
  // the list.
  Variant keys = Variant::missing();
  Variant list;
  EXPECT_EQ(close(today, list), 2);  // position 1 and the exported line
  // Three rows for two closed lines: the second line of the ordered basket was considered too but
  // stayed open.
  EXPECT_EQ(rowsOf(list),
            (std::vector<std::string>{std::to_string(ordered) + "#AL#1", std::to_string(ordered) + "#AL#2",
                                      std::to_string(exported) + "#AL#1"}));
  EXPECT_EQ(lineStatus(ordered, 1), 26);
  EXPECT_EQ(lineStatus(ordered, 2), 25);  // its position is at 20
  // One line at 25 keeps the whole basket at 25/3. It moves to 26/2 once no sent line is left
  // open.
  EXPECT_EQ(header(ordered), "25/3");
  EXPECT_EQ(header(exported), "26/2");

  setStatus(2, 30);
  // Drops the dashes, so "2025-02-10" becomes "20250210", the other date form the closing accepts.
  std::string compact = today.substr(0, 4) + today.substr(5, 2) + today.substr(8, 2);
  // Only the second line was still open, so this run closes one.
  EXPECT_EQ(close(compact, keys), 1);
  EXPECT_TRUE(keys.isMissing());
  EXPECT_EQ(header(ordered), "26/2");
}

TEST_P(ErpInquiry, ALineTheErpCannotBeAskedAboutStaysAndTheRunGoesOn) {
  int32_t vk4 = approvedBasket("alice", {200});
  int32_t rejected = approvedBasket("alice", {100, 200});
  // Set before sending, so this line is never sent.
  execute("UPDATE REQUISITIONLINE SET LINESTATUS = 24 WHERE REQUISITIONID = " + std::to_string(rejected) +
          " AND REQUISITIONLINENUMBER = 2");
  send();
  // Changed only after sending: the line counts as sent, but its status can no longer be asked
  // for.
  execute("UPDATE REQUISITIONLINE SET TQSID = 2 WHERE REQUISITIONID = " + std::to_string(vk4));
  Variant list;
  EXPECT_EQ(close(sys::formatDateOnly(sys::today()), list), 1);
  // The line that could not be asked about and the exported line of the other basket. The rejected
  // line is not considered at all.
  EXPECT_EQ(rowsOf(list).size(), 2u);
  EXPECT_EQ(lineStatus(vk4, 1), 25);
  EXPECT_EQ(header(rejected), "26/2") << "the rejected line does not keep the basket open";
}

TEST_P(ErpInquiry, OnlyTheUsersSentWarehouseLinesUpToTheDateAreConsidered) {
  int32_t noServer = approvedBasket("alice", {200});
  // Lines for product 100 close at once when sent, so each of these would be closed if the change
  // made to it below did not exclude it.
  int32_t others[] = {approvedBasket("alice", {100}), approvedBasket("alice", {100}), approvedBasket("alice", {100}),
                      approvedBasket("alice", {100})};
  send();
  std::string where = " WHERE REQUISITIONID = ";
  execute("UPDATE REQUISITIONLINE SET TQSID = NULL" + where + std::to_string(noServer));  // no ERP asked: closed
  // From here each basket breaks one condition: another user, another requisition type, a status
  // other than sent, and a send date after today.
  execute("UPDATE REQUISITIONHEADER SET USERID = 'bruno'" + where + std::to_string(others[0]));
  execute("UPDATE REQUISITIONLINE SET REQUISITIONTYPE = 0" + where + std::to_string(others[1]));
  execute("UPDATE REQUISITIONLINE SET LINESTATUS = 23" + where + std::to_string(others[2]));
  execute("UPDATE REQUISITIONLINE SET DATESEND = " +
          std::string(GetParam() == testing::DbProvider::SQLite ? "date('now', '+1 day')" : "CURRENT_DATE + 1") +
          where + std::to_string(others[3]));
  Variant list;
  EXPECT_EQ(close(sys::formatDateOnly(sys::today()), list), 1);
  EXPECT_EQ(rowsOf(list), std::vector<std::string>{std::to_string(noServer) + "#AL#1"});
  EXPECT_EQ(lineStatus(noServer, 1), 26);
  // Compared with "not 26" because one of these lines was set to 23 and the others stay as sent.
  for (int32_t id : others) EXPECT_NE(lineStatus(id, 1), 26) << id;
}

STOVIAL_DB_TEST_SUITE(ErpInquiry);

}  // namespace
}  // namespace stovial::fulfilment
