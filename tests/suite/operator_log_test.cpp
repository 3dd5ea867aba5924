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
#include "support/test_host.h"

namespace stovial::suite {
namespace {

// Each test gets a folder of its own under the system's temporary folder and may set the clock.
// TearDown undoes both, so a test can neither read another's log file nor run on a time that
// another one set.
class OperatorLogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = sys::tempFolder() + "stovial-log-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
    // buffer. root_ takes the name only after the call has succeeded.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    sys::setClock(std::nullopt);
    // With an error code, remove_all reports a failure there instead of throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::string root_;
};

// An entry takes two lines, a header and the message. Two calls therefore give four lines,
// although the first message holds three line breaks of its own: those are written as backslash
// sequences.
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
  // Building a log on a path in a folder that does not exist raises nothing. The error comes with
  // the first Write, and the folder is not created on the way.
  OperatorLog nowhere(root_ + "/missing/operator.log");
  EXPECT_THROW(nowhere.Write(second, text, warning), AutomationError);
}

// Source and message both hold a line break followed by text shaped like an entry's header.
// Escaping has to cover both fields, since a real line break in either would start a line that
// reads as a new entry.
TEST_F(OperatorLogFile, ControlCharactersAreWrittenEscapedSoNoEntryCanBeForged) {
  sys::setClock(sys::makeDate(2026, 5, 6, 7, 8, 9));
  OperatorLog log(root_ + "/operator.log");
  std::string source = "Src\n[2026-01-01 00:00:00] level 0 source Fake";
  // The bytes C2 9B are the UTF-8 form of the control character U+009B, so a check of single bytes
  // below 0x20 would miss it. The bytes C3 A9 are a printable letter and have to come through
  // unchanged.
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

// Each path is tried three times and warns once, and the second path still gets its own warning.
// What has been reported is therefore remembered by path. Every Write throws all the same, the
// silent ones too.
TEST_F(OperatorLogFile, AFileThatCannotBeWrittenIsReportedOnceOnStandardError) {
  // A folder under the log's name makes opening fail although the parent folder exists, which is a
  // different failure from the missing parent.
  std::filesystem::create_directory(root_ + "/folder.log");
  std::string source = "S", message = "m";
  int32_t level = 0;
  for (const std::string& path : {root_ + "/missing/operator.log", root_ + "/folder.log"}) {
    ::testing::internal::CaptureStderr();
    // Each round builds a new OperatorLog, so the memory of the warning cannot live in the object.
    for (int i = 0; i < 3; ++i) EXPECT_THROW(OperatorLog(path).Write(source, message, level), AutomationError);
    std::string reported = ::testing::internal::GetCapturedStderr();
    // rfind with position 0 matches only at the start, so this tests a prefix. The reason in the
    // brackets is left open.
    EXPECT_EQ(reported.rfind("warning: Cannot open log file " + path + " (", 0), 0u) << reported;
    EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1) << reported;
  }
}

TEST_F(OperatorLogFile, TrappedErrorsOfASiteGoToItsLogFile) {
  std::string site = createSampleSite(root_ + "/site", SampleSiteOptions{"", "password"});
  Host host;
  HostScope scope(host);
  registerStandIns(host, site);
  // The inner handler calls Err_HandleError while the error is still being handled. The outer one
  // takes an AutomationError that leaves that call, so the test goes on to read the log file.
  try {
    try {
      raiseRuntimeError(vberr::kTypeMismatch);
    } catch (...) {
      foundation::Err_HandleError("Test.Procedure", Variant("some information"));
    }
  } catch (const AutomationError&) {
  }
  // No exception is being handled here and no try surrounds the call, so it has to return normally
  // and still write an entry.
  foundation::Err_HandleError("Test.NothingPending");
  std::string text = files::readFile(site + "/log/stovial.log");
  EXPECT_NE(text.find(" METHOD: Test.Procedure\\r\\n"), std::string::npos);
  EXPECT_NE(text.find(" INFO: some information.\\r\\n"), std::string::npos);
  EXPECT_NE(text.find("source Test.NothingPending\n"), std::string::npos);
  EXPECT_NE(text.find("Not an actual error"), std::string::npos);
}

