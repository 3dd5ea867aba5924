// The operator log of a site: one entry per Write appended to the site's log file.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/lib_error_handling.h"
#include "platform/automation.h"
#include "platform/files.h"
#include "platform/system.h"
#include "suite/interfaces/log.h"
#include "suite/operator_log.h"
#include "suite/sample_site.h"
#include "suite/stand_ins.h"

namespace stovial::suite {
namespace {

class OperatorLogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = sys::tempFolder() + "stovial-log-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    sys::setClock(std::nullopt);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::string root_;
};

TEST_F(OperatorLogFile, EachWriteAppendsOneEntryWithTimeLevelSourceAndMessage) {
  sys::setClock(sys::makeDate(2026, 5, 6, 7, 8, 9));
  OperatorLog log(root_ + "/operator.log");
  std::string source = "Malvor.Requisition.getI18N", message = "\r\nERROR 0x5\r\n METHOD: x\r\n";
  int32_t level = 0;
  log.Write(source, message, level);
  std::string second = "Second", text = "one line";
  int32_t warning = 1;
  log.Write(second, text, warning);
  EXPECT_EQ(files::readFile(root_ + "/operator.log"),
            "[2026-05-06 07:08:09] level 0 source Malvor.Requisition.getI18N\n\nERROR 0x5\n METHOD: x\n\n"
            "[2026-05-06 07:08:09] level 1 source Second\none line\n");
  OperatorLog nowhere(root_ + "/missing/operator.log");
  EXPECT_THROW(nowhere.Write(second, text, warning), AutomationError);
}

TEST_F(OperatorLogFile, TrappedErrorsOfASiteGoToItsLogFile) {
  std::string site = createSampleSite(root_ + "/site", SampleSiteOptions{"", "password"});
  Host host;
  HostScope scope(host);
  registerStandIns(host, site);
  try {
    try {
      raiseRuntimeError(vberr::kTypeMismatch);
    } catch (...) {
      foundation::Err_HandleError("Test.Procedure", Variant("some information"));
    }
  } catch (const AutomationError&) {
  }
  foundation::Err_HandleError("Test.NothingPending");
  std::string text = files::readFile(site + "/log/stovial.log");
  EXPECT_NE(text.find(" METHOD: Test.Procedure\n"), std::string::npos);
  EXPECT_NE(text.find(" INFO: some information.\n"), std::string::npos);
  EXPECT_NE(text.find("source Test.NothingPending\n"), std::string::npos);
  EXPECT_NE(text.find("Not an actual error"), std::string::npos);
}

}  // namespace
}  // namespace stovial::suite
