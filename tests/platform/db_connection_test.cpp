// Connections, statements, dialect fragments and host transactions, on both providers.
#include <gtest/gtest.h>

#include <thread>

#include "platform/automation.h"
#include "platform/db/errors.h"
#include "platform/db/injected_failures.h"
#include "platform/db/recordset.h"
#include "platform/db/recoverable_region.h"
#include "platform/db/sql_format.h"
#include "platform/host.h"
#include "platform/system.h"
#include "platform/text.h"
#include "support/db_fixture.h"
#include "support/errors.h"
#include "support/test_host.h"

namespace stovial::db {
namespace {

using namespace ado;
using testing::DbTest;

// Checks connections, the statements they run and the way they join a host transaction, with the
// same tests on SQLite and PostgreSQL. Without a host transaction a statement commits at once;
// inside one, the handles opened on the same connection string share a session whose work is saved
// or undone as a whole. A look from another thread shows what is already committed.
// TransactionTest adds a host to this fixture, and a duplicate parameter name is the usual way to
// make a statement fail.
class ConnectionTest : public DbTest {
 protected:
  int32_t count(const std::string& table) { return db().scalar("SELECT COUNT(*) FROM " + table).toInt32(); }
  // The count as another session sees it: on a thread outside any host transaction.
  int32_t countFromOutside(const std::string& table) {
    int32_t result = -1;
    // The thread writes to a local variable by reference, so it has to be joined before the value
    // is returned.
    std::thread([&] { result = count(table); }).join();
    return result;
  }
  // PARAMNAME must be unique, so calling this twice with the same name raises an integrity error;
  // many tests below use that as their failing statement.
  static void insertParameter(const ConnectionPtr& c, const std::string& name) {
    c->Execute("INSERT INTO REQUISITIONPARAMETER (PARAMNAME, PARAMVALUE) VALUES (" + sqlFormat().Text(name) + ", 'v')");
  }
};

// The state decides what is allowed: opening an open connection, closing a closed one and running
// a statement on a closed one all raise.
TEST_P(ConnectionTest, OpenAndCloseReportTheirState) {
  auto c = Connection::create();
  EXPECT_EQ(c->State(), adStateClosed);
  EXPECT_EQ(c->IsolationLevel(), adXactReadCommitted);
  c->Open(db().connectionString(), "", "", -1);
  EXPECT_EQ(c->State(), adStateOpen);
  EXPECT_EQ(c->ConnectionString(), db().connectionString());
  EXPECT_THROW(c->Open(db().connectionString()), AutomationError);
  c->Close();
  EXPECT_EQ(c->State(), adStateClosed);
  EXPECT_THROW(c->Close(), AutomationError);
  EXPECT_THROW(c->Execute("SELECT 1"), AutomationError);
}

TEST_P(ConnectionTest, FailingOpenSaysWhyAndKeepsTheProviderError) {
  std::string bad = GetParam() == testing::DbProvider::SQLite
                        ? "sqlite:/nonexistent-folder/stovial.db"
                        : std::string(std::getenv("STOVIAL_TEST_PG")) + "&dbname=no_such_database";
  auto c = Connection::create();
  try {
    c->Open(bad, "", "", -1);
    ADD_FAILURE() << "opened " << bad;
  } catch (const AutomationError& e) {
    std::string expected =
        GetParam() == testing::DbProvider::SQLite ? "/nonexistent-folder/stovial.db" : "no_such_database";
    // The file or database that could not be opened must be named in the message.
    EXPECT_NE(e.description().find(expected), std::string::npos) << e.description();
  }
  // A failed open leaves the connection closed but does not clear the provider's error, which can
  // still be read from Errors.
  EXPECT_EQ(c->State(), adStateClosed);
  ASSERT_EQ(c->Errors().size(), 1u);
  EXPECT_LT(c->Errors()[0].Number, 0);
  EXPECT_EQ(c->providerErrors().size(), 1u);
  EXPECT_THROW(Connection::create()->Open(""), AutomationError);
}

TEST_P(ConnectionTest, ExecuteRunsOneOrSeveralStatements) {
  auto c = db().connect();
  int32_t affected = -1;
  auto none = c->Execute(
      "INSERT INTO TEMPREJECTEDLINE (USERID, REQUISITIONID, REQUISITIONLINENUMBER) VALUES ('u', 1, 1)", &affected, -1);
  EXPECT_EQ(affected, 1);
  // A statement without rows still returns a recordset, but a closed one. Only adExecuteNoRecords,
  // tested at the end, gives a null pointer.
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->State(), adStateClosed);
  // Statements one after the other without separators, as the approval page sends them.
  c->Execute(
      " Delete From TEMPREJECTEDLINE  Where USERID = 'u' And REQUISITIONID = 1"
      " Insert into TEMPREJECTEDLINE  (USERID, REQUISITIONID, REQUISITIONLINENUMBER)  Values ( 'u' ,1 ,3)"
      " Insert into TEMPREJECTEDLINE  (USERID, REQUISITIONID, REQUISITIONLINENUMBER)  Values ( 'u' ,1 ,7)",
      &affected);
  // The count is the sum over the whole text: one row deleted and two inserted.
  EXPECT_EQ(affected, 3);
  EXPECT_EQ(db().rows("SELECT REQUISITIONLINENUMBER FROM TEMPREJECTEDLINE ORDER BY 1").size(), 2u);
  c->Execute(
      "UPDATE TEMPREJECTEDLINE SET USERID = 'v' WHERE REQUISITIONLINENUMBER IN (3); "
      "UPDATE TEMPREJECTEDLINE SET USERID = 'w' WHERE REQUISITIONLINENUMBER IN (7)");
  EXPECT_EQ(db().scalar("SELECT USERID FROM TEMPREJECTEDLINE WHERE REQUISITIONLINENUMBER = 7").toText(), "w");

