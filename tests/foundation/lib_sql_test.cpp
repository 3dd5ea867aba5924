/*
 * Runs the connection and recordset helpers against a test database, with a fake configuration
 * component supplying the connection string. Every LibSqlTest case starts from two parameter rows,
 * A and B, and with no connection string kept on the thread. The fixture and the registered fakes
 * share one state object, so a test can change the answers midway and count how often the
 * configuration was read. The plain tests at the end need no database: they check null conversion,
 * lookup in parallel name and value arrays, and SQL escaping.
 */
#include "foundation/lib_sql.h"

#include <gtest/gtest.h>

#include "platform/automation.h"
#include "platform/db/errors.h"
#include "platform/host.h"
#include "suite/interfaces/configuration.h"
#include "support/db_fixture.h"
#include "support/test_host.h"

namespace stovial::foundation {
namespace {

using namespace db::ado;
using testing::DbTest;

// Orvane.Configuration with the requisition connection string under Tandrel/CONNECTIONS.
struct ConfigurationState {
  std::vector<std::string> answers;  // consecutive answers; the last one repeats
  // Counts only lookups that match application, section and key while there are answers; any other
  // lookup leaves it unchanged.
  int reads = 0;
  std::string application;
};

// Each creation of the component yields a new fake, but all of them point at the same state, so
// the sequence of answers and the read count run on across instances.
class FakeConfiguration : public suite::IConfiguration {
 public:
  explicit FakeConfiguration(std::shared_ptr<ConfigurationState> state) : state_(std::move(state)) {}
  void SelectApplication(const std::string& application, int32_t) override { state_->application = application; }
  void SelectScope(int32_t) override {}
  Variant GetValue(const std::string& section, const std::string& key) override {
    // A mismatch gives an empty Variant instead of an error, so code that selects the wrong
    // application or key sees a missing value. The check for no answers also protects the index
    // below, where size() - 1 would wrap around on an empty vector.
    if (state_->application != "Tandrel" || section != "CONNECTIONS" || key != "TandrelConnection_ConnectionString" ||
        state_->answers.empty())
      return Variant();
    // Reads beyond the list stay on the last answer: with two answers, the calls use index 0, 1,
    // 1, and so on.
    size_t i = std::min(static_cast<size_t>(state_->reads++), state_->answers.size() - 1);
    return Variant(state_->answers[i]);
  }
  DictionaryPtr GetSites(const std::string&) override { return Dictionary::create(); }
  void LoadFile(const std::string&) override {}
  std::string GetBaseFolder() override { return "/base"; }

 private:
  std::shared_ptr<ConfigurationState> state_;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class LibSqlTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // A skip in the base SetUp returns only from that function, so it has to be checked here
    // before the database is used.
    if (IsSkipped()) return;
    // The kept string belongs to the thread and not to the fixture; without this, a test could
    // connect with the string of the one before it.
    forgetKeptConnectionString();
    config_->answers = {db().connectionString()};
    // The factory captures its own shared pointer and not the fixture, so the state lives as long
    // as the registration does.
    auto state = config_;
    host_.host().registry().add(suite::kConfigurationProgId, TransactionAttribute::None,
                                [state] { return std::make_shared<FakeConfiguration>(state); });
    db().execute("INSERT INTO REQUISITIONPARAMETER (PARAMNAME, PARAMVALUE) VALUES ('A', '1')");
    db().execute("INSERT INTO REQUISITIONPARAMETER (PARAMNAME, PARAMVALUE) VALUES ('B', '2')");
  }
  void TearDown() override {
    forgetKeptConnectionString();
    DbTest::TearDown();
  }
  // Returns the description of the error that the call raises. A call that succeeds is recorded as
  // a failure and gives "", so the text checks that follow fail as well; exceptions of other types
  // pass through.
  std::string failure(const std::function<void()>& call) {
    try {
      call();
    } catch (const AutomationError& e) {
      return e.description();
    }
    ADD_FAILURE() << "no error";
    return "";
  }

