// Incoming mail: the drop-directory reader on the reply fixtures, what it refuses to read, the
// order it lists a folder in, claims, the From header's address and the directory object.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "platform/automation.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/mail.h"
#include "platform/system.h"
#include "support/errors.h"

namespace stovial::mail {
namespace {

namespace fs = std::filesystem;
using testing::errorNumber;
using testing::requiredError;

const std::string kFixtures = std::string(STOVIAL_SOURCE_DIR) + "/tests/fixtures/workflow/mail/";
// The CR LF belongs to the constant, so a match also proves that nothing follows the code on its
// line. Replies hold the line either quoted behind "> " or bare.
const std::string kIdLine = "UAEIDCODE = 5E2D8A41C07B4F3996E1A2B3C4D5E6F7carla\r\n";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Gives each test its own temporary tree with a drop and an unprocessed folder, and a host in
// which the drop-directory object is registered. Messages are written with drop() and read back
// through an object created by its ProgID.
class DropFolder : public ::testing::Test {
 protected:
  DropFolder() : scope_(host_) {}
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so it needs a writable string, and root_ is
    // taken only after it has succeeded.
    std::string pattern = sys::tempFolder() + "stovial-drop-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    files::createFolders(root_ + "/drop");
    files::createFolders(root_ + "/unprocessed");
    registerDropDirectory(host_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // A message file in the drop folder, modified `age` seconds before a fixed time.
  std::string drop(const std::string& name, const std::string& bytes, int age = 0) {
    std::string path = root_ + "/drop/" + name;
    files::writeFileAtomically(path, bytes);
    // Whole seconds before one fixed moment keep the order independent of how fast the files are
    // written: age 30 sorts before age 10, and equal ages give exactly equal times. The two
    // entries are access and modification time.
    struct timespec times[2] = {{1767000000 - age, 0}, {1767000000 - age, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return path;
  }
  std::shared_ptr<IMessages> messages() {
    return CreateObjectAs<IDropDirectory>(kDropDirectoryProgId)->GetMessages(root_ + "/drop");
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    auto list = messages();
    for (int32_t i = 1; i <= list->Count(); ++i) out.push_back(files::fileName(list->Item(i)->path()));
    return out;
  }

  // Declared before scope_, which is built from it, so the host exists first and is destroyed
  // last.
  Host host_;
  HostScope scope_;
  std::string root_;
};

TEST(ReceivedMail, RepliesAreReadAsMailClientsWriteThem) {
  struct Case {
    const char* fixture;
    std::string from, subject;
    std::vector<std::string> inBody;
  };
  // Expected texts are UTF-8 whatever character set and transfer encoding the fixture uses. In the
  // second case the tab between name and address stays in From, and the comma inside the quotes
  // splits nothing.
  const Case cases[] = {
      {"plain_quoted.eml", "Carla Conti <carla@example.com>", "Approved", {"Fine with me.\r\n", "> " + kIdLine}},
      {"alternative_qp.eml",
       "\"Conti, Carla\"\t<carla@example.com>",
       "Rejected",
       {"Rejected: the paper is in stock.\r\n", "<requisitions@example.com> \r\n", "\r\n" + kIdLine,
        "BasketListing_WH.asp?mode=approval&view=review&ROLE=4\r\n"}},
      {"base64_lf.eml", "Carla Conti <carla@example.com>", "APPROVED", {"Grüße\r\n", "> " + kIdLine}},
      {"nested_multipart.eml",
       "Carla Conti <carla@example.com>",
       "Approved",
       {"Approved, see the attached offer.\r\n", "> " + kIdLine}},
      {"html_only.eml", "carla@example.com", "Approved", {"Approved \u2013 Grüße, Carla\r\n", kIdLine}},
      {"latin1_8bit.eml", "Carla Conti <carla@example.com>", "Approved", {"Grüße aus dem Büro.\r\n", "> " + kIdLine}},
      {"windows1252_qp.eml",
       "Carla Conti <carla@example.com>",
       "Rejected",
       {"Rejected \u2013 the budget of 500 \u20AC is spent.\r\n", "> " + kIdLine}},
      {"encoded_subject.eml", "Carla Contí <carla@example.com>", "Approved", {"> " + kIdLine}},
      {"short_ok.eml", "Carla Conti <carla@example.com>", "OK", {"OK\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    ReceivedMail mail = readMessage(files::readFile(kFixtures + c.fixture));
    EXPECT_EQ(mail.from, c.from);
    EXPECT_EQ(mail.subject, c.subject);
    for (const std::string& part : c.inBody)
      EXPECT_TRUE(contains(mail.textBody, part)) << part << "\n" << mail.textBody;
    // Every line ends in CR LF, the last one too.
    EXPECT_EQ(mail.textBody.substr(mail.textBody.size() - 2), "\r\n");
    // Looks from both sides: an LF needs a CR before it and a CR an LF after it, so a fixture with
    // LF line ends has to come out converted.
    for (size_t i = 0; i < mail.textBody.size(); ++i) {
      if (mail.textBody[i] == '\n') {
        EXPECT_TRUE(i > 0 && mail.textBody[i - 1] == '\r') << "bare LF at " << i;
      }
      if (mail.textBody[i] == '\r') {
        EXPECT_TRUE(i + 1 < mail.textBody.size() && mail.textBody[i + 1] == '\n') << "bare CR at " << i;
      }
    }
  }
}

TEST(ReceivedMail, HtmlOnlyMailGivesItsTextWithLineEndsAndEntities) {
  ReceivedMail mail = readMessage(files::readFile(kFixtures + "html_only.eml"));
  // "<div>...</div><div><br></div>": the end of the first div, the <br> and the end of the second.
  EXPECT_EQ(mail.textBody, "Approved \u2013 Grüße, Carla\r\n\r\n\r\nIdentification\r\n" + kIdLine +
                               "Requisition : 7 - AL\r\nTom & Jerry \u20AC \u263A\r\n");
  // Title, style and comment contents give no text, and the br inside the comment breaks no line.
  // An unknown entity stays as written, while &#0; names no usable character and becomes U+FFFD.
  EXPECT_EQ(readMessage("Content-Type: text/html\r\n\r\n<head><title>T</title><style>p{}</style></head>"
                        "<!-- <br> --><p>a<br/>b</p><ul><li>c</li></ul><table><tr><td>d</td></tr></table>&bogus; &#0;")
                .textBody,
            "a\r\nb\r\nc\r\nd\r\n&bogus; \uFFFD\r\n");
}

TEST(ReceivedMail, AnHtmlBodyOfTheLargestSizeReadsInLinearTime) {
  // Many comments, styles in upper case and ampersands without their ";" near the limit: each
  // used to search the rest of the body again, some minutes for one message.
  std::string html;
  while (html.size() < kMaxMessageBytes - 100) html += "<!--c--><STYLE>p{}</Style>&&&&a";
  // The steady clock is not moved by changes of the system time. Ten seconds is far more than one
  // pass needs; the bound is there to catch work that grows with the square of the size.
  auto started = std::chrono::steady_clock::now();
  ReceivedMail mail = readMessage("Content-Type: text/html\r\n\r\n" + html);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(mail.textBody.substr(0, 10), "&&&&a&&&&a");
  // Each repeated piece has 31 characters, of which the 8 of the comment and 18 of the style
  // element vanish and the 5 of "&&&&a" stay; 2 more are the closing CR LF.
  EXPECT_EQ(mail.textBody.size(), html.size() / 31 * 5 + 2);
  // An entity ends within ten characters, in any letter case of the tags around it.
  EXPECT_EQ(readMessage("Content-Type: text/html\r\n\r\n<SCRIPT>x</sCrIpT>&#x263A;&#x00000263A;").textBody,
            "\u263A&#x00000263A;\r\n");
}

TEST(ReceivedMail, AHeaderOfManyEncodedWordsReadsInLinearTime) {
  // Each word used to copy the rest of the header: minutes and gigabytes for one message.
  const std::string word = "=?utf-8?q?=C3=A9?= ";
  std::string words;
  while (words.size() < kMaxMessageBytes - 100) words += word;
  auto started = std::chrono::steady_clock::now();
  // The blanks between two encoded words are dropped, but the one before the plain y is kept,
  // which is why the expected text has no gaps between the letters and one blank before y.
  ReceivedMail mail = readMessage("From: a@b.c\r\nSubject: x " + words + "y\r\n\r\nbody");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  std::string expected = "x ";
  for (size_t i = 0; i < words.size() / word.size(); ++i) expected += "\u00E9";
  EXPECT_EQ(mail.subject, expected + " y");
}

TEST(ReceivedMail, TheTextIsTheFirstPlainPartThatIsNoAttachment) {
  // The first three parts are passed over: one is an attachment by its disposition, one carries a
  // name, one is a forwarded message that is not opened. The inner multipart is opened, and its
  // plain part wins although the HTML stands before it. The "=" at the line end is a soft break,
  // so "plain " and "text" join.
  const std::string message =
      "From: a@example.com\r\nContent-Type: multipart/mixed; boundary=outer\r\n\r\n"
      "--outer\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=a.txt\r\n\r\nattached\r\n"
      "--outer\r\nContent-Type: text/plain; name=b.txt\r\n\r\nnamed\r\n"
      "--outer\r\nContent-Type: message/rfc822\r\n\r\nSubject: x\r\n\r\nforwarded\r\n"
      "--outer\r\nContent-Type: multipart/alternative; boundary=inner\r\n\r\n"
      "--inner\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n"
      "--inner\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
      "plain =\r\ntext\r\n--inner--\r\n"
      "--outer--\r\n";
  EXPECT_EQ(readMessage(message).textBody, "plain text\r\n");
  // Without a plain part the first HTML part answers; without either the text is empty.
  EXPECT_EQ(readMessage("Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\nContent-Type: text/html\r\n\r\n"
                        "<p>only html</p>\r\n--b--\r\n")
                .textBody,
            "only html\r\n");
  // No text part means an empty string, without the CR LF that other bodies end in.
  EXPECT_EQ(readMessage("Content-Type: application/pdf\r\n\r\n%PDF").textBody, "");
}

TEST(ReceivedMail, HeadersAreUnfoldedAndGivenRaw) {
  ReceivedMail mail = readMessage(
      "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\r\n =?UTF-8?Q?_aus?= Rom\r\nX-Empty:\r\nauto-submitted: "
      "auto-replied\n\nbody");
  // Decoded, the fold between the two encoded words vanishes and the underscore becomes the blank
  // before "aus".
  EXPECT_EQ(mail.subject, "Grüße aus Rom");
  // header() only unfolds: the line break goes, the blank that began the next line stays, and the
  // encoded words are left as sent.
  EXPECT_EQ(mail.header("Subject"), "=?UTF-8?Q?Gr=C3=BC=C3=9Fe?= =?UTF-8?Q?_aus?= Rom");
  EXPECT_EQ(mail.header("AUTO-SUBMITTED"), "auto-replied");
  // An empty field and an absent one both give an empty string, so header() cannot tell them
  // apart.
  EXPECT_EQ(mail.header("X-Empty"), "");
  EXPECT_EQ(mail.header("Missing"), "");
  EXPECT_EQ(mail.textBody, "body\r\n");
  // An encoded word in a character set nobody knows gives its bytes.
  EXPECT_EQ(readMessage("Subject: =?x-martian?Q?hello?=\r\n\r\n").subject, "hello");
}

TEST(ReceivedMail, MalformedMessagesAndUnknownCharacterSetsRaiseTheirReason) {
  struct Case {
    const char* what;
    std::string message, reason;
  };
  // Each reason is a piece of the description, since all cases share one error number. An unknown
  // character set raises for a body, whereas in an encoded header word it only leaves the bytes
  // undecoded.
  const Case cases[] = {
      {"no header", "\r\nbody", "no header"},
      {"a continuation first", " folded\r\nSubject: x\r\n\r\n", "begins with a continuation line"},
      {"a line that is no header", "Subject: x\r\nno colon here\r\n\r\nbody", "has no field name"},
      {"no boundary", "Content-Type: multipart/mixed\r\n\r\n--x\r\n", "has no boundary"},
      {"a boundary never found", "Content-Type: multipart/mixed; boundary=x\r\n\r\nno parts at all\r\n", "malformed"},
      {"an unknown transfer encoding", "Content-Transfer-Encoding: x-uuencode\r\n\r\nbegin 644 a\r\n",
       "unknown transfer encoding x-uuencode"},
      {"an unknown character set", "Content-Type: text/plain; charset=x-martian\r\n\r\nhello\r\n",
       "unknown character set: x-martian"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AutomationError e = requiredError([&] { readMessage(c.message); });
    EXPECT_EQ(e.number(), kMessageError);
    EXPECT_TRUE(contains(e.description(), c.reason)) << e.description();
  }
}

TEST_F(DropFolder, ListsTheEmlEntriesOldestFirstAsTheFolderStandsWhenAsked) {
  drop("c.eml", "Subject: c\r\n\r\n", 30);
  drop("b.eml", "Subject: b\r\n\r\n", 10);
  drop("a.eml", "Subject: a\r\n\r\n", 10);  // as old as b: the name decides
  drop("d.EML", "Subject: d\r\n\r\n", 5);
  // This file and notes.txt are older than c.eml, so either would head the list if the extension
  // test let it through.
  drop("~x.eml.0A1B.part", "Subject: half written\r\n\r\n", 40);
  drop("notes.txt", "no mail", 40);
  auto list = messages();
  drop("e.eml", "Subject: e\r\n\r\n", 60);  // arrives after the listing
  std::vector<std::string> listed;
  for (int32_t i = 1; i <= list->Count(); ++i) listed.push_back(list->Item(i)->Subject());
  EXPECT_EQ(listed, (std::vector<std::string>{"c", "a", "b", "d"}));
  // Numbering starts at 1, so with four items both 0 and 5 are out of range.
  EXPECT_EQ(errorNumber([&] { list->Item(0); }), vberr::kSubscriptOutOfRange);
  EXPECT_EQ(errorNumber([&] { list->Item(5); }), vberr::kSubscriptOutOfRange);
  EXPECT_EQ(names(), (std::vector<std::string>{"e.eml", "c.eml", "a.eml", "b.eml", "d.EML"}));
  EXPECT_EQ(errorNumber([&] { CreateObjectAs<IDropDirectory>(kDropDirectoryProgId)->GetMessages(root_ + "/none"); }),
            files::err::kPathNotFound);
}

TEST_F(DropFolder, WhatIsNoRegularFileOrTooLargeIsReadAsNoMessage) {
  fs::create_directory(root_ + "/drop/folder.eml");
  // Nothing ever writes to this FIFO, so a reader that opened it and waited would hang the test.
  ASSERT_EQ(mkfifo((root_ + "/drop/fifo.eml").c_str(), 0600), 0);
  // Not an .eml entry, so its text can be reached only through the link made next.
  drop("target.txt", "Subject: secret\r\n\r\n");
  fs::create_symlink(root_ + "/drop/target.txt", root_ + "/drop/link.eml");
  drop("large.eml", "Subject: large\r\n\r\n" + std::string(kMaxMessageBytes, 'x'));
  // The header takes 18 bytes, so this file ends one byte below kMaxMessageBytes and is still
  // read, while large.eml is 18 bytes above it.
  drop("limit.eml", "Subject: limit\r\n\r\n" + std::string(kMaxMessageBytes - 19, 'x'));
  auto list = messages();
  // All five .eml entries are listed whatever they are; the refusal comes when one is read.
  // target.txt is not counted.
  ASSERT_EQ(list->Count(), 5);
  for (int32_t i = 1; i <= list->Count(); ++i) {
    MessagePtr message = list->Item(i);
    std::string name = files::fileName(message->path());
    SCOPED_TRACE(name);
    if (name == "limit.eml") {
      EXPECT_EQ(message->Subject(), "limit");
      continue;
    }
    AutomationError e = requiredError([&] { message->TextBody(); });
    EXPECT_EQ(e.number(), kMessageError);
    const char* reason = name == "folder.eml" ? "it is a folder"
                         : name == "fifo.eml" ? "it is a FIFO"
                         : name == "link.eml" ? "symbolic link"
                                              : "more than 1048576 bytes";
    EXPECT_TRUE(contains(e.description(), reason)) << e.description();
  }
}

TEST_F(DropFolder, AClaimedMessageIsReadWhereItWasMovedAndAGoneOneIsNoClaim) {
  drop("one.eml", "From: a@example.com\r\nSubject: one\r\n\r\ntext\r\n", 20);
  drop("two.eml", "Subject: two\r\n\r\n", 10);
  auto list = messages();
  // Both items are fetched before a file moves or vanishes, so each Claim starts from the path
  // found at listing time.
  MessagePtr one = list->Item(1), two = list->Item(2);
  ASSERT_TRUE(one->Claim(root_ + "/unprocessed"));
  EXPECT_EQ(one->path(), root_ + "/unprocessed/one.eml");
  EXPECT_FALSE(files::FileExists(root_ + "/drop/one.eml"));
  // Claim has changed path(), and the reads that follow have to work from there because the old
  // file is gone.
  EXPECT_EQ(one->Subject(), "one");
  EXPECT_EQ(one->Header("From"), "a@example.com");
  one->Delete();
  EXPECT_FALSE(files::FileExists(root_ + "/unprocessed/one.eml"));
  // A second Delete is an error, unlike Claim, which answers false for a file that is gone.
  EXPECT_EQ(errorNumber([&] { one->Delete(); }), files::err::kFileNotFound);

  // Another reader took it first.
  fs::remove(root_ + "/drop/two.eml");
  EXPECT_FALSE(two->Claim(root_ + "/unprocessed"));

  // The collection's own Delete removes the file and the item.
  drop("three.eml", "Subject: three\r\n\r\n");
  list = messages();
  ASSERT_EQ(list->Count(), 1);
  list->Delete(1);
  EXPECT_EQ(list->Count(), 0);
  EXPECT_FALSE(files::FileExists(root_ + "/drop/three.eml"));
}

TEST_F(DropFolder, MembersAreReachedByName) {
  drop("one.eml", "From: a@example.com\r\nSubject: one\r\n\r\ntext\r\n");
  // The members are called through invoke(), which the typed tests above never do; objects come
  // back inside a Variant and are unpacked with as().
  auto reader = CreateObject(kDropDirectoryProgId);
  Variant list = reader->invoke("GetMessages", {Variant(root_ + "/drop")});
  auto messages = list.as<AutomationObject>();
  EXPECT_EQ(messages->invoke("Count", {}).toInt32(), 1);
  auto message = messages->invoke("Item", {Variant(1)}).as<AutomationObject>();
  EXPECT_EQ(message->invoke("From", {}).toText(), "a@example.com");
  EXPECT_EQ(message->invoke("Subject", {}).toText(), "one");
  EXPECT_EQ(message->invoke("TextBody", {}).toText(), "text\r\n");
  EXPECT_EQ(message->invoke("Header", {Variant("from")}).toText(), "a@example.com");
}

TEST(MailboxAddress, TheOneMailboxOfAFromHeaderGivesItsAddress) {
  // Exactly one of address and problem is filled: a failure gives an empty address and a text that
  // contains problem.
  struct Case {
    std::string from, address, problem;
  };
  // The header is taken apart before encoded words are decoded: the sixth name decodes to a comma
  // and an address in angle brackets, which would otherwise read as a second mailbox. Quoted
  // strings and comments, nested ones too, hide such characters in the same way.
  const Case cases[] = {
      {"carla@example.com", "carla@example.com", ""},
      {"  carla@example.com  ", "carla@example.com", ""},
      {"Carla Conti <carla@example.com>", "carla@example.com", ""},
      {"\"Conti, Carla\" <carla@example.com>", "carla@example.com", ""},
      {"\"Carla <boss@example.com>\" <carla@example.com>", "carla@example.com", ""},
      {"=?UTF-8?Q?Conti=2C_Carla_=3Cboss=40example.com=3E?= <carla@example.com>", "carla@example.com", ""},
      {"carla@example.com (Carla Conti, office)", "carla@example.com", ""},
      {"Carla (the (nested) boss) <carla@example.com>", "carla@example.com", ""},
      {"<carla@example.com>", "carla@example.com", ""},
      {"carla", "", "has no \"@\""},
      {"Carla Conti", "", "has no \"@\""},
      {"", "", "no address"},
      {"<>", "", "no address"},
      {"a@example.com, b@example.com", "", "more than one mailbox"},
      {"A <a@example.com>, B <b@example.com>", "", "more than one mailbox"},
      {"<a@example.com> <b@example.com>", "", "more than one address in angle brackets"},
      {"team: a@example.com;", "", "a group"},
      {"<a@b@example.com>", "", "more than one \"@\""},
      {"<@example.com>", "", "lacks its local part or its domain"},
      {"<carla@>", "", "lacks its local part or its domain"},
      {"<carla @example.com>", "", "holds a blank"},
      {"<carla;x@example.com>", "", "holds \",\" or \";\""},
      {"<carla\x01@example.com>", "", "control character"},
      {"<carla@example.com", "", "angle bracket is not closed"},
      {"\"Carla <carla@example.com>", "", "quoted string is not closed"},
      {"(Carla <carla@example.com>", "", "comment is not closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    std::string problem;
    EXPECT_EQ(mailboxAddress(c.from, problem), c.address);
    if (c.problem.empty())
      EXPECT_EQ(problem, "");
    else
      EXPECT_TRUE(contains(problem, c.problem)) << problem;
  }
}

TEST_F(DropFolder, TheDirectoryObjectNamesTheDropFolderOfAServersSmtpService) {
  // The server name in the path picks the setting: main leads to mail.drop.main.
  host_.setSetting("mail.drop.main", root_ + "/drop");
  auto directory = bindDirectoryObject("IIS://main/SMTPSVC/1");
  EXPECT_EQ(directory->invoke("DropDirectory", {}).toText(), root_ + "/drop");
  EXPECT_EQ(bindDirectoryObject("iis://main/smtpsvc/1")->invoke("DropDirectory", {}).toText(), root_ + "/drop");
  // Refused in turn for an unset server, an empty one, one segment too many, another service,
  // another scheme and no scheme at all. The error comes while binding, before DropDirectory could
  // be asked.
  for (const char* path : {"IIS://other/SMTPSVC/1", "IIS:///SMTPSVC/1", "IIS://a/b/SMTPSVC/1", "IIS://main/W3SVC/1",
                           "LDAP://main/SMTPSVC/1", "main"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(errorNumber([&] { bindDirectoryObject(path); }), kBadDirectoryPath);
  }
  EXPECT_TRUE(contains(requiredError([&] { bindDirectoryObject("IIS://other/SMTPSVC/1"); }).description(),
                       "no host setting mail.drop.other"));
}

}  // namespace
}  // namespace stovial::mail
