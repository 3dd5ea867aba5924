// What the stand-ins keep instead of reading again: the texts of the text service (until the
// site is loaded again), the rows of users and other reference tables (for one outermost call)
// and their own pooled connections (never in a transaction, never to a database file laid out
// anew).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation.h"
#include "platform/host.h"
#include "suite/interfaces/membership.h"
#include "suite/interfaces/text_service.h"
#include "suite/interfaces/user.h"
#include "suite/stand_ins.h"
#include "suite/suite_db.h"
#include "support/site_fixture.h"

namespace stovial::suite {
namespace {

using testing::DbProvider;
using testing::SiteFixture;

class KeptTexts : public ::testing::TestWithParam<DbProvider> {
 protected:
  void SetUp() override {
    if (!testing::TestDatabase::available(GetParam())) GTEST_SKIP() << "STOVIAL_TEST_PG names no PostgreSQL server";
    site_ = std::make_unique<SiteFixture>(GetParam());
  }
  std::shared_ptr<ITextService> service() {
    return site_->host().application()->Value(kTextServiceName).as<ITextService>();
  }
  void setText(const std::string& label, const std::string& text) {
    site_->execute(site_->requisitionConnectionString(),
                   "UPDATE I18NTEXT SET TEXT = '" + text + "' WHERE LOCALEID = 1033 AND LABEL = '" + label + "'");
  }
  std::unique_ptr<SiteFixture> site_;
};

TEST_P(KeptTexts, AChangedLabelIsSeenOnceTheSiteIsLoadedAgainAndNotBefore) {
  EXPECT_EQ(service()->GetText("SLBRE0308", "1033"), "Approved");
  setText("SLBRE0308", "Accepted");
  EXPECT_EQ(service()->GetText("SLBRE0308", "1033"), "Approved");
  EXPECT_EQ(service()->GetText("SLBRE0308", "1031"), "Genehmigt");  // another locale, read as it stands

  registerStandIns(site_->host(), site_->path());
  EXPECT_EQ(service()->GetText("SLBRE0308", "1033"), "Accepted");
  EXPECT_EQ(service()->GetText("SLBRE0308", " 1033 "), "Accepted");
}

TEST_P(KeptTexts, AMissingLabelStaysMissingUntilTheSiteIsLoadedAgain) {
  EXPECT_EQ(service()->GetText("SLBRE9999", "1033"), "");
  site_->execute(site_->requisitionConnectionString(),
                 "INSERT INTO I18NTEXT (LOCALEID, LABEL, TEXT) VALUES (1033, 'SLBRE9999', 'New')");
  EXPECT_EQ(service()->GetText("SLBRE9999", "1033"), "");
  registerStandIns(site_->host(), site_->path());
  EXPECT_EQ(service()->GetText("SLBRE9999", "1033"), "New");
}

TEST_P(KeptTexts, ThreadsSharingTheHostReadTheKeptTexts) {
  auto shared = service();
  EXPECT_EQ(shared->GetText("SLBRE0308", "1033"), "Approved");
  EXPECT_EQ(shared->GetText("SLBRE0314", "1031"), "Abgelehnt");
  setText("SLBRE0308", "Accepted");
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      for (int n = 0; n < 200; ++n)
        if (shared->GetText("SLBRE0308", "1033") != "Approved" || shared->GetText("SLBRE0314", "1031") != "Abgelehnt")
          ++wrong;
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

STOVIAL_DB_TEST_SUITE(KeptTexts);

class KeptUsers : public ::testing::Test {
 protected:
  std::shared_ptr<IMembershipUser> logOn(std::string userId) {
    auto user = CreateObjectAs<IMembershipUser>(kMembershipUserProgId);
    user->LoadConfiguration(site_.file("sites/main/siteconfiguration.xml"));
    std::string account = "svc-requisition,o=example", password = site_.membershipPassword();
    user->Logon(userId, account, password);
    return user;
  }
  void changeUser(const std::string& assignments) {
    site_.execute(site_.suiteConnectionString(), "UPDATE SUITEUSER SET " + assignments + " WHERE USERID = 'alice'");
  }
  SiteFixture site_;
};

TEST_F(KeptUsers, AUsersRightsChangedBetweenTwoCallsAreSeenByTheSecond) {
  EXPECT_TRUE(logOn("alice")->RequisitionRight());
  EXPECT_TRUE(logOn("alice")->RequisitionAdminRight());
  changeUser("REQUISITIONRIGHT = 0, REQUISITIONADMINRIGHT = 0");
  EXPECT_FALSE(logOn("alice")->RequisitionRight());
  EXPECT_FALSE(logOn("alice")->RequisitionAdminRight());

  auto user = CreateObjectAs<IUser>(kUserProgId);
  std::string approver = user->GetApproverID("alice");
  changeUser("APPROVERID = 'zoe', EMAIL = 'alice@elsewhere.example'");
  EXPECT_NE(approver, "zoe");
  EXPECT_EQ(user->GetApproverID("alice"), "zoe");
  EXPECT_EQ(user->GetEmailAddress("alice"), "alice@elsewhere.example");
}

TEST_F(KeptUsers, OneOutermostCallReadsAUsersRowOnce) {
  auto user = CreateObjectAs<IUser>(kUserProgId);
  std::string before = user->GetEmailAddress("alice");
  runInNewTransaction([&] {
    EXPECT_EQ(user->GetEmailAddress("alice"), before);
    changeUser("EMAIL = 'alice@elsewhere.example'");
    EXPECT_EQ(user->GetEmailAddress("alice"), before);
    EXPECT_EQ(user->GetRequisitionerPrefix("alice"), "AL");
    EXPECT_EQ(user->GetEmailAddress("nobody"), "");
  });
  EXPECT_EQ(user->GetEmailAddress("alice"), "alice@elsewhere.example");
}

TEST_F(KeptUsers, AReferenceRowChangedBetweenTwoCallsIsSeenByTheSecond) {
  auto user = CreateObjectAs<IUser>(kUserProgId);
  std::string code = user->GetWarehouseCode(Variant("alice"));
  ASSERT_FALSE(code.empty());
  std::string before = user->GetWarehouse(code)->Item(Variant("WAREHOUSEDESCRIPTION")).toText();
  site_.execute(site_.suiteConnectionString(),
                "UPDATE WAREHOUSE SET WAREHOUSEDESCRIPTION = 'Moved' WHERE WAREHOUSECODE = '" + code + "'");
  EXPECT_NE(before, "Moved");
  runInNewTransaction(
      [&] { EXPECT_EQ(user->GetWarehouse(code)->Item(Variant("WAREHOUSEDESCRIPTION")).toText(), "Moved"); });
  EXPECT_EQ(user->GetWarehouse(code)->Item(Variant("WAREHOUSEDESCRIPTION")).toText(), "Moved");
}

class PooledConnections : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("stovial-pool-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    database_ = "sqlite:" + (folder_ / "suite.db").string();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // A database file at the path with one row of `value`, made anew.
  void layOut(int value) {
    std::filesystem::remove(folder_ / "suite.db");
    db::openProvider(database_, "", "", true)
        ->runScript("CREATE TABLE T (V INTEGER); INSERT INTO T (V) VALUES (" + std::to_string(value) + ")");
  }
  int32_t value() { return cell(runDetached(database_, "SELECT V FROM T"), 0, "V").toInt32(); }

  std::filesystem::path folder_;
  std::string database_;
};

TEST_F(PooledConnections, ADatabaseLaidOutAnewAtTheSamePathIsReadAsItIsNow) {
  layOut(1);
  EXPECT_EQ(value(), 1);
  EXPECT_EQ(value(), 1);
  layOut(2);
  EXPECT_EQ(value(), 2);
}

TEST_F(PooledConnections, ATransactionEndedWithoutCommitLeavesNothingOnTheNextStatement) {
  layOut(1);
  {
    DetachedTransaction transaction(database_, "test");
    transaction.run("UPDATE T SET V = ?", {Variant(5)});
  }
  EXPECT_EQ(value(), 1);
  {
    DetachedTransaction transaction(database_, "test");
    transaction.run("UPDATE T SET V = ?", {Variant(7)});
    transaction.commit();
  }
  EXPECT_EQ(value(), 7);
  runDetached(database_, "UPDATE T SET V = ?", {Variant(8)});  // commits at once, as before
  EXPECT_EQ(value(), 8);
  EXPECT_THROW(runDetached(database_, "SELECT NOSUCHCOLUMN FROM T"), AutomationError);
  EXPECT_EQ(value(), 8);
}

}  // namespace
}  // namespace stovial::suite
