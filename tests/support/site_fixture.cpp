#include "support/site_fixture.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "platform/files.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/thread_cache.h"
#include "records/registration.h"
#include "suite/sample_site.h"
#include "suite/stand_ins.h"

namespace stovial::testing {

namespace {

std::string newTemporaryFolder() {
  std::string pattern = sys::tempFolder() + "stovial-site-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  return pattern;
}

}  // namespace

// Members are set up in the order of their declaration: the host exists before scope_ makes it
// current, and server_ before its connection string is read. The PostgreSQL schema starts with no
// scripts applied, leaving the tables to createSampleSite.
SiteFixture::SiteFixture(DbProvider provider)
    : provider_(provider),
      server_(provider == DbProvider::PostgreSQL ? std::make_unique<TestDatabase>(provider, std::vector<std::string>{})
                                                 : nullptr),
      path_(newTemporaryFolder()),
      password_(lowerCase(sys::newGuidHex())),
      scope_(host_),
      log_(std::make_shared<std::vector<LogEntry>>()) {
  clearThreadCaches();
  suite::SampleSiteOptions options;
  options.membershipPassword = password_;
  if (server_) options.postgres = server_->connectionString();
  path_ = suite::createSampleSite(path_, options);
  records::registerClasses(host_);
  site_ = suite::registerStandIns(host_, path_);
  // The factory holds its own copy of the pointer, so every RecordingLog appends to the one vector
  // that logEntries() reads.
  auto entries = log_;
  host_.registry().add(suite::kLogProgId, TransactionAttribute::None,
                       [entries] { return std::make_shared<RecordingLog>(entries); });
}

// This body runs before the members are destroyed, so the caches are cleared while the host still
// exists. server_ is declared ahead of the host and therefore drops its schema after the host is
// gone. The error_code overload reports a failed removal without throwing.
SiteFixture::~SiteFixture() {
  clearThreadCaches();
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string SiteFixture::file(const std::string& relative) const { return files::joinPath(path_, relative); }

std::vector<std::string> SiteFixture::pickupMails() const {
  std::vector<std::string> mails;
  for (const auto& name : files::listFiles(file("mail/pickup")))
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".eml") == 0) mails.push_back(file("mail/pickup/" + name));
  // Mail files are named by GUID: order them by the time they were written.
  std::stable_sort(mails.begin(), mails.end(), [](const std::string& a, const std::string& b) {
    return std::filesystem::last_write_time(a) < std::filesystem::last_write_time(b);
  });
  return mails;
}

void SiteFixture::execute(const std::string& connectionString, const std::string& sql) const {
  auto connection = db::Connection::create();
  connection->Open(connectionString);
  connection->Execute(sql);
  connection->Close();
}

std::vector<std::vector<Variant>> SiteFixture::rows(const std::string& connectionString, const std::string& sql) const {
  auto connection = db::Connection::create();
  connection->Open(connectionString);
  auto rs = connection->Execute(sql);
  std::vector<std::vector<Variant>> out;
  // The values are copied out row by row because the recordset is read before its connection
  // closes.
  for (; !rs->Eof(); rs->MoveNext()) {
    std::vector<Variant> row;
    for (int32_t i = 0; i < rs->Fields().Count(); ++i) row.push_back(rs->Fields()[i].Value());
    out.push_back(std::move(row));
  }
  connection->Close();
  return out;
}

Variant SiteFixture::scalar(const std::string& connectionString, const std::string& sql) const {
  auto all = rows(connectionString, sql);
  return all.empty() || all[0].empty() ? Variant() : all[0][0];
}

void SampleSiteTest::SetUp() {
  // The skip returns before site_ is made, so the SQL helpers, which dereference it, must not be
  // used after a skipped SetUp.
  if (!TestDatabase::available(GetParam())) GTEST_SKIP() << "no PostgreSQL server (STOVIAL_TEST_PG)";
  site_ = std::make_unique<SiteFixture>(GetParam());
}

int32_t SampleSiteTest::headerStatus(int32_t id) {
  return count("SELECT HEADERSTATUS FROM REQUISITIONHEADER WHERE REQUISITIONID = " + std::to_string(id));
}

// The line number is unique only within its requisition here, so the query needs both values to
// select one line.
int32_t SampleSiteTest::lineStatus(int32_t id, int32_t line) {
  return count("SELECT LINESTATUS FROM REQUISITIONLINE WHERE REQUISITIONID = " + std::to_string(id) +
               " AND REQUISITIONLINENUMBER = " + std::to_string(line));
}

}  // namespace stovial::testing
