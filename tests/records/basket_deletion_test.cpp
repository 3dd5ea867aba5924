// Deletion of baskets and line ranges: everything that hangs on them goes, and a range or basket
// that cannot go entirely (a sent line, an open send attempt, a read-only file) keeps everything.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "records/warehouse_utilities.h"
#include "workflow/workflow_site.h"

namespace stovial::records {
namespace {

namespace fs = std::filesystem;
using testing::errorNumber;

// Adds two things to the workflow fixture: counting the rows a basket has in the tables that carry
// its id, and giving a line an attachment both on disk and in the database. The tests look at both
// sides, because a deletion has to take rows and folders together or leave them together.
class BasketDeletion : public testing::WorkflowSite {
 protected:
  // The table name and id go into the SQL text as they are, so the table must have a REQUISITIONID
  // column.
  int32_t rowsOf(const std::string& table, int32_t id) {
    return count("SELECT COUNT(*) FROM " + table + " WHERE REQUISITIONID = " + std::to_string(id));
  }
  // The attachment folder of a line (0: the header), created with one file.
  fs::path folderWithFile(int32_t id, int32_t line) {
    fs::path folder = files::toPath(GetAttachmentFolderPath(id, "AL", line));
    fs::create_directories(folder);
    files::writeFileAtomically((folder / "note.txt").string(), "note");
    execute("INSERT INTO REQUISITIONATTACHEDFILE (REQUISITIONID, REQUISITIONLINENUMBER, REQUISITIONFILENAME) VALUES (" +
            std::to_string(id) + ", " + (line == 0 ? std::string("NULL") : std::to_string(line)) + ", 'note.txt')");
    return folder;
  }
  // ERRORLOG is not in this list because its rows are found by the text of ERRORMESSAGEID, so it
  // needs a check of its own. A table added here is covered by the test that expects zeros as well
  // as by the one that expects unchanged counts.
  const std::vector<std::string> kTables = {"REQUISITIONLINE",         "REQUISITIONPROPERTIES",
                                            "REQUISITIONATTACHEDFILE", "APPROVALENTRY",
                                            "APPROVALENTRYHISTORY",    "REQUISITIONLOG",
                                            "ADHOCAPPROVER",           "TEMPREJECTEDLINE",
                                            "CURRENTHEADERS",          "REQUISITIONHEADERPROPERTIES",
                                            "REQUISITIONHEADER"};
  // The counts come in the order of kTables, so two results can be compared position by position.
  std::vector<int32_t> counts(int32_t id) {
    std::vector<int32_t> out;
    for (const std::string& table : kTables) out.push_back(rowsOf(table, id));
    return out;
  }
};

TEST_P(BasketDeletion, BasketGoesWithEverythingOnIt) {
  int32_t id = basket("alice", {100, 200});
  submit("alice", {id});
  fs::path header = folderWithFile(id, 0), line = folderWithFile(id, 2);
  // These rows are put in by hand so that the zero counts below mean something: a table that had
  // no row would count 0 whether or not the deletion reached it.
  execute("INSERT INTO ADHOCAPPROVER (REQUISITIONID, REVISION, APPROVERID, SEQUENCENUMBER, PARALLELAPPROVER) VALUES (" +
          std::to_string(id) + ", 0, 'bruno', 1, 0)");
  execute("INSERT INTO TEMPREJECTEDLINE (USERID, REQUISITIONID, REQUISITIONLINENUMBER) VALUES ('carla', " +
          std::to_string(id) + ", 1)");
  execute("INSERT INTO CURRENTHEADERS (USERID, REQUISITIONTYPE, REQUISITIONID) VALUES ('alice', 1, " +
          std::to_string(id) + ")");
  // The message id is the basket id, a dash and the prefix with a trailing blank, for example
  // '17-AL '. The pattern '17-%' used below finds it, and the dash keeps basket 170 out of the
  // match.
  execute("INSERT INTO ERRORLOG (ERRORMESSAGEID, ERRORSOURCE, ERRORTYPE, ERRORTEXT) VALUES ('" + std::to_string(id) +
          "-AL ', 2, 2, 'held back')");

  Variant deleted, refused;
  // The unknown id travels in the same call as the real one and must not stop the real one from
  // going.
  writer()->DeleteRequisitionsWH("alice", ids({id, 999999}), deleted, refused);
  EXPECT_EQ(texts(deleted), std::vector<std::string>{std::to_string(id) + " - AL"});
  EXPECT_TRUE(texts(refused).empty()) << "an id naming no basket is in neither list";
  EXPECT_EQ(counts(id), std::vector<int32_t>(kTables.size(), 0));
  EXPECT_EQ(count("SELECT COUNT(*) FROM ERRORLOG WHERE ERRORMESSAGEID LIKE '" + std::to_string(id) + "-%'"), 0);
  EXPECT_FALSE(fs::exists(header));
  EXPECT_FALSE(fs::exists(line));
}

TEST_P(BasketDeletion, NothingGoesWhenPartCannot) {
  struct Case {
    const char* name;
    int32_t sentLine;   // 0: none
    bool readOnlyFile;  // in the second line's folder
    bool openAttempt;
  };
  const Case cases[] = {
      {"a sent line", 2, false, false},
      {"a read-only file", 0, true, false},
      {"an open send attempt", 0, false, true},
  };
  // Three obstacles and two ways of deleting give six runs, each on a fresh basket, so one run
  // cannot influence the next.
  for (const Case& c : cases) {
    for (bool range : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (range ? " in a range" : " in a basket"));
      // With three lines, the range 1 to 3 covers the same lines as deleting the whole basket.
      int32_t id = basket("alice", {100, 100, 100});
      fs::path first = folderWithFile(id, 1), second = folderWithFile(id, 2);
      if (c.sentLine)
        execute("UPDATE REQUISITIONLINE SET LINESTATUS = 25 WHERE REQUISITIONLINENUMBER = " +
                std::to_string(c.sentLine) + " AND REQUISITIONID = " + std::to_string(id));
      // POSIX lets a read-only file be removed when its folder is writable, so there the refusal
      // has to come from the code under test and not from the file system.
      if (c.readOnlyFile) fs::permissions(second / "note.txt", fs::perms::owner_read);
      if (c.openAttempt)
        execute(
            "INSERT INTO SENDATTEMPT (REQUISITIONID, REQUISITIONERPREFIX, LINENUMBERS, OPENLINES, KIND, STATE) "
            "VALUES (" +
            std::to_string(id) + ", 'AL', '3', '3', 'order', 'open')");
      std::vector<int32_t> before = counts(id);
      bool deleted =
          range ? writer()->DeleteLineRangeWH("alice", id, "AL", 1, 3) : writer()->DeleteHeaderWH("alice", id, "AL");
      // A blocked deletion answers false; it does not raise an error.
      EXPECT_FALSE(deleted);
      EXPECT_EQ(counts(id), before);
      EXPECT_TRUE(fs::exists(first / "note.txt"));
      EXPECT_TRUE(fs::exists(second / "note.txt"));
      // Write permission is given back so that the file does not hinder a later clean-up.
      fs::permissions(second / "note.txt", fs::perms::owner_read | fs::perms::owner_write);
    }
  }
}

TEST_P(BasketDeletion, RangeInApprovalGoesAndTheRestStays) {
  int32_t id = basket("alice", {100, 200, 100});
  submit("alice", {id});
  fs::path second = folderWithFile(id, 2);
  EXPECT_TRUE(writer()->DeleteLineWH("alice", id, "AL", 2));
  EXPECT_EQ(rowsOf("REQUISITIONLINE", id), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM APPROVALENTRY WHERE REQUISITIONLINENUMBER = 2 AND REQUISITIONID = " +
                  std::to_string(id)),
            0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM REQUISITIONLOG WHERE REQUISITIONLINENUMBER = 2 AND REQUISITIONID = " +
                  std::to_string(id)),
            0);
  EXPECT_FALSE(fs::exists(second));
  EXPECT_TRUE(writer()->DeleteLineRangeWH("alice", id, "AL", 10, 20)) << "a range without lines";
  // A caller who does not own the basket gets an error, unlike the plain false of a blocked
  // deletion.
  EXPECT_NE(errorNumber([&] { writer()->DeleteLineWH("bruno", id, "AL", 1); }), 0);
  EXPECT_EQ(rowsOf("REQUISITIONLINE", id), 2);
}

