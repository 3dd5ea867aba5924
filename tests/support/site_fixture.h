// A fresh sample site for a test: laid out in a temporary folder by the same code as
// `stovial init`, with a host that has the component's classes and the site's stand-ins
// registered and is current on this thread for the fixture's life.
//
//   SiteFixture site;                          // SQLite databases
//   SiteFixture site(DbProvider::PostgreSQL);  // requisition and catalog on STOVIAL_TEST_PG
//   site.host(); site.path(); site.requisitionConnectionString();
//
// The operator log records its entries in memory (logEntries()); this thread's caches are
// cleared when the fixture starts and ends.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/host.h"
#include "platform/variant.h"
#include "suite/site.h"
#include "support/db_fixture.h"
#include "support/test_host.h"

namespace stovial::testing {

class SiteFixture {
 public:
  explicit SiteFixture(DbProvider provider = DbProvider::SQLite);
  ~SiteFixture();
  SiteFixture(const SiteFixture&) = delete;
  SiteFixture& operator=(const SiteFixture&) = delete;

  Host& host() { return host_; }
  // The site folder (absolute, no trailing separator).
  const std::string& path() const { return path_; }
  const suite::Site& site() const { return *site_; }
  DbProvider provider() const { return provider_; }

  std::string requisitionConnectionString() const { return site_->requisitionConnectionString(); }
  std::string catalogConnectionString() const { return site_->catalogConnectionString(); }
  std::string suiteConnectionString() const { return site_->suiteDatabase(); }
  // The membership service password the site was made with.
  const std::string& membershipPassword() const { return password_; }

  // A path inside the site ("mail/pickup", ...).
  std::string file(const std::string& relative) const;
  // The ".eml" files of the pickup folder, oldest first (full paths).
  std::vector<std::string> pickupMails() const;

  // Runs SQL text on its own connection (outside any transaction of the host).
  void execute(const std::string& connectionString, const std::string& sql) const;
  // Every row of a query on its own connection.
  std::vector<std::vector<Variant>> rows(const std::string& connectionString, const std::string& sql) const;
  // The first value of the first row, Empty when there is none.
  Variant scalar(const std::string& connectionString, const std::string& sql) const;

  const std::vector<LogEntry>& logEntries() const { return *log_; }
  void clearLog() { log_->clear(); }

 private:
  DbProvider provider_;
  std::unique_ptr<TestDatabase> server_;  // the PostgreSQL schema of the site
  std::string path_;
  std::string password_;
  Host host_;
  HostScope scope_;
  suite::SitePtr site_;
  std::shared_ptr<std::vector<LogEntry>> log_;
};

// Base of suites run on a fresh sample site once per provider, with SQL helpers on the site's
// requisition database. The PostgreSQL half skips without STOVIAL_TEST_PG.
class SampleSiteTest : public ::testing::TestWithParam<DbProvider> {
 protected:
  void SetUp() override;
  void TearDown() override { site_.reset(); }

  std::string requisitionDb() const { return site_->requisitionConnectionString(); }
  void execute(const std::string& sql) { site_->execute(requisitionDb(), sql); }
  Variant scalar(const std::string& sql) { return site_->scalar(requisitionDb(), sql); }
  int32_t count(const std::string& sql) { return scalar(sql).toInt32(); }
  std::vector<std::vector<Variant>> rows(const std::string& sql) { return site_->rows(requisitionDb(), sql); }
  int32_t headerStatus(int32_t id);
  int32_t lineStatus(int32_t id, int32_t line);

  std::unique_ptr<SiteFixture> site_;
};

}  // namespace stovial::testing