  auto rows = c->Execute("SELECT REQUISITIONLINENUMBER FROM TEMPREJECTEDLINE ORDER BY REQUISITIONLINENUMBER");
  ASSERT_EQ(rows->State(), adStateOpen);
  EXPECT_EQ(rows->LockType(), adLockReadOnly);
  // The recordset already stands on its first row, so the value can be read without moving.
  EXPECT_EQ(rows->Fields()[0].Value().toInt32(), 3);
  EXPECT_EQ(c->Execute("DELETE FROM TEMPREJECTEDLINE WHERE 0=1", nullptr, adExecuteNoRecords), nullptr);
}

TEST_P(ConnectionTest, FailingStatementUndoesItsTextAndFillsErrors) {
  auto c = db().connect();
  insertParameter(c, "A");
  try {
    // 'B' alone would succeed. The count of 1 below shows that it is undone together with the
    // duplicate 'A' in the same text, although no transaction is open.
    c->Execute(
        "INSERT INTO REQUISITIONPARAMETER (PARAMNAME) VALUES ('B'); INSERT INTO REQUISITIONPARAMETER (PARAMNAME) "
        "VALUES ('A')");
    ADD_FAILURE() << "a duplicate key was accepted";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), dberr::kIntegrityViolation);
    EXPECT_EQ(e.source(), GetParam() == testing::DbProvider::SQLite ? "SQLite" : "PostgreSQL");
  }
  EXPECT_EQ(count("REQUISITIONPARAMETER"), 1);
  ASSERT_EQ(c->Errors().size(), 1u);
  EXPECT_LT(c->Errors()[0].Number, 0);
  // PostgreSQL folds unquoted names to lower case, so the message is put into capitals before the
  // search.
  EXPECT_NE(upperCase(c->Errors()[0].Description).find("REQUISITIONPARAMETER"), std::string::npos)
      << c->Errors()[0].Description;
  // The next statement that succeeds clears them.
  c->Execute("SELECT 1");
  EXPECT_TRUE(c->Errors().empty());

  // Texts with nothing to run, empty or made of blanks and a separator, are errors as well and
  // fill Errors like a failure reported by the database.
  for (const char* bad : {"", "  ;  ", "SELEC nonsense", "SELECT * FROM NOSUCHTABLE"}) {
    EXPECT_THROW(c->Execute(bad), AutomationError) << bad;
    EXPECT_FALSE(c->Errors().empty()) << bad;
  }
}

