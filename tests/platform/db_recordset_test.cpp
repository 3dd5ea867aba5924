// The recordset conformance suite, run on both providers.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "platform/automation.h"
#include "platform/db/errors.h"
#include "platform/db/recordset.h"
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
using testing::errorNumber;

// Shared helpers for the tests below. Sets are opened through open(), while test data and results
// go through db() with plain SQL, so a check sees what is stored in the tables and not what the
// set under test believes it has saved.
class RecordsetTest : public DbTest {
 protected:
  // Without a connection argument the set gets one from db().connect(); tests that look at the
  // connection's Errors or run further statements on it pass their own. The cursor location is set
  // before Open because it takes effect when the set is opened.
  RecordsetPtr open(const std::string& sql, int32_t lock, ConnectionPtr connection = nullptr,
                    int32_t cursor = adOpenKeyset) {
    auto rs = Recordset::create();
    rs->SetCursorLocation(adUseClient);
    rs->Open(sql, connection ? connection : db().connect(), cursor, lock, adCmdText);
    return rs;
  }
  void addLines(int32_t requisition, std::initializer_list<int32_t> lines) {
    for (int32_t line : lines)
      db().execute(
          "INSERT INTO REQUISITIONLINE (REQUISITIONID, REQUISITIONLINENUMBER, LINESTATUS, PRODUCTID) VALUES (" +
          std::to_string(requisition) + ", " + std::to_string(line) + ", 21, " + std::to_string(100 + line) + ")");
  }
  // Reads the stored numbers in ascending order, so that tests can compare the whole list at once.
  // A requisition without lines gives an empty list.
  std::vector<int32_t> lineNumbers(int32_t requisition) {
    std::vector<int32_t> numbers;
    for (const auto& row : db().rows("SELECT REQUISITIONLINENUMBER FROM REQUISITIONLINE WHERE REQUISITIONID = " +
                                     std::to_string(requisition) + " ORDER BY REQUISITIONLINENUMBER"))
      numbers.push_back(row[0].toInt32());
    return numbers;
  }
  // The column goes into the statement as it stands, so pass only names written in the test
  // itself.
  Variant lineValue(int32_t requisition, int32_t line, const std::string& column) {
    return db().scalar("SELECT " + column + " FROM REQUISITIONLINE WHERE REQUISITIONID = " +
                       std::to_string(requisition) + " AND REQUISITIONLINENUMBER = " + std::to_string(line));
  }
};

TEST_P(RecordsetTest, FieldsComeInSelectOrderWithDeclaredNamesAndTypes) {
  db().execute(
      "INSERT INTO REQUISITIONHEADER (USERID, DATECREATED, STATUS, RUSHREQUISITION) VALUES ('alice', '2024-01-31', 3, "
      "1)");
  // REQUISITIONID 1 is the identity the header inserted above receives in a fresh database; the
  // join below finds its row only because of that.
  db().execute(
      "INSERT INTO REQUISITIONLINE (REQUISITIONID, REQUISITIONLINENUMBER, LINEQUANTITY, DATEREQUIRED, RUSHREQUISITION) "
      "VALUES (1, 1, 2.5, '2024-02-01 08:30:00', 0)");
  db().execute("INSERT INTO REQUISITIONPARAMETER (PARAMNAME, PARAMVALUE) VALUES ('SendFileWH', 'out.xml')");

  auto rs = open(
      "Select h.RequisitionId, H.USERID, H.DATECREATED, H.STATUS, H.RUSHREQUISITION, L.LINEQUANTITY, "
      "L.DATEREQUIRED, L.RUSHREQUISITION, H.ADDRESSID As HEADERADDRESSID "
      "From REQUISITIONHEADER H JOIN REQUISITIONLINE L ON (L.REQUISITIONID = H.REQUISITIONID)",
      adLockReadOnly, nullptr, adOpenForwardOnly);
  // The flags were inserted as 0 and 1 but have to come back as Boolean, by the column's declared
  // type. ADDRESSID was not set, so its value is Null, and the column carries its alias as the
  // name.
  struct Expected {
    const char* name;
    VarType type;
  } expected[] = {{"REQUISITIONID", VarType::Int32},     {"USERID", VarType::Text},
                  {"DATECREATED", VarType::Date},        {"STATUS", VarType::Int32},
                  {"RUSHREQUISITION", VarType::Boolean}, {"LINEQUANTITY", VarType::Double},
                  {"DATEREQUIRED", VarType::Date},       {"RUSHREQUISITION", VarType::Boolean},
                  {"HEADERADDRESSID", VarType::Null}};
  ASSERT_EQ(rs->Fields().Count(), 9);
  for (int32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(rs->Fields()[i].Name(), expected[i].name);
    EXPECT_EQ(rs->Fields()[i].Value().type(), expected[i].type) << expected[i].name;
  }
  EXPECT_EQ(rs->Fields()["datecreated"].Value().toDate(), sys::makeDate(2024, 1, 31));
  EXPECT_EQ(rs->Fields()["DateRequired"].Value().toDate(), sys::makeDate(2024, 2, 1, 8, 30, 0));
  // RUSHREQUISITION occurs twice in this set, so the two are read by position: 4 is the header's,
  // stored as 1, and 7 is the line's, stored as 0.
  EXPECT_TRUE(rs->Fields()[4].Value().toBool());
  EXPECT_FALSE(rs->Fields()[7].Value().toBool());
  EXPECT_EQ(rs->Fields()["LINEQUANTITY"].Value().toDouble(), 2.5);

  // Mixed-case names in the text are reported as the table declares them; SELECT * in table order.
  auto params = open("Select ParamName, ParamValue from RequisitionParameter", adLockReadOnly);
  EXPECT_EQ(params->Fields()[0].Name(), "PARAMNAME");
  EXPECT_EQ(params->Fields()["paramvalue"].Value().toText(), "out.xml");
  auto current = open("SELECT * FROM CURRENTHEADERS", adLockReadOnly);
  EXPECT_EQ(current->Fields()[0].Name(), "USERID");
  EXPECT_EQ(current->Fields()[1].Name(), "REQUISITIONTYPE");
  EXPECT_EQ(current->Fields()[2].Name(), "REQUISITIONID");

  EXPECT_EQ(errorNumber([&] { rs->Fields()["NOSUCHFIELD"]; }), adoerr::kItemNotFound);
  // Positions start at 0, so 9 is the first one past the nine fields.
  EXPECT_EQ(errorNumber([&] { rs->Fields()[9]; }), adoerr::kItemNotFound);
  EXPECT_TRUE(rs->Fields().Contains("headeraddressid"));
}

