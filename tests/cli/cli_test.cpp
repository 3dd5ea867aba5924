#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/run_cli.h"

namespace {

using stovial::testing::CliRun;
using stovial::testing::runCli;


size_t lines(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

TEST(Cli, DescribeListsTheOperations) {
  CliRun t = runCli("describe Stovial.RequisitionT");
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(lines(t.out), 30u);
  EXPECT_EQ(t.out.rfind("#  SendBasketsWH(i_vReqIds: Variant) -> none\n", 0), 0u);
  EXPECT_EQ(lines(runCli("describe Stovial.Requisition").out), 29u);
  EXPECT_EQ(runCli("describe Stovial.TransferApprovalEntries").out, "#  run() -> none\n");
}

TEST(Cli, CallFailuresGoToStandardErrorWithExitOne) {
  CliRun unknown = runCli("call Stovial.Requisition.NoSuchOperation '[]'");
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.out.find("error 0x1B6"), std::string::npos);
  CliRun badJson = runCli("call Stovial.Requisition.getCurrentHeaderWH 'not json'");
  EXPECT_EQ(badJson.status, 1);
  CliRun noClass = runCli("describe No.Such");
  EXPECT_EQ(noClass.status, 1);
  EXPECT_NE(noClass.out.find("error 0x1AD"), std::string::npos);
  EXPECT_EQ(runCli("").status, 2);
}

}  // namespace