TEST_P(BasketDeletion, ListRefusesSentBasketsAndChecksEveryOwnerFirst) {
  int32_t own = basket("alice", {100}), sent = basket("alice", {100}), foreign = basket("bruno", {100});
  setStates(sent, 23, 25);
  Variant deleted, refused;
  // A sent basket does not fail the call: it lands in the refused list while the other one is
  // still deleted.
  writer()->DeleteRequisitionsWH("alice", ids({own, sent}), deleted, refused);
  EXPECT_EQ(texts(deleted), std::vector<std::string>{std::to_string(own) + " - AL"});
  EXPECT_EQ(texts(refused), std::vector<std::string>{std::to_string(sent) + " - AL"});
  EXPECT_EQ(rowsOf("REQUISITIONLINE", sent), 1);

  // This basket stands before the foreign one in the list. If owners were checked one basket at a
  // time, it would already be gone when the foreign one raises the error.
  int32_t second = basket("alice", {100});
  EXPECT_NE(errorNumber([&] { writer()->DeleteRequisitionsWH("alice", ids({second, foreign}), deleted, refused); }), 0);
  EXPECT_EQ(rowsOf("REQUISITIONHEADER", second), 1) << "nothing deleted before the foreign basket's check";
  EXPECT_EQ(rowsOf("REQUISITIONHEADER", foreign), 1);

  // Just the creator changes here, so the right to delete comes from having created the basket.
  execute("UPDATE REQUISITIONHEADER SET REQCREATEDBY = 'alice' WHERE REQUISITIONID = " + std::to_string(foreign));
  EXPECT_TRUE(writer()->DeleteHeaderWH("alice", foreign, "BR")) << "the creator deletes it";
  EXPECT_EQ(rowsOf("REQUISITIONHEADER", foreign), 0);
}