TEST_P(ConnectionTest, DialectFragmentsAndFunctionsRun) {
  auto c = db().connect();
  c->Execute(c->dialect().isolationLevelStatement(adXactReadCommitted));
  EXPECT_THROW(c->dialect().isolationLevelStatement(12345), AutomationError);

  for (int i = 1; i <= 5; ++i) c->Execute("INSERT INTO REQUISITIONHEADER (USERID, HEADERSTATUS) VALUES ('u', 23)");
  // A row limit has a fragment behind SELECT and one at the end of the statement. Callers have to
  // insert both to stay independent of the provider.
  auto top = c->dialect().top(2);
  auto first = c->Execute("SELECT " + top.afterSelect + "REQUISITIONID FROM REQUISITIONHEADER WHERE HEADERSTATUS=23" +
                          " ORDER BY REQUISITIONID" + top.atEnd);
  EXPECT_EQ(first->RecordCount(), 2);

  // Entries submitted three and one days ago, due after two days.
  DateValue now = sys::now();
  // With two days added, the entry from three days ago was due yesterday and the one from a day
  // ago is due tomorrow, so exactly one passes the comparison with getdate().
  for (double ago : {3.0, 1.0})
    c->Execute("INSERT INTO APPROVALENTRY (REQUISITIONID, SUBMITTEDDATE, SEQUENCENUMBER) VALUES (1, " +
               sqlFormat().DateTime(DateValue{now.days - ago}) + ", " + sqlFormat().Text(ago > 2 ? "X1" : "I2") + ")");
  EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM APPROVALENTRY WHERE " + c->dialect().addDays("SUBMITTEDDATE", "2") +
                        " <= getdate()")
                .toInt32(),
            1);
  EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM APPROVALENTRY WHERE LEFT(SEQUENCENUMBER,1) = 'X' OR "
                        "LEFT(SEQUENCENUMBER,1) = 'I'")
                .toInt32(),
            2);
  Variant serverNow = db().scalar("SELECT getdate()");
  // The difference is in days, so 2.0 / 24 allows two hours between the database's clock and the
  // host's.
  EXPECT_NEAR(serverNow.toDate().days, sys::now().days, 2.0 / 24);
}

TEST_P(ConnectionTest, TextsCompareAndSortWithoutRegardToCase) {
  auto c = db().connect();
  c->Execute("INSERT INTO REQUISITIONPARAMETER (PARAMNAME, PARAMVALUE) VALUES ('RefetchApprovalRules', 'TRUE')");
  EXPECT_EQ(
      db().scalar("SELECT PARAMVALUE FROM REQUISITIONPARAMETER Where PARAMNAME = 'refetchapprovalrules'").toText(),
      "TRUE");
  // Sequence numbers are texts: "10" sorts before "9" because the first characters decide.
  for (const char* seq : {"9", "10", "x2", "X1"})
    c->Execute(std::string("INSERT INTO APPROVALENTRY (SEQUENCENUMBER) VALUES ('") + seq + "')");
  std::vector<std::string> order;
  for (const auto& row : db().rows("SELECT SEQUENCENUMBER FROM APPROVALENTRY ORDER BY SEQUENCENUMBER"))
    order.push_back(row[0].toText());
  EXPECT_EQ(order, (std::vector<std::string>{"10", "9", "X1", "x2"}));
}

