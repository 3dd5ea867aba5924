// `stovial transfer` on the sample site, where erik is out of office with carla as substitute:
// what the command prints for entries handed over and failed, and its exit status.
#include <gtest/gtest.h>

#include "platform/system.h"
#include "support/run_cli.h"
#include "workflow_site.h"

namespace stovial::workflow {
namespace {

// Runs the command on the test's own site, so rows and mails can be checked next to the printed
// text and the exit status.
class TransferCommand : public testing::WorkflowSite {
 protected:
  testing::CliRun transfer() { return testing::runCli("--site " + site_->path() + " transfer"); }
  // The command prints approval ids, so tests need the id of a user's entry. The empty FROMUSERID
  // leaves out copies, and 'I0' picks the step added by rule().
  std::string entryOf(const std::string& user) {
    return std::to_string(count("SELECT APPROVALID FROM APPROVALENTRY WHERE USERID = '" + user +
                                "' AND SEQUENCENUMBER = 'I0' AND FROMUSERID = ''"));
  }
};

TEST_P(TransferCommand, AnEntryHandedOverAtActivationLeavesNothingForTheJob) {
  rule(10, 5, "", "erik", "I0", 23, "Works council");
  int32_t id = basket("alice", {100});
  submit("alice", {id});
  EXPECT_EQ(count("SELECT COUNT(*) FROM APPROVALENTRY WHERE FROMUSERID = 'erik' AND USERID = 'carla'"), 1);
  auto sent = mails();
  ASSERT_EQ(sent.size(), 2u);
  // carla answers her request by mail: the copy is decided and her own step comes next.
  dropReply("carla@example.com", "Approved", sent[1].body);
  testing::CliRun replies = testing::runCli("--site " + site_->path() + " checkmails main");
  EXPECT_EQ(replies.status, 0) << replies.out;
  EXPECT_NE(replies.out.find("1 decided"), std::string::npos) << replies.out;
  EXPECT_EQ(count("SELECT APPROVALSTATUS FROM APPROVALENTRY WHERE FROMUSERID = 'erik'"), 22);
  EXPECT_EQ(subjectsTo(mails(), "carla@example.com"),
            std::vector<std::string>{"Approval request [Requisition : " + std::to_string(id) + " - AL]"});
  testing::CliRun run = transfer();
  EXPECT_EQ(run.status, 0) << run.out;
  // The one entry taken is carla's own step, active since her reply. She is present and it is not
  // overdue, so it is kept. The copy is decided and erik's entry replaced, so neither counts.
  EXPECT_EQ(run.out, "transfer: 1 entries taken, 0 handed over, 1 kept, 0 failed\n");
  EXPECT_TRUE(mails().empty());
}

TEST_P(TransferCommand, AnOverdueEntryIsHandedOverAndAFailedOneEndsTheRunWithStatusOne) {
  // With erik still away, the submission itself would hand over his entry and leave the job
  // nothing to do.
  executeSuite("UPDATE SUITEUSER SET OUTOFOFFICE = 0 WHERE USERID = 'erik'");
  rule(10, 5, "", "erik", "I0", 23, "Works council");
  int32_t id = basket("alice", {100});
  submit("alice", {id});
  // Read now, because the line printed after the hand-over names the replaced entry by this id and
  // not the copy.
  std::string erik = entryOf("erik");
  testing::CliRun run = transfer();
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "transfer: 1 entries taken, 0 handed over, 1 kept, 0 failed\n");

  // erik is away now and his entry overdue.
  executeSuite("UPDATE SUITEUSER SET OUTOFOFFICE = 1 WHERE USERID = 'erik'");
  execute("UPDATE APPROVALENTRY SET ENDDATE = '" + sys::formatDateOnly(DateValue{sys::today().days - 1}) +
          " 00:00:00' WHERE USERID = 'erik'");
  run = transfer();
  EXPECT_EQ(run.status, 0) << run.out;
  // An entry handed over gets a line of its own before the totals; one that is kept shows up only
  // in the count, as in the run before.
  EXPECT_EQ(run.out, "entry " + erik + " of " + std::to_string(id) + "-AL (erik) handed over to carla\n" +
                         "transfer: 1 entries taken, 1 handed over, 0 kept, 0 failed\n");
  EXPECT_EQ(subjectsTo(mails(), "carla@example.com"),
            std::vector<std::string>{"Approval request [Requisition : " + std::to_string(id) + " - AL]"});

  // An absent approver (with an escape character in his id) whose substitute's copy cannot be
  // stored: the line tells why, escaped, and the run ends with status 1.
  const std::string oddId = "fa\x1Btima";
  executeSuite(
      "INSERT INTO SUITEUSER (USERID, FIRSTNAME, LASTNAME, EMAIL, LOCALEID, DATEFORMAT, NUMBERFORMAT, "
      "REQUISITIONRIGHT, REQUISITIONADMINRIGHT, OUTOFOFFICE, SUBSTITUTE) VALUES ('" +
      oddId + "', 'F', 'F', 'f@example.com', 1033, 1, 1, 0, 0, 1, 'dmitri')");
  // The trigger condition matches only the substitute's copy, so the entry for the odd id below
  // can still be stored.
  failInserts("APPROVALENTRY", "NEW.USERID = 'dmitri'");
  int32_t second = basket("alice", {100});
  setStates(second, 22, 22);
  // No ENDDATE is given, so the approver's absence is the only reason for a hand-over.
  execute(
      "INSERT INTO APPROVALENTRY (REQUISITIONID, REQUISITIONERPREFIX, APPROVALSTATUS, DESCRIPTION, USERID, "
      "SEQUENCENUMBER, ENTRYEMAIL, PROGRESS, VISIBILITY, APPROVALTYPE, FROMUSERID, REQUISITIONTYPE, "
      "HOLDREQUISITION, UNIQUEID, REVISION) VALUES (" +
      std::to_string(second) + ", 'AL', 23, 'Office approval', '" + oddId + "', 'I1', 1, 1, 1, 0, '', 1, 0, '" +
      std::string(32, 'F') + "', 0)");
  std::string fatima = std::to_string(count("SELECT MAX(APPROVALID) FROM APPROVALENTRY"));
  run = transfer();
  EXPECT_EQ(run.status, 1) << run.out;
  // The doubled backslash expects four printable characters, \x1B, in place of the raw escape
  // byte, which must not reach a terminal.
  std::string failed = "entry " + fatima + " of " + std::to_string(second) + "-AL (fa\\x1Btima) failed: ERROR 0x";
  // rfind with position 0 is a prefix test: the failure line has to open the output. The error
  // number after 0x is left open.
  EXPECT_EQ(run.out.rfind(failed, 0), 0u) << run.out;
  EXPECT_NE(run.out.find("injected failure"), std::string::npos) << run.out;
  // A failure does not suppress the totals. The leading newline makes sure they start a line of
  // their own after the error text.
  EXPECT_NE(run.out.find("\ntransfer: 1 entries taken, 0 handed over, 0 kept, 1 failed\n"), std::string::npos)
      << run.out;
  // Only the original entry remains; no part of the failed copy was stored.
  EXPECT_EQ(count("SELECT COUNT(*) FROM APPROVALENTRY WHERE REQUISITIONID = " + std::to_string(second)), 1);
}

STOVIAL_WORKFLOW_PROVIDERS(TransferCommand);

}  // namespace
}  // namespace stovial::workflow