TEST_P(BasketDeletion, FoldersOutsideTheStoreAreNotTouched) {
  struct Case {
    const char* name;
    std::string prefix;  // stored
    bool linkToStore;
  };
  const Case cases[] = {
      {"a prefix with a backslash", "..\\AL", false},
      {"a prefix with a slash", "../AL", false},
      {"a line folder that is a link to the store", "AL", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t id = basket("alice", {100});
    fs::path store = files::toPath(GetAttachmentFolderPath(id, "AL", 1)).parent_path();
    fs::create_directories(store);
    files::writeFileAtomically((store / "keep.txt").string(), "keep");
    if (c.linkToStore) fs::create_directory_symlink(store, store / (std::to_string(id) + "_AL_1"));
    // The call below passes AL in each case, so in the first two cases the stored prefix is what
    // differs from an ordinary deletion.
    execute("UPDATE REQUISITIONHEADER SET REQUISITIONERPREFIX = '" + c.prefix +
            "' WHERE REQUISITIONID = " + std::to_string(id));
    EXPECT_NE(errorNumber([&] { writer()->DeleteHeaderWH("alice", id, "AL"); }), 0);
    EXPECT_TRUE(fs::exists(store / "keep.txt"));
    EXPECT_EQ(rowsOf("REQUISITIONHEADER", id), 1);
    // This removes the link itself and not the store it points to.
    if (c.linkToStore) fs::remove(store / (std::to_string(id) + "_AL_1"));
  }
}

// The guard accepts only folders strictly under the store: never the store or the base folder.
TEST_P(BasketDeletion, AttachmentPathsLieStrictlyUnderTheStore) {
  fs::path line = files::toPath(GetAttachmentFolderPath(1, "AL", 1));
  fs::path store = line.parent_path(), base = store.parent_path().parent_path();
  fs::create_directories(store);
  struct Case {
    const char* name;
    fs::path link;
    bool accepted;
  };
  const Case cases[] = {
      {"the store", store, false}, {"the base folder", base, false}, {"a folder in the store", store / "other", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(store / "other");
    // Removing a missing path is no error, so the first case passes here too; later cases clear
    // the link of the case before.
    fs::remove(line);
    fs::create_directory_symlink(c.link, line);
    // The link lies in the store in each case, so the outcome depends on where it leads. An empty
    // refused text means the folder is accepted.
    EXPECT_EQ(attachmentFolder(1, "AL", 1).refused.empty(), c.accepted);
  }
  fs::remove(line);
}

STOVIAL_WORKFLOW_PROVIDERS(BasketDeletion);

}  // namespace
}  // namespace stovial::records