TEST_P(ConnectionTest, OutsideATransactionEachStatementCommitsAtOnce) {
  auto c = db().connect();
  insertParameter(c, "A");
  EXPECT_EQ(countFromOutside("REQUISITIONPARAMETER"), 1);
  EXPECT_THROW(insertParameter(c, "A"), AutomationError);
  // The failed duplicate leaves nothing open behind it, so the same connection commits its next
  // insert as usual.
  insertParameter(c, "B");
  EXPECT_EQ(countFromOutside("REQUISITIONPARAMETER"), 2);
}

TEST_P(ConnectionTest, AReadOnlyConnectionRefusesWrites) {
  for (bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "in a transaction" : "alone");
    auto work = [&] {
      auto c = Connection::create();
      c->SetMode(adModeRead);
      c->Open(db().connectionString());
      // The mode can be chosen only before the connection is opened.
      EXPECT_THROW(c->SetMode(adModeReadWrite), AutomationError);
      EXPECT_EQ(c->Execute("SELECT COUNT(*) FROM REQUISITIONPARAMETER")->Fields()[0].Value().toInt32(), 0);
      // The region lies inside the function because on PostgreSQL the refused insert would
      // otherwise abort the transaction, and the commit would then raise.
      RecoverableRegion refused;  // the transaction goes on to its commit
      EXPECT_THROW(insertParameter(c, "A"), AutomationError);
    };
    if (inTransaction) {
      testing::TestHost host;
      runInNewTransaction(work);
    } else {
      work();
    }
  }
  EXPECT_EQ(count("REQUISITIONPARAMETER"), 0);
}

// An isolation level is set on a connection only when it changes there, also over the pool; a
// level set in a transaction that rolled back is set again.
TEST_P(ConnectionTest, AnIsolationLevelIsSetOnlyWhenItChanges) {
  testing::TestHost host;
  // The steps build on each other: each starts with the level the one before left on the pooled
  // connection, so their order must stay.
  struct Step {
    const char* name;
    int32_t level;
    bool inRolledBackTransaction;
    int64_t sent;  // statements that reach the database
  } steps[] = {
      {"first set", adXactReadCommitted, false, 1},
      {"the same again", adXactReadCommitted, false, 0},
      {"another level", adXactReadUncommitted, false, 1},
      {"back", adXactReadCommitted, false, 1},
      {"in a transaction that rolls back", adXactReadUncommitted, true, 1},
      {"after the rollback the level is set again", adXactReadCommitted, false, 1},
      {"and known from then on", adXactReadCommitted, false, 0},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    // With an empty list nothing is made to fail and the object only counts. A new one per step
    // starts the count at zero again.
    InjectFailures counted({});
    auto set = [&] {
      auto c = db().connect();
      c->Execute(c->dialect().isolationLevelStatement(step.level));
      // Closing hands the connection back to the pool. A step that sends 0 statements shows that
      // the level is remembered there and not in the handle.
      c->Close();
    };
    if (step.inRolledBackTransaction)
      runInNewTransaction([&] {
        set();
        // The rollback takes the level set inside the transaction with it, so the next step has to
        // send its statement again. Beginning and ending the transaction do not add to the count
        // of 1.
        GetObjectContext()->SetAbort();
      });
    else
      set();
    EXPECT_EQ(counted.statements(), step.sent);
  }
}

