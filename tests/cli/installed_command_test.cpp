// The command copied away from the build, as an installed program: it lays out a site and works
// on it without the source tree's schema folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/system.h"
#include "support/db_fixture.h"
#include "support/run_cli.h"

namespace {

namespace fs = std::filesystem;
using stovial::testing::CliRun;
using stovial::testing::DbProvider;
using stovial::testing::runCommand;
using stovial::testing::TestDatabase;

class InstalledCommand : public ::testing::TestWithParam<DbProvider> {
 protected:
  void SetUp() override {
    if (!TestDatabase::available(GetParam())) GTEST_SKIP() << "STOVIAL_TEST_PG names no PostgreSQL server";
    std::string pattern = stovial::sys::tempFolder() + "stovial-installed-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "work");
    fs::copy_file(STOVIAL_CLI, root_ / "bin" / "stovial");
    if (GetParam() == DbProvider::PostgreSQL)
      server_ = std::make_unique<TestDatabase>(DbProvider::PostgreSQL, std::vector<std::string>{});
  }
  void TearDown() override {
    server_.reset();
    if (!root_.empty()) fs::remove_all(root_);
  }
  // Runs the copied command in the work folder, with no schema folder and no site named.
  CliRun run(const std::string& arguments) {
    return runCommand("cd '" + (root_ / "work").string() +
                      "' && env -u STOVIAL_SCHEMA_DIR -u STOVIAL_SITE ../bin/stovial " + arguments);
  }

  fs::path root_;
  std::unique_ptr<TestDatabase> server_;
};

TEST_P(InstalledCommand, LaysOutASiteAndCallsAnOperationOnIt) {
  std::string init = "init site";
  if (server_) init += " --postgres '" + server_->connectionString() + "'";
  CliRun created = run(init);
  ASSERT_EQ(created.status, 0) << created.out;
  EXPECT_TRUE(fs::exists(root_ / "work" / "site" / "site.xml"));

  CliRun added = run("--site site call Stovial.RequisitionT.AddToRequisitionWH '[\"alice\", 100, 2]'");
  EXPECT_EQ(added.status, 0) << added.out;
  EXPECT_EQ(added.out,
            "{\"result\": {\"REQUISITIONID\": 1, \"REQUISITIONERPREFIX\": \"AL\", \"REQUISITIONLINENUMBER\": 1}, "
            "\"byref\": {}}\n");
  CliRun current = run("--site site call Stovial.Requisition.getCurrentHeaderWH '[\"alice\"]'");
  EXPECT_EQ(current.status, 0) << current.out;
  EXPECT_EQ(current.out, "{\"result\": 1, \"byref\": {\"i_sUserID\": \"alice\"}}\n");
}

// A program that found its scripts through the source folder would hold that folder's path as a
// text of its own (the debug information names only the files and folders below it).
TEST(InstalledCommandProgram, HoldsNoTextNamingTheSourceFolder) {
  std::string program = stovial::files::readFile(STOVIAL_CLI);
  std::string folder = fs::path(STOVIAL_SOURCE_DIR).lexically_normal().string();
  EXPECT_EQ(program.find(folder + '\0'), std::string::npos) << folder;
}

INSTANTIATE_TEST_SUITE_P(Providers, InstalledCommand, ::testing::Values(DbProvider::SQLite, DbProvider::PostgreSQL),
                         [](const ::testing::TestParamInfo<DbProvider>& info) {
  return stovial::testing::providerName(info.param);
});

}  // namespace
