/*
 * Exercises the file functions on a real temporary folder that the fixture makes for each test and
 * removes afterwards, with at() turning a relative name into a path inside it. Failures are
 * compared by error number, while calls that may lose a race answer with false or an empty
 * optional instead. The tests with threads let each thread write to its own slot and join them all
 * before counting, so the outcome is judged only once every call has ended.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/automation.h"
#include "platform/system.h"
#include "support/errors.h"

namespace stovial::files {
namespace {

namespace fs = std::filesystem;
using testing::errorNumber;

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = sys::tempFolder() + "stovial-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // Tests take permissions away, and a folder that may not be written or searched cannot be
    // emptied, so they are given back first, from the root inward.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto& e : fs::recursive_directory_iterator(root_, ec))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }
  std::string at(const std::string& relative) const { return root_ + "/" + relative; }

  std::string root_;
};

TEST_F(Files, BackslashAndSlashAreBothSeparators) {
  CreateFolder(at("a"));
  CreateTextFile(root_ + "\\a\\x.txt", "hello");
  EXPECT_TRUE(FileExists(at("a/x.txt")));
  EXPECT_TRUE(FolderExists(root_ + "\\a"));
  EXPECT_EQ(fileName("c:\\dir\\sub/name.txt"), "name.txt");
  // Separators at the joint, of either kind and on either side, collapse into one slash.
  EXPECT_EQ(joinPath("/tmp/x/", "/y.txt"), "/tmp/x/y.txt");
  EXPECT_EQ(joinPath("/tmp/x\\", "y.txt"), "/tmp/x/y.txt");
}

TEST_F(Files, UnicodeTextFilesAreUtf16WithOneByteOrderMark) {
  CreateTextFile(at("t.txt"), "Grüße €");
  AppendTextFile(at("t.txt"), " 😀");
  std::string bytes = readFile(at("t.txt"));
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
  // The search starts behind the leading mark: appending must not write a second one in the
  // middle.
  EXPECT_EQ(bytes.find(std::string("\xFF\xFE", 2), 2), std::string::npos);
  // "G" little-endian, then the surrogate pair of the emoji at the end.
  EXPECT_EQ(bytes.substr(2, 2), std::string("G\0", 2));
  // U+1F600 is the pair D83D DE00, stored low byte first as 3D D8 00 DE. The explicit length is
  // needed because of the zero byte.
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\x3D\xD8\x00\xDE", 4));
  EXPECT_EQ(ReadTextFile(at("t.txt")), "Grüße € 😀");
}

TEST_F(Files, Utf16ConversionRoundTripsAndReplacesMalformedInput) {
  struct Case {
    std::string utf8;
    std::string back;
  };
  // Malformed bytes come back as U+FFFD, one for the stray FF and one for the C3 whose second byte
  // is absent. The literals are split before b because a hex escape would take it as another
  // digit.
  for (const Case& c : {Case{"", ""}, Case{"abc", "abc"}, Case{"äöü ß", "äöü ß"}, Case{"𝄞", "𝄞"},
                        Case{"a\xFF"
                             "b",
                             "a\xEF\xBF\xBD"
                             "b"},
                        Case{"\xC3", "\xEF\xBF\xBD"}}) {
    EXPECT_EQ(utf16leToUtf8(utf8ToUtf16le(c.utf8)), c.back) << c.utf8;
  }
  EXPECT_EQ(utf8ToUtf16le("A"), std::string("A\0", 2));
}

TEST_F(Files, CreateTextFileOverwritesOnlyWhenAsked) {
  CreateTextFile(at("o.txt"), "first");
  CreateTextFile(at("o.txt"), "second");
  EXPECT_EQ(ReadTextFile(at("o.txt")), "second");
  // Overwriting is the default; the third argument false turns an existing file into an error.
  EXPECT_EQ(errorNumber([&] { CreateTextFile(at("o.txt"), "third", false); }), err::kFileExists);
  EXPECT_EQ(errorNumber([&] { CreateTextFile(at("missing/o.txt"), "x"); }), err::kPathNotFound);
  EXPECT_EQ(errorNumber([&] { AppendTextFile(at("none.txt"), "x"); }), err::kFileNotFound);
}

TEST_F(Files, CreateFolderMakesOneLevel) {
  // The parent p does not exist yet; unlike createFolders below, CreateFolder makes only the last
  // level.
  EXPECT_EQ(errorNumber([&] { CreateFolder(at("p/q")); }), err::kPathNotFound);
  CreateFolder(at("p"));
  EXPECT_EQ(errorNumber([&] { CreateFolder(at("p")); }), err::kFileExists);
  createFolders(at("x/y/z"));
  EXPECT_TRUE(FolderExists(at("x/y/z")));
}

TEST_F(Files, ReadOnlyFilesAreRefusedUnlessForced) {
  CreateTextFile(at("r.txt"), "keep");
  // Unlinking needs write permission on the folder, not on the file, so the refusal has to come
  // from a check in DeleteFile.
  fs::permissions(at("r.txt"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(errorNumber([&] { DeleteFile(at("r.txt")); }), err::kPermissionDenied);
  EXPECT_TRUE(FileExists(at("r.txt")));
  DeleteFile(at("r.txt"), true);
  EXPECT_FALSE(FileExists(at("r.txt")));
  EXPECT_EQ(errorNumber([&] { DeleteFile(at("r.txt")); }), err::kFileNotFound);
}

TEST_F(Files, DeleteFolderChecksEveryFileBeforeDeletingAny) {
  createFolders(at("d/sub"));
  CreateTextFile(at("d/a.txt"), "a");
  CreateTextFile(at("d/sub/b.txt"), "b");
  // The protected file lies one level down, so a delete that checked as it went could already have
  // removed a.txt.
  fs::permissions(at("d/sub/b.txt"), fs::perms::owner_read);
  EXPECT_EQ(errorNumber([&] { DeleteFolder(at("d")); }), err::kPermissionDenied);
  EXPECT_TRUE(FileExists(at("d/a.txt")));
  DeleteFolder(at("d"), true);
  EXPECT_FALSE(FolderExists(at("d")));
  EXPECT_EQ(errorNumber([&] { DeleteFolder(at("d")); }), err::kPathNotFound);
}

TEST_F(Files, CopyFolderCopiesContentsAndOverwrites) {
  createFolders(at("src/inner"));
  CreateTextFile(at("src/a.txt"), "new");
  CreateTextFile(at("src/inner/b.txt"), "b");
  createFolders(at("dst"));
  // The target exists with an older a.txt, so the copy has to merge into it; the later copy to
  // fresh has to create its target.
  CreateTextFile(at("dst/a.txt"), "old");
  CopyFolder(at("src"), at("dst"));
  EXPECT_EQ(ReadTextFile(at("dst/a.txt")), "new");
  EXPECT_EQ(ReadTextFile(at("dst/inner/b.txt")), "b");
  CopyFolder(at("src"), at("fresh"));
  EXPECT_TRUE(FileExists(at("fresh/inner/b.txt")));
}

TEST_F(Files, CopyFolderKeepsLinksAsLinks) {
  createFolders(at("outside"));
  CreateTextFile(at("outside/secret.txt"), "secret");
  createFolders(at("src"));
  // Followed, these links would bring files from outside the source into the copy. Only the link
  // itself is copied, with its target unchanged.
  fs::create_directory_symlink(at("outside"), at("src/folder"));
  fs::create_symlink(at("outside/secret.txt"), at("src/file.txt"));
  CopyFolder(at("src"), at("dst"));
  EXPECT_TRUE(fs::is_symlink(at("dst/folder")));
  EXPECT_TRUE(fs::is_symlink(at("dst/file.txt")));
  EXPECT_EQ(fs::read_symlink(at("dst/folder")), fs::path(at("outside")));
}

TEST_F(Files, ReadOnlyFilesAreFoundAtAnyDepth) {
  createFolders(at("d/sub"));
  CreateTextFile(at("d/sub/b.txt"), "b");
  EXPECT_FALSE(holdsReadOnlyFile(at("d")));
  fs::permissions(at("d/sub/b.txt"), fs::perms::owner_read);
  EXPECT_TRUE(holdsReadOnlyFile(at("d")));
}

TEST_F(Files, AtomicWritesLeaveNoTemporaryFiles) {
  writeFileAtomically(at("w.bin"), "one");
  writeFileAtomically(at("w.bin"), "two");
  EXPECT_EQ(readFile(at("w.bin")), "two");
  EXPECT_TRUE(writeNewFileAtomically(at("n.bin"), "first"));
  // An existing file is an answer here, not an error: false, and the content stays.
  EXPECT_FALSE(writeNewFileAtomically(at("n.bin"), "second"));
  EXPECT_EQ(readFile(at("n.bin")), "first");
  // Comparing the whole listing also shows that the refused write left no temporary file.
  EXPECT_EQ(listFiles(root_), (std::vector<std::string>{"n.bin", "w.bin"}));
  EXPECT_EQ(errorNumber([&] { writeFileAtomically(at("no/such/w.bin"), "x"); }), err::kPathNotFound);
}

TEST_F(Files, TemporaryFilesAreRenamedByTheCaller) {
  std::string temporary = writeTemporaryFile(at("mail.eml"), "message");
  // The temporary lies beside its final name, so the rename stays within one file system and can
  // be atomic.
  EXPECT_EQ(fs::path(temporary).parent_path(), fs::path(root_));
  EXPECT_EQ(fileName(temporary).rfind("~mail.eml.", 0), 0u) << temporary;
  EXPECT_EQ(fs::path(temporary).extension(), ".part");
  EXPECT_FALSE(FileExists(at("mail.eml")));
  renameFile(temporary, at("mail.eml"));
  EXPECT_EQ(readFile(at("mail.eml")), "message");
  EXPECT_EQ(listFiles(root_), std::vector<std::string>{"mail.eml"});
  EXPECT_EQ(errorNumber([&] { renameFile(temporary, at("again.eml")); }), err::kFileNotFound);
  EXPECT_EQ(errorNumber([&] { renameFile(at("mail.eml"), at("no/such/mail.eml")); }), err::kPathNotFound);
  EXPECT_EQ(errorNumber([&] { writeTemporaryFile(at("no/such/mail.eml"), "x"); }), err::kPathNotFound);
}

TEST_F(Files, MalformedUtf8IsReplaced) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* what;
    std::string text, valid;
  };
  // Every byte that belongs to no valid sequence is replaced on its own: the cut E2 82 gives two
  // marks, the surrogate ED A0 80 three. A NUL is valid and stays, which is why that string is
  // given with its length.
  const Case cases[] = {
      {"valid", "Grüße € 𝄞", "Grüße € 𝄞"},
      {"NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"stray continuation",
       "a\x80"
       "b",
       "a" + fffd + "b"},
      {"cut sequence at the end", "a\xE2\x82", "a" + fffd + fffd},
      {"overlong form", "\xC0\xAF", fffd + fffd},
      {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
  };
  for (const auto& c : cases) EXPECT_EQ(validUtf8(c.text), c.valid) << c.what;
}

TEST_F(Files, ConcurrentExclusiveWritersNeverShareAName) {
  constexpr int kWriters = 8;
  // int and not bool, since vector<bool> packs its elements and threads writing neighbours would
  // race.
  std::vector<int> won(kWriters, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kWriters; ++i)
    threads.emplace_back([&, i] { won[i] = writeNewFileAtomically(at("race.bin"), std::to_string(i)) ? 1 : 0; });
  for (auto& t : threads) t.join();
  int winners = 0, winner = -1;
  for (int i = 0; i < kWriters; ++i) {
    if (!won[i]) continue;
    ++winners;
    winner = i;
  }
  EXPECT_EQ(winners, 1);
  EXPECT_EQ(readFile(at("race.bin")), std::to_string(winner));
  EXPECT_EQ(listFiles(root_).size(), 1u);
}

TEST_F(Files, ARenameToANewNameNeverReplacesAFile) {
  struct Case {
    const char* what;
    bool (*rename)(std::string_view, std::string_view);
  };
  // Both ways of renaming have to keep the same promise, so each runs through the same steps in an
  // emptied folder.
  for (const Case& c :
       {Case{"renameat2", renameToNewName}, Case{"exclusive create", renameToNewNameByExclusiveCreate}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_);
    fs::create_directories(root_);
    writeFileAtomically(at("first.part"), "first");
    writeFileAtomically(at("second.part"), "second");
    EXPECT_TRUE(c.rename(at("first.part"), at("doc.xml")));
    EXPECT_FALSE(c.rename(at("second.part"), at("doc.xml")));
    EXPECT_EQ(readFile(at("doc.xml")), "first");
    EXPECT_EQ(readFile(at("second.part")), "second") << "left where it was";
    // A name already taken gives false, but a source that is gone raises.
    EXPECT_EQ(errorNumber([&] { c.rename(at("gone.part"), at("other.xml")); }), err::kFileNotFound);
    EXPECT_EQ(listFiles(root_), (std::vector<std::string>{"doc.xml", "second.part"}));
  }
}

TEST_F(Files, AFolderThatIsThereAlreadyIsNoFailureOfEnsureFolder) {
  ensureFolder(at("export"));
  ensureFolder(at("export"));
  EXPECT_TRUE(FolderExists(at("export")));
  writeFileAtomically(at("file"), "x");
  // A plain file in the way is still an error, as only a folder satisfies the call.
  EXPECT_EQ(errorNumber([&] { ensureFolder(at("file")); }), err::kFileExists);
  EXPECT_EQ(errorNumber([&] { ensureFolder(at("no/such")); }), err::kPathNotFound);

  constexpr int kCreators = 8;
  std::vector<int> failed(kCreators, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kCreators; ++i)
    threads.emplace_back([&, i] {
      // An exception leaving a thread's function would end the whole program, so it is noted in
      // the slot instead.
      try {
        ensureFolder(at("together"));
      } catch (const AutomationError&) {
        failed[i] = 1;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::count(failed.begin(), failed.end(), 1), 0);
  EXPECT_TRUE(FolderExists(at("together")));
}

TEST_F(Files, OnlyRegularFilesAreReadAndNeverWaitedOn) {
  CreateFolder(at("folder"));
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", at("device"));
  for (const char* name : {"folder", "fifo", "device"}) {
    // Run aside, so that a read waiting for a writer fails the test instead of hanging it.
    auto read = std::async(std::launch::async, [&] { return errorNumber([&] { ReadTextFile(at(name)); }); });
    // get() below would block as long as the reader does. Opening the FIFO for writing and closing
    // it gives the waiting reader its end of file; O_NONBLOCK makes that open fail instead of wait
    // when nobody reads.
    if (read.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
      ADD_FAILURE() << name << " was waited on";
      ::close(::open(at("fifo").c_str(), O_WRONLY | O_NONBLOCK));
    }
    EXPECT_EQ(read.get(), err::kPathFileAccess) << name;
  }
  try {
    readFile(at("fifo"));
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.description(), "Not a regular file: " + at("fifo") + " (it is a FIFO)");
  }
  EXPECT_EQ(errorNumber([&] { readFile(at("none")); }), err::kFileNotFound);
}

TEST_F(Files, ReadsRefuseFilesAboveTheirLimit) {
  writeFileAtomically(at("ten.txt"), "0123456789");
  // The limit is inclusive: ten bytes pass with 10 and fail with 9.
  EXPECT_EQ(readFile(at("ten.txt"), 10), "0123456789");
  // Without a byte order mark this text comes back as it is.
  EXPECT_EQ(ReadTextFile(at("ten.txt"), 10), "0123456789");
  EXPECT_EQ(errorNumber([&] { readFile(at("ten.txt"), 9); }), err::kPathFileAccess);
  EXPECT_EQ(errorNumber([&] { ReadTextFile(at("ten.txt"), 9); }), err::kPathFileAccess);
}

TEST_F(Files, MovesIntoAFolderNeverReplaceAnEntry) {
  CreateFolder(at("in"));
  CreateFolder(at("out"));
  writeFileAtomically(at("in/a.eml"), "first");
  std::optional<std::string> moved = moveIntoFolder(at("in/a.eml"), at("out"));
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, at("out/a.eml"));
  EXPECT_FALSE(FileExists(at("in/a.eml")));

  // A second file of the same name keeps its stem and extension around a GUID.
  writeFileAtomically(at("in/a.eml"), "second");
  moved = moveIntoFolder(at("in/a.eml"), at("out"));
  ASSERT_TRUE(moved);
  std::string name = fileName(*moved);
  // That makes 2 + 32 + 4 = 38 characters, the GUID being written without hyphens.
  EXPECT_EQ(name.size(), std::string("a-").size() + 32 + std::string(".eml").size()) << name;
  EXPECT_EQ(name.rfind("a-", 0), 0u) << name;
  EXPECT_EQ(readFile(at("out/a.eml")), "first");
  EXPECT_EQ(readFile(*moved), "second");

  // Any entry moves, a folder too; one that is gone gives nothing.
  CreateFolder(at("in/b.eml"));
  EXPECT_EQ(moveIntoFolder(at("in/b.eml"), at("out")), at("out/b.eml"));
  EXPECT_FALSE(moveIntoFolder(at("in/gone.eml"), at("out")));
  // in/a.eml is gone by now too, yet the missing target folder decides and raises.
  EXPECT_EQ(errorNumber([&] { moveIntoFolder(at("in/a.eml"), at("missing")); }), err::kPathNotFound);
}

TEST_F(Files, OfConcurrentMovesOfOneFileExactlyOneTakesIt) {
  CreateFolder(at("in"));
  constexpr int kMovers = 8;
  // Repeated because one round may happen to run its threads one after another.
  for (int round = 0; round < 20; ++round) {
    writeFileAtomically(at("in/m.eml"), std::to_string(round));
    std::vector<int> took(kMovers, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kMovers; ++i) {
      // Each mover has a target folder of its own, so the movers compete for the source alone and
      // no name clash plays a part. It is made here, before its thread starts.
      CreateFolder(at("out" + std::to_string(round) + "-" + std::to_string(i)));
      threads.emplace_back([&, i] {
        took[i] = moveIntoFolder(at("in/m.eml"), at("out" + std::to_string(round) + "-" + std::to_string(i))) ? 1 : 0;
      });
    }
    for (auto& t : threads) t.join();
    int takers = 0;
    for (int t : took) takers += t;
    EXPECT_EQ(takers, 1) << "round " << round;
  }
}

}  // namespace
}  // namespace stovial::files