  testing::TestHost host_;
  std::shared_ptr<ConfigurationState> config_ = std::make_shared<ConfigurationState>();
};

TEST_P(LibSqlTest, GetConnectionOpensANewConnectionAtReadCommitted) {
  auto first = getConnection();
  auto second = getConnection();
  // Only the string is shared between calls; the connection objects are separate.
  EXPECT_NE(first, second);
  for (const auto& c : {first, second}) {
    EXPECT_EQ(c->State(), adStateOpen);
    EXPECT_EQ(c->IsolationLevel(), adXactReadCommitted);
  }
  EXPECT_EQ(first->Execute("SELECT COUNT(*) FROM REQUISITIONPARAMETER")->Fields()[0].Value().toInt32(), 2);
  EXPECT_EQ(config_->reads, 1);  // kept for the thread
  EXPECT_EQ(Gen_GetConnectionString(), db().connectionString());
  EXPECT_EQ(Gen_GetConnectionString(), db().connectionString());
  EXPECT_EQ(config_->reads, 3);  // read on every call
}

TEST_P(LibSqlTest, BlankKeptStringIsReadAgain) {
  // The first read yields blanks and the second the real string. The first getConnection must fail
  // without keeping the blanks, otherwise the second call would fail too and the read count would
  // stay at 1.
  config_->answers = {"   ", db().connectionString()};
  std::string text = failure([] { getConnection(); });
  EXPECT_TRUE(contains(text, "Malvor.RequisitionUtilities.getConnection")) << text;
  EXPECT_EQ(getConnection()->State(), adStateOpen);
  EXPECT_EQ(config_->reads, 2);
  EXPECT_FALSE(host_.logEntries().empty());
}

TEST_P(LibSqlTest, MissingKeyFailsThroughTheSink) {
  // With no answers the fake returns an empty Variant, the same as for an unknown key.
  config_->answers.clear();
  std::string text = failure([] { getConnection(); });
  EXPECT_TRUE(contains(text, " METHOD: Malvor.RequisitionUtilities.getConnection")) << text;
}

TEST_P(LibSqlTest, DisconnectedCopyLeavesTheCallersConnectionOpen) {
  auto connection = getConnection();
  auto rs = Sql_GetDisconnectedRecordset("SELECT PARAMNAME, PARAMVALUE FROM REQUISITIONPARAMETER ORDER BY PARAMNAME",
                                         connection);
  EXPECT_EQ(connection->State(), adStateOpen);
  EXPECT_EQ(rs->ActiveConnection(), nullptr);
  EXPECT_EQ(rs->LockType(), adLockReadOnly);
  EXPECT_EQ(rs->CursorLocation(), adUseClient);
  // The count and the field values must still be there after the connection is detached, which is
  // what the client-side cursor provides.
  EXPECT_EQ(rs->RecordCount(), 2);
  EXPECT_EQ(rs->Fields()["PARAMNAME"].Value().toText(), "A");

  // getConnection above has already made the thread keep its string, so one more read shows that
  // the opener without a connection asks the configuration again.
  int reads = config_->reads;
  auto own = Sql_GetDisconnectedRecordset("SELECT * FROM REQUISITIONPARAMETER", nullptr);
  EXPECT_EQ(config_->reads, reads + 1);  // its own connection, from the configuration
  EXPECT_EQ(own->ActiveConnection(), nullptr);
  EXPECT_EQ(own->RecordCount(), 2);
}

TEST_P(LibSqlTest, FailingOpenersReportTheStatementAndProviderErrors) {
  // Naming a table that does not exist makes the statement fail while the connection itself is
  // good.
  const std::string bad = "SELECT * FROM NOSUCHTABLE";
  // Its own connection: the provider errors and the statement in the information.
  std::string own = failure([&] { Sql_GetDisconnectedRecordset(bad, nullptr); });
  EXPECT_TRUE(contains(own, " METHOD: Lib_SQL.Sql_GetDisconnectedRecordset")) << own;
  EXPECT_TRUE(contains(own, " INFO: Error(s) from connection object:  (1)")) << own;
  EXPECT_TRUE(contains(own, " executing: '" + bad + "'")) << own;

  // The caller's connection: no connection errors in the text, and the connection stays open.
  auto connection = getConnection();
  std::string given = failure([&] { Sql_GetDisconnectedRecordset(bad, connection); });
  // Here the statement follows INFO directly, with no list of provider errors in between.
  EXPECT_TRUE(contains(given, " INFO:  executing: '" + bad + "'.")) << given;
  EXPECT_EQ(connection->State(), adStateOpen);

  // The writable and updatable openers close the connection they used, also the caller's.
  struct Case {
    // The method name expected in the error text; it also labels a failed state check.
    const char* label;
    std::function<void(const db::ConnectionPtr&)> open;
  } cases[] = {
      {"Lib_SQL.SQL_GetWritableRecordset",
       [&](const db::ConnectionPtr& c) { SQL_GetWritableRecordset(bad, c, adLockOptimistic); }},
      {"Lib_SQL.Sql_GetUpdateableRecordset",
       [&](const db::ConnectionPtr& c) { Sql_GetUpdateableRecordset(bad, c, adLockOptimistic); }},
  };
  for (const auto& c : cases) {
    // Every case needs a new connection, since the opener before it has closed the one it was
    // given.
    auto caller = getConnection();
    std::string text = failure([&] { c.open(caller); });
    EXPECT_TRUE(contains(text, std::string(" METHOD: ") + c.label)) << text;
    EXPECT_TRUE(contains(text, "Error(s) from connection object:")) << text;
    EXPECT_TRUE(contains(text, " executing: '" + bad + "'")) << text;
    EXPECT_EQ(caller->State(), adStateClosed) << c.label;
  }
}

TEST_P(LibSqlTest, WritableSetIsDisconnectedAndSavedOnAFreshConnection) {
  // The condition 0=1 selects no rows but still delivers the columns, which is enough to add new
  // rows.
  auto rs = SQL_GetWritableRecordset("SELECT * FROM REQUISITIONPARAMETER WHERE 0=1", nullptr, adLockBatchOptimistic);
  EXPECT_EQ(rs->ActiveConnection(), nullptr);
  EXPECT_EQ(rs->CursorType(), adOpenKeyset);
  EXPECT_EQ(rs->LockType(), adLockBatchOptimistic);
  rs->AddNew();
  rs->Fields()["PARAMNAME"].SetValue("C");
  // The new row exists only in the recordset until a connection is attached again; UpdateBatch
  // then sends it, and the count goes from 2 to 3.
  rs->SetActiveConnection(getConnection());
  rs->UpdateBatch();
  EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM REQUISITIONPARAMETER").toInt32(), 3);

  // A failure to open its own connection reaches the caller unwrapped.
  config_->answers = {"sqlite:/nonexistent-folder/x.db"};
  // The single answer is used although earlier reads were counted, because the index is capped at
  // the last entry. The missing METHOD part shows that this opener adds no wrapper of its own when
  // connecting fails.
  std::string text = failure([] { SQL_GetWritableRecordset("SELECT 1", nullptr, adLockOptimistic); });
  EXPECT_FALSE(contains(text, "METHOD:")) << text;
}

TEST_P(LibSqlTest, UpdateableSetStaysConnected) {
  auto connection = getConnection();
  auto rs = Sql_GetUpdateableRecordset("SELECT * FROM REQUISITIONPARAMETER WHERE PARAMNAME = 'A'", connection,
                                       adLockOptimistic);
  EXPECT_EQ(rs->ActiveConnection(), connection);
  // Update alone is enough to store the change, since the set is still attached and uses
  // optimistic, not batch, locking.
  rs->Fields()["PARAMVALUE"].SetValue("changed");
  rs->Update();
  EXPECT_EQ(db().scalar("SELECT PARAMVALUE FROM REQUISITIONPARAMETER WHERE PARAMNAME = 'A'").toText(), "changed");
}

// Inside a host transaction the openers' own connections join the transaction's session.
TEST_P(LibSqlTest, OwnConnectionsJoinTheRunningTransaction) {
  runInNewTransaction([&] {
    getConnection()->Execute("INSERT INTO REQUISITIONPARAMETER (PARAMNAME) VALUES ('C')");
    // The third row is not committed at this point, so a connection outside the transaction's
    // session could not count it.
    EXPECT_EQ(Sql_GetDisconnectedRecordset("SELECT * FROM REQUISITIONPARAMETER", nullptr)->RecordCount(), 3);
    // Votes for a rollback although nothing failed, which takes the count back to 2.
    GetObjectContext()->SetAbort();
  });
  EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM REQUISITIONPARAMETER").toInt32(), 2);
}

TEST_P(LibSqlTest, CloseRecordsetNeverFailsAndCancelsPendingEdits) {
  db::RecordsetPtr nothing;
  CloseRecordset(nothing);
  EXPECT_EQ(nothing, nullptr);

  // A recordset that was never opened loses its reference too, unlike a connection that is not
  // open in Sql_CloseConnection.
  db::RecordsetPtr closed = db::Recordset::create();
  CloseRecordset(closed);
  EXPECT_EQ(closed, nullptr);

  auto connection = getConnection();
  db::RecordsetPtr empty =
      Sql_GetUpdateableRecordset("SELECT * FROM REQUISITIONPARAMETER WHERE 0=1", connection, adLockOptimistic);
  // Both flags are set together only when the set has no rows, so closing has no current record to
  // cancel an edit on.
  ASSERT_TRUE(empty->Bof() && empty->Eof());
  CloseRecordset(empty);
  EXPECT_EQ(empty, nullptr);

  for (int32_t lock : {adLockOptimistic, adLockBatchOptimistic}) {
    db::RecordsetPtr editing =
        Sql_GetUpdateableRecordset("SELECT * FROM REQUISITIONPARAMETER WHERE PARAMNAME = 'A'", connection, lock);
    // A second reference, because CloseRecordset clears the one it is given and the state could
    // not be checked afterwards.
    db::RecordsetPtr keep = editing;
    editing->Fields()["PARAMVALUE"].SetValue("never saved");
    CloseRecordset(editing);
    EXPECT_EQ(editing, nullptr);
    EXPECT_EQ(keep->State(), adStateClosed);
    db::RecordsetPtr adding = Sql_GetUpdateableRecordset("SELECT * FROM REQUISITIONPARAMETER", connection, lock);
    // The second kind of pending edit: a new row that was never saved, as opposed to a changed
    // field in an existing row.
    adding->AddNew();
    adding->Fields()["PARAMNAME"].SetValue("Z");
    CloseRecordset(adding);
  }
  // The value from SetUp and the two original rows remain, so closing discarded both the edit and
  // the new row under either lock type.
  EXPECT_EQ(db().scalar("SELECT PARAMVALUE FROM REQUISITIONPARAMETER WHERE PARAMNAME = 'A'").toText(), "1");
  EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM REQUISITIONPARAMETER").toInt32(), 2);
}

// Called from a trap, the close procedures leave the pending error to the trap.
TEST_P(LibSqlTest, CloseProceduresLeaveThePendingError) {
  auto connection = getConnection();
  db::RecordsetPtr rs = Sql_GetUpdateableRecordset("SELECT * FROM REQUISITIONPARAMETER", connection, adLockOptimistic);
  try {
    try {
      throw AutomationError(0x800403F1, "Inner", "the error being handled");
    } catch (...) {
      CloseRecordset(rs);
      Sql_CloseConnection(connection);
      // Rethrows the exception being handled. The checks below would see another number or text if
      // closing had replaced it.
      throw;
    }
  } catch (const AutomationError& e) {
    // The constant does not fit a signed 32-bit integer, so it is cast to the negative value that
    // number() reports, -2147220495.
    EXPECT_EQ(e.number(), static_cast<int32_t>(0x800403F1));
    EXPECT_EQ(e.description(), "the error being handled");
  }
  EXPECT_EQ(rs, nullptr);
  EXPECT_EQ(connection, nullptr);
}

// Gen_CloseConnection closes and leaves the caller's pointer set, whereas Sql_CloseConnection
// clears the pointer, but only after closing an open connection. Both accept a null pointer.
TEST_P(LibSqlTest, CloseConnectionKeepsOrClearsTheReference) {
  db::ConnectionPtr gen = getConnection();
  Gen_CloseConnection(gen);
  ASSERT_NE(gen, nullptr);
  EXPECT_EQ(gen->State(), adStateClosed);
  Gen_CloseConnection(gen);  // not open: nothing happens

  db::ConnectionPtr sql = getConnection();
  Sql_CloseConnection(sql);
  EXPECT_EQ(sql, nullptr);
  db::ConnectionPtr notOpen = db::Connection::create();
  Sql_CloseConnection(notOpen);
  EXPECT_NE(notOpen, nullptr);  // a connection that is not open keeps its reference
  db::ConnectionPtr none;
  Sql_CloseConnection(none);
  Gen_CloseConnection(none);
  EXPECT_EQ(none, nullptr);
}

STOVIAL_DB_TEST_SUITE(LibSqlTest);

// ---- Converters, field lookup, escaping --------------------------------------------------------

TEST(GenNullTo, ConvertsNullsAndValues) {
  EXPECT_EQ(Gen_NullToString(Variant::null()), "");
  EXPECT_EQ(Gen_NullToString(Variant()), "");
  EXPECT_EQ(Gen_NullToString(Variant(12)), "12");
  EXPECT_EQ(Gen_NullToString(Variant("text")), "text");
  // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Null and empty values give 0.
  struct LongCase {
    Variant value;
    int32_t expected;
  } longs[] = {{Variant::null(), 0}, {Variant(2.5), 2}, {Variant(3.5), 4}, {Variant("12"), 12}, {Variant(), 0}};
  for (const auto& c : longs) EXPECT_EQ(Gen_NullToLong(c.value), c.expected);
  EXPECT_EQ(Gen_NullToDouble(Variant::null()), 0.0);
  EXPECT_EQ(Gen_NullToDouble(Variant("2.5")), 2.5);
  // Text that is no number is a type mismatch, while 3e9 is a number but exceeds the 32-bit
  // maximum of 2147483647.
  struct Refused {
    Variant value;
    int32_t number;
  } refused[] = {{Variant("abc"), vberr::kTypeMismatch}, {Variant(3e9), vberr::kOverflow}};
  for (const auto& r : refused) {
    try {
      Gen_NullToLong(r.value);
      ADD_FAILURE() << "converted " << r.value.toText();
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.number(), r.number);
    }
  }
  EXPECT_THROW(Gen_NullToDouble(Variant("abc")), AutomationError);
}

