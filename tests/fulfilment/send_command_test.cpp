// `stovial send` on the sample site: an approved PAPER basket exported into export/.
#include <gtest/gtest.h>

#include "fulfilment/send_fixture.h"
#include "fulfilment/xml_reading.h"
#include "platform/files.h"
#include "support/run_cli.h"

namespace stovial::fulfilment {
namespace {

using SendCommand = SendSite;

// With basket id 7 and the prefix AL the label is 7-AL, and the exported document has to carry the
// Id 7-AL-1. The output is compared whole, so one more line printed by the command fails the test.
// The status queries name no basket and rely on this one being alone in the tables.
TEST_P(SendCommand, ExportsAnApprovedPaperBasketAndEndsItIn25) {
  int32_t id = approvedBasket("alice", {100});
  std::string label = std::to_string(id) + "-AL";
  testing::CliRun run = testing::runCli("--site " + site_->path() + " send");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, label + " sent: 1 document\nsend: 1 baskets taken, 1 sent, 0 held back, 0 failed, 0 skipped\n");
  std::vector<std::string> written = filesIn("export");
  ASSERT_EQ(written.size(), 1u);
  std::string outline = outlineOf(files::ReadTextFile(site_->file("export/" + written[0])));
  EXPECT_NE(outline.find("{}Id = " + std::to_string(id) + "-AL-1"), std::string::npos) << outline;
  EXPECT_EQ(count("SELECT HEADERSTATUS FROM REQUISITIONHEADER"), 25);
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONLINE WHERE LINESTATUS <> 25"), 0);
}

TEST_P(SendCommand, HeldBackIsNoFailureAFailedBasketIs) {
  int32_t erp = approvedBasket("alice", {200});
  // The UPDATE has no WHERE clause, so it must run before the second basket exists; run later, it
  // would move that basket's line to WH3 as well and blur the two outcomes.
  execute("UPDATE REQUISITIONLINE SET WAREHOUSECODE = 'WH3'");  // a back end without orders
  int32_t bad = approvedBasket("alice", {100});
  execute("UPDATE REQUISITIONHEADER SET USERID = NULL WHERE REQUISITIONID = " + std::to_string(bad));
  testing::CliRun run = testing::runCli("--site " + site_->path() + " send");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find(std::to_string(erp) + "-AL held back: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(std::to_string(bad) + "-AL failed: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("send: 2 baskets taken, 0 sent, 1 held back, 1 failed, 0 skipped\n"), std::string::npos);
  // Neither basket is taken again, and a run that takes nothing ends with status 0 although the
  // one before ended with 1.
  testing::CliRun again = testing::runCli("--site " + site_->path() + " send");
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(again.out, "send: 0 baskets taken, 0 sent, 0 held back, 0 failed, 0 skipped\n");
}

STOVIAL_DB_TEST_SUITE(SendCommand);

}  // namespace
}  // namespace stovial::fulfilment