TEST_P(RecordsetTest, NavigatesAllRowsAndEmptySets) {
  addLines(7, {1, 2, 3});
  auto rs =
      open("SELECT REQUISITIONLINENUMBER FROM REQUISITIONLINE WHERE REQUISITIONID = 7 ORDER BY REQUISITIONLINENUMBER",
           adLockReadOnly, nullptr, adOpenForwardOnly);
  EXPECT_EQ(rs->State(), adStateOpen);
  // The count is known before any row has been visited, even for a forward-only cursor, and
  // MoveFirst further down works on it as well.
  EXPECT_EQ(rs->RecordCount(), 3);
  EXPECT_FALSE(rs->Bof());
  std::vector<int32_t> seen;
  for (; !rs->Eof(); rs->MoveNext()) seen.push_back(rs->Fields()[0].Value().toInt32());
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3}));
  // The loop stopped at Eof. Reaching Eof is no error, but moving on from there or reading a value
  // is.
  EXPECT_EQ(errorNumber([&] { rs->MoveNext(); }), adoerr::kNoCurrentRecord);
  EXPECT_EQ(errorNumber([&] { rs->Fields()[0].Value(); }), adoerr::kNoCurrentRecord);
  rs->MoveFirst();
  EXPECT_EQ(rs->Fields()[0].Value().toInt32(), 1);

  auto empty = open("SELECT * FROM REQUISITIONLINE WHERE 0=1", adLockReadOnly);
  EXPECT_TRUE(empty->Bof());
  EXPECT_TRUE(empty->Eof());
  EXPECT_EQ(empty->RecordCount(), 0);
  // Fields are described even when no row came back. The number is the column count of
  // REQUISITIONLINE, so adding a column to that table means changing it here.
  EXPECT_EQ(empty->Fields().Count(), 46);
  EXPECT_EQ(errorNumber([&] { empty->MoveNext(); }), adoerr::kNoCurrentRecord);

  rs->Close();
  EXPECT_EQ(rs->State(), adStateClosed);
  EXPECT_EQ(errorNumber([&] { rs->Eof(); }), adoerr::kObjectClosed);
}

TEST_P(RecordsetTest, ReadOnlySetsRefuseChanges) {
  addLines(7, {1});
  auto rs = open("SELECT * FROM REQUISITIONLINE", adLockReadOnly);
  // The refusal comes from SetValue itself, before any Update, so a read-only set never holds a
  // pending edit.
  EXPECT_EQ(errorNumber([&] { rs->Fields()["LINESTATUS"].SetValue(22); }), adoerr::kNotUpdatable);
  EXPECT_EQ(errorNumber([&] { rs->AddNew(); }), adoerr::kNotUpdatable);
  EXPECT_EQ(errorNumber([&] { rs->Delete(); }), adoerr::kNotUpdatable);
  EXPECT_EQ(lineValue(7, 1, "LINESTATUS").toInt32(), 21);
}

// The platform's identity read-back: each identity column gets the value the database assigned.
TEST_P(RecordsetTest, AddNewReadsBackIdentityAndDefaults) {
  struct Case {
    const char* table;
    const char* identity;
    const char* column;
    Variant value;
  } cases[] = {{"REQUISITIONHEADER", "REQUISITIONID", "USERID", "alice"},
               {"REQUISITIONLOG", "LOGID", "LOGSTATUS", 21},
               {"APPROVALENTRY", "APPROVALID", "USERID", "bob"},
               {"REQUISITIONATTACHEDFILE", "REQUISITIONFILEID", "REQUISITIONFILENAME", "a.pdf"}};
  for (const auto& c : cases) {
    auto connection = db().connect();
    // WHERE 0=1 fetches no rows but still describes the columns, which is enough for AddNew.
    auto rs = open(std::string("SELECT * FROM ") + c.table + " WHERE 0=1", adLockOptimistic, connection);
    std::vector<int32_t> ids;
    // Two rows, because a second identity above the first shows that the value belongs to the row
    // just saved and is not left over from the one before.
    for (int i = 0; i < 2; ++i) {
      rs->AddNew();
      EXPECT_EQ(rs->EditMode(), adEditAdd);
      rs->Fields()[c.column].SetValue(c.value);
      rs->Update();
      EXPECT_EQ(rs->EditMode(), adEditNone);
      // Read straight after Update without opening the set again: saving has to fill the identity
      // into the current row.
      ids.push_back(rs->Fields()[c.identity].Value().toInt32());
    }
    EXPECT_GT(ids[0], 0) << c.table;
    EXPECT_GT(ids[1], ids[0]) << c.table;
    EXPECT_EQ(db().scalar(std::string("SELECT MAX(") + c.identity + ") FROM " + c.table).toInt32(), ids[1]) << c.table;
  }
  // Defaults of the table come back with the row.
  auto rs = open("SELECT * FROM APPROVALENTRY WHERE 0=1", adLockOptimistic);
  // No field is set, so the values seen after Update can come only from the table's defaults.
  rs->AddNew();
  rs->Update();
  EXPECT_FALSE(rs->Fields()["ALERT"].Value().toBool());
  EXPECT_EQ(rs->Fields()["ALERT"].Value().type(), VarType::Boolean);
  EXPECT_EQ(rs->Fields()["HOLDREQUISITION"].Value().type(), VarType::Boolean);
  auto header =
      open("SELECT REQUISITIONID, USERID, REVISION FROM REQUISITIONHEADER WHERE REQUISITIONID = -1", adLockOptimistic);
  header->AddNew();
  header->Fields()["USERID"].SetValue("carol");
  header->Update();
  EXPECT_EQ(header->Fields()["REVISION"].Value().toInt32(), 0);
}

