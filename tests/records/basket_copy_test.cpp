// Copies of baskets and line ranges into a new, an own and a foreign basket; and the road of a
// submitted basket withdrawn, copied and the copy deleted.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "records/warehouse_utilities.h"
#include "workflow/workflow_site.h"

namespace stovial::records {
namespace {

namespace fs = std::filesystem;
using testing::errorNumber;

// Sources and targets are real baskets of the workflow site. The helpers turn rows into short
// texts, so that a whole copy can be compared in one expectation.
class BasketCopy : public testing::WorkflowSite {
 protected:
  // target works both ways: 0 asks for a new basket and receives its id, another value names the
  // basket to copy into. from and to are line numbers, both included. The source prefix is "AL",
  // so sources have to be alice's baskets.
  int32_t copy(const std::string& user, int32_t source, int32_t from, int32_t to, int32_t& target, bool header,
               Variant& error) {
    return writer()->CopyRequisitionWH(user, source, "AL", from, to, target, header, error);
  }
  int32_t rowsOf(const std::string& table, int32_t id) {
    return count("SELECT COUNT(*) FROM " + table + " WHERE REQUISITIONID = " + std::to_string(id));
  }
  // SQL NULL comes back as the text "NULL", which keeps it apart from an empty string.
  std::string headerField(int32_t id, const std::string& column) {
    Variant v = scalar("SELECT " + column + " FROM REQUISITIONHEADER WHERE REQUISITIONID = " + std::to_string(id));
    return v.isNull() ? "NULL" : v.toText();
  }
  std::vector<std::string> lines(int32_t id, const std::string& columns) {
    std::vector<std::string> out;
    for (const auto& row : rows("SELECT " + columns + " FROM REQUISITIONLINE WHERE REQUISITIONID = " +
                                std::to_string(id) + " ORDER BY REQUISITIONLINENUMBER")) {
      std::string text;
      for (const Variant& v : row) text += (text.empty() ? "" : "/") + (v.isNull() ? std::string("NULL") : v.toText());
      out.push_back(text);
    }
    return out;
  }
};

TEST_P(BasketCopy, NewBasketWithTheHeader) {
  int32_t source = basket("alice", {100, 200});
  execute(
      "INSERT INTO REQUISITIONHEADERPROPERTIES (REQUISITIONID, REQUISITIONERPREFIX, PROPERTYID, REQVALUE) VALUES (" +
      std::to_string(source) + ", 'AL', 1, 'kept')");
  fs::path folder = files::toPath(GetAttachmentFolderPath(source, "AL", 1));
  fs::create_directories(folder);
  files::writeFileAtomically((folder / "note.txt").string(), "note");
  execute(
      "UPDATE REQUISITIONLINE SET LINESTATUS = 25, SENDPO = 1, WHORDERNUMBER = 'WO1', WHORDERLINENUMBER = 1, "
      "DATESEND = '2026-01-05', DOCUMENTRULEID = 1 WHERE REQUISITIONLINENUMBER = 1 AND REQUISITIONID = " +
      std::to_string(source));
  // Values that differ from those expected in the copy; otherwise a plain copy of the columns
  // would pass for a reset.
  execute("UPDATE REQUISITIONHEADER SET REQCREATEDBY = 'fatima', STATUS = 1 WHERE REQUISITIONID = " +
          std::to_string(source));

  int32_t target = 0;
  Variant error;
  int32_t copied = copy("alice", source, 1, 2, target, true, error);
  // Stops the test on failure, as the queries below all look up target.
  ASSERT_GT(target, source);
  EXPECT_EQ(copied, target);
  // Either form of an unset Variant counts as no error reported.
  EXPECT_TRUE(error.isEmpty() || error.isMissing());
  EXPECT_EQ(headerField(target, "HEADERSTATUS"), "21");
  EXPECT_EQ(headerField(target, "REQCREATEDBY"), "alice");
  EXPECT_EQ(headerField(target, "STATUS"), "3");
  EXPECT_EQ(headerField(target, "OFFICEDESCRIPTION"), headerField(source, "OFFICEDESCRIPTION"));
  EXPECT_EQ(rowsOf("REQUISITIONHEADERPROPERTIES", target), 1);
  EXPECT_EQ(rowsOf("REQUISITIONPROPERTIES", target), rowsOf("REQUISITIONPROPERTIES", source));
  // The copied lines start afresh: state 21 instead of 25, and no order number, send date or
  // document rule. Line numbers and products are kept.
  EXPECT_EQ(lines(target,
                  "REQUISITIONLINENUMBER, PRODUCTID, LINESTATUS, WHORDERNUMBER, DATESEND, "
                  "DOCUMENTRULEID"),
            (std::vector<std::string>{"1/100/21/NULL/NULL/NULL", "2/200/21/NULL/NULL/NULL"}));
  // Checked apart from the texts above because the flag is read as a Boolean.
  for (const auto& row : rows("SELECT SENDPO FROM REQUISITIONLINE WHERE REQUISITIONID = " + std::to_string(target)))
    EXPECT_FALSE(row[0].toBool());
  // The file is found under the new basket's id, so the attachment folder is copied on disk along
  // with the rows.
  EXPECT_TRUE(fs::exists(files::toPath(GetAttachmentFolderPath(target, "AL", 1)) / "note.txt"));
}

TEST_P(BasketCopy, RangeIntoAnOwnAForeignAndAClosedBasket) {
  struct Case {
    const char* name;
    std::string owner;
    int32_t state;
    bool copied;
  };
  const Case cases[] = {
      {"an own open basket", "alice", 21, true},
      {"an own rejected basket", "alice", 24, true},
      {"an own basket in approval", "alice", 22, false},
      {"another user's basket", "bruno", 21, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t source = basket("alice", {100, 200, 100});
    int32_t target = basket(c.owner, {100});
    setStates(target, c.state, c.state);
    Variant error;
    // The call takes its target by reference and may write to it; the expectations below use the
    // untouched id.
    int32_t into = target;
    if (c.copied) {
      EXPECT_EQ(copy("alice", source, 2, 3, into, false, error), target);
      // The line already there keeps the basket's state, the added ones get 21. For the rejected
      // basket that means 24, 21, 21.
      EXPECT_EQ(lines(target, "REQUISITIONLINENUMBER, PRODUCTID, REQUISITIONERPREFIX, LINESTATUS"),
                (std::vector<std::string>{"1/100/AL/" + std::to_string(c.state), "2/200/AL/21", "3/100/AL/21"}));
    } else {
      EXPECT_NE(errorNumber([&] { copy("alice", source, 2, 3, into, false, error); }), 0);
      // A refused copy must not leave some of its lines behind.
      EXPECT_EQ(rowsOf("REQUISITIONLINE", target), 1);
    }
  }
}

TEST_P(BasketCopy, AnotherUsersBasketTakesTheCopyingUsersDetails) {
  int32_t source = basket("alice", {100});
  // Values that belong to nobody's defaults, so that whatever the copy takes over from the source
  // can be told from what it takes from bruno.
  execute("UPDATE REQUISITIONHEADER SET OFFICEDESCRIPTION = 'Elsewhere', BILLTONAME = 'Other' WHERE REQUISITIONID = " +
          std::to_string(source));
  execute("UPDATE REQUISITIONLINE SET WAREHOUSECODE = 'WH9', LINECOSTCENTER = 'CC9' WHERE REQUISITIONID = " +
          std::to_string(source));
  int32_t target = 0;
  Variant error;
  ASSERT_GT(copy("bruno", source, 1, 1, target, true, error), 0);
  EXPECT_EQ(headerField(target, "USERID"), "bruno");
  EXPECT_EQ(headerField(target, "REQUISITIONERPREFIX"), "BR");
  EXPECT_EQ(headerField(target, "OFFICEDESCRIPTION"), "Main Office");
  EXPECT_NE(headerField(target, "BILLTONAME"), "Other");
  // Warehouse and cost centre also change to the copying user's, WH1 and CC200 in place of WH9 and
  // CC9, even though the header was asked to be copied.
  EXPECT_EQ(lines(target, "REQUISITIONERPREFIX, WAREHOUSECODE, LINECOSTCENTER"),
            std::vector<std::string>{"BR/WH1/CC200"});
}

// Product 300 cannot be copied here, product 100 can. A positive result therefore does not mean a
// complete copy: the caller has to look at error too, which is 1 in both halves of the test.
TEST_P(BasketCopy, UnavailableProductsAreLeftOut) {
  int32_t source = basket("alice", {300, 100});
  int32_t target = 0;
  Variant error;
  EXPECT_GT(copy("alice", source, 1, 2, target, false, error), 0);
  EXPECT_EQ(error.toInt32(), 1);
  EXPECT_EQ(lines(target, "PRODUCTID"), std::vector<std::string>{"100"});

  execute("DELETE FROM CURRENTHEADERS");
  int32_t expired = basket("alice", {300});
  int32_t none = 0;
  Variant again;
  // With no line left to copy, the result is 0 instead of a basket id.
  EXPECT_EQ(copy("alice", expired, 1, 1, none, false, again), 0);
  EXPECT_EQ(again.toInt32(), 1);
}

TEST_P(BasketCopy, SubmittedBasketWithdrawnCopiedAndTheCopyDeleted) {
  int32_t id = basket("alice", {100, 200});
  submit("alice", {id});
  // Counted before the withdrawal, because the entries are expected in the history afterwards and
  // the two numbers have to match.
  const int32_t entries = rowsOf("APPROVALENTRY", id);
  Variant done, refused;
  writer()->WithdrawRequisitionsWH("alice", ids({id}), done, refused);
  EXPECT_EQ(headerField(id, "HEADERSTATUS"), "21");
  EXPECT_EQ(rowsOf("APPROVALENTRYHISTORY", id), entries);

  int32_t copyId = 0;
  Variant error;
  ASSERT_GT(copy("alice", id, 1, 2, copyId, true, error), 0);
  EXPECT_EQ(headerField(copyId, "HEADERSTATUS"), "21");
  // Compared with the source itself and not with fixed values, so the check follows whatever
  // basket() fills in.
  EXPECT_EQ(lines(copyId, "PRODUCTID, LINEQUANTITY"), lines(id, "PRODUCTID, LINEQUANTITY"));
  EXPECT_EQ(rowsOf("REQUISITIONPROPERTIES", copyId), rowsOf("REQUISITIONPROPERTIES", id));

  writer()->DeleteRequisitionsWH("alice", ids({copyId}), done, refused);
  // Deleting has to clear the dependent tables as well as the header; the table name in the
  // message tells which one kept rows.
  for (const char* table : {"REQUISITIONHEADER", "REQUISITIONLINE", "REQUISITIONPROPERTIES", "REQUISITIONLOG",
                            "REQUISITIONHEADERPROPERTIES", "REQUISITIONATTACHEDFILE"})
    EXPECT_EQ(rowsOf(table, copyId), 0) << table;
  // The copy shares no lines with its source, so deleting it leaves the source's two.
  EXPECT_EQ(rowsOf("REQUISITIONLINE", id), 2);
}

// A stored prefix that would lead out of the store fails the copy before any folder is touched.
TEST_P(BasketCopy, StoredPrefixLeavingTheStoreTouchesNothing) {
  // Both slashes are tried, since a stored prefix may hold either whatever the platform.
  for (const char* prefix : {"..\\X", "../X"}) {
    SCOPED_TRACE(prefix);
    int32_t source = basket("alice", {100});
    fs::path store = files::toPath(GetAttachmentFolderPath(source, "AL", 1)).parent_path();
    // Lies next to the store folder, not in it. The file written there would be missing afterwards
    // if the copy had cleared or replaced that folder.
    fs::path outside = store.parent_path() / (std::to_string(source) + "_X_1");
    fs::create_directories(outside);
    files::writeFileAtomically((outside / "keep.txt").string(), "keep");
    // The prefix is changed in the lines alone; the header still has "AL", so the call finds the
    // basket and fails on what the line holds.
    execute("UPDATE REQUISITIONLINE SET REQUISITIONERPREFIX = '" + std::string(prefix) +
            "' WHERE REQUISITIONID = " + std::to_string(source));
    int32_t target = 0;
    Variant error;
    EXPECT_NE(errorNumber([&] { copy("alice", source, 1, 1, target, true, error); }), 0);
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONHEADER"), 1) << "the copy rolled back";
    // Empties the tables for the next prefix, whose count of headers must again be 1. Lines go
    // before the headers they belong to.
    execute("DELETE FROM REQUISITIONLINE");
    execute("DELETE FROM REQUISITIONHEADER");
  }
}

STOVIAL_WORKFLOW_PROVIDERS(BasketCopy);

}  // namespace
}  // namespace stovial::records
