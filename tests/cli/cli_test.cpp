/*
 * Runs the command with whole argument strings, quoted as for a shell, and checks its exit status
 * and output text. The first tests need no site. The CliOnSite tests run once for SQLite and once
 * for PostgreSQL: the fixture makes a site, the test calls operations on it through the command,
 * and then reads the site's database, log and mails directly, so that a wrong report by the
 * command cannot hide a wrong result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/run_cli.h"
#include "support/site_fixture.h"

namespace {

using stovial::testing::CliRun;
using stovial::testing::DbProvider;
using stovial::testing::runCli;
using stovial::testing::SiteFixture;

// Counts newline characters, so a last line without its newline does not count: "a\nb" gives 1.
size_t lines(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// The line counts are exact: adding an operation to either class, or taking one away, means
// changing 30 or 29 here.
TEST(Cli, DescribeListsTheOperations) {
  CliRun t = runCli("describe Stovial.RequisitionT");
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(lines(t.out), 30u);
  // A search backwards from position 0 can match only at the start, which makes this a prefix
  // test; the same form is used further down.
  EXPECT_EQ(t.out.rfind("#  SendBasketsWH(i_vReqIds: Variant) -> none\n", 0), 0u);
  EXPECT_EQ(lines(runCli("describe Stovial.Requisition").out), 29u);
  EXPECT_EQ(runCli("describe Stovial.TransferApprovalEntries").out, "#  run() -> none\n");
}

// The codes are printed in hexadecimal: 0x1B6 is 438 and 0x1AD is 429. The error text is looked
// for in `out`, so the helper has to deliver standard error there too.
TEST(Cli, CallFailuresGoToStandardErrorWithExitOne) {
  CliRun unknown = runCli("call Stovial.Requisition.NoSuchOperation '[]'");
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.out.find("error 0x1B6"), std::string::npos);
  CliRun badJson = runCli("call Stovial.Requisition.getCurrentHeaderWH 'not json'");
  EXPECT_EQ(badJson.status, 1);
  CliRun noClass = runCli("describe No.Such");
  EXPECT_EQ(noClass.status, 1);
  EXPECT_NE(noClass.out.find("error 0x1AD"), std::string::npos);
  // An empty command line gives 2, which keeps it apart from the 1 of a call that failed.
  EXPECT_EQ(runCli("").status, 2);
}

TEST(Cli, ACallWithoutASiteSaysHowToNameOne) {
  ::unsetenv("STOVIAL_SITE");
  // The variable had to go first: a site named in the environment of the test run would be used
  // otherwise, and the call would not fail in this way. The removal lasts for the rest of the test
  // process.
  CliRun run = runCli("call Stovial.Requisition.getCurrentHeaderWH '[\"alice\"]'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "error 0x80040460 (Orvane.Configuration)\n"
            "No site is given: name its folder with --site DIR or in the environment variable STOVIAL_SITE\n");
}

// Hostile arguments through the command, on the sample site of each database.
class CliOnSite : public ::testing::TestWithParam<DbProvider> {
 protected:
  // Skipping here also keeps the test body from running, so the bodies use `site_` without asking
  // whether it was made.
  void SetUp() override {
    if (!stovial::testing::TestDatabase::available(GetParam()))
      GTEST_SKIP() << "no PostgreSQL server (STOVIAL_TEST_PG)";
    site_ = std::make_unique<SiteFixture>(GetParam());
  }
  // The JSON stands between single quotes and so must not contain one itself; double quotes and
  // backslashes reach the command as written.
  CliRun call(const std::string& target, const std::string& json) {
    return runCli("--site " + site_->path() + " call " + target + " '" + json + "'");
  }
  // Reads the stored value past the command, over the site's own requisition connection.
  stovial::Variant scalar(const std::string& sql) { return site_->scalar(site_->requisitionConnectionString(), sql); }

  std::unique_ptr<SiteFixture> site_;
};

// The numbers lie just past the limits of 64-bit integers, past 32 bits (3000000000 against
// 2147483647) or past a double. A conversion that wrapped would turn 18446744073709551617 into 1,
// a believable argument, and the call would go through.
TEST_P(CliOnSite, NumbersBeyondTheirRangeOverflow) {
  for (const char* number : {"18446744073709551616", "18446744073709551617", "18446744073709551615",
                             "9223372036854775808", "-9223372036854775809", "3000000000", "1e400", "-1e400",
                             "1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                             "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                             "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                             "00000000000000000000000000000000000000000000000000000000000000000000000000"}) {
    // The number is pasted in as text, because a C++ numeric type would round or overflow it
    // before the command saw it.
    CliRun run = call("Stovial.RequisitionT.AddToRequisitionWH", std::string("[\"alice\", ") + number + ", 2]");
    EXPECT_EQ(run.status, 1) << number;
    // The blank and bracket after 0x6 keep longer codes such as 0x60 from matching.
    EXPECT_EQ(run.out.rfind("error 0x6 (", 0), 0u) << number << ": " << run.out;
  }
  EXPECT_EQ(call("Stovial.RequisitionT.AddToRequisitionWH", "[\"alice\", 100, 1e400]").out.rfind("error 0x6 (", 0), 0u);
  // Counted after the whole series: none of the refused calls may have left a line behind.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM REQUISITIONLINE").toInt32(), 0);

  // A quantity whose sum with the line's quantity overflows leaves the line as it was.
  EXPECT_EQ(call("Stovial.RequisitionT.AddToRequisitionWH", "[\"alice\", 100, 1e308]").status, 0);
  // 1e308 fits in a double and was accepted, but the same item again makes 2e308, above the
  // largest double of about 1.8e308. The argument is valid here and the failure comes from the
  // sum.
  CliRun sum = call("Stovial.RequisitionT.AddToRequisitionWH", "[\"alice\", 100, 1e308]");
  EXPECT_EQ(sum.status, 1);
  EXPECT_EQ(sum.out.rfind("error 0x6 (", 0), 0u) << sum.out;
  EXPECT_NE(sum.out.find("LINEQUANTITY cannot hold an infinite number"), std::string::npos) << sum.out;
  EXPECT_EQ(scalar("SELECT LINEQUANTITY FROM REQUISITIONLINE").toDouble(), 1e308);
}

// The JSON escapes become a real carriage return, line feeds and an escape character inside the
// user id. Written out raw, they would start a line that looks like a log entry, or send a control
// sequence to the terminal.
TEST_P(CliOnSite, ControlCharactersOfAUserIdAreEscapedInTheLogAndTheErrorOutput) {
  const std::string fake = "[2026-01-01 00:00:00] level 0 source Fake";
  CliRun run =
      call("Stovial.RequisitionT.AddToRequisitionWH", "[\"bob\\r\\n" + fake + "\\nforged\\u001b[2J\", 100, 2]");
  EXPECT_EQ(run.status, 1);
  std::string log = stovial::files::readFile(site_->file("log/stovial.log"));
  for (const std::string* text : {&run.out, &log}) {
    EXPECT_EQ(text->find("\n" + fake), std::string::npos) << *text;
    EXPECT_EQ(text->find('\x1b'), std::string::npos) << *text;
    EXPECT_EQ(text->find('\r'), std::string::npos) << *text;
    // Escaping must keep the information: the id is still there in full, with its control
    // characters as visible \r, \n and \x1B.
    EXPECT_NE(text->find("bob\\r\\n" + fake + "\\nforged\\x1B[2J"), std::string::npos) << *text;
  }
  EXPECT_EQ(run.out.rfind("error 0x80072030 (Dunmere.User)\n", 0), 0u) << run.out;
  // Two lines are the error line and its description; a third would mean that a line break of the
  // id got through.
  EXPECT_EQ(lines(run.out), 2u) << run.out;
}

// The road of the README: alice's basket submitted, approved by carla and then by dmitri.
TEST_P(CliOnSite, ABasketSubmittedAndApprovedThroughTheCommand) {
  for (const char* add : {"[\"alice\", 100, 2]", "[\"alice\", 100, 2]", "[\"alice\", 200, 1]"})
    ASSERT_EQ(call("Stovial.RequisitionT.AddToRequisitionWH", add).status, 0);
  // The query needs no condition because the site holds just the one basket made above.
  int32_t id = scalar("SELECT REQUISITIONID FROM REQUISITIONHEADER").toInt32();
  const std::string basket = std::to_string(id);
  // The requisitioner submits with the approve operation too; the header then stands at 22 until
  // the last approver has decided, and at 23 afterwards.
  CliRun submit = call("Stovial.Requisition.ApproveRequisitionsWH", "[\"alice\", [" + basket + "]]");
  ASSERT_EQ(submit.status, 0) << submit.out;
  EXPECT_EQ(scalar("SELECT HEADERSTATUS FROM REQUISITIONHEADER").toInt32(), 22);
  // Takes the recipient out of each mail in the pickup folder. "\nTo: " is five characters long,
  // so the address starts at `at + 5` and runs to the carriage return that ends the line. A mail
  // must therefore have a To line that is not its first.
  auto mailsTo = [&] {
    std::vector<std::string> to;
    for (const auto& path : site_->pickupMails()) {
      std::string text = stovial::files::readFile(path);
      size_t at = text.find("\nTo: ");
      to.push_back(text.substr(at + 5, text.find('\r', at) - at - 5));
    }
    return to;
  };
  // Submitting tells the first approver alone; dmitri's mail must not exist yet.
  EXPECT_EQ(mailsTo(), std::vector<std::string>{"<carla@example.com>"});
  for (const char* approver : {"carla", "dmitri"}) {
    // No operation returns the approval ids: they are read from the approver's entry.
    std::string approval = std::to_string(
        scalar(std::string("SELECT APPROVALID FROM APPROVALENTRY WHERE REQUISITIONLINENUMBER IS NULL AND USERID = '") +
               approver + "'")
            .toInt32());
    CliRun decision = call("Stovial.RequisitionT.UpdateBasketApprovalEntryWH",
                           "[" + basket + ", \"AL\", " + approval + ", \"" + approver + "\", 22, \"\"]");
    EXPECT_EQ(decision.status, 0) << decision.out;
  }
  EXPECT_EQ(scalar("SELECT HEADERSTATUS FROM REQUISITIONHEADER").toInt32(), 23);
  // The lines have to move with the header: one line left in another state makes the count differ
  // from 0.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM REQUISITIONLINE WHERE LINESTATUS <> 23").toInt32(), 0);
  auto to = mailsTo();
  // Mails stay in the folder, so carla's from the submission is the third. The other two are
  // counted by address, since the order of the files is not relied on.
  ASSERT_EQ(to.size(), 3u);
  EXPECT_EQ(std::count(to.begin(), to.end(), "<alice@example.com>"), 1);
  EXPECT_EQ(std::count(to.begin(), to.end(), "<dmitri@example.com>"), 1);
}

INSTANTIATE_TEST_SUITE_P(Providers, CliOnSite, ::testing::Values(DbProvider::SQLite, DbProvider::PostgreSQL),
                         [](const ::testing::TestParamInfo<DbProvider>& info) {
  // The text becomes part of the test's name, where gtest accepts letters, digits and underscores,
  // and it must differ for each provider.
  return stovial::testing::providerName(info.param);
});

}  // namespace
