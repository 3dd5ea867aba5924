// The operator log of a site: one entry per Write appended to the site's log file.
#include "suite/operator_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "foundation/lib_error_handling.h"
#include "platform/automation.h"
#include "platform/files.h"
#include "platform/system.h"
#include "suite/interfaces/log.h"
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
            "[2026-05-06 07:08:09] level 0 source Malvor.Requisition.getI18N\n\\r\\nERROR 0x5\\r\\n METHOD: x\\r\\n\n"
            "[2026-05-06 07:08:09] level 1 source Second\none line\n");
  OperatorLog nowhere(root_ + "/missing/operator.log");
  EXPECT_THROW(nowhere.Write(second, text, warning), AutomationError);
}

TEST_F(OperatorLogFile, ControlCharactersAreWrittenEscapedSoNoEntryCanBeForged) {
  sys::setClock(sys::makeDate(2026, 5, 6, 7, 8, 9));
  OperatorLog log(root_ + "/operator.log");
  std::string source = "Src\n[2026-01-01 00:00:00] level 0 source Fake";
  std::string message =
      "user 'x\r\n[2026-01-01 00:00:00] level 0 source Fake\nforged\x1b[2J\t\x7f\xc2\x9b\x01' "
      "caf\xc3\xa9";
  int32_t level = 0;
  log.Write(source, message, level);
  EXPECT_EQ(files::readFile(root_ + "/operator.log"),
            "[2026-05-06 07:08:09] level 0 source Src\\n[2026-01-01 00:00:00] level 0 source Fake\n"
            "user 'x\\r\\n[2026-01-01 00:00:00] level 0 source Fake\\nforged\\x1B[2J\\t\\x7F\\u009B\\x01' "
            "caf\xc3\xa9\n");
}

TEST_F(OperatorLogFile, AFileThatCannotBeWrittenIsReportedOnceOnStandardError) {
  std::filesystem::create_directory(root_ + "/folder.log");
  std::string source = "S", message = "m";
  int32_t level = 0;
  for (const std::string& path : {root_ + "/missing/operator.log", root_ + "/folder.log"}) {
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) EXPECT_THROW(OperatorLog(path).Write(source, message, level), AutomationError);
    std::string reported = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(reported.rfind("warning: Cannot open log file " + path + " (", 0), 0u) << reported;
    EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1) << reported;
  }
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
  EXPECT_NE(text.find(" METHOD: Test.Procedure\\r\\n"), std::string::npos);
  EXPECT_NE(text.find(" INFO: some information.\\r\\n"), std::string::npos);
  EXPECT_NE(text.find("source Test.NothingPending\n"), std::string::npos);
  EXPECT_NE(text.find("Not an actual error"), std::string::npos);
}

}  // namespace
}  // namespace stovial::suite
