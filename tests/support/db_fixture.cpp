/*
 * Gives each test a database of its own and removes it when the test ends. The TestDatabase
 * constructor prepares a temporary folder or a new schema, builds a connection string that leads
 * there, and then runs the schema scripts. The query helpers each open a new connection from that
 * string, so they see committed data and share no session.
 */
#include "support/db_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "platform/db/provider.h"
#include "platform/db/schema.h"
#include "platform/system.h"
#include "platform/text.h"

namespace stovial::testing {

namespace {

std::string serverUri() {
  const char* uri = std::getenv("STOVIAL_TEST_PG");
  return uri && *uri ? uri : "";
}

// The server's connection string with the search path set to `schema` (citext lives in public).
std::string withSearchPath(const std::string& base, const std::string& schema) {
  if (base.find("://") != std::string::npos) {
    std::string option = "options=-csearch_path%3D" + schema + "%2Cpublic";
    return base + (base.find('?') == std::string::npos ? "?" : "&") + option;
  }
  return base + " options='-csearch_path=" + schema + ",public'";
}

}  // namespace

std::string providerName(DbProvider provider) { return provider == DbProvider::SQLite ? "SQLite" : "PostgreSQL"; }

bool TestDatabase::available(DbProvider provider) { return provider == DbProvider::SQLite || !serverUri().empty(); }

TestDatabase::TestDatabase(DbProvider provider, std::vector<std::string> scripts) : provider_(provider) {
  db::ProviderKind kind;
  if (provider == DbProvider::SQLite) {
    std::string pattern = sys::tempFolder() + "stovial-db-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    folder_ = pattern;
    connectionString_ = "sqlite:" + folder_ + "/test.db";
    kind = db::ProviderKind::SQLite;
  } else {
    if (serverUri().empty()) throw std::runtime_error("STOVIAL_TEST_PG is not set");
    // The "t_" prefix keeps the name a valid unquoted identifier even when the GUID starts with a
    // digit.
    schema_ = "t_" + lowerCase(sys::newGuidHex());
    db::openProvider(serverUri(), "", "")->runScript("CREATE SCHEMA " + schema_);
    connectionString_ = withSearchPath(serverUri(), schema_);
    kind = db::ProviderKind::PostgreSQL;
  }
  for (const auto& script : scripts) db::applySchema(connectionString_, db::providerScript(kind, script));
}

// Just one of folder_ and schema_ is set. Errors are swallowed because an exception leaving a
// destructor would end the test program.
TestDatabase::~TestDatabase() {
  try {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
    if (!schema_.empty()) db::openProvider(serverUri(), "", "")->runScript("DROP SCHEMA " + schema_ + " CASCADE");
  } catch (...) {
  }
}

db::ConnectionPtr TestDatabase::connect() const {
  auto connection = db::Connection::create();
  connection->Open(connectionString_);
  return connection;
}

void TestDatabase::execute(const std::string& sql) const { connect()->Execute(sql); }

std::vector<std::vector<Variant>> TestDatabase::rows(const std::string& sql) const {
  auto rs = connect()->Execute(sql);
  std::vector<std::vector<Variant>> out;
  for (; !rs->Eof(); rs->MoveNext()) {
    std::vector<Variant> row;
    for (int32_t i = 0; i < rs->Fields().Count(); ++i) row.push_back(rs->Fields()[i].Value());
    out.push_back(std::move(row));
  }
  return out;
}

Variant TestDatabase::scalar(const std::string& sql) const {
  auto all = rows(sql);
  return all.empty() || all[0].empty() ? Variant() : all[0][0];
}

void DbTest::SetUp() {
  // GTEST_SKIP returns from SetUp, so db_ stays null; a derived SetUp must check for the skip
  // before it calls db().
  if (!TestDatabase::available(GetParam())) GTEST_SKIP() << "STOVIAL_TEST_PG names no PostgreSQL server";
  db_ = std::make_unique<TestDatabase>(GetParam(), schemaScripts());
}

}  // namespace stovial::testing
