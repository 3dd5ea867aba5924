/*
 * Tests the include rules at three levels: the real src/ tree has to be free of violations, partOf
 * and mayInclude are checked on names alone, and checkTree runs on small trees written to a
 * temporary folder. The allowed and refused pairs are spelled out by hand instead of being derived
 * from the rule table, so changing a rule for a listed pair means changing it here too. The small
 * trees compare violations by index, which relies on checkTree returning folders first and then
 * files in path order.
 */
#include "layering/include_order.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace stovial::layering {
namespace {

namespace fs = std::filesystem;

// Joins the violations one per line for the failure message, so a failed run shows what was found
// and not just a wrong count.
std::string listed(const std::vector<Violation>& violations) {
  std::string out;
  for (const auto& v : violations) out += v.text() + "\n";
  return out;
}

TEST(IncludeOrder, TheSourceTreeFollowsIt) {
  auto violations = checkTree(fs::path(STOVIAL_SOURCE_DIR) / "src");
  EXPECT_TRUE(violations.empty()) << listed(violations);
}

TEST(IncludeOrder, PartsAreTheFirstFolderAndTheSuiteInterfaces) {
  EXPECT_EQ(partOf("platform/db/schema.h"), "platform");
  EXPECT_EQ(partOf("suite/interfaces/user.h"), "suite/interfaces");
  EXPECT_EQ(partOf("suite/site.h"), "suite");
  // With nothing after it, "interfaces" is read as a file name inside suite.
  EXPECT_EQ(partOf("suite/interfaces"), "suite");
  EXPECT_EQ(partOf("records/enums.h"), "records");
  EXPECT_EQ(partOf("main.cpp"), "");
}

TEST(IncludeOrder, AllowsTheArrowsOfTheDesign) {
  const std::vector<std::pair<std::string, std::string>> allowed = {
      {"suite/interfaces", "platform"},
      {"suite", "platform"},
      {"suite", "suite/interfaces"},
      {"foundation", "platform"},
      {"foundation", "suite/interfaces"},
      {"notifications", "foundation"},
      {"records", "foundation"},
      {"records", "workflow"},
      {"workflow", "records"},
      {"workflow", "foundation"},
      {"workflow", "notifications"},
      {"workflow", "fulfilment"},
      {"fulfilment", "workflow"},
      {"fulfilment", "records"},
      {"fulfilment", "foundation"},
      {"cli", "suite"},
      {"cli", "records"},
      {"cli", "fulfilment"},
  };
  for (const auto& [from, to] : allowed) EXPECT_TRUE(mayInclude(from, to)) << from << " -> " << to;
  for (const auto& part : knownParts()) {
    EXPECT_TRUE(mayInclude(part, part)) << part;
    // platform may include nothing but itself, so the two checks below would fail for it. For
    // suite/interfaces the second check passes because a part may include itself.
    if (part == "platform") continue;
    EXPECT_TRUE(mayInclude(part, "platform")) << part;
    EXPECT_TRUE(mayInclude(part, "suite/interfaces")) << part;
  }
}

TEST(IncludeOrder, RefusesArrowsAgainstTheDesign) {
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"platform", "suite/interfaces"},
      {"platform", "suite"},
      {"platform", "foundation"},
      {"suite/interfaces", "suite"},
      {"suite", "foundation"},
      {"suite", "records"},
      {"foundation", "suite"},
      {"foundation", "records"},
      {"foundation", "notifications"},
      {"notifications", "suite"},
      {"notifications", "records"},
      {"notifications", "workflow"},
      {"records", "suite"},
      {"records", "notifications"},
      {"records", "fulfilment"},
      {"workflow", "suite"},
      {"fulfilment", "notifications"},
      {"fulfilment", "suite"},
      {"records", "cli"},
      {"workflow", "cli"},
      {"platform", "cli"},
  };
  for (const auto& [from, to] : refused) EXPECT_FALSE(mayInclude(from, to)) << from << " -> " << to;
}

// Gives a test its own empty source tree, created before the body and deleted with all its
// contents afterwards.
class IncludeOrderOfATree : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "stovial-layering-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer; afterwards
    // pattern holds the real folder name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  void write(const std::string& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // checkTree reads it.
    std::ofstream(root_ / relative) << text;
  }

  fs::path root_;
};

TEST_F(IncludeOrderOfATree, NamesTheFileAndLineOfAWrongInclude) {
  write("platform/variant.h", "#pragma once\n");
  write("suite/site.h", "#pragma once\n#include \"platform/variant.h\"\n");
  write("suite/interfaces/user.h", "#pragma once\n#include \"platform/variant.h\"\n");
  write("records/basket.cpp",
        "#include \"records/basket.h\"\n"
        "#include <string>\n"
        "#include \"suite/interfaces/user.h\"\n"
        "// #include \"suite/site.h\"\n"
        "/* #include \"suite/site.h\"\n"
        "   #include \"cli/init.h\" */\n"
        "  #  include \"suite/site.h\"\n");
  write("records/basket.h", "#pragma once\n");
  // Angle brackets do not exempt a path that starts with a known part.
  write("platform/host.cpp", "#include <records/basket.h>\n");

  auto violations = checkTree(root_);
  ASSERT_EQ(violations.size(), 2u) << listed(violations);
  EXPECT_EQ(violations[0].text(), "platform/host.cpp:1: platform may not include records/basket.h (records)");
  EXPECT_EQ(violations[1].text(), "records/basket.cpp:7: records may not include suite/site.h (suite)");
  EXPECT_EQ(violations[1].include, "suite/site.h");
}

TEST_F(IncludeOrderOfATree, RefusesIncludesThatHideTheirFolder) {
  write("records/basket.h", "#pragma once\n");
  write("records/lines.h", "#pragma once\n");
  write("workflow/state.cpp", "#include \"../records/basket.h\"\n#include \"state.h\"\n#include \"records/lines.h\"\n");
  write("workflow/state.h", "#pragma once\n");
  // sqlite3.h is in neither the root nor records, so it is taken for an outside header and gives
  // no violation.
  write("records/basket.cpp", "#include \"basket.h\"\n#include \"sqlite3.h\"\n");

  auto violations = checkTree(root_);
  ASSERT_EQ(violations.size(), 3u) << listed(violations);
  EXPECT_EQ(violations[0].text(), "records/basket.cpp:1: includes basket.h without its folder; name it from src/");
  EXPECT_EQ(violations[1].text(),
            "workflow/state.cpp:1: includes ../records/basket.h by a relative path; name it from src/");
  EXPECT_EQ(violations[2].text(), "workflow/state.cpp:2: includes state.h without its folder; name it from src/");
}

TEST_F(IncludeOrderOfATree, RefusesFoldersAndFilesItDoesNotPlace) {
  write("reports/summary.cpp", "#include \"records/basket.h\"\n");
  write("main.cpp", "int main() {}\n");

  // The include inside reports/summary.cpp gives no third violation, since files of an unknown
  // folder are not read. The folder comes before main.cpp although its name sorts later, because
  // folders are checked first.
  auto violations = checkTree(root_);
  ASSERT_EQ(violations.size(), 2u) << listed(violations);
  EXPECT_EQ(violations[0].text(), "reports:0: the folder reports has no place in the include order");
  EXPECT_EQ(violations[1].text(), "main.cpp:0: the file main.cpp lies outside every folder");
}

}  // namespace
}  // namespace stovial::layering
