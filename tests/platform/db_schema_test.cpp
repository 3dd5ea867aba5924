// The schema scripts: compiled in as the schema folder holds them, replaceable by a folder.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/db/provider.h"
#include "platform/db/schema.h"
#include "platform/files.h"
#include "platform/system.h"

namespace stovial::db {
namespace {

namespace fs = std::filesystem;

const fs::path kSchemaFolder = fs::path(STOVIAL_SOURCE_DIR) / "schema";

// Sets or clears the schema folder variable for one test.
class SchemaFolderVariable {
 public:
  explicit SchemaFolderVariable(const std::optional<std::string>& value) {
    if (const char* old = std::getenv(kSchemaFolderVariable)) saved_ = old;
    if (value) ::setenv(kSchemaFolderVariable, value->c_str(), 1);
    else ::unsetenv(kSchemaFolderVariable);
  }
  ~SchemaFolderVariable() {
    if (saved_) ::setenv(kSchemaFolderVariable, saved_->c_str(), 1);
    else ::unsetenv(kSchemaFolderVariable);
  }

 private:
  std::optional<std::string> saved_;
};

TEST(SchemaScripts, AreCompiledInAsTheSchemaFolderHoldsThem) {
  SchemaFolderVariable compiledIn(std::nullopt);
  std::vector<std::string> onDisk;
  for (const auto& entry : fs::recursive_directory_iterator(kSchemaFolder))
    if (entry.is_regular_file() && entry.path().extension() == ".sql")
      onDisk.push_back(entry.path().lexically_relative(kSchemaFolder).generic_string());
  std::sort(onDisk.begin(), onDisk.end());

  std::vector<std::string> compiled;
  for (const auto& file : compiledSchemaFiles()) compiled.emplace_back(file.path);
  EXPECT_EQ(compiled, onDisk);
  for (const auto& path : onDisk)
    EXPECT_EQ(schemaText(path), files::readFile((kSchemaFolder / path).string())) << path;

  EXPECT_EQ(providerScript(ProviderKind::SQLite, "requisition"), schemaText("sqlite/requisition.sql"));
  EXPECT_EQ(providerScript(ProviderKind::PostgreSQL, "catalog"), schemaText("postgresql/catalog.sql"));
  EXPECT_EQ(sampleScript("texts"), schemaText("sample/texts.sql"));
  EXPECT_EQ(providerScriptNames(ProviderKind::SQLite),
            (std::vector<std::string>{"catalog", "requisition", "suite", "suite_catalog"}));
  EXPECT_EQ(providerScriptNames(ProviderKind::PostgreSQL), providerScriptNames(ProviderKind::SQLite));
}

TEST(SchemaScripts, AMissingScriptIsRefusedByName) {
  SchemaFolderVariable compiledIn(std::nullopt);
  try {
    providerScript(ProviderKind::SQLite, "no_such_script");
    ADD_FAILURE() << "found a script that is not there";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.description(), "There is no schema script sqlite/no_such_script.sql compiled in");
  }
}

TEST(SchemaScripts, TheEnvironmentNamesAFolderThatReplacesThem) {
  std::string pattern = sys::tempFolder() + "stovial-schema-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  std::string folder = pattern;
  files::createFolders(folder + "/sqlite");
  files::writeFileAtomically(folder + "/sqlite/requisition.sql", "CREATE TABLE ONLYHERE (ID INTEGER PRIMARY KEY);\n");
  files::writeFileAtomically(folder + "/sqlite/notes.txt", "not a script");

  {
    SchemaFolderVariable replaced(folder);
    EXPECT_EQ(providerScript(ProviderKind::SQLite, "requisition"), "CREATE TABLE ONLYHERE (ID INTEGER PRIMARY KEY);\n");
    EXPECT_EQ(providerScriptNames(ProviderKind::SQLite), std::vector<std::string>{"requisition"});
    EXPECT_TRUE(providerScriptNames(ProviderKind::PostgreSQL).empty());
    try {
      sampleScript("texts");
      ADD_FAILURE() << "found a script the folder does not hold";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.description(),
                "There is no schema script sample/texts.sql in " + folder + " (" + kSchemaFolderVariable + ")");
    }

    std::string database = "sqlite:" + folder + "/test.db";
    applySchemaScript(database, "requisition");
    EXPECT_NO_THROW(openProvider(database, "", "")->table("ONLYHERE"));
  }
  {
    SchemaFolderVariable empty(std::string(""));  // an empty value counts as not set
    EXPECT_EQ(providerScript(ProviderKind::SQLite, "requisition"), schemaText("sqlite/requisition.sql"));
    EXPECT_NE(providerScript(ProviderKind::SQLite, "requisition").find("REQUISITIONHEADER"), std::string::npos);
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace stovial::db