TEST_P(RecordsetTest, ConnectedOptimisticSetsSaveEditsAndDeletesAtOnce) {
  addLines(7, {1, 2});
  auto rs =
      open("SELECT * FROM REQUISITIONLINE WHERE REQUISITIONID = 7 ORDER BY REQUISITIONLINENUMBER", adLockOptimistic);
  rs->Fields()["LINESTATUS"].SetValue(22);
  EXPECT_EQ(rs->EditMode(), adEditInProgress);
  // OriginalValue keeps the value last read or saved while Value holds the edit. Update makes the
  // new value the original, 22 in place of 21, and the next save starts from that.
  EXPECT_EQ(rs->Fields()["LINESTATUS"].OriginalValue().toInt32(), 21);
  rs->Update();
  EXPECT_EQ(lineValue(7, 1, "LINESTATUS").toInt32(), 22);
  EXPECT_EQ(rs->Fields()["LINESTATUS"].OriginalValue().toInt32(), 22);
  // The same row saved twice in one call: the saved values became its originals.
  rs->Fields()["LINESTATUS"].SetValue(23);
  rs->Update();
  EXPECT_EQ(lineValue(7, 1, "LINESTATUS").toInt32(), 23);
  // Moving on ends an edit in progress by saving it.
  rs->Fields()["LINEREMARK"].SetValue("moved");
  rs->MoveNext();
  EXPECT_EQ(lineValue(7, 1, "LINEREMARK").toText(), "moved");
  // With this lock and a connection, Delete writes at once and needs no Update.
  rs->Delete();
  EXPECT_EQ(lineNumbers(7), (std::vector<int32_t>{1}));
  EXPECT_EQ(rs->RecordCount(), 1);
  EXPECT_EQ(errorNumber([&] { rs->Fields()[0].Value(); }), adoerr::kNoCurrentRecord);
  rs->MoveNext();
  EXPECT_TRUE(rs->Eof());
}

// Lock 3 on a disconnected set: changes are kept until the set is attached to a connection.
TEST_P(RecordsetTest, DisconnectedSetIsSavedAfterAttaching) {
  auto rs = open(
      "SELECT REQUISITIONID, REQUISITIONERPREFIX, USERID, DATECREATED FROM REQUISITIONHEADER WHERE REQUISITIONID = -1",
      adLockOptimistic);
  // Detaching keeps the fields and rows, so the set can still be edited.
  rs->SetActiveConnection(nullptr);
  EXPECT_EQ(rs->ActiveConnection(), nullptr);
  rs->AddNew();
  rs->Fields()["USERID"].SetValue("alice");
  rs->Fields()["REQUISITIONERPREFIX"].SetValue("AB ");
  rs->Fields()["DATECREATED"].SetValue("2024-03-01");
  // Without a connection, Update only ends the edit inside the set. The table stays empty, and
  // UpdateBatch, which has to write, raises an error instead of passing silently.
  rs->Update();
  EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM REQUISITIONHEADER").toInt32(), 0);
  EXPECT_EQ(errorNumber([&] { rs->UpdateBatch(); }), adoerr::kInvalidConnection);

  rs->SetActiveConnection(db().connect());
  // No edit is in progress any more. This Update writes the row kept pending from before the set
  // was attached, and reads back its identity.
  rs->Update();
  int32_t id = rs->Fields()["REQUISITIONID"].Value().toInt32();
  EXPECT_GT(id, 0);
  // The trailing space has to survive the round trip through the database.
  EXPECT_EQ(rs->Fields()["REQUISITIONERPREFIX"].Value().toText(), "AB ");
  EXPECT_EQ(rs->Fields()["DATECREATED"].Value().toDate(), sys::makeDate(2024, 3, 1));
  EXPECT_EQ(db().scalar("SELECT USERID FROM REQUISITIONHEADER WHERE REQUISITIONID = " + std::to_string(id)).toText(),
            "alice");
}