// Texts run again and again over pooled connections (more of them than a connection keeps
// prepared) keep their answers; a text whose columns change type between two calls answers
// with the new type (PostgreSQL: its prepared plan is dropped).
TEST_P(ConnectionTest, TextsRunAgainAnswerAsTheTablesNowAre) {
  insertParameter(db().connect(), "A");
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 200; ++i) {
      auto c = db().connect();
      // The number makes each of the 200 texts different and is also the value returned, so an
      // answer belonging to another text is noticed. The second and third rounds meet texts that
      // have run before.
      auto rs = c->Execute("SELECT PARAMNAME, " + std::to_string(i) + " AS N FROM REQUISITIONPARAMETER");
      ASSERT_EQ(rs->Fields()["N"].Value().toInt32(), i) << "round " << round;
      c->Close();
    }
  }
  if (GetParam() != testing::DbProvider::PostgreSQL) return;  // SQLite has no change of a column's type
  // The value must be readable as a number, or the change of the column to integer below would
  // fail.
  db().execute("UPDATE REQUISITIONPARAMETER SET PARAMVALUE = '12'");
  auto value = [&] {
    return db().connect()->Execute("SELECT PARAMVALUE FROM REQUISITIONPARAMETER")->Fields()[0].Value();
  };
  EXPECT_TRUE(value().isText());
  // The same text runs a second time before the column changes, so that the later call repeats a
  // text the connection already knows.
  EXPECT_TRUE(value().isText());
  db().execute("ALTER TABLE REQUISITIONPARAMETER ALTER COLUMN PARAMVALUE TYPE integer USING PARAMVALUE::integer");
  Variant changed = value();
  EXPECT_FALSE(changed.isText());
  EXPECT_EQ(changed.toInt32(), 12);
}

class TransactionTest : public ConnectionTest {
 protected:
  // The host for runInNewTransaction and GetObjectContext in these tests. Tests of the base
  // fixture run without one unless they create their own.
  testing::TestHost host_;
};

TEST_P(TransactionTest, ConnectionsOfOneTransactionShareItsWork) {
  runInNewTransaction([&] {
    auto first = db().connect();
    insertParameter(first, "A");
    first->Close();  // a handle: the session goes on
    auto second = db().connect();
    // The second handle sees the row although it is not committed and the handle that wrote it is
    // closed.
    EXPECT_EQ(second->Execute("SELECT COUNT(*) FROM REQUISITIONPARAMETER")->Fields()[0].Value().toInt32(), 1);
    insertParameter(second, "B");
    // A recordset saved on a third handle joins the same work.
    auto rs = Recordset::create();
    // The condition 0=1 matches no row: the recordset is opened only for its columns, to add a row
    // through it.
    rs->Open("SELECT * FROM REQUISITIONPARAMETER WHERE 0=1", db().connect(), adOpenKeyset, adLockOptimistic);
    rs->AddNew();
    rs->Fields()["PARAMNAME"].SetValue("C");
    rs->Update();
    // None of the three rows may be visible to another session before the function returns and the
    // transaction commits.
    EXPECT_EQ(countFromOutside("REQUISITIONPARAMETER"), 0);
  });
  EXPECT_EQ(count("REQUISITIONPARAMETER"), 3);
}

TEST_P(TransactionTest, AnErrorRollsBackEveryConnection) {
  EXPECT_THROW(runInNewTransaction([&] {
                 insertParameter(db().connect(), "A");
                 insertParameter(db().connect(), "B");
                 throw AutomationError(5, "test", "fails after its writes");
               }),
               AutomationError);
  EXPECT_EQ(count("REQUISITIONPARAMETER"), 0);
  // A vote to abort undoes the work just like an exception does, but the call returns normally, so
  // nothing is expected to be raised here.
  runInNewTransaction([&] {
    insertParameter(db().connect(), "A");
    GetObjectContext()->SetAbort();
  });
  EXPECT_EQ(count("REQUISITIONPARAMETER"), 0);
}

