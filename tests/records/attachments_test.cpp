/*
 * Marks attachment rows as internal or external and deletes them, singly and by list, against a
 * test database. Rows are inserted directly, the requisition objects act on them, and the flags or
 * row counts are then read back from the table. The two list operations differ on failure: marking
 * changes nothing at all, while deleting keeps what was done before the failing id. Both the state
 * of the basket and its owner can make a call fail.
 */
#include <gtest/gtest.h>

#include "records/enums.h"
#include "records/requisition.h"
#include "records/requisition_t.h"
#include "records_fixture.h"
#include "support/errors.h"

namespace stovial::records {
namespace {

using testing::raisedError;

// Wraps the ids as the single Variant the list parameters take. list({}) is an empty array and
// differs from Variant(), which holds no array at all; the marking test passes both.
Variant list(std::vector<Variant> items) { return Variant(VariantArray(std::move(items))); }

class Attachments : public testing::RecordsDbTest {
 protected:
  // A line attachment of the basket; returns its file id.
  int32_t insertFile(int32_t requisitionId, const std::string& name, int32_t internal) {
    db().execute(
        "INSERT INTO REQUISITIONATTACHEDFILE (REQUISITIONID, REQUISITIONERPREFIX, REQUISITIONLINENUMBER, "
        "REQUISITIONFILENAME, INTERNALATTACHMENT) VALUES (" +
        std::to_string(requisitionId) + ", 'AL', 1, '" + name + "', " + std::to_string(internal) + ")");
    return db().scalar("SELECT MAX(REQUISITIONFILEID) FROM REQUISITIONATTACHEDFILE").toInt32();
  }
  // Turned back into 1 or 0 so that tests can compare with the number given to insertFile.
  int32_t flag(int32_t fileId) {
    // A flag column reads as a Boolean.
    return db().scalar("SELECT INTERNALATTACHMENT FROM REQUISITIONATTACHEDFILE WHERE REQUISITIONFILEID = " +
                       std::to_string(fileId))
                   .toBool()
               ? 1
               : 0;
  }
  // A new object for each call, so nothing held in one can carry over to the next.
  std::shared_ptr<Requisition> reader() { return CreateObjectAs<Requisition>(kRequisitionProgId); }
};

TEST_P(Attachments, MarksExternalFirstThenInternal) {
  const int32_t basket = insertHeaderRow("alice", "AL", 1, 21);
  const int32_t a = insertFile(basket, "a.pdf", 1), b = insertFile(basket, "b.pdf", 0),
                c = insertFile(basket, "c.pdf", 1);
  // The first list becomes internal, the second external, and the external one is applied first.
  // So a goes from 1 to 0, b from 0 to 1, and c from 1 to 0 and back to 1. In the opposite order c
  // would end external.
  reader()->UpdateAttachmentsWH(list({Variant(b), Variant(c)}), list({Variant(a), Variant(c)}));
  EXPECT_EQ(flag(a), 0);
  EXPECT_EQ(flag(b), 1);
  EXPECT_EQ(flag(c), 1);  // in both lists: ends internal

  // An empty array and an empty Variant both mean that there is nothing to mark on that side.
  reader()->UpdateAttachmentsWH(list({}), Variant());  // nothing to mark
  reader()->UpdateAttachmentsWH(Variant(), list({Variant(b)}));
  EXPECT_EQ(flag(b), 0);
}

TEST_P(Attachments, RefusesAFileOfABasketPastItsEditableStatesAndChangesNothing) {
  struct Case {
    int32_t status;
    bool allowed;
  };
  // The basket may be changed in states 21 and 24; the other four refuse.
  const std::vector<Case> cases = {{21, true}, {22, false}, {23, false}, {24, true}, {25, false}, {26, false}};
  const int32_t open = insertHeaderRow("alice", "AL", 1, 21);
  // This file's basket stays editable and its id comes first in the list. In a refused case it
  // would be the one already changed if the states were checked row by row during the update.
  const int32_t openFile = insertFile(open, "open.pdf", 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const int32_t basket = insertHeaderRow("alice", "AL", 1, c.status);
    const int32_t file = insertFile(basket, "x.pdf", 1);
    // Needed because an allowed case leaves the flag at 0, and the refused cases expect to find 1.
    db().execute("UPDATE REQUISITIONATTACHEDFILE SET INTERNALATTACHMENT = 1 WHERE REQUISITIONFILEID = " +
                 std::to_string(openFile));
    if (c.allowed) {
      reader()->UpdateAttachmentsWH(list({}), list({Variant(openFile), Variant(file)}));
      EXPECT_EQ(flag(file), 0);
      EXPECT_EQ(flag(openFile), 0);
    } else {
      EXPECT_EQ(raisedError([&] {
                  reader()->UpdateAttachmentsWH(list({}), list({Variant(openFile), Variant(file)}));
                }).number(),
                eStateTransitionNotAllowed);
      EXPECT_EQ(flag(file), 1);
      EXPECT_EQ(flag(openFile), 1);
    }
  }
}

TEST_P(Attachments, AnIdThatIsNoNumberFailsBeforeAnyChange) {
  const int32_t basket = insertHeaderRow("alice", "AL", 1, 21);
  const int32_t a = insertFile(basket, "a.pdf", 1);
  EXPECT_NE(raisedError([&] {
              // The bad entry stands after a good one: a must stay internal, so the whole list has
              // to be converted before the first update.
              reader()->UpdateAttachmentsWH(list({}), list({Variant(a), Variant("x")}));
            }).number(),
            0);
  EXPECT_EQ(flag(a), 1);
}

TEST_P(Attachments, DeletingAListStopsAtTheFirstFailureAndReportsIt) {
  suite_->user("alice");
  const int32_t basket = insertHeaderRow("alice", "AL", 1, 21);
  const int32_t a = insertFile(basket, "a.pdf", 1), b = insertFile(basket, "b.pdf", 1);
  const std::string files = "SELECT COUNT(*) FROM REQUISITIONATTACHEDFILE WHERE REQUISITIONFILEID = ";
  reader()->deleteAttachmentsWH("alice", basket, "AL", 1, list({}));
  EXPECT_NE(raisedError([&] {
              // 99999 is no stored file. a, before it, is gone for good and b, after it, is never
              // reached, so a caller that gets an error must expect part of the list to be
              // deleted.
              reader()->deleteAttachmentsWH("alice", basket, "AL", 1, list({Variant(a), Variant(99999), Variant(b)}));
            }).number(),
            0);
  EXPECT_EQ(count(files + std::to_string(a)), 0);
  EXPECT_EQ(count(files + std::to_string(b)), 1);
}

TEST_P(Attachments, DeleteAttachmentRefusesAnotherUserAndAFileNameLeadingOutOfTheStore) {
  const int32_t basket = insertHeaderRow("alice", "AL", 1, 21);
  suite_->user("alice");
  suite_->user("bruno");
  const std::string files =
      "SELECT COUNT(*) FROM REQUISITIONATTACHEDFILE WHERE REQUISITIONID = " + std::to_string(basket);
  const int32_t mine = insertFile(basket, "a.pdf", 1);
  auto writer = CreateObjectAs<RequisitionT>(kRequisitionTProgId);
  // The name is harmless and the row exists, so the refusal can rest on the user alone.
  EXPECT_EQ(raisedError([&] { writer->DeleteAttachment("bruno", basket, "AL", 1, mine); }).number(),
            eOnlyRequisitionerCanUpdate);
  // "sub/a.pdf" would stay below the folder and is refused all the same: a stored name has to be a
  // plain file name without separator or drive.
  for (const char* name : {"../../etc/passwd", "..\\x.pdf", "c:x.pdf", "sub/a.pdf"}) {
    SCOPED_TRACE(name);
    const int32_t file = insertFile(basket, name, 1);
    EXPECT_EQ(raisedError([&] { writer->DeleteAttachment("alice", basket, "AL", 1, file); }).number(),
              eInvalidParameter);
  }
  // The file of the first insert plus the four refused ones. After the owner's deletion four
  // remain, although no file was ever written to disk for it.
  EXPECT_EQ(count(files), 5);
  EXPECT_TRUE(writer->DeleteAttachment("alice", basket, "AL", 1, mine));
  EXPECT_EQ(count(files), 4);
}

STOVIAL_DB_TEST_SUITE(Attachments);

}  // namespace
}  // namespace stovial::records
