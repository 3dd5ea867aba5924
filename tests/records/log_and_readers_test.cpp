/*
 * Tests the requisition log and the small readers around it. The RequisitionLog tests write
 * through InsertRequisitionLog and compare the stored rows as short texts, covering repeated
 * states, rows per line, deletion and rollback. The RecordReaders tests change rows directly in
 * the database between reads, which shows when a value comes from the kept entry and when from a
 * query.
 */
#include <gtest/gtest.h>

#include "foundation/lib_mts.h"
#include "platform/system.h"
#include "records/requisition.h"
#include "records/requisition_tables.h"
#include "records/requisition_utilities.h"
#include "records_fixture.h"

namespace stovial::records {
namespace {

using testing::RecordsDbTest;

class RequisitionLog : public RecordsDbTest {
 protected:
  // (line, state, date text) of the basket's log rows, oldest first.
  std::vector<std::string> logRows(int32_t id) {
    std::vector<std::string> out;
    // Ordering by LOGID gives the order of writing, which the action dates alone couldn't: several
    // rows may carry the same time.
    for (const auto& row : db().rows("SELECT REQUISITIONLINENUMBER, LOGSTATUS, ACTIONDATE FROM REQUISITIONLOG "
                                     "WHERE REQUISITIONID = " +
                                     std::to_string(id) + " ORDER BY LOGID")) {
      // A Null line number marks a row for the header and is shown as "H", so a header row in
      // state 21 starts with "H:21@".
      out.push_back((row[0].isNull() ? std::string("H") : row[0].toText()) + ":" + row[1].toText() + "@" +
                    row[2].toText());
    }
    return out;
  }
};

TEST_P(RequisitionLog, RepeatedLineStateKeepsOneRowAtTheLaterTime) {
  int32_t id = insertHeader("alice");
  InsertRequisitionLog(id, 22, Variant(3), Variant(sys::makeDate(2026, 12, 1, 8, 0, 0)));
  InsertRequisitionLog(id, 22, Variant(3), Variant(sys::makeDate(2026, 12, 1, 9, 30, 5)));
  InsertRequisitionLog(id, 23, Variant(3), Variant(sys::makeDate(2026, 12, 1, 10, 0, 0)));
  EXPECT_EQ(logRows(id), (std::vector<std::string>{"3:22@2026-12-01 09:30:05", "3:23@2026-12-01 10:00:00"}));
}

TEST_P(RequisitionLog, OnlyTheNewestRowIsCompared) {
  int32_t id = insertHeader("alice");
  DateValue t = sys::makeDate(2026, 12, 2, 12, 0, 0);
  InsertRequisitionLog(id, 21, Variant(1), Variant(t));
  InsertRequisitionLog(id, 22, Variant(1), Variant(t));
  InsertRequisitionLog(id, 21, Variant(1), Variant(t));
  // The third call matches the first row but not the newest, which is in state 22, so a third row
  // is written even though all times are equal.
  EXPECT_EQ(logRows(id).size(), 3u);
}

TEST_P(RequisitionLog, HeaderRowForAllLinesAddsOneRowPerLine) {
  int32_t id = insertHeader("alice");
  insertLine(id, 1);
  insertLine(id, 2);
  DateValue earlier = sys::makeDate(2026, 12, 3, 7, 0, 0);
  InsertRequisitionLog(id, 22, Variant(1), Variant(earlier));
  DateValue t = sys::makeDate(2026, 12, 3, 8, 15, 0);
  InsertRequisitionLog(id, 22, Variant::missing(), Variant(t), true);
  EXPECT_EQ(logRows(id), (std::vector<std::string>{"1:22@2026-12-03 07:00:00", "H:22@2026-12-03 08:15:00",
                                                   "1:22@2026-12-03 08:15:00", "2:22@2026-12-03 08:15:00"}));
  // Without all lines only the header row is written.
  InsertRequisitionLog(id, 23, Variant::missing(), Variant(t));
  EXPECT_EQ(logRows(id).back(), "H:23@2026-12-03 08:15:00");
}

TEST_P(RequisitionLog, DefaultActionDateIsNowToTheSecond) {
  int32_t id = insertHeader("alice");
  sys::setClock(sys::makeDate(2026, 12, 24, 18, 45, 12));
  InsertRequisitionLog(id, 21);
  // The clock is shared by the whole process, so it is released as soon as the row is written.
  sys::setClock(std::nullopt);
  EXPECT_EQ(logRows(id), std::vector<std::string>{"H:21@2026-12-24 18:45:12"});
}

TEST_P(RequisitionLog, DeleteLogEntriesOfABasketOrALine) {
  int32_t id = insertHeader("alice");
  int32_t other = insertHeader("bruno");
  for (int32_t basket : {id, other}) {
    InsertRequisitionLog(basket, 21);
    InsertRequisitionLog(basket, 21, Variant(1));
    InsertRequisitionLog(basket, 21, Variant(2));
  }
  DeleteLogEntries(id, Variant(2));
  EXPECT_EQ(logRows(id).size(), 2u);
  DeleteLogEntries(id);
  EXPECT_TRUE(logRows(id).empty());
  EXPECT_EQ(logRows(other).size(), 3u);
}

TEST_P(RequisitionLog, LogRowsRollBackWithTheCallersTransaction) {
  int32_t id = insertHeader("alice");
  // Stands in for a component that logs as part of its own work. It requires a transaction, and
  // CallScope makes the body run inside that call.
  struct Caller : Component {
    void run(const std::function<void()>& body) {
      CallScope scope(*this);
      body();
    }
  };
  host_.host().registry().add("Test.Caller", TransactionAttribute::Requires, [] { return std::make_shared<Caller>(); });
  CreateObjectAs<Caller>("Test.Caller")->run([&] {
    InsertRequisitionLog(id, 21);
    // The abort is requested after the row is written, so the empty log shows that the insert
    // belonged to the caller's transaction.
    foundation::MTS_SetAbort();
  });
  EXPECT_TRUE(logRows(id).empty());
}

TEST_P(RequisitionLog, NextLineNumberFollowsTheHighest) {
  int32_t id = insertHeader("alice");
  // Reads the lines with the highest number first, since the next number is to follow the highest.
  auto next = [&] {
    auto rs = foundation::Sql_GetDisconnectedRecordset(
        "SELECT " + lineColumnList() + " FROM REQUISITIONLINE  WHERE REQUISITIONID =" + std::to_string(id) +
            " ORDER BY REQUISITIONLINENUMBER DESC ",
        nullptr);
    return nextLineNumber(*rs);
  };
  EXPECT_EQ(next(), 1);
  for (int32_t line : {1, 2, 5}) insertLine(id, line);
  EXPECT_EQ(next(), 6);
  insertLine(id, 6);
  db().execute("DELETE FROM REQUISITIONLINE WHERE REQUISITIONLINENUMBER = 6");
  EXPECT_EQ(next(), 6);
}

class RecordReaders : public RecordsDbTest {};

TEST_P(RecordReaders, RequisitionerIsKeptForTheLastBasket) {
  int32_t five = insertHeader("alice");
  int32_t six = insertHeader("bruno");
  EXPECT_EQ(ReadRequisitionerID(five), "alice");
  db().execute("UPDATE REQUISITIONHEADER SET USERID = 'carla' WHERE REQUISITIONID = " + std::to_string(five));
  EXPECT_EQ(ReadRequisitionerID(five), "alice");        // kept, no query
  EXPECT_EQ(ReadRequisitionerID(five, true), "carla");  // authorization reads afresh
  EXPECT_EQ(ReadRequisitionerID(six), "bruno");
  // Reading basket six replaced the one kept entry, so this call queries again and sees carla
  // without asking for a fresh read.
  EXPECT_EQ(ReadRequisitionerID(five), "carla");
}

TEST_P(RecordReaders, FailedReadKeepsThePreviousEntry) {
  int32_t five = insertHeader("alice");
  int32_t nine = insertHeader("x");
  db().execute("UPDATE REQUISITIONHEADER SET USERID = NULL WHERE REQUISITIONID = " + std::to_string(nine));
  EXPECT_EQ(ReadRequisitionerID(five), "alice");
  // Basket five was kept by the read above. Its row is changed next, so a later "alice" proves
  // that this failure neither cleared nor replaced the entry.
  EXPECT_THROW(ReadRequisitionerID(nine), AutomationError);  // a Null has no text
  db().execute("UPDATE REQUISITIONHEADER SET USERID = 'dmitri' WHERE REQUISITIONID = " + std::to_string(five));
  EXPECT_EQ(ReadRequisitionerID(five), "alice");
  db().execute("UPDATE REQUISITIONHEADER SET USERID = 'erik' WHERE REQUISITIONID = " + std::to_string(nine));
  // The failed read kept nothing for this basket either, so the name set since then is found.
  EXPECT_EQ(ReadRequisitionerID(nine), "erik");
}

TEST_P(RecordReaders, MissingBasket) {
  auto requisition = CreateObjectAs<Requisition>(kRequisitionProgId);
  // A basket that doesn't exist has three outcomes: the requisitioner reads as empty text, the
  // type raises an error naming the inner procedure, and the rush flag raises a type mismatch.
  // Callers can't treat them alike.
  EXPECT_EQ(requisition->getRequisitionerID(4711, "AL"), "");
  EXPECT_EQ(RetrieveField("SELECT USERID FROM REQUISITIONHEADER WHERE REQUISITIONID = 4711", "USERID"), "");
  int32_t missing = 4711;
  try {
    requisition->readRequisitionType(missing);
    FAIL();
  } catch (const AutomationError& e) {
    EXPECT_NE(e.description().find(" METHOD: Stovial.RequisitionUtilities.getRequisitionType\r\n"), std::string::npos);
  }
  try {
    requisition->getRushOrNot(4711, 1);
    FAIL();
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), vberr::kTypeMismatch);
  }
}

