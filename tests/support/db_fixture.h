// Databases for tests: a fresh SQLite file in a temporary folder, or a fresh schema on the
// PostgreSQL server that STOVIAL_TEST_PG names, with the shipped schema scripts applied.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/variant.h"

namespace stovial::testing {

enum class DbProvider { SQLite, PostgreSQL };

std::string providerName(DbProvider provider);
inline void PrintTo(DbProvider provider, std::ostream* out) { *out << providerName(provider); }

class TestDatabase {
 public:
  // Applies the named scripts of schema/<provider>/ ("requisition", "catalog", ...) in order.
  explicit TestDatabase(DbProvider provider, std::vector<std::string> scripts = {"requisition"});
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  // PostgreSQL needs STOVIAL_TEST_PG; SQLite is always there.
  static bool available(DbProvider provider);

  DbProvider provider() const { return provider_; }
  const std::string& connectionString() const { return connectionString_; }

  // A new open connection to the database.
  db::ConnectionPtr connect() const;
  // Runs SQL text on a connection of its own.
  void execute(const std::string& sql) const;
  // The first value of the first row (Empty when there is no row).
  Variant scalar(const std::string& sql) const;
  // Every row of a query, read-only.
  std::vector<std::vector<Variant>> rows(const std::string& sql) const;

 private:
  DbProvider provider_;
  std::string connectionString_;
  std::string folder_;  // SQLite
  std::string schema_;  // PostgreSQL
};

// Base of suites run once per provider. The PostgreSQL half skips without STOVIAL_TEST_PG.
class DbTest : public ::testing::TestWithParam<DbProvider> {
 protected:
  void SetUp() override;
  void TearDown() override { db_.reset(); }
  virtual std::vector<std::string> schemaScripts() const { return {"requisition"}; }
  TestDatabase& db() { return *db_; }

  std::unique_ptr<TestDatabase> db_;
};

}  // namespace stovial::testing

// Instantiates a DbTest suite for both providers, naming each half after its provider.
#define STOVIAL_DB_TEST_SUITE(Suite)                                                                         \
  INSTANTIATE_TEST_SUITE_P(                                                                                  \
      Providers, Suite,                                                                                      \
      ::testing::Values(::stovial::testing::DbProvider::SQLite, ::stovial::testing::DbProvider::PostgreSQL), \
      [](const ::testing::TestParamInfo<::stovial::testing::DbProvider>& info) {                             \
    return ::stovial::testing::providerName(info.param);                                                     \
      })