TEST_P(RecordsetTest, BatchOfAddsEditsAndDeletesIsSavedInOneGo) {
  addLines(7, {1, 2, 3});
  auto rs = open("SELECT * FROM REQUISITIONLINE WHERE REQUISITIONID = 7 ORDER BY REQUISITIONLINENUMBER",
                 adLockBatchOptimistic);
  rs->SetActiveConnection(nullptr);
  rs->Fields()["LINESTATUS"].SetValue(24);  // line 1
  rs->MoveNext();
  rs->Delete();  // line 2
  rs->MoveNext();
  rs->Fields()["LINEQUANTITY"].SetValue(4.5);  // line 3
  for (int32_t line : {4, 5}) {
    rs->AddNew();
    rs->Fields()["REQUISITIONID"].SetValue(7);
    rs->Fields()["REQUISITIONLINENUMBER"].SetValue(line);
    rs->Fields()["LINESTATUS"].SetValue(21);
  }
  // Rows a filter hides are saved too.
  rs->SetFilter("REQUISITIONLINENUMBER = 1");
  ASSERT_EQ(rs->RecordCount(), 1);
  // The set is detached, so the table still holds its three old lines.
  EXPECT_EQ(lineNumbers(7), (std::vector<int32_t>{1, 2, 3}));

  rs->SetActiveConnection(db().connect());
  rs->UpdateBatch(adAffectAll);
  EXPECT_EQ(lineNumbers(7), (std::vector<int32_t>{1, 3, 4, 5}));
  EXPECT_EQ(lineValue(7, 1, "LINESTATUS").toInt32(), 24);
  EXPECT_EQ(lineValue(7, 3, "LINEQUANTITY").toDouble(), 4.5);
  // REVISION was not set on the added line, so 0 is the table's default.
  EXPECT_EQ(lineValue(7, 4, "REVISION").toInt32(), 0);
  rs->SetFilter("");
  // Three lines less the deleted one plus two added ones make 4.
  EXPECT_EQ(rs->RecordCount(), 4);
  // Nothing is pending any more: a second batch writes nothing.
  db().execute("UPDATE REQUISITIONLINE SET LINESTATUS = 28 WHERE REQUISITIONID = 7");
  // Status 28 was written behind the set's back. If the rows still counted as changed, this call
  // would write its older values or raise a conflict.
  rs->UpdateBatch();
  EXPECT_EQ(lineValue(7, 4, "LINESTATUS").toInt32(), 28);
}

TEST_P(RecordsetTest, FailingBatchSavesNoneOfItsRows) {
  addLines(7, {1, 2});
  auto connection = db().connect();
  auto rs = open("SELECT * FROM REQUISITIONLINE WHERE REQUISITIONID = 7 ORDER BY REQUISITIONLINENUMBER",
                 adLockBatchOptimistic, connection);
  rs->Fields()["LINESTATUS"].SetValue(25);
  rs->MoveNext();
  rs->Delete();
  rs->AddNew();
  rs->Fields()["REQUISITIONID"].SetValue(7);
  rs->Fields()["REQUISITIONLINENUMBER"].SetValue(3);
  rs->AddNew();
  rs->Fields()["REQUISITIONID"].SetValue(7);
  rs->Fields()["REQUISITIONLINENUMBER"].SetValue(1);  // the key of line 1 again
  EXPECT_EQ(errorNumber([&] { rs->UpdateBatch(); }), dberr::kIntegrityViolation);
  EXPECT_EQ(lineNumbers(7), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(lineValue(7, 1, "LINESTATUS").toInt32(), 21);
  // The connection keeps the provider's own error beside the exception raised. Its number is
  // negative, as failure codes are in automation, and the list is empty again after the batch that
  // succeeds.
  ASSERT_FALSE(connection->Errors().empty());
  EXPECT_LT(connection->Errors()[0].Number, 0);
  EXPECT_FALSE(connection->Errors()[0].Description.empty());

  // The rows are still pending: with the clash removed the batch goes through.
  rs->Fields()["REQUISITIONLINENUMBER"].SetValue(9);
  rs->UpdateBatch();
  EXPECT_EQ(lineNumbers(7), (std::vector<int32_t>{1, 3, 9}));
  EXPECT_EQ(lineValue(7, 1, "LINESTATUS").toInt32(), 25);
  EXPECT_TRUE(connection->Errors().empty());
}

TEST_P(RecordsetTest, RowsChangedOrDeletedMeanwhileFailWithAConflict) {
  addLines(7, {1, 2, 3});
  auto rs =
      open("SELECT * FROM REQUISITIONLINE WHERE REQUISITIONID = 7 ORDER BY REQUISITIONLINENUMBER", adLockOptimistic);
  db().execute("UPDATE REQUISITIONLINE SET LINESTATUS = 26 WHERE REQUISITIONID = 7 AND REQUISITIONLINENUMBER = 1");
  db().execute("DELETE FROM REQUISITIONLINE WHERE REQUISITIONID = 7 AND REQUISITIONLINENUMBER = 2");
  db().execute(
      "UPDATE REQUISITIONLINE SET LINEREMARK = 'theirs' WHERE REQUISITIONID = 7 AND REQUISITIONLINENUMBER = 3");

  // Line 1: the column we change was changed by someone else.
  rs->Fields()["LINESTATUS"].SetValue(22);
  try {
    rs->Update();
    ADD_FAILURE() << "saved over a newer value";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), dberr::kRowConflict);
    EXPECT_NE(e.description().find("REQUISITIONLINE"), std::string::npos) << e.description();
  }
  EXPECT_EQ(lineValue(7, 1, "LINESTATUS").toInt32(), 26);
  // Drops the refused edit. Left in place, it would be saved again by the next move, which ends an
  // edit in progress, and fail once more.
  rs->CancelBatch();

  // Line 2: deleted meanwhile, for an edit and for a deletion.
  rs->MoveFirst();
  rs->MoveNext();
  rs->Fields()["LINESTATUS"].SetValue(22);
  EXPECT_EQ(errorNumber([&] { rs->Update(); }), dberr::kRowConflict);
  rs->CancelBatch();
  rs->MoveFirst();
  rs->MoveNext();
  // Delete writes at once with this lock, so the conflict comes from Delete itself.
  EXPECT_EQ(errorNumber([&] { rs->Delete(); }), dberr::kRowConflict);
  rs->CancelBatch();

  // Line 3: another column changed meanwhile does not stand in the way.
  rs->MoveFirst();
  rs->MoveNext();
  rs->MoveNext();
  rs->Fields()["LINESTATUS"].SetValue(22);
  rs->Update();
  EXPECT_EQ(lineValue(7, 3, "LINESTATUS").toInt32(), 22);
  EXPECT_EQ(lineValue(7, 3, "LINEREMARK").toText(), "theirs");
  // The set was read before the remark changed, so "theirs" can be here only because saving reads
  // the row back from the table.
  EXPECT_EQ(rs->Fields()["LINEREMARK"].Value().toText(), "theirs");
}

