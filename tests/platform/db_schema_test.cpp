// The schema scripts: compiled in as the schema folder holds them, replaceable by a folder, and
// describing the same tables on both providers.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/db/provider.h"
#include "platform/db/schema.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/variant.h"
#include "support/db_fixture.h"

namespace stovial::db {
namespace {

namespace fs = std::filesystem;
using testing::DbProvider;
using testing::TestDatabase;

// The compiled-in scripts are compared with the source tree itself, so the tests that use this
// path need that tree present when they run, not just when they are built.
const fs::path kSchemaFolder = fs::path(STOVIAL_SOURCE_DIR) / "schema";

// Sets or clears the schema folder variable for one test.
class SchemaFolderVariable {
 public:
  // The earlier value is copied into a string before the variable changes, because setenv and
  // unsetenv may invalidate the pointer that getenv returned.
  explicit SchemaFolderVariable(const std::optional<std::string>& value) {
    if (const char* old = std::getenv(kSchemaFolderVariable)) saved_ = old;
    if (value)
      ::setenv(kSchemaFolderVariable, value->c_str(), 1);
    else
      ::unsetenv(kSchemaFolderVariable);
  }
  // Restoring here also covers a test that leaves early through an ASSERT or an exception, so the
  // next test does not inherit the changed variable.
  ~SchemaFolderVariable() {
    if (saved_)
      ::setenv(kSchemaFolderVariable, saved_->c_str(), 1);
    else
      ::unsetenv(kSchemaFolderVariable);
  }

