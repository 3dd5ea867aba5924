// The mail to a user from the application's address, the mail between two parties, and the
// attachment files: what reaches the pickup folder, what is left in the temporary folder, votes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/lib_mts.h"
#include "notifications/common_utilities.h"
#include "notifications/notifications_fixture.h"
#include "notifications/warehouse_utilities.h"
#include "platform/automation.h"
#include "platform/files.h"
#include "platform/mail.h"

namespace stovial::notifications {
namespace {

namespace fs = std::filesystem;
using testing::expectGolden;
using testing::goldenText;
using testing::kBasketId;
using testing::kBasketPrefix;
using testing::kUniqueId;
using testing::readMail;

// TMPDIR for the scope's life.
class TemporaryFolder {
 public:
  // Copies the old value before setting the new one, because the pointer from getenv may no longer
  // be valid after setenv.
  explicit TemporaryFolder(const std::string& value) {
    if (const char* old = std::getenv("TMPDIR")) previous_ = old;
    setenv("TMPDIR", value.c_str(), 1);
  }
  ~TemporaryFolder() {
    // Puts back the value found at construction. Nested scopes therefore have to end in reverse
    // order, as local variables do; the inner one then restores the outer one's folder.
    if (previous_)
      setenv("TMPDIR", previous_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  // A copy would restore the variable a second time, possibly in the middle of another scope.
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

 private:
  // Empty when the variable was not set at all, which is different from being set to an empty
  // string.
  std::optional<std::string> previous_;
};

// Points TMPDIR at a folder of the test's own, so that whatever a send leaves behind can be
// listed, and takes away erik's mail address to provide a user who cannot be written to.
class MailTransport : public testing::NotificationsTest {
 protected:
  void SetUp() override {
    NotificationsTest::SetUp();
    temporary_ = site().fixture().file("tmp");
    files::createFolders(temporary_);
    // Comes after the folder is created, so TMPDIR never names a folder that does not exist yet.
    tmpdir_.emplace(temporary_);
    // erik has no mail address (blanks only).
    site().executeSuite("UPDATE SUITEUSER SET EMAIL = '  ' WHERE USERID = 'erik'");
  }
  void TearDown() override {
    // Restores TMPDIR before the base class tears down, the reverse of the order in SetUp.
    tmpdir_.reset();
    NotificationsTest::TearDown();
  }

  // Lists the pickup folder afresh on each call, so calls before and after a send can be compared.
  std::vector<std::string> mails() { return site().fixture().pickupMails(); }
  // Everything left in the temporary folder.
  std::vector<std::string> leftInTemporaryFolder() const {
    std::vector<std::string> names;
    // Looks one level deep and counts folders too, so an attachment's private folder left behind
    // shows up even when it is empty.
    for (const auto& entry : fs::directory_iterator(temporary_)) names.push_back(entry.path().filename().string());
    return names;
  }

  std::string temporary_;
  // Optional, so that the variable is changed in SetUp and restored in TearDown instead of with
  // the fixture object's own lifetime.
  std::optional<TemporaryFolder> tmpdir_;
};

TEST_F(MailTransport, ApprovalRequestArrivesWithItsBasketDetailsAsUnicodeAttachment) {
  site().insertBasket();
  const std::string prefix = kBasketPrefix;
  std::string noCopy;
  SendTandrelEmail("bruno", "alice", getBasketApprovalSubject("bruno", kBasketId, prefix),
                   getBasketApprovalEmailBody("bruno", kBasketId, prefix, 17, kUniqueId),
                   GetBasketDetails("bruno", kBasketId, prefix), noCopy);

  ASSERT_EQ(mails().size(), 1u);
  auto mail = readMail(mails()[0]);
  // The From address is the application's, not that of alice, who is passed as the sender; her id
  // shows up in the attachment's name.
  EXPECT_EQ(mail.from, "requisitions@example.com");
  EXPECT_EQ(mail.to, "<bruno@example.com>");
  EXPECT_EQ(mail.cc, "");
  EXPECT_EQ(mail.subject, goldenText("de/basket_approval_subject.txt"));
  expectGolden(mail.body, "de/basket_approval_body.txt");
  ASSERT_EQ(mail.attachments.size(), 1u);
  const auto& attachment = mail.attachments[0];
  EXPECT_EQ(attachment.name, "alice_bruno.txt");
  EXPECT_NE(attachment.contentType.find("UTF-16"), std::string::npos) << attachment.contentType;
  // Guards the two substr calls: substr(2) throws when fewer than two bytes are there.
  ASSERT_GE(attachment.bytes.size(), 2u);
  // FF FE is the byte order mark of little-endian UTF-16. It is cut off below before the rest is
  // converted to UTF-8 for the comparison.
  EXPECT_EQ(attachment.bytes.substr(0, 2), "\xFF\xFE");
  expectGolden(files::utf16leToUtf8(attachment.bytes.substr(2)), "de/basket_details.txt");
  EXPECT_TRUE(leftInTemporaryFolder().empty());
}

TEST_F(MailTransport, NonAsciiSubjectTravelsAsEncodedWords) {
  SendAdvancedMail("bruno", "carla", "Rückfrage zur Anforderung 4711", "Grüße\r\nCarla");
  ASSERT_EQ(mails().size(), 1u);
  auto mail = readMail(mails()[0]);
  // The raw header has to carry the Q-encoded form, while the subject as decoded by readMail has
  // to equal the text that was sent.
  EXPECT_NE(mail.rawSubject.find("=?UTF-8?Q?"), std::string::npos) << mail.rawSubject;
  EXPECT_EQ(mail.subject, "Rückfrage zur Anforderung 4711");
  EXPECT_EQ(mail.body, "Grüße\r\nCarla");
  EXPECT_EQ(mail.from, "carla@example.com");
}

TEST_F(MailTransport, RecipientsCopiesAndAttachmentsOfSendTandrelEmail) {
  struct Case {
    const char* what;
    const char* recipient;
    const char* attachment;
    const char* copy;
    bool sent;
    const char* to;
    const char* cc;
    bool attached;
  };
  // Strings of blanks count as not given, for the attachment as for the copy user. A copy user
  // without address just loses the copy, but a recipient without address stops the mail.
  const Case cases[] = {
      {"recipient without address", "erik", "Lines", "", false, "", "", false},
      {"attachment of blanks", "carla", "   ", "", true, "<carla@example.com>", "", false},
      {"copy user of blanks", "carla", "", "   ", true, "<carla@example.com>", "", false},
      {"copy user without address", "carla", "", "erik", true, "<carla@example.com>", "", false},
      {"copy user with address", "carla", "Lines", "dmitri", true, "<carla@example.com>", "<dmitri@example.com>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    size_t before = mails().size();
    std::string copy = c.copy;
    // A send votes complete; nothing sent casts no vote, so the earlier abort stands.
    bool aborted = site().callVotesAbort([&] {
      // Sets an abort vote first, so that the outcome tells whether the send voted: for carla the
      // later complete vote wins and aborted is false, for erik nothing is sent and aborted stays
      // true.
      foundation::MTS_SetAbort();
      SendTandrelEmail(c.recipient, "alice", "Subject", "Body", c.attachment, copy);
    });
    EXPECT_EQ(aborted, !c.sent);
    EXPECT_TRUE(leftInTemporaryFolder().empty());
    auto all = mails();
    // Has to be an ASSERT, because all.back() below needs at least one mail.
    ASSERT_EQ(all.size(), before + (c.sent ? 1 : 0));
    if (!c.sent) continue;
    auto mail = readMail(all.back());
    EXPECT_EQ(mail.to, c.to);
    EXPECT_EQ(mail.cc, c.cc);
    EXPECT_EQ(mail.subject, "Subject");
    EXPECT_EQ(mail.body, "Body");
    ASSERT_EQ(mail.attachments.size(), c.attached ? 1u : 0u);
    if (c.attached) {
      EXPECT_EQ(mail.attachments[0].name, std::string("alice_") + c.recipient + ".txt");
    }
    // Empties the pickup folder again, so that in the next case all.back() is that case's own
    // mail.
    files::DeleteFile(all.back());
  }
}

TEST_F(MailTransport, FailedSendRaisesThroughItsLabelAndLeavesNoTemporaryFile) {
  // Points the pickup folder at a path this test does not create, so the send has to fail after
  // its attachment was asked for.
  site().fixture().host().setSetting(mail::kPickupFolderSetting, site().fixture().file("mail/missing"));
  std::string noCopy;
  try {
    SendTandrelEmail("carla", "alice", "Subject", "Body", "Lines", noCopy);
    FAIL() << "the send did not fail";
  } catch (const AutomationError& e) {
    // The description has to name the method that failed, in a label that ends with a line break.
    EXPECT_NE(e.description().find(" METHOD: Malvor.RequisitionUtilities.SendTandrelEmail\r\n"), std::string::npos)
        << e.description();
  }
  // Checked after the exception, as the attachment has to be removed on the failing path too.
  EXPECT_TRUE(leftInTemporaryFolder().empty());
}

TEST_F(MailTransport, AttachmentFilesGoIntoAPrivateFolderOfTheTemporaryFolder) {
  // The folder as TMPDIR gives it: without a separator, with "/" and with "\".
  for (const std::string suffix : {"", "/", "\\"}) {
    SCOPED_TRACE("TMPDIR ending in '" + suffix + "'");
    // Replaces the fixture's TMPDIR for one pass of the loop and restores it at the end of the
    // pass.
    TemporaryFolder folder(temporary_ + suffix);
    std::string extension = ".txt";
    std::string path = CreateAttachment("carla", "alice", "Zeile ä\r\nzwei", extension).toText();
    // A separator is added just when the value has none: "" expects "/" after the folder, while
    // "/" and "\" are expected as given and not doubled.
    std::string expectedStart = temporary_ + (suffix.empty() ? "/" : suffix);
    // rfind with position 0 tests for a prefix without searching the rest of the path.
    EXPECT_EQ(path.rfind(expectedStart, 0), 0u) << path;
    EXPECT_EQ(files::fileName(path), "alice_carla.txt");
    fs::path file = files::toPath(path);
    // The parent of the file is its private folder and the parent of that is TMPDIR. Both sides
    // are made canonical, so that links and separators do not matter.
    EXPECT_EQ(fs::canonical(file.parent_path().parent_path()), fs::canonical(temporary_));
    EXPECT_EQ(files::readFile(path), "\xFF\xFE" + files::utf8ToUtf16le("Zeile ä\r\nzwei"));
    removeAttachment(path);
    EXPECT_FALSE(files::FileExists(path));
    // Removing the attachment has to remove its private folder as well, or the folder would be
    // listed here.
    EXPECT_TRUE(leftInTemporaryFolder().empty());
  }
}

TEST_F(MailTransport, AttachmentNamePartsCannotLeaveTheTemporaryFolder) {
  struct Case {
    const char* first;
    const char* second;
    const char* name;
  };
  // The name is the second part, "_", the first part and the extension, with separators, reserved
  // characters and control characters replaced one for one by "_". From "..\..\x" and "a/b" come
  // ".._.._x" and "a_b", hence "a_b_.._.._x.txt". Dots stay, as without a separator they no longer
  // lead to a parent folder.
  const Case cases[] = {
      {"carla", "alice", "alice_carla.txt"},
      {"carla", "", "_carla.txt"},
      {"..\\..\\x", "a/b", "a_b_.._.._x.txt"},
      {"c:d", "e*f?g\"h<i>j|k", "e_f_g_h_i_j_k_c_d.txt"},
      {"tab\there", "new\nline", "new_line_tab_here.txt"},
      {"../../../etc", "..", ".._.._.._.._etc.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string extension = ".txt";
    std::string path = CreateAttachment(c.first, c.second, "x", extension).toText();
    EXPECT_EQ(files::fileName(path), c.name);
    fs::path file = files::toPath(path);
    EXPECT_TRUE(fs::is_regular_file(file));
    // canonical resolves any ".." in the path, so a file that ended up elsewhere would show a
    // different grandparent.
    EXPECT_EQ(fs::canonical(file.parent_path().parent_path()), fs::canonical(temporary_));
    removeAttachment(path);
  }
  EXPECT_TRUE(leftInTemporaryFolder().empty());
}

TEST_F(MailTransport, TwoAttachmentsOfTheSameNameKeepApart) {
  std::string extension = ".txt";
  std::string one = CreateAttachment("carla", "alice", "one", extension).toText();
  std::string two = CreateAttachment("carla", "alice", "two", extension).toText();
  EXPECT_NE(one, two);
  EXPECT_EQ(files::fileName(one), files::fileName(two));
  // The first file is read after the second was written, which shows that the second did not
  // overwrite it.
  EXPECT_EQ(files::ReadTextFile(one), "one");
  EXPECT_EQ(files::ReadTextFile(two), "two");
  removeAttachment(one);
  removeAttachment(two);
}

TEST_F(MailTransport, SendAdvancedMailTakesAddressesOrUserIds) {
  struct Case {
    const char* what;
    const char* recipient;
    const char* sender;
    bool sent;
    const char* to;
    const char* from;
  };
  // Either party may be given as an address, which is used as it stands, or as a user id, which is
  // replaced by that user's address. As in the cases above, a recipient without address means no
  // mail and no vote.
  const Case cases[] = {
      {"recipient address, sender user id", "someone@elsewhere.example", "carla", true, "<someone@elsewhere.example>",
       "carla@example.com"},
      {"recipient user id, sender address", "bruno", "noreply@example.com", true, "<bruno@example.com>",
       "noreply@example.com"},
      {"recipient without address", "erik", "carla", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    size_t before = mails().size();
    bool aborted = site().callVotesAbort([&] {
      // The same probe as for SendTandrelEmail: the abort vote survives just when nothing was
      // sent.
      foundation::MTS_SetAbort();
      SendAdvancedMail(c.recipient, c.sender, "Subject", "Body");
    });
    EXPECT_EQ(aborted, !c.sent);
    auto all = mails();
    ASSERT_EQ(all.size(), before + (c.sent ? 1 : 0));
    if (!c.sent) continue;
    auto mail = readMail(all.back());
    EXPECT_EQ(mail.to, c.to);
    EXPECT_EQ(mail.from, c.from);
    EXPECT_EQ(mail.cc, "");
    files::DeleteFile(all.back());
  }
}

}  // namespace
}  // namespace stovial::notifications