TEST_P(RecordsetTest, ConflictInABatchSavesNothing) {
  addLines(7, {1, 2});
  auto rs = open("SELECT * FROM REQUISITIONLINE WHERE REQUISITIONID = 7 ORDER BY REQUISITIONLINENUMBER",
                 adLockBatchOptimistic);
  rs->Fields()["LINESTATUS"].SetValue(22);
  rs->MoveNext();
  rs->Fields()["LINESTATUS"].SetValue(22);
  db().execute("UPDATE REQUISITIONLINE SET LINESTATUS = 27 WHERE REQUISITIONID = 7 AND REQUISITIONLINENUMBER = 2");
  EXPECT_EQ(errorNumber([&] { rs->UpdateBatch(); }), dberr::kRowConflict);
  EXPECT_EQ(lineValue(7, 1, "LINESTATUS").toInt32(), 21);
  EXPECT_EQ(lineValue(7, 2, "LINESTATUS").toInt32(), 27);
}

// Batches larger than the server's pipeline: every row reads back its own identity, and a
// failure near the end of a host transaction's batch undoes the whole batch and leaves the
// transaction usable.
TEST_P(RecordsetTest, LongBatchesSaveWholeOrNotAtAll) {
  constexpr int32_t kRows = 150;
  auto rs = open("SELECT * FROM REQUISITIONLOG WHERE 0=1", adLockBatchOptimistic);
  for (int32_t i = 0; i < kRows; ++i) {
    rs->AddNew();
    // A different number in each row lets the loop below tell whether a LOGID came back to its own
    // row or to a neighbour.
    rs->Fields()["REQUISITIONID"].SetValue(i);
  }
  rs->UpdateBatch();
  int32_t previous = 0;
  for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
    int32_t id = rs->Fields()["LOGID"].Value().toInt32();
    // Identities have to rise in the order in which the rows were added.
    EXPECT_GT(id, previous);
    EXPECT_EQ(db().scalar("SELECT REQUISITIONID FROM REQUISITIONLOG WHERE LOGID = " + std::to_string(id)).toInt32(),
              rs->Fields()["REQUISITIONID"].Value().toInt32());
    previous = id;
  }

  addLines(7, {140});
  testing::TestHost host;
  runInNewTransaction([&] {
    auto connection = db().connect();
    auto lines = open("SELECT * FROM REQUISITIONLINE WHERE 0=1", adLockBatchOptimistic, connection);
    for (int32_t line = 1; line <= kRows; ++line) {
      lines->AddNew();
      lines->Fields()["REQUISITIONID"].SetValue(7);
      lines->Fields()["REQUISITIONLINENUMBER"].SetValue(line);
    }
    EXPECT_EQ(errorNumber([&] { lines->UpdateBatch(); }), dberr::kIntegrityViolation);
    connection->Execute("INSERT INTO REQUISITIONLINE (REQUISITIONID, REQUISITIONLINENUMBER) VALUES (7, 1)");
  });
  EXPECT_EQ(lineNumbers(7), (std::vector<int32_t>{1, 140}));
}