TEST(GenGetFieldValue, FindsTheFirstExactName) {
  // USERID occurs twice so that the first match has to win, and the null name must be passed over
  // without an error.
  Variant names(VariantArray({Variant("USERID"), Variant("PRODUCTID"), Variant("USERID"), Variant::null()}));
  Variant values(VariantArray({Variant("alice"), Variant(7), Variant("bob"), Variant(1)}));
  EXPECT_EQ(Gen_GetFieldValue("USERID", names, values).toText(), "alice");
  EXPECT_EQ(Gen_GetFieldValue("PRODUCTID", names, values).toInt32(), 7);
  EXPECT_TRUE(Gen_GetFieldValue("userid", names, values).isNull());
  EXPECT_TRUE(Gen_GetFieldValue("USERID ", names, values).isNull());
  EXPECT_TRUE(Gen_GetFieldValue("ABSENT", names, values).isNull());

  // Bounds other than 0, and a values array read at the matching index only.
  Variant based(VariantArray({Variant("A"), Variant("B")}, 1));
  Variant shortValues(VariantArray({Variant("x"), Variant("y")}, 1));
  EXPECT_EQ(Gen_GetFieldValue("B", based, shortValues).toText(), "y");
  // Holds index 1 only, while the names run from 1 to 2. Looking up A reads just index 1, and C
  // matches no name, so the short array is never read out of range.
  Variant fewer(VariantArray({Variant("only")}, 1));
  EXPECT_EQ(Gen_GetFieldValue("A", based, fewer).toText(), "only");
  EXPECT_TRUE(Gen_GetFieldValue("C", based, fewer).isNull());
  // Bounds 0 to -1 describe an array without elements; the lookup gives null as for an absent
  // name.
  EXPECT_TRUE(Gen_GetFieldValue("A", Variant(VariantArray::withBounds(0, -1)), fewer).isNull());
}

TEST(GenEscapeSQLString, DoublesQuotesAndBracketsPercent) {
  struct Case {
    const char* text;
    const char* escaped;
  } cases[] = {{"a'b%c", "a''b[%]c"}, {"%", "[%]"}, {"", ""}, {"''", "''''"}, {"plain", "plain"}};
  for (const auto& c : cases) EXPECT_EQ(Gen_EscapeSQLString(c.text), c.escaped) << c.text;
  // Five characters grow to eight: one for the doubled quote and two for the brackets around the
  // percent sign.
  EXPECT_EQ(Gen_EscapeSQLString("a'b%c").size(), 8u);
}

}  // namespace
}  // namespace stovial::foundation
