// Failures that the workflow traps and goes on from: the transaction of the call survives them
// on both databases, so the call's work commits.
#include <gtest/gtest.h>

#include "platform/db/injected_failures.h"
#include "workflow_site.h"

namespace stovial::workflow {
namespace {

class RecoverableRegions : public testing::WorkflowSite {};

// The approval reasons of the requisitioner's notice cannot be read: the last approval still
// commits, and the notice goes out without them.
TEST_P(RecoverableRegions, ADecisionWhoseReasonsReadFailsStillMailsAndCommits) {
  int32_t id = basket("alice", {100});
  submit("alice", {id});
  ASSERT_EQ(decide(id, "carla", 22), 22);
  mails();
  {
    db::InjectFailures faults({.statement = 1, .commit = 0, .matching = "SELECT USERID, REASONS FROM APPROVALENTRY"});
    EXPECT_EQ(decide(id, "dmitri", 22), 23);
    EXPECT_TRUE(faults.fired());
  }
  auto sent = mails();
  EXPECT_EQ(subjectsTo(sent, "alice@example.com"), std::vector<std::string>{"Your requisition has been approved"});
  EXPECT_EQ(headerStatus(id), 23);
  EXPECT_EQ(lineStatus(id, 1), 23);
  EXPECT_EQ(count("SELECT APPROVALSTATUS FROM APPROVALENTRY WHERE REQUISITIONID = " + std::to_string(id) +
                  " AND USERID = 'dmitri' AND REQUISITIONLINENUMBER IS NULL"),
            22);
}

STOVIAL_WORKFLOW_PROVIDERS(RecoverableRegions);

}  // namespace
}  // namespace stovial::workflow
