// Units of work of their own inside a host call, over real databases: what each unit covers,
// what it refuses, and the caller's handles after it; failures injected into chosen statements
// and commits.
#include <gtest/gtest.h>

#include <functional>

#include "platform/automation.h"
#include "platform/db/injected_failures.h"
#include "platform/db/recordset.h"
#include "platform/db/recoverable_region.h"
#include "platform/db/sql_format.h"
#include "platform/host.h"
#include "support/db_fixture.h"
#include "support/errors.h"
#include "support/test_host.h"

namespace stovial::db {
namespace {

using namespace ado;
using testing::DbTest;

class Caller : public Component {
 public:
  void run(const std::function<void()>& body) {
    return inCall(*this, [&] { body(); });
  }
};

class UnitTest : public DbTest {
 protected:
  UnitTest() {
    host_.host().registry().add("Test.Caller", TransactionAttribute::Requires,
                                [] { return std::make_shared<Caller>(); });
  }
  std::shared_ptr<Caller> caller() { return CreateObjectAs<Caller>("Test.Caller"); }
  void insert(const ConnectionPtr& c, const std::string& name) {
    c->Execute("INSERT INTO REQUISITIONPARAMETER (PARAMNAME, PARAMVALUE) VALUES (" + sqlFormat().Text(name) + ", 'v')");
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& row : db().rows("SELECT PARAMNAME FROM REQUISITIONPARAMETER ORDER BY PARAMNAME"))
      out.push_back(row[0].toText());
    return out;
  }

  testing::TestHost host_;
};

// Each item calls an operation on the object whose call runs the loop; the second item fails.
TEST_P(UnitTest, EachItemIsAUnitEvenOnTheSameObject) {
  auto object = caller();
  object->run([&] {
    for (const char* item : {"FIRST", "SECOND"}) {
      try {
        runInNewTransaction([&] {
          object->run([&] { insert(db().connect(), item); });
          if (std::string(item) == "SECOND") throw AutomationError(5, "test", "the item fails");
        });
      } catch (const AutomationError& e) {
        EXPECT_EQ(e.description(), "the item fails");
      }
    }
  });
  EXPECT_EQ(names(), std::vector<std::string>{"FIRST"});
}

// After the caller wrote, a unit on the same database fails at once and the caller's work stays.
TEST_P(UnitTest, AUnitAfterTheCallerWroteFailsAtOnce) {
  caller()->run([&] {
    insert(db().connect(), "OUTER");
    try {
      runInNewTransaction([&] { insert(db().connect(), "UNIT"); });
      ADD_FAILURE() << "the unit wrote beside the caller's changes";
    } catch (const AutomationError& e) {
      EXPECT_NE(e.description().find("the calling transaction has changed it"), std::string::npos) << e.description();
      EXPECT_NE(e.description().find("the database"), std::string::npos) << e.description();
    }
  });
  EXPECT_EQ(names(), std::vector<std::string>{"OUTER"});
}

// A lock held until the transaction ends begins the transaction at once and holds the database
// as a write does: the session is not ended before a unit (which would let the lock go), and the
// unit fails at once instead of waiting for the lock. Outside any transaction it does nothing.
TEST_P(UnitTest, AUnitAfterTheCallerTookALockFailsAtOnce) {
  auto outside = db().connect();
  outside->holdTransactionLock(outside->dialect().transactionLockStatement(sqlFormat().Text("Test.lock"), 1));
  EXPECT_TRUE(outside->session().provider().idle());
  caller()->run([&] {
    auto connection = db().connect();
    connection->holdTransactionLock(connection->dialect().transactionLockStatement(sqlFormat().Text("Test.lock"), 1));
    EXPECT_FALSE(connection->session().provider().idle());
    try {
      runInNewTransaction([&] { insert(db().connect(), "UNIT"); });
      ADD_FAILURE() << "the unit ran beside the caller's lock";
    } catch (const AutomationError& e) {
      EXPECT_NE(e.description().find("the calling transaction holds a lock on it until it ends"), std::string::npos)
          << e.description();
    }
    insert(connection, "OUTER");
  });
  EXPECT_EQ(names(), std::vector<std::string>{"OUTER"});
}

// A lock is the session schema's: the same lock taken on another schema of the server's database
// (another site, another test) is granted at once.
TEST_P(UnitTest, ALockLeavesTheSameLockOfAnotherSchemaFree) {
  if (GetParam() != testing::DbProvider::PostgreSQL) GTEST_SKIP() << "an SQLite file is a database of its own";
  testing::TestDatabase other(GetParam(), {});
  caller()->run([&] {
    auto connection = db().connect();
    const Dialect& dialect = connection->dialect();
    for (const std::string& lock : {dialect.transactionLockStatement(sqlFormat().Text("Test.lock")),
                                    dialect.transactionLockStatement(sqlFormat().Text("Test.lock"), 1)}) {
      SCOPED_TRACE(lock);
      connection->holdTransactionLock(lock);
      auto elsewhere = openProvider(other.connectionString(), "", "");
      elsewhere->run("BEGIN");
      EXPECT_NO_THROW(elsewhere->run(lock));
      elsewhere->run("ROLLBACK");
    }
  });
}

// A batch whose second row fails is undone by its savepoint: the session changed nothing.
TEST_P(UnitTest, AWriteThatWasUndoneDoesNotBlockAUnit) {
  insert(db().connect(), "TAKEN");
  caller()->run([&] {
    auto rs = Recordset::create();
    rs->Open("SELECT * FROM REQUISITIONPARAMETER WHERE 0=1", db().connect(), adOpenKeyset, adLockBatchOptimistic);
    for (const char* name : {"NEW", "TAKEN"}) {
      rs->AddNew();
      rs->Fields()["PARAMNAME"].SetValue(name);
    }
    EXPECT_THROW(rs->UpdateBatch(), AutomationError);
    runInNewTransaction([&] { insert(db().connect(), "UNIT"); });
  });
  EXPECT_EQ(names(), (std::vector<std::string>{"TAKEN", "UNIT"}));
}

TEST_P(UnitTest, TheCallersHandlesStayUsableAfterAUnit) {
  insert(db().connect(), "A");
  caller()->run([&] {
    auto connection = db().connect();
    auto rs = Recordset::create();
    rs->Open("SELECT * FROM REQUISITIONPARAMETER", connection, adOpenKeyset, adLockOptimistic);
    runInNewTransaction([&] { insert(db().connect(), "UNIT"); });
    EXPECT_EQ(connection->Execute("SELECT COUNT(*) FROM REQUISITIONPARAMETER")->Fields()[0].Value().toInt32(), 2);
    rs->Fields()["PARAMVALUE"].SetValue("changed");
    rs->Update();
    insert(connection, "OUTER");
  });
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "OUTER", "UNIT"}));
  EXPECT_EQ(db().scalar("SELECT PARAMVALUE FROM REQUISITIONPARAMETER WHERE PARAMNAME = 'A'").toText(), "changed");
}