TEST_P(RecordReaders, TypeAndRushThroughTheClass) {
  int32_t id = insertHeader("alice");
  insertLine(id, 1, "1");
  insertLine(id, 2, "0");
  insertLine(id, 3);  // Null reads as False
  Arguments args{Variant(id)};
  // Goes through invoke, by method name and with Variant arguments, where the previous test calls
  // the typed methods directly.
  auto requisition = CreateObject(kRequisitionProgId);
  EXPECT_EQ(requisition->invoke("readRequisitionType", args).toInt32(), 1);
  EXPECT_TRUE(requisition->invoke("getRushOrNot", {Variant(id), Variant(1)}).toBool());
  EXPECT_FALSE(requisition->invoke("getRushOrNot", {Variant(id), Variant(2)}).toBool());
  EXPECT_FALSE(requisition->invoke("getRushOrNot", {Variant(id), Variant(3)}).toBool());
  EXPECT_EQ(requisition->invoke("getRequisitionerID", {Variant(id), Variant("AL")}).toText(), "alice");
}

TEST_P(RecordReaders, UpdateRecordsetSavesADisconnectedSetAndLeavesItDisconnected) {
  int32_t id = insertHeader("alice");
  insertLine(id, 1);
  auto rs = foundation::SQL_GetWritableRecordset(
      "SELECT " + lineColumnList() + " FROM REQUISITIONLINE WHERE REQUISITIONID = " + std::to_string(id), nullptr,
      db::ado::adLockBatchOptimistic);
  // With batch locking the new quantity stays in the recordset until UpdateRecordset writes it, so
  // the value read from the table below proves the save.
  rs->Fields()["LINEQUANTITY"].SetValue(Variant(4.5));
  UpdateRecordset(rs);
  EXPECT_FALSE(rs->ActiveConnection());
  EXPECT_DOUBLE_EQ(db().scalar("SELECT LINEQUANTITY FROM REQUISITIONLINE").toDouble(), 4.5);
}

STOVIAL_DB_TEST_SUITE(RequisitionLog);
STOVIAL_DB_TEST_SUITE(RecordReaders);

}  // namespace
}  // namespace stovial::records