// A unit of its own inside a transaction that has only read: the unit writes and commits alone.
TEST_P(TransactionTest, AUnitOfItsOwnAfterTheCallersReads) {
  runInNewTransaction([&] {
    EXPECT_EQ(db().connect()->Execute("SELECT COUNT(*) FROM REQUISITIONPARAMETER")->Fields()[0].Value().toInt32(), 0);
    // The outer transaction has not written yet, and that matters on SQLite, which admits one
    // writer at a time: an outer write before this point would stand in the way of the inner one.
    runInNewTransaction([&] { insertParameter(db().connect(), "UNIT"); });
    EXPECT_EQ(countFromOutside("REQUISITIONPARAMETER"), 1);
    insertParameter(db().connect(), "OUTER");  // the caller's session is opened again
    GetObjectContext()->SetAbort();
  });
  // The remaining row is UNIT. It was committed on its own before the outer transaction voted
  // abort and lost OUTER.
  EXPECT_EQ(count("REQUISITIONPARAMETER"), 1);
}

// A statement that fails and is handled in a recoverable region, or a batch of rows that fails
// (undone by its savepoint), leaves the transaction usable.
TEST_P(TransactionTest, AHandledFailureLeavesTheTransactionUsable) {
  runInNewTransaction([&] {
    auto c = db().connect();
    insertParameter(c, "A");
    {
      RecoverableRegion handled;
      EXPECT_THROW(insertParameter(c, "A"), AutomationError);
      EXPECT_THROW(c->Execute("SELECT * FROM NOSUCHTABLE"), AutomationError);
    }
    auto rs = Recordset::create();
    rs->Open("SELECT * FROM REQUISITIONPARAMETER", c, adOpenKeyset, adLockBatchOptimistic);
    rs->AddNew();
    rs->Fields()["PARAMNAME"].SetValue("B");
    rs->AddNew();
    rs->Fields()["PARAMNAME"].SetValue("A");
    // B is valid and A is a duplicate, and the failure of one takes back both, so B is missing
    // from the names at the end.
    EXPECT_THROW(rs->UpdateBatch(), AutomationError);
    // The two rows are still pending in the recordset after the failed update and are discarded
    // here.
    rs->CancelBatch();
    insertParameter(c, "C");
  });
  std::vector<std::string> names;
  for (const auto& row : db().rows("SELECT PARAMNAME FROM REQUISITIONPARAMETER ORDER BY PARAMNAME"))
    names.push_back(row[0].toText());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "C"}));
}

// A failed statement outside any recoverable region: SQLite undoes the statement alone and the
// transaction goes on; on PostgreSQL the transaction is aborted, so every later statement and
// the commit raise, naming the first failure, and nothing of it is saved.
TEST_P(TransactionTest, AFailureOutsideARegionGoesOnOnlyWhereTheDatabaseSurvivesIt) {
  bool survives = GetParam() == testing::DbProvider::SQLite;
  // raisedError returns an error with number 0 when nothing was raised, so both outcomes can be
  // checked after the call.
  AutomationError ended = testing::raisedError([&] {
    runInNewTransaction([&] {
      auto c = db().connect();
      insertParameter(c, "A");
      AutomationError first = testing::requiredError([&] { insertParameter(c, "A"); });
      AutomationError next = testing::raisedError([&] { insertParameter(c, "B"); });
      if (survives) {
        EXPECT_EQ(next.number(), 0) << next.description();
        // On SQLite the function ends here and the transaction commits A and B, which makes the
        // count of 2 below.
        return;
      }
      EXPECT_NE(next.description().find("aborted by an earlier failed statement"), std::string::npos)
          << next.description();
      EXPECT_NE(next.description().find(first.description()), std::string::npos) << next.description();
      // The later failure replaces the first one in Errors, but its text still contains the first
      // description.
      EXPECT_EQ(c->Errors().at(0).Description, next.description());
    });
  });
  if (survives) {
    EXPECT_EQ(ended.number(), 0) << ended.description();
    EXPECT_EQ(count("REQUISITIONPARAMETER"), 2);
  } else {
    // The function itself returned without an error, so on PostgreSQL this one comes from the
    // commit.
    EXPECT_NE(ended.description().find("aborted by an earlier failed statement"), std::string::npos)
        << ended.description();
    EXPECT_EQ(count("REQUISITIONPARAMETER"), 0);
  }
}