// Read before any transaction, saved inside one that has written: the save joins the transaction.
TEST_P(UnitTest, ARecordsetReadOutsideIsSavedThroughTheTransaction) {
  insert(db().connect(), "A");
  auto rs = Recordset::create();
  rs->Open("SELECT * FROM REQUISITIONPARAMETER", db().connect(), adOpenKeyset, adLockBatchOptimistic);
  caller()->run([&] {
    insert(db().connect(), "B");
    rs->Fields()["PARAMVALUE"].SetValue("changed");
    rs->UpdateBatch();
    GetObjectContext()->SetAbort();
  });
  EXPECT_EQ(names(), std::vector<std::string>{"A"});
  EXPECT_EQ(db().scalar("SELECT PARAMVALUE FROM REQUISITIONPARAMETER WHERE PARAMNAME = 'A'").toText(), "v");
}

TEST_P(UnitTest, ALockWaitOnTheServerIsBounded) {
  if (GetParam() != testing::DbProvider::PostgreSQL) GTEST_SKIP() << "SQLite bounds its wait with the busy timeout";
  EXPECT_EQ(db().scalar("SHOW lock_timeout").toText(), "10s");
}

// The chosen statement fails with a provider error and never reaches the database; the
// statements around it run, outside a transaction and inside a region of one.
TEST_P(UnitTest, TheChosenStatementFailsBeforeItReachesTheDatabase) {
  struct Case {
    const char* name;
    bool inTransaction;
  } cases[] = {{"alone", false}, {"in a region of a transaction", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    db().execute("DELETE FROM REQUISITIONPARAMETER");
    auto work = [&] {
      auto connection = db().connect();
      InjectFailures faults({.statement = 2, .commit = 0, .matching = ""});
      insert(connection, "A");
      EXPECT_FALSE(faults.fired());
      RecoverableRegion region;
      AutomationError e = testing::requiredError([&] { insert(connection, "B"); });
      EXPECT_TRUE(faults.fired());
      EXPECT_EQ(e.number(), dberr::kCommandFailed);
      EXPECT_EQ(e.source(), connection->dialect().name());
      EXPECT_NE(e.description().find("Injected failure of statement 2: INSERT"), std::string::npos) << e.description();
      EXPECT_EQ(connection->Errors().at(0).Description, e.description());
      insert(connection, "C");
      EXPECT_EQ(faults.statements(), 3);
    };
    if (c.inTransaction)
      runInNewTransaction(work);
    else
      work();
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "C"}));
  }
}

// The chosen commit fails before it is sent: the transaction rolls back and the error goes on.
// Plans nest: the inner one's counts are its own, and the outer one's come back after it.
TEST_P(UnitTest, TheChosenCommitFailsAndTheTransactionRollsBack) {
  InjectFailures outer({.statement = 100, .commit = 0, .matching = ""});
  runInNewTransaction([&] { insert(db().connect(), "A"); });
  {
    InjectFailures faults({.statement = 0, .commit = 2, .matching = ""});
    runInNewTransaction([&] { insert(db().connect(), "B"); });
    AutomationError e = testing::requiredError([&] { runInNewTransaction([&] { insert(db().connect(), "C"); }); });
    EXPECT_NE(e.description().find("Injected failure of commit 2"), std::string::npos) << e.description();
    EXPECT_EQ(faults.commits(), 2);
    EXPECT_EQ(faults.statements(), 2);
  }
  EXPECT_EQ(outer.statements(), 1);
  EXPECT_FALSE(outer.fired());
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
}

STOVIAL_DB_TEST_SUITE(UnitTest);

}  // namespace
}  // namespace stovial::db