 private:
  // Empty when the variable was not set at all, which is kept apart from a variable set to an
  // empty string, so that each is restored as it was.
  std::optional<std::string> saved_;
};

TEST(SchemaScripts, AreCompiledInAsTheSchemaFolderHoldsThem) {
  // A folder named in the environment of the test run would otherwise take the place of the
  // compiled-in scripts.
  SchemaFolderVariable compiledIn(std::nullopt);
  std::vector<std::string> onDisk;
  // Paths are made relative with forward slashes, so schema/sqlite/requisition.sql becomes
  // sqlite/requisition.sql, the form in which compiled files are named.
  for (const auto& entry : fs::recursive_directory_iterator(kSchemaFolder))
    if (entry.is_regular_file() && entry.path().extension() == ".sql")
      onDisk.push_back(entry.path().lexically_relative(kSchemaFolder).generic_string());
  // Directory iteration has no defined order. The compiled list is compared unsorted, so
  // compiledSchemaFiles() has to deliver its paths in ascending order.
  std::sort(onDisk.begin(), onDisk.end());

  std::vector<std::string> compiled;
  for (const auto& file : compiledSchemaFiles()) compiled.emplace_back(file.path);
  EXPECT_EQ(compiled, onDisk);
  for (const auto& path : onDisk) EXPECT_EQ(schemaText(path), files::readFile((kSchemaFolder / path).string())) << path;

  EXPECT_EQ(providerScript(ProviderKind::SQLite, "requisition"), schemaText("sqlite/requisition.sql"));
  EXPECT_EQ(providerScript(ProviderKind::PostgreSQL, "catalog"), schemaText("postgresql/catalog.sql"));
  EXPECT_EQ(sampleScript("texts"), schemaText("sample/texts.sql"));
  // Names come sorted, without folder or extension. A script added to the sqlite folder has to be
  // added here, and the next check then requires its counterpart for PostgreSQL.
  EXPECT_EQ(providerScriptNames(ProviderKind::SQLite),
            (std::vector<std::string>{"catalog", "requisition", "requisition_upgrade", "suite", "suite_catalog"}));
  EXPECT_EQ(providerScriptNames(ProviderKind::PostgreSQL), providerScriptNames(ProviderKind::SQLite));
}

TEST(SchemaScripts, AMissingScriptIsRefusedByName) {
  SchemaFolderVariable compiledIn(std::nullopt);
  try {
    providerScript(ProviderKind::SQLite, "no_such_script");
    ADD_FAILURE() << "found a script that is not there";
  } catch (const AutomationError& e) {
    // The ending "compiled in" tells where the search took place; with a replacement folder the
    // message names the folder and the variable instead.
    EXPECT_EQ(e.description(), "There is no schema script sqlite/no_such_script.sql compiled in");
  }
}

TEST(SchemaScripts, TheEnvironmentNamesAFolderThatReplacesThem) {
  // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and
  // afterwards the string holds the name of the created folder.
  std::string pattern = sys::tempFolder() + "stovial-schema-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  std::string folder = pattern;
  files::createFolders(folder + "/sqlite");
  // No other script in this test creates ONLYHERE, so finding that table later shows which script
  // was applied.
  files::writeFileAtomically(folder + "/sqlite/requisition.sql", "CREATE TABLE ONLYHERE (ID INTEGER PRIMARY KEY);\n");
  files::writeFileAtomically(folder + "/sqlite/notes.txt", "not a script");

  {
    SchemaFolderVariable replaced(folder);
    EXPECT_EQ(providerScript(ProviderKind::SQLite, "requisition"), "CREATE TABLE ONLYHERE (ID INTEGER PRIMARY KEY);\n");
    EXPECT_EQ(providerScriptNames(ProviderKind::SQLite), std::vector<std::string>{"requisition"});
    // Replacement is total: a provider without a subfolder yields an empty list and does not fall
    // back to the compiled-in scripts. The sample script below is refused for the same reason.
    EXPECT_TRUE(providerScriptNames(ProviderKind::PostgreSQL).empty());
    try {
      sampleScript("texts");
      ADD_FAILURE() << "found a script the folder does not hold";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.description(),
                "There is no schema script sample/texts.sql in " + folder + " (" + kSchemaFolderVariable + ")");
    }

    std::string database = "sqlite:" + folder + "/test.db";
    // Only the connection string is passed, so the provider whose script is applied has to follow
    // from it.
    applySchemaScript(database, "requisition");
    EXPECT_NO_THROW(openProvider(database, "", "")->table("ONLYHERE"));
  }
  {
    SchemaFolderVariable empty(std::string(""));  // an empty value counts as not set
    EXPECT_EQ(providerScript(ProviderKind::SQLite, "requisition"), schemaText("sqlite/requisition.sql"));
    // The check above reads both sides under the same setting and would hold for any source. This
    // one ties the text to the real script, since the replacement has no REQUISITIONHEADER.
    EXPECT_NE(providerScript(ProviderKind::SQLite, "requisition").find("REQUISITIONHEADER"), std::string::npos);
  }
  fs::remove_all(folder);
}

// Every table of a fresh database of the provider with every schema script applied.
std::map<std::string, TableInfo> describeEveryTable(DbProvider provider) {
  ProviderKind kind = provider == DbProvider::SQLite ? ProviderKind::SQLite : ProviderKind::PostgreSQL;
  TestDatabase db(provider, providerScriptNames(kind));
  // The SQLite query leaves out its internal tables, such as sqlite_sequence, and the PostgreSQL
  // query stays within the current schema, so system tables do not show up as differences.
  std::string list = provider == DbProvider::SQLite
                         ? "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"
                         : "SELECT tablename FROM pg_tables WHERE schemaname = current_schema()";
  auto session = openProvider(db.connectionString(), "", "");
  std::map<std::string, TableInfo> tables;
  for (const auto& row : db.rows(list)) {
    const TableInfo& info = session->table(row[0].toText());
    // PostgreSQL folds unquoted names to lower case, so keys are upper-cased to let both maps
    // match. The description is copied into the map and thus outlives the session.
    tables.emplace(upperCase(info.name), info);
  }
  return tables;
}

// Only kind, key and identity count, so two columns whose kinds agree are equal here even if their
// scripts spell the type differently.
std::string shapeOf(const TableColumn& column) {
  std::string shape = std::string(kindName(column.kind));
  if (column.key) shape += " key";
  if (column.identity) shape += " identity";
  return shape;
}

// The differences between the two descriptions, one line each.
std::vector<std::string> differences(const std::map<std::string, TableInfo>& sqlite,
                                     const std::map<std::string, TableInfo>& postgres) {
  std::vector<std::string> out;
  for (const auto& [name, table] : sqlite)
    if (!postgres.count(name)) out.push_back(name + ": only on SQLite");
  for (const auto& [name, table] : postgres)
    if (!sqlite.count(name)) out.push_back(name + ": only on PostgreSQL");
  for (const auto& [name, left] : sqlite) {
    auto found = postgres.find(name);
    // A table missing on PostgreSQL was already reported by the first loop, so its columns are not
    // listed one by one.
    if (found == postgres.end()) continue;
    const TableInfo& right = found->second;
    std::vector<std::string> leftOrder, rightOrder;
    for (const auto& column : left.columns) {
      leftOrder.push_back(upperCase(column.name));
      const TableColumn* other = right.find(column.name);
      if (!other)
        out.push_back(name + "." + column.name + ": only on SQLite");
      else if (shapeOf(column) != shapeOf(*other))
        out.push_back(name + "." + column.name + ": " + shapeOf(column) + " on SQLite, " + shapeOf(*other) +
                      " on PostgreSQL");
    }
    for (const auto& column : right.columns) {
      rightOrder.push_back(upperCase(column.name));
      if (!left.find(column.name)) out.push_back(name + "." + column.name + ": only on PostgreSQL");
    }
    // With unequal counts the missing columns are already reported and the order would differ
    // anyway. ID, NAME against NAME, ID gives this line alone; A, B against A, C gives it in
    // addition to the two column lines.
    if (leftOrder.size() == rightOrder.size() && leftOrder != rightOrder)
      out.push_back(name + ": the columns come in another order");
  }
  return out;
}

TEST(SchemaScripts, DescribeTheSameTablesOnBothProviders) {
  if (!TestDatabase::available(DbProvider::PostgreSQL)) GTEST_SKIP() << "STOVIAL_TEST_PG names no PostgreSQL server";
  SchemaFolderVariable compiledIn(std::nullopt);
  auto sqlite = describeEveryTable(DbProvider::SQLite);
  auto postgres = describeEveryTable(DbProvider::PostgreSQL);
  // Two empty maps would have no differences, so a minimum count keeps the comparison from passing
  // on nothing.
  EXPECT_GE(sqlite.size(), 36u);
  // Joining the lines makes a failure print every difference at once.
  std::string listed;
  for (const auto& line : differences(sqlite, postgres)) listed += line + "\n";
  EXPECT_EQ(listed, "");
}

// A requisition database of an earlier build, without the tables added since, is brought up to
// date by the upgrade script; a current one is left as it is.
class SchemaUpgrade : public testing::DbTest {};

TEST_P(SchemaUpgrade, TheUpgradeMakesTheTablesOfTheCurrentScript) {
  ProviderKind kind = GetParam() == DbProvider::SQLite ? ProviderKind::SQLite : ProviderKind::PostgreSQL;
  // Each call opens a new session, so the table is described as it stands after the latest script
  // and not from what an earlier session had read.
  auto describe = [&] {
    std::string shape;
    auto session = openProvider(db().connectionString(), "", "");
    for (const auto& column : session->table("SENDATTEMPT").columns)
      shape += column.name + " " + shapeOf(column) + "\n";
    return shape;
  };
  std::string current = describe();
  // This row is the marker: an upgrade that dropped and recreated the table would bring the count
  // to 0.
  db().execute("INSERT INTO SENDATTEMPT (REQUISITIONID, LINENUMBERS, KIND, STATE) VALUES (1, '1', 'order', 'open')");
  applySchema(db().connectionString(), providerScript(kind, "requisition_upgrade"));
  EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM SENDATTEMPT").toInt32(), 1) << "a current database keeps its rows";

  // Dropping the table imitates the earlier build. The shape was taken before this, so the
  // recreated table is held against what the current script made, column order included.
  db().execute("DROP TABLE SENDATTEMPT");
  applySchema(db().connectionString(), providerScript(kind, "requisition_upgrade"));
  EXPECT_EQ(describe(), current);
  EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM SENDATTEMPT").toInt32(), 0);
}

STOVIAL_DB_TEST_SUITE(SchemaUpgrade);

}  // namespace
}  // namespace stovial::db
