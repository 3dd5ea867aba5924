// Attachments against the sample site's store: which deletions remove the file on disk, and a
// stored prefix or file name that would lead out of the store.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "records/enums.h"
#include "records/warehouse_utilities.h"
#include "support/errors.h"
#include "workflow/workflow_site.h"

namespace stovial::records {
namespace {

namespace fs = std::filesystem;
using testing::raisedError;

// Rows go straight into the table, so a test can store prefixes and names as it likes, while
// deletions go through the writer object. Row and file are set up separately, which allows a row
// without a file and two rows sharing one.
class AttachmentStore : public testing::WorkflowSite {
 protected:
  // An attachment row of the basket's line (0: the header) under `prefix`; returns its file id.
  int32_t attach(int32_t id, int32_t line, const std::string& prefix, const std::string& name) {
    execute(
        "INSERT INTO REQUISITIONATTACHEDFILE (REQUISITIONID, REQUISITIONERPREFIX, REQUISITIONLINENUMBER, "
        "REQUISITIONFILENAME, INTERNALATTACHMENT) VALUES (" +
        std::to_string(id) + ", '" + prefix + "', " + (line == 0 ? std::string("NULL") : std::to_string(line)) + ", '" +
        name + "', 1)");
    // Takes the highest id as the new row's, which holds while ids ascend and nothing else inserts
    // in between.
    return count("SELECT MAX(REQUISITIONFILEID) FROM REQUISITIONATTACHEDFILE");
  }
  // The file in the line's folder of the store, written.
  fs::path storedFile(int32_t id, const std::string& prefix, const std::string& name) {
    fs::path folder = files::toPath(GetAttachmentFolderPath(id, prefix, 1));
    fs::create_directories(folder);
    files::writeFileAtomically((folder / name).string(), "scan");
    return folder / name;
  }
  bool remove(int32_t id, int32_t fileId) { return writer()->DeleteAttachment("alice", id, "AL", 1, fileId); }
  int32_t rowsOf(int32_t id) {
    return count("SELECT COUNT(*) FROM REQUISITIONATTACHEDFILE WHERE REQUISITIONID = " + std::to_string(id));
  }
};

TEST_P(AttachmentStore, TheFileGoesWithTheLastRowNamingIt) {
  int32_t id = basket("alice", {100});
  fs::path file = storedFile(id, "AL", "scan.pdf");
  // Two rows name one file: the first deletion has to leave it for the second row.
  int32_t first = attach(id, 1, "AL", "scan.pdf"), second = attach(id, 1, "AL", "scan.pdf");
  EXPECT_TRUE(remove(id, first));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(remove(id, second));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(rowsOf(id), 0);

  // A row whose file is gone already is deleted without error.
  EXPECT_TRUE(remove(id, attach(id, 1, "AL", "gone.pdf")));
  EXPECT_EQ(rowsOf(id), 0);
}

TEST_P(AttachmentStore, AHeaderAttachmentIsNoLinesAndABlankedPrefixNamesItsFolderUnchanged) {
  int32_t id = basket("alice", {100});
  int32_t header = attach(id, 0, "AL", "terms.pdf");
  // A header attachment has NULL as its line, so neither 0 nor 1 matches it. Both calls are
  // refused and the row stays.
  for (int32_t line : {0, 1}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(raisedError([&] { writer()->DeleteAttachment("alice", id, "AL", line, header); }).number(),
              eInvalidParameter);
  }
  EXPECT_EQ(rowsOf(id), 1);

  fs::path file = storedFile(id, " AL ", "scan.pdf");
  // The folder is named id, prefix and line joined by underscores, with the blanks kept: basket 7
  // would give "7_ AL _1". Trimming the prefix would look in another folder and leave the file
  // behind.
  EXPECT_EQ(file.parent_path().filename().string(), std::to_string(id) + "_ AL _1");
  EXPECT_TRUE(remove(id, attach(id, 1, " AL ", "scan.pdf")));
  EXPECT_FALSE(fs::exists(file));
}

TEST_P(AttachmentStore, AStoredPrefixOrNameLeadingOutOfTheStoreTouchesNothing) {
  int32_t id = basket("alice", {100});
  fs::path store = files::toPath(GetAttachmentFolderPath(id, "AL", 1)).parent_path();
  // What "<id>_..\X_1\..\..\keep.txt" or a plain "..\keep.txt" would reach.
  fs::path outside = store.parent_path() / "keep.txt";
  fs::create_directories(store);
  files::writeFileAtomically(outside.string(), "keep");
  fs::path sibling = store / "keep.txt";
  files::writeFileAtomically(sibling.string(), "keep");
  struct Case {
    const char* prefix;
    const char* name;
  };
  // Both kinds of slash and the drive form are refused on whichever platform the test runs,
  // although a backslash is an ordinary file name character on some.
  for (const Case& c : std::vector<Case>{{"..\\..", "keep.txt"},
                                         {"../..", "keep.txt"},
                                         {"AL", "..\\keep.txt"},
                                         {"AL", "../../keep.txt"},
                                         {"AL", "c:keep.txt"}}) {
    SCOPED_TRACE(std::string(c.prefix) + " " + c.name);
    int32_t file = attach(id, 1, c.prefix, c.name);
    EXPECT_EQ(raisedError([&] { remove(id, file); }).number(), eInvalidParameter);
  }
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(sibling));
  // Five cases, five rows: a refusal keeps the row as well as the file.
  EXPECT_EQ(rowsOf(id), 5);
}

STOVIAL_WORKFLOW_PROVIDERS(AttachmentStore);

}  // namespace
}  // namespace stovial::records