// A connection keeps its prepared statements and table descriptions while it is pooled; a
// change of a table's columns made elsewhere between two calls is seen by the second, which
// reads and saves the columns as they now are, in a transaction and outside one.
TEST_P(RecordsetTest, AChangeOfATablesColumnsIsSeenByTheNextCall) {
  // The changes build on one another: EXTRA is added, renamed to OTHER and dropped. The table then
  // has its first shape again, which lets the second round, inside transactions, run the same
  // list.
  struct Change {
    const char* ddl;
    std::vector<std::string> columns;
  } changes[] = {
      {"ALTER TABLE REQUISITIONPARAMETER ADD COLUMN EXTRA VARCHAR(20)", {"PARAMNAME", "PARAMVALUE", "EXTRA"}},
      {"ALTER TABLE REQUISITIONPARAMETER RENAME COLUMN EXTRA TO OTHER", {"PARAMNAME", "PARAMVALUE", "OTHER"}},
      {"ALTER TABLE REQUISITIONPARAMETER DROP COLUMN OTHER", {"PARAMNAME", "PARAMVALUE"}},
  };
  testing::TestHost host;
  // Counts on through all calls, so no two values are the same and the row of a given call can be
  // found by its PARAMNAME.
  int row = 0;
  // Reads the table and adds a row setting every column; gives the columns read.
  auto call = [&] {
    auto rs = open("SELECT * FROM REQUISITIONPARAMETER", adLockOptimistic);
    std::vector<std::string> names;
    rs->AddNew();
    for (int32_t i = 0; i < rs->Fields().Count(); ++i) {
      // Providers may report the name of a column added later in another case, so names are
      // compared in upper case.
      names.push_back(upperCase(rs->Fields()[i].Name()));
      rs->Fields()[i].SetValue(Variant(names.back() + std::to_string(++row)));
    }
    rs->Update();
    return names;
  };
  for (bool inTransaction : {false, true}) {
    for (const auto& change : changes) {
      SCOPED_TRACE(std::string(change.ddl) + (inTransaction ? " (in a transaction)" : ""));
      auto asCalled = [&](const std::function<void()>& work) {
        if (inTransaction)
          runInNewTransaction(work);
        else
          work();
      };
      // Reads and saves with the old columns first, so that a pooled connection already knows the
      // old shape when the table changes.
      asCalled([&] { call(); });
      db().execute(change.ddl);
      std::vector<std::string> after;
      asCalled([&] { after = call(); });
      EXPECT_EQ(after, change.columns);
      std::string last = change.columns.back();
      // Finds the row of the last call. The first call writes PARAMNAME1 and PARAMVALUE2; after
      // EXTRA is added, the next writes PARAMNAME3, PARAMVALUE4 and EXTRA5. With row at 5 and
      // three columns, 5 - 3 + 1 = 3 gives the key PARAMNAME3, whose EXTRA has to be EXTRA5.
      EXPECT_EQ(db().scalar("SELECT " + last + " FROM REQUISITIONPARAMETER WHERE PARAMNAME = 'PARAMNAME" +
                            std::to_string(row - static_cast<int>(change.columns.size()) + 1) + "'")
                    .toText(),
                last + std::to_string(row));
    }
  }
}

TEST_P(RecordsetTest, ValuesAreTypedByTheColumn) {
  addLines(7, {1});
  auto rs = open("SELECT * FROM REQUISITIONLINE WHERE REQUISITIONID = 7", adLockOptimistic);
  struct Refused {
    const char* column;
    Variant value;
  } refused[] = {{"PRODUCTID", "abc"},
                 {"PRODUCTID", "12; DROP TABLE REQUISITIONLINE"},
                 {"DATEREQUIRED", "tomorrow"},
                 {"LINEQUANTITY", "lots"},
                 {"RUSHREQUISITION", "perhaps"}};
  for (const auto& r : refused) {
    // SetValue stands outside the try block: it takes any of these values, and the conversion to
    // the column's type is refused only when the row is saved.
    rs->Fields()[r.column].SetValue(r.value);
    try {
      rs->Update();
      ADD_FAILURE() << r.column << " took " << r.value.toText();
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.number(), dberr::kCannotConvert);
      EXPECT_NE(e.description().find(r.column), std::string::npos) << e.description();
    }
    // Takes the refused value out again, so that the next column is judged alone.
    rs->CancelBatch();
  }
  EXPECT_EQ(lineValue(7, 1, "PRODUCTID").toInt32(), 101);

  rs->Fields()["PRODUCTID"].SetValue("12");
  rs->Fields()["DATEREQUIRED"].SetValue("2024-02-01 08:30:00");
  rs->Fields()["DATEUPDATED"].SetValue(sys::makeDate(2024, 2, 2));
  rs->Fields()["RUSHREQUISITION"].SetValue(true);
  rs->Fields()["LINEQUANTITY"].SetValue(3);
  rs->Fields()["LINECOSTCENTER"].SetValue(Variant::null());
  rs->Update();
  // The text "12" was assigned, but after saving the field holds the value in the column's own
  // type.
  EXPECT_EQ(rs->Fields()["PRODUCTID"].Value().type(), VarType::Int32);
  EXPECT_EQ(rs->Fields()["DATEREQUIRED"].Value().type(), VarType::Date);
  EXPECT_EQ(rs->Fields()["DATEREQUIRED"].Value().toDate(), sys::makeDate(2024, 2, 1, 8, 30, 0));
  EXPECT_TRUE(rs->Fields()["RUSHREQUISITION"].Value().toBool());
  EXPECT_EQ(lineValue(7, 1, "PRODUCTID").toInt32(), 12);
  EXPECT_EQ(lineValue(7, 1, "RUSHREQUISITION").type(), VarType::Boolean);
  // The flag reads as Boolean, yet SQL can compare it with 1 on either provider.
  EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM REQUISITIONLINE WHERE RUSHREQUISITION = 1").toInt32(), 1);
  EXPECT_TRUE(lineValue(7, 1, "LINECOSTCENTER").isNull());
  EXPECT_EQ(lineValue(7, 1, "LINEQUANTITY").toDouble(), 3.0);
}

