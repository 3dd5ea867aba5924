// `stovial checkmails SERVER` on the sample site: one line per message, a summary, and the exit
// status.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/text.h"
#include "support/run_cli.h"
#include "workflow_site.h"

namespace stovial::workflow {
namespace {

// Runs the command line program against the sample site's folder and compares its whole output and
// exit status with what is expected. A test places message files in the site's drop folder, runs
// the check for the server "main", and then reads the database or runs the check again to see what
// the first run left behind.
const std::string kFixtures = std::string(STOVIAL_SOURCE_DIR) + "/tests/fixtures/workflow/mail/";

class CheckMailsCommand : public testing::WorkflowSite {
 protected:
  // A submitted basket of alice whose active entry, carla's, carries the fixtures' unique id.
  int32_t awaitingCarla() {
    int32_t id = basket("alice", {100});
    submit("alice", {id});
    mails();
    // The fixture files are fixed text, so the entry is given the id they carry. The null line
    // number limits the update to carla's basket-level entry.
    execute("UPDATE APPROVALENTRY SET UNIQUEID = '5E2D8A41C07B4F3996E1A2B3C4D5E6F7' WHERE REQUISITIONID = " +
            std::to_string(id) + " AND REQUISITIONLINENUMBER IS NULL AND USERID = 'carla'");
    return id;
  }
  // Sets the file's time after writing it, since writing would set it again. A higher `second` is
  // newer: 1 gives 59 seconds ago, 3 gives 57, so files written within one moment still have
  // distinct times in the past.
  void drop(const std::string& name, const std::string& bytes, int second) {
    std::string path = site_->file("mail/drop/" + name);
    files::writeFileAtomically(path, bytes);
    std::filesystem::last_write_time(path,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::seconds(60 - second));
  }
  std::string fixture(const std::string& name) { return files::readFile(kFixtures + name); }
};

TEST_P(CheckMailsCommand, PrintsEachMessageAndASummary) {
  int32_t id = awaitingCarla();
  drop("1.eml", fixture("plain_quoted.eml"), 1);
  drop("2.eml", fixture("short_ok.eml"), 2);
  drop("3.eml", fixture("bounce.eml"), 3);
  testing::CliRun run = testing::runCli("--site " + site_->path() + " checkmails main");
  // An answered or ignored message still counts as handled, so the status is 0.
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "1.eml from Carla Conti <carla@example.com>: decided, basket " + std::to_string(id) +
                         "-AL now in 22\n"
                         "2.eml from Carla Conti <carla@example.com>: answered as not processable: it holds no whole "
                         "identification line\n"
                         "3.eml from Mail Delivery System <MAILER-DAEMON@mx.example.com>: ignored as automatic mail: "
                         "Auto-Submitted: auto-replied\n"
                         "checkmails: 3 messages, 1 decided, 1 answered, 1 ignored, 0 skipped, 0 set aside\n");
  // 22 and not 23, because carla's approval closes only the first step.
  EXPECT_EQ(headerStatus(id), 22);
  EXPECT_EQ(count("SELECT APPROVALSTATUS FROM APPROVALENTRY WHERE REQUISITIONLINENUMBER IS NULL AND USERID = "
                  "'carla' AND REQUISITIONID = " +
                  std::to_string(id)),
            22);
}

TEST_P(CheckMailsCommand, ASetAsideMessageOrACheckThatCannotRunEndsWithStatusOne) {
  // The sender has no "@", so no answer can be sent and the file is moved to mail/unprocessed.
  drop("1.eml", "From: carla\r\nSubject: Approved\r\n\r\nno address\r\n", 1);
  testing::CliRun run = testing::runCli("--site " + site_->path() + " checkmails main");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "1.eml from carla: set aside as " + site_->file("mail/unprocessed/1.eml") +
                         ": its sender cannot be answered: the address has no \"@\"\n"
                         "checkmails: 1 messages, 0 decided, 0 answered, 0 ignored, 0 skipped, 1 set aside\n");
  // The second run finds no message, which shows that the first one took the file out of the drop
  // folder.
  testing::CliRun again = testing::runCli("--site " + site_->path() + " checkmails main");
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(again.out, "checkmails: 0 messages, 0 decided, 0 answered, 0 ignored, 0 skipped, 0 set aside\n");

  testing::CliRun unknown = testing::runCli("--site " + site_->path() + " checkmails other");
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.out.find("the check could not run: "), std::string::npos) << unknown.out;
  EXPECT_NE(unknown.out.find("mail.drop.other"), std::string::npos) << unknown.out;
  // A missing server name ends with 2, apart from the 1 of a check that failed.
  EXPECT_EQ(testing::runCli("--site " + site_->path() + " checkmails").status, 2);
}

STOVIAL_WORKFLOW_PROVIDERS(CheckMailsCommand);

}  // namespace
}  // namespace stovial::workflow