TEST_F(OperatorLogFile, AnOverlongTextLosesItsMiddleAtCharacterBoundaries) {
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  // 6000 is 3 * 2000, so the loop stops at exactly 2000 whole characters.
  std::string euros;
  while (euros.size() < 6000) euros += euro;
  struct Case {
    const char* what;
    std::string text;
    size_t head, tail;  // bytes kept (0, 0: the text unchanged)
  };
  // A text over the cap keeps up to 2048 bytes at each end. One byte over, 4097 - 2048 - 2048 = 1
  // byte is cut. In the last case the two-byte character covers offsets 2047 and 2048, so the head
  // ends before it at 2047 and 5049 - 2047 - 2048 = 954 bytes are cut.
  const Case cases[] = {
      {"short", "a message", 0, 0},
      {"exactly the cap", std::string(kMaxEntryText, 'x'), 0, 0},
      {"one byte over", std::string(kMaxEntryText + 1, 'x'), 2048, 2048},
      {"far over", std::string(100000, 'x'), 2048, 2048},
      // 2048 = 3 * 682 + 2: the character at the cut starts at 2046; the tail starts at a character too.
      {"three-byte characters", euros, 2046, 2046},
      {"a two-byte character across the cut", std::string(2047, 'x') + "\xC3\xA4" + std::string(3000, 'y'), 2047, 2048},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string capped = capEntryText(c.text);
    if (c.head == 0) {
      EXPECT_EQ(capped, c.text);
      continue;
    }
    size_t cut = c.text.size() - c.head - c.tail;
    EXPECT_EQ(capped, c.text.substr(0, c.head) + " [... " + std::to_string(cut) + " bytes cut ...] " +
                          c.text.substr(c.text.size() - c.tail));
    // validUtf8 gives the text back unchanged only if neither cut has split a character.
    EXPECT_EQ(files::validUtf8(capped), capped);
  }
}

// The cap applies after escaping. Applied to the raw 6000 bytes, it would keep 2048 line breaks at
// the end, which escaping would then double to 4096 bytes.
TEST_F(OperatorLogFile, AnEntryIsCappedAsWritten) {
  sys::setClock(sys::makeDate(2026, 5, 6, 7, 8, 9));
  OperatorLog log(root_ + "/operator.log");
  std::string source = "Src", message = std::string(3000, 'a') + std::string(3000, '\n');
  int32_t level = 0;
  log.Write(source, message, level);
  // Each line break is written as two characters: 9000 in all, of which 4096 are kept.
  std::string escapedBreaks;
  // The tail of 2048 bytes holds 1024 escaped breaks of two bytes each.
  for (int i = 0; i < 1024; ++i) escapedBreaks += "\\n";
  EXPECT_EQ(files::readFile(root_ + "/operator.log"), "[2026-05-06 07:08:09] level 0 source Src\n" +
                                                          std::string(2048, 'a') + " [... 4904 bytes cut ...] " +
                                                          escapedBreaks + "\n");
}

TEST_F(OperatorLogFile, TheHostsOperatorReportsBecomeEntriesOfWhatIsRegisteredUnderItsProgId) {
  Host host;
  HostScope scope(host);
  // registerOperatorLog is given only the host, so the path of the file reaches it through this
  // setting.
  host.setSetting(kLogFileSetting, root_ + "/operator.log");
  registerOperatorLog(host);
  reportToOperator("CDONTS.NewMail", "a mail was lost");
  EXPECT_NE(files::readFile(root_ + "/operator.log").find("level 0 source CDONTS.NewMail\na mail was lost\n"),
            std::string::npos);
  auto entries = std::make_shared<std::vector<testing::LogEntry>>();
  // A second registration under the same ProgId takes the place of the first, and the next report
  // goes to it. The factory holds the shared list by value, so the entries outlive the log objects
  // it makes.
  host.registry().add(kLogProgId, TransactionAttribute::None,
                      [entries] { return std::make_shared<testing::RecordingLog>(entries); });
  reportToOperator("CDONTS.NewMail", "another");
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ(entries->at(0).source, "CDONTS.NewMail");
  EXPECT_EQ(entries->at(0).message, "another");
  EXPECT_EQ(entries->at(0).level, 0);
}

}  // namespace
}  // namespace stovial::suite