TEST_P(RecordsetTest, CancelUndoesPendingChanges) {
  addLines(7, {1, 2});
  auto rs = open("SELECT * FROM REQUISITIONLINE WHERE REQUISITIONID = 7 ORDER BY REQUISITIONLINENUMBER",
                 adLockBatchOptimistic);
  rs->Fields()["LINESTATUS"].SetValue(22);
  rs->CancelUpdate();
  EXPECT_EQ(rs->Fields()["LINESTATUS"].Value().toInt32(), 21);
  EXPECT_EQ(rs->EditMode(), adEditNone);
  rs->AddNew();
  rs->CancelUpdate();
  EXPECT_EQ(rs->RecordCount(), 2);
  rs->Fields()["LINESTATUS"].SetValue(22);
  rs->MoveNext();
  rs->Delete();
  rs->AddNew();
  rs->Fields()["REQUISITIONID"].SetValue(7);
  rs->CancelBatch(adAffectAll);
  EXPECT_EQ(rs->RecordCount(), 2);
  EXPECT_EQ(rs->Fields()["LINESTATUS"].Value().toInt32(), 21);
  // Shows that nothing stayed pending: the batch has nothing to write, and the table is as
  // addLines left it.
  rs->UpdateBatch();
  EXPECT_EQ(lineNumbers(7), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(lineValue(7, 1, "LINESTATUS").toInt32(), 21);
}

TEST_P(RecordsetTest, ClonesShareRowsAndOutliveTheOriginal) {
  addLines(7, {1, 2, 3});
  auto rs = open("SELECT * FROM REQUISITIONLINE WHERE REQUISITIONID = 7 ORDER BY REQUISITIONLINENUMBER", adLockReadOnly,
                 nullptr, adOpenForwardOnly);
  rs->SetActiveConnection(nullptr);
  // With adLockUnspecified the clone takes over the lock of the original, here read-only.
  auto copy = rs->Clone(adLockUnspecified);
  rs->Close();
  EXPECT_EQ(copy->LockType(), adLockReadOnly);
  EXPECT_EQ(copy->ActiveConnection(), nullptr);
  EXPECT_EQ(copy->RecordCount(), 3);
  EXPECT_EQ(copy->Fields()["REQUISITIONLINENUMBER"].Value().toInt32(), 1);

  auto batch = open("SELECT * FROM REQUISITIONLINE WHERE REQUISITIONID = 7 ORDER BY REQUISITIONLINENUMBER",
                    adLockBatchOptimistic);
  batch->SetFilter("REQUISITIONLINENUMBER = 3");
  auto twin = batch->Clone();
  EXPECT_EQ(twin->RecordCount(), 3);  // a clone starts without the filter
  batch->Fields()["LINEREMARK"].SetValue("seen by both");
  batch->Update();
  twin->MoveNext();
  twin->MoveNext();
  EXPECT_EQ(twin->Fields()["LINEREMARK"].Value().toText(), "seen by both");
  // The edit was made through the other set and is saved through the clone: the two share the
  // pending changes as well as the values.
  twin->UpdateBatch();
  EXPECT_EQ(lineValue(7, 3, "LINEREMARK").toText(), "seen by both");
}

// The close query of the sent lines: an updatable set over a join writes its line columns.
TEST_P(RecordsetTest, JoinedSetSavesTheColumnsOfTheirTable) {
  db().execute("INSERT INTO REQUISITIONHEADER (USERID) VALUES ('alice')");
  // Requisition 1 is the identity the header inserted above receives in a fresh database.
  addLines(1, {1, 2});
  auto rs = open(
      "SELECT L.REQUISITIONID, L.REQUISITIONLINENUMBER, L.LINESTATUS, H.USERID FROM REQUISITIONLINE L "
      "JOIN REQUISITIONHEADER H ON H.REQUISITIONID = L.REQUISITIONID WHERE H.USERID = 'ALICE' "
      "ORDER BY L.REQUISITIONLINENUMBER",
      adLockOptimistic);
  // The header was stored with 'alice' and is looked up as 'ALICE', so this count also depends on
  // the database comparing USERID without regard to case.
  ASSERT_EQ(rs->RecordCount(), 2);
  rs->MoveNext();
  rs->Fields()["LINESTATUS"].SetValue(26);
  rs->Update();
  EXPECT_EQ(lineValue(1, 2, "LINESTATUS").toInt32(), 26);
  EXPECT_EQ(lineValue(1, 1, "LINESTATUS").toInt32(), 21);
}

TEST_P(RecordsetTest, RowsThatCannotBeLocatedOrWrittenFailClearly) {
  addLines(7, {1});
  // The first query leaves out the key columns, so there is nothing to find the row by; the second
  // changes a computed value that no table column stands behind. The last member is the part of
  // the message that has to name the cause.
  struct Case {
    const char* name;
    const char* sql;
    const char* column;
    Variant value;
    const char* mentions;
  } cases[] = {
      {"noKeyColumn", "SELECT ADDRESSID, REVISION, MODIFIED FROM REQUISITIONLINE WHERE REQUISITIONID = 7", "ADDRESSID",
       5, "REQUISITIONLINE.REQUISITIONID, the key"},
      {"expression", "SELECT REQUISITIONID, REQUISITIONLINENUMBER, LINESTATUS + 1 AS NEXTSTATUS FROM REQUISITIONLINE",
       "NEXTSTATUS", 5, "NEXTSTATUS"},
  };
  for (const auto& c : cases) {
    auto rs = open(c.sql, adLockBatchOptimistic);
    // The assignment itself is accepted; whether the row can be written is decided when the batch
    // is saved.
    rs->Fields()[c.column].SetValue(c.value);
    try {
      rs->UpdateBatch();
      ADD_FAILURE() << c.name;
    } catch (const AutomationError& e) {
      EXPECT_NE(e.description().find(c.mentions), std::string::npos) << c.name << ": " << e.description();
      EXPECT_EQ(e.number(), dberr::kCommandFailed) << c.name;
    }
  }
  auto header = open("SELECT * FROM REQUISITIONHEADER WHERE 0=1", adLockOptimistic);
  header->AddNew();
  // The database assigns this column, so a value set by the caller has to be refused, not silently
  // dropped; the count below shows that no row was added.
  header->Fields()["REQUISITIONID"].SetValue(77);
  try {
    header->Update();
    ADD_FAILURE() << "an identity value was written";
  } catch (const AutomationError& e) {
    EXPECT_NE(e.description().find("identity"), std::string::npos) << e.description();
  }
  EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM REQUISITIONHEADER").toInt32(), 0);
}

TEST_P(RecordsetTest, NulTextsAndInfiniteNumbersAreRefusedAndNothingIsStored) {
  addLines(7, {1});
  // The length 3 passed to std::string keeps the NUL inside the text; built from the literal
  // alone, the string would end after "a".
  struct Case {
    const char* column;
    Variant value;
    int32_t number;
  } cases[] = {{"ITEMDESCRIPTION", Variant(std::string("a\0b", 3)), vberr::kInvalidProcedureCall},
               {"LINEQUANTITY", Variant(std::numeric_limits<double>::infinity()), vberr::kOverflow}};
  for (const auto& c : cases) {
    // Runs the value through both ways of saving: a new row written at once by Update, and an
    // edited row written by UpdateBatch.
    auto added = open("SELECT * FROM REQUISITIONLINE WHERE 0=1", adLockOptimistic);
    added->AddNew();
    added->Fields()["REQUISITIONID"].SetValue(8);
    added->Fields()["REQUISITIONLINENUMBER"].SetValue(1);
    added->Fields()[c.column].SetValue(c.value);
    EXPECT_EQ(errorNumber([&] { added->Update(); }), c.number) << c.column;
    auto edited = open("SELECT * FROM REQUISITIONLINE WHERE REQUISITIONID = 7", adLockBatchOptimistic);
    edited->Fields()[c.column].SetValue(c.value);
    EXPECT_EQ(errorNumber([&] { edited->UpdateBatch(); }), c.number) << c.column;
    // addLines leaves both columns unset, so a value here could only come from the refused edit.
    EXPECT_TRUE(lineValue(7, 1, c.column).isNull()) << c.column;
  }
  EXPECT_EQ(lineNumbers(8), std::vector<int32_t>{});
}

TEST_P(RecordsetTest, FilterOnDatabaseRowsWithEditsAndAdds) {
  auto c = db().connect();
  for (const char* row :
       {"(5, 0, 'alice', 1, 0)", "(5, 0, 'bob', 2, 0)", "(5, 0, 'carol', 3, 1)", "(5, 1, 'dave', 1, 0)"})
    c->Execute(std::string("INSERT INTO ADHOCAPPROVER (REQUISITIONID, REVISION, APPROVERID, SEQUENCENUMBER, "
                           "PARALLELAPPROVER) VALUES ") +
               row);
  // Dave belongs to revision 1 and is not selected, so he has to keep his number when the
  // approvers of revision 0 move up.
  auto rs = open(
      "SELECT REQUISITIONID, REVISION, APPROVERID, SEQUENCENUMBER, PARALLELAPPROVER FROM ADHOCAPPROVER "
      "WHERE REQUISITIONID = 5 AND REVISION = 0",
      adLockBatchOptimistic);
  rs->SetActiveConnection(nullptr);
  // Remove bob, a sequential approver, and move the later ones up.
  rs->SetFilter("APPROVERID = " + sqlFormat().Text("BOB"));
  ASSERT_EQ(rs->RecordCount(), 1);
  // Has to be read before Delete, since a deleted row gives no values; the next filter is built
  // from it, here SEQUENCENUMBER > 2.
  int32_t position = rs->Fields()["SEQUENCENUMBER"].Value().toInt32();
  EXPECT_FALSE(rs->Fields()["PARALLELAPPROVER"].Value().toBool());
  rs->Delete();
  rs->SetFilter("SEQUENCENUMBER > " + std::to_string(position));
  // Carol goes from 3 to 2 and no longer meets the filter, but she stays in the walk because rows
  // are tested only when a filter is set. MoveNext ends the edit and keeps it pending.
  for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
    rs->Fields()["SEQUENCENUMBER"].SetValue(rs->Fields()["SEQUENCENUMBER"].Value().toInt32() - 1);
  rs->SetFilter("");
  rs->SetActiveConnection(db().connect());
  // Saves bob's deletion and carol's new number together, though each was made under a different
  // filter.
  rs->UpdateBatch(adAffectAll);
  auto rows = db().rows("SELECT APPROVERID, SEQUENCENUMBER FROM ADHOCAPPROVER ORDER BY REVISION, SEQUENCENUMBER");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0].toText(), "alice");
  // Ordering by REVISION first puts dave last although his number is 1; within revision 0 carol
  // has closed the gap bob left.
  EXPECT_EQ(rows[1][0].toText(), "carol");
  EXPECT_EQ(rows[1][1].toInt32(), 2);
  EXPECT_EQ(rows[2][0].toText(), "dave");
}

// A TEST_P runs only for the parameters its suite is instantiated with, so the tests above depend
// on this line to run at all.
STOVIAL_DB_TEST_SUITE(RecordsetTest);

}  // namespace
}  // namespace stovial::db
