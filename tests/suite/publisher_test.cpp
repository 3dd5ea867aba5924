// The publisher stand-in on the sample site: a document published whole or not at all, each
// attachment under its id, and ids that end at the largest 32-bit number.
#include "suite/interfaces/publisher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/dictionary.h"
#include "platform/files.h"
#include "platform/variant.h"
#include "support/errors.h"
#include "support/site_fixture.h"

namespace stovial::suite {
namespace {

namespace fs = std::filesystem;

// The literal has its top bit set and does not fit a signed 32-bit number as it stands. The cast
// gives the negative value that error numbers are compared with.
constexpr int32_t kPublishFailed = static_cast<int32_t>(0x80040470);

// The key becomes the name of the attachment's folder under the published document, which is why
// an empty key or ".." is refused.
struct Attachment {
  std::string key;   // the attachment id
  std::string path;  // relative to the site
};

class Publisher : public ::testing::Test {
 protected:
  // A file of the site with the text as its content; returns its full path.
  std::string file(const std::string& relative, const std::string& text) {
    std::string path = site_.file(relative);
    // The folders have to exist before the file is written; cutting at the last slash leaves the
    // folder part of the path.
    files::createFolders(path.substr(0, path.rfind('/')));
    files::writeFileAtomically(path, text);
    return path;
  }
  // Each call creates a new publisher, so the count of ids has to carry on from what is stored in
  // the site's files, not from an object. The result is the id of the new document.
  int32_t publish(const std::vector<Attachment>& attachments) {
    CollectionPtr collection = Collection::create();
    for (const Attachment& a : attachments) collection->Add(Variant(site_.file(a.path)), a.key);
    return CreateObjectAs<IPublisher>(kPublisherProgId)->Publish("<document/>", collection);
  }
  // Everything under publisher/ but the id note, as paths relative to it: "1/", "1/document.xml".
  std::vector<std::string> published() const {
    std::vector<std::string> paths;
    fs::path root = files::toPath(site_.file("publisher"));
    // The iterator throws if publisher/ does not exist, so that folder has to be there even after
    // a failed call.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      std::string path = entry.path().lexically_relative(root).generic_string();
      // The slash keeps a folder apart from a file of the same name in the expected lists.
      if (path != "last-id") paths.push_back(path + (entry.is_directory() ? "/" : ""));
    }
    // The order in which a folder is read is unspecified, so the paths are sorted before they are
    // compared.
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  void setLastId(const std::string& text) { files::writeFileAtomically(site_.file("publisher/last-id"), text); }

  testing::SiteFixture site_;
};

// The first three cases have one good attachment before the bad one, so a publisher that copies as
// it goes has something to clear away. The overflow case fails although both attachments are good.
TEST_F(Publisher, ADocumentIsPublishedWholeOrNotAtAll) {
  file("in/a.pdf", "a");
  file("in/b.pdf", "b");
  struct Case {
    const char* name;
    std::function<void()> before;
    std::vector<Attachment> attachments;
    int32_t raised;  // 0: published as document 1
  } cases[] = {
      {"an attachment that does not exist", {}, {{"11", "in/a.pdf"}, {"12", "in/missing.pdf"}}, kPublishFailed},
      {"an attachment without an id", {}, {{"11", "in/a.pdf"}, {"", "in/b.pdf"}}, kPublishFailed},
      {"an attachment id that is no folder name", {}, {{"11", "in/a.pdf"}, {"..", "in/b.pdf"}}, kPublishFailed},
      {"no id left once everything is written",
       [&] { setLastId("2147483647"); },
       {{"11", "in/a.pdf"}, {"12", "in/b.pdf"}},
       vberr::kOverflow},
      {"everything in place", [&] { setLastId("0"); }, {{"11", "in/a.pdf"}, {"12", "in/b.pdf"}}, 0},
  };
  // The cases share one site and run in order, so anything that a failed case leaves behind also
  // shows in the later ones. The last case sets the note back to 0, because the case before it set
  // it to the largest number.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty std::function throws when called, and the first three cases have nothing to
    // prepare.
    if (c.before) c.before();
    int32_t id = 0;
    // errorNumber gives 0 when nothing is raised. After an error id keeps its 0, since the
    // assignment is never reached.
    EXPECT_EQ(testing::errorNumber([&] { id = publish(c.attachments); }), c.raised);
    if (c.raised != 0) {
      EXPECT_TRUE(published().empty()) << "neither a folder under an id nor a temporary one";
      continue;
    }
    EXPECT_EQ(id, 1);
    EXPECT_EQ(published(),
              (std::vector<std::string>{"1/", "1/11/", "1/11/a.pdf", "1/12/", "1/12/b.pdf", "1/document.xml"}));
    EXPECT_EQ(files::readFile(site_.file("publisher/1/document.xml")), "<document/>");
  }
}

// Both files are named report.pdf. They stay apart because each goes into a folder named after its
// attachment id, here 7 and 9.
TEST_F(Publisher, TwoAttachmentsOfOneFileNameAreBothKept) {
  file("attachments/line1/report.pdf", "report of line 1");
  file("attachments/line2/report.pdf", "report of line 2");
  int32_t id = publish({{"7", "attachments/line1/report.pdf"}, {"9", "attachments/line2/report.pdf"}});
  std::string folder = "publisher/" + std::to_string(id) + "/";
  EXPECT_EQ(files::readFile(site_.file(folder + "7/report.pdf")), "report of line 1");
  EXPECT_EQ(files::readFile(site_.file(folder + "9/report.pdf")), "report of line 2");
}

// The next id is the noted one plus one, moved on past folders that exist. With 41 noted and 42
// and 43 taken, the document becomes 44. At 2147483647 the count ends with an error and does not
// wrap to a negative number.
TEST_F(Publisher, IdsCountOnPastTakenOnesAndEndWithOverflow) {
  file("in/a.pdf", "a");
  struct Case {
    const char* name;
    const char* lastId;
    std::vector<std::string> taken;  // folders that hold documents already
    int32_t id;                      // 0: Overflow
  } cases[] = {
      {"the first document", nullptr, {}, 1},
      {"after the last id noted", "41", {}, 42},
      {"past an id another publisher took", "41", {"42", "43"}, 44},
      {"the largest id", "2147483646", {}, 2147483647},
      {"past the largest id", "2147483647", {}, 0},
      {"the largest id taken", "2147483646", {"2147483647"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from an empty publisher folder; otherwise the note and the documents of
    // the case before would decide the id.
    fs::remove_all(files::toPath(site_.file("publisher")));
    files::createFolders(site_.file("publisher"));
    // A null lastId leaves the note out altogether, which has to count like a last id of 0.
    if (c.lastId) setLastId(c.lastId);
    for (const std::string& taken : c.taken) files::createFolders(site_.file("publisher/" + taken));
    int32_t id = 0;
    int32_t raised = testing::errorNumber([&] { id = publish({{"1", "in/a.pdf"}}); });
    if (c.id == 0) {
      EXPECT_EQ(raised, vberr::kOverflow);
      // The taken folders are empty, so each adds exactly one path, and equal counts mean that the
      // failed call has left nothing.
      EXPECT_EQ(published().size(), c.taken.size()) << "nothing new";
      continue;
    }
    EXPECT_EQ(raised, 0);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(files::readFile(site_.file("publisher/" + std::to_string(c.id) + "/1/a.pdf")), "a");
    // The note holds the id that was really given, so after the skip from 41 to 44 it reads 44 and
    // not 42.
    EXPECT_EQ(files::readFile(site_.file("publisher/last-id")), std::to_string(c.id));
  }
}

}  // namespace
}  // namespace stovial::suite