// A failure inside a region undoes the region's work up to it, on every database it used, and
// the region's later statements and its caller go on; a region that does not fail keeps its work.
TEST_P(TransactionTest, ARegionUndoesItsWorkUpToAFailureAndGoesOn) {
  testing::TestDatabase catalog(GetParam(), {"catalog"});
  runInNewTransaction([&] {
    auto c = db().connect();
    insertParameter(c, "A");
    {
      RecoverableRegion kept;
      insertParameter(c, "B");
    }
    {
      RecoverableRegion undone;
      insertParameter(c, "C");
      catalog.connect()->Execute("INSERT INTO PROPERTY (PROPERTYID, PROPERTYNAME) VALUES (1, 'Colour')");
      {
        RecoverableRegion inner;
        // The inner region ends without a failure, but its work still belongs to the outer one.
        // When the duplicate A fails there, D is undone together with C.
        insertParameter(c, "D");
      }
      EXPECT_THROW(insertParameter(c, "A"), AutomationError);
      // E comes after the failure and is kept: the region goes back to its start once and then
      // continues.
      insertParameter(c, "E");
    }
    insertParameter(c, "F");
    { RecoverableRegion unused; }
    insertParameter(c, "G");
  });
  std::vector<std::string> names;
  for (const auto& row : db().rows("SELECT PARAMNAME FROM REQUISITIONPARAMETER ORDER BY PARAMNAME"))
    names.push_back(row[0].toText());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "E", "F", "G"}));
  // The catalog's session did not fail: its work in the region stays.
  EXPECT_EQ(catalog.scalar("SELECT COUNT(*) FROM PROPERTY").toInt32(), 1);
}

// The catalog database is a second connection string with a session of its own.
TEST_P(TransactionTest, EachConnectionStringGetsItsOwnSession) {
  testing::TestDatabase catalog(GetParam(), {"catalog"});
  // The same writes run twice, first in a transaction that fails and then in one that commits.
  // Rows left over from the first run would collide with the second or raise the counts above 1.
  auto write = [&] {
    insertParameter(db().connect(), "A");
    auto c = catalog.connect();
    c->Execute("INSERT INTO PROPERTY (PROPERTYID, PROPERTYNAME) VALUES (1, 'Colour')");
    EXPECT_EQ(c->Execute("SELECT COUNT(*) FROM PROPERTY")->Fields()[0].Value().toInt32(), 1);
  };
  EXPECT_THROW(runInNewTransaction([&] {
                 write();
                 throw AutomationError(5, "test", "roll back");
               }),
               AutomationError);
  EXPECT_EQ(count("REQUISITIONPARAMETER"), 0);
  EXPECT_EQ(catalog.scalar("SELECT COUNT(*) FROM PROPERTY").toInt32(), 0);
  runInNewTransaction(write);
  EXPECT_EQ(count("REQUISITIONPARAMETER"), 1);
  EXPECT_EQ(catalog.scalar("SELECT COUNT(*) FROM PROPERTY").toInt32(), 1);
}

TEST_P(TransactionTest, AHandleOutlivingItsTransactionRefusesWork) {
  ConnectionPtr kept;
  runInNewTransaction([&] {
    kept = db().connect();
    insertParameter(kept, "A");
  });
  try {
    // The session behind the handle ended with the transaction. The handle must refuse the insert
    // and not open a new session, where B would be committed at once.
    insertParameter(kept, "B");
    ADD_FAILURE() << "a handle of an ended transaction ran a statement";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), adoerr::kInvalidConnection);
  }
  // Closing such a handle is still allowed and does not raise.
  kept->Close();
  EXPECT_EQ(count("REQUISITIONPARAMETER"), 1);
}

STOVIAL_DB_TEST_SUITE(ConnectionTest);
STOVIAL_DB_TEST_SUITE(TransactionTest);

}  // namespace
}  // namespace stovial::db
