// Notifications tests: a fresh sample site per test (texts in English and German, users with
// their languages, number and date formats), the fixture basket, golden texts and mails read
// back from the pickup folder.
//
// The fixture basket 4711 "AL " (the prefix with a trailing blank) of alice:
//   line 1: rush, business partner 1, state 23, 2.5 PR "Safety gloves" due 2024-03-15, commodity
//           PPE, properties Size L and Colour Blue, two attached files;
//   line 2: state 21, 10 BOX "Copy paper A4" due 2024-04-01, commodity PAPER, nothing else.
// Approval entries in SEQUENCENUMBER order: I0 blank user with a reason, I1 carla with a reason,
// I2 fatima with an empty reason, X0 erik with a Null reason, X1 dmitri with a reason (all of the
// basket), X2 dmitri with a reason on line 1.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/recordset.h"
#include "platform/host.h"
#include "platform/variant.h"
#include "support/db_fixture.h"
#include "support/mail_reader.h"
#include "support/site_fixture.h"

namespace stovial::testing {

inline constexpr int32_t kBasketId = 4711;
inline constexpr const char* kBasketPrefix = "AL ";
inline constexpr const char* kUniqueId = "0123456789ABCDEF0123456789ABCDEF";

// The bytes of a file under tests/fixtures/notifications/.
std::string goldenText(const std::string& name);
// A text with its line ends and blanks at line ends made visible, for failure messages.
std::string visible(const std::string& text);

// Expects `actual` to be byte for byte the golden text `name`; a failure shows both visibly.
void expectGolden(const std::string& actual, const std::string& name);

// A component whose call runs a test's body inside an object context (ProgID
// "Test.NotificationCaller", transaction required).
class Caller : public Component {
 public:
  void within(const std::function<void()>& body) {
    return inCall(*this, [&] { body(); });
  }
};

// A sample site with the helpers of these tests; current on this thread for its life.
class NotificationSite {
 public:
  explicit NotificationSite(DbProvider provider);

  SiteFixture& fixture() { return fixture_; }
  // Runs SQL on the requisition database, on the suite database.
  void execute(const std::string& sql) { fixture_.execute(fixture_.requisitionConnectionString(), sql); }
  void executeSuite(const std::string& sql) { fixture_.execute(fixture_.suiteConnectionString(), sql); }

  // Inserts the fixture basket with its lines, properties, attached files and approval entries.
  void insertBasket();
  // A header of alice with an explicit id.
  void insertHeader(int32_t id, const std::string& prefix);
  // A disconnected recordset on one line (all columns).
  db::RecordsetPtr lineRow(int32_t lineNumber, int32_t requisitionId = kBasketId);

  // Runs `body` in a call of its own (a new transaction) and tells whether the call's last vote
  // was abort.
  bool callVotesAbort(const std::function<void()>& body);

 private:
  SiteFixture fixture_;
};

// Tests on a SQLite site.
class NotificationsTest : public ::testing::Test {
 protected:
  void SetUp() override { site_ = std::make_unique<NotificationSite>(DbProvider::SQLite); }
  void TearDown() override { site_.reset(); }
  NotificationSite& site() { return *site_; }

 private:
  std::unique_ptr<NotificationSite> site_;
};

// Tests run once per database provider; the PostgreSQL half skips without STOVIAL_TEST_PG.
class NotificationsDbTest : public ::testing::TestWithParam<DbProvider> {
 protected:
  void SetUp() override {
    if (!TestDatabase::available(GetParam())) GTEST_SKIP() << "STOVIAL_TEST_PG is not set";
    site_ = std::make_unique<NotificationSite>(GetParam());
  }
  void TearDown() override { site_.reset(); }
  NotificationSite& site() { return *site_; }

 private:
  std::unique_ptr<NotificationSite> site_;
};

}  // namespace stovial::testing
