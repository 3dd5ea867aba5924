/*
 * Checks how mails are composed, written into a pickup folder and tied to the transaction that
 * sent them. Messages come from composeMessage, from deliver or from the mail object; they are
 * read back with Poco's parser and partly compared as raw text, so both the octets and their
 * reading are covered. Each fixture makes a temporary folder, points its host's pickup setting at
 * it and registers the mail object. Inside a transaction a mail first lies in the folder under a
 * temporary name and takes its ".eml" name after the commit. The closing tests put control
 * characters, invalid UTF-8 and overlong texts into header values.
 */
#include "platform/mail.h"

#include <Poco/Net/MailMessage.h>
#include <Poco/Net/MailRecipient.h>
#include <Poco/Net/MessageHeader.h>
#include <Poco/Net/PartHandler.h>
#include <Poco/StreamCopier.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "platform/automation.h"
#include "platform/files.h"
#include "platform/system.h"

namespace stovial::mail {
namespace {

namespace fs = std::filesystem;

struct ReadPart {
  std::string contentType;
  std::string disposition;
  std::string content;
};

// Poco calls handlePart for the parts in the order of the message while read is running, so
// parts[0] is the body text and the attachment follows. The content is copied because the stream
// belongs to the parser.
class CollectParts : public Poco::Net::PartHandler {
 public:
  void handlePart(const Poco::Net::MessageHeader& header, std::istream& stream) override {
    ReadPart part;
    part.contentType = header.get("Content-Type", "");
    part.disposition = header.get("Content-Disposition", "");
    Poco::StreamCopier::copyToString(stream, part.content);
    parts.push_back(std::move(part));
  }
  std::vector<ReadPart> parts;
};

class Mail : public ::testing::Test {
 protected:
  Mail() : scope_(host_) {}
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the string has to be writable. Afterwards it
    // holds the name of the folder created.
    std::string pattern = sys::tempFolder() + "stovial-mail-XXXXXX";
    // A fatal failure in SetUp keeps the test body from running, so no test works without its
    // folder.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    files::createFolders(root_ + "/pickup");
    host_.setSetting(kPickupFolderSetting, root_ + "/pickup");
    registerNewMail(host_);
  }
  void TearDown() override {
    // With an error code remove_all reports failure instead of throwing, so cleaning up can't turn
    // a finished test into an error.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::vector<std::string> pickup() const { return files::listFiles(root_ + "/pickup"); }
  // Uses EXPECT because a fatal assertion works only in a function that returns void. The test for
  // an empty list is therefore needed: without it names[0] would be read after the failed
  // expectation.
  std::string onlyMessage() const {
    auto names = pickup();
    EXPECT_EQ(names.size(), 1u);
    return names.empty() ? std::string() : files::readFile(root_ + "/pickup/" + names[0]);
  }

  Host host_;
  HostScope scope_;
  std::string root_;
};

TEST_F(Mail, SendWritesOneMimeMessageIntoThePickupFolder) {
  auto mail = CreateObjectAs<INewMail>(kNewMailProgId);
  mail->From("requisitions@example.com");
  mail->To("alice@example.com");
  // An empty copy list must leave out the header altogether, which the check for "Cc" below
  // confirms.
  mail->Cc("");
  mail->Subject("Genehmigungsanfrage [Anforderung : 12 - AL] Grüße");
  mail->Body(Variant("Line one\r\nZeile zwei: äöü ß"));
  mail->BodyFormat(1);
  mail->MailFormat(0);
  mail->Send();

  std::string text = onlyMessage();
  EXPECT_NE(text.find("MIME-Version: 1.0"), std::string::npos);
  // Only the word that needs it is encoded, and the ASCII words before it stay readable. In UTF-8
  // ü is C3 BC and ß is C3 9F, which gives Gr=C3=BC=C3=9Fe.
  EXPECT_NE(text.find("Subject: Genehmigungsanfrage [Anforderung : 12 - AL] =?UTF-8?Q?Gr=C3=BC=C3=9Fe?="),
            std::string::npos);
  std::istringstream in(text);
  Poco::Net::MailMessage message;
  message.read(in);
  EXPECT_EQ(message.getSender(), "requisitions@example.com");
  EXPECT_EQ(message.getSubject(), "Genehmigungsanfrage [Anforderung : 12 - AL] Grüße");
  EXPECT_EQ(message.get("To"), "<alice@example.com>");
  EXPECT_FALSE(message.has("Cc"));
  EXPECT_EQ(message.getContentType(), "text/plain; charset=UTF-8");
  EXPECT_EQ(message.getContent(), "Line one\r\nZeile zwei: äöü ß");
  for (const auto& name : pickup()) EXPECT_EQ(fs::path(name).extension(), ".eml");
}

TEST_F(Mail, CopiesAndSeveralRecipientsBecomeRecipientsOfTheirKind) {
  OutgoingMail m;
  m.from = "a@example.com";
  // Recipients are separated by semicolons, and the blank after one doesn't become part of the
  // address: two entries are expected from this string.
  m.to = "b@example.com; c@example.com";
  m.cc = "d@example.com";
  m.subject = "s";
  m.body = "b";
  std::istringstream in(composeMessage(m));
  Poco::Net::MailMessage message;
  message.read(in);
  EXPECT_EQ(message.get("To"), "<b@example.com>, <c@example.com>");
  EXPECT_EQ(message.get("Cc"), "<d@example.com>");
}

TEST_F(Mail, AttachmentsCarryTheFileNameAndAreReadWhenSent) {
  std::string path = root_ + "/alice_bruno.txt";
  files::CreateTextFile(path, "Positionen: ä");
  auto mail = CreateObjectAs<INewMail>(kNewMailProgId);
  mail->From("requisitions@example.com");
  mail->To("bruno@example.com");
  mail->Subject("With attachment");
  mail->Body(Variant("See the file."));
  mail->AttachFile(path, Variant::missing(), Variant::missing());
  mail->Send();
  files::DeleteFile(path);  // as the sender does after sending

  std::istringstream in(onlyMessage());
  Poco::Net::MailMessage message;
  CollectParts parts;
  message.read(in, parts);
  EXPECT_TRUE(message.isMultipart());
  // Fatal, because the lines below index both parts.
  ASSERT_EQ(parts.parts.size(), 2u);
  EXPECT_EQ(parts.parts[0].contentType, "text/plain; charset=UTF-8");
  EXPECT_EQ(parts.parts[0].content, "See the file.");
  EXPECT_NE(parts.parts[1].disposition.find("alice_bruno.txt"), std::string::npos);
  EXPECT_NE(parts.parts[1].contentType.find("UTF-16"), std::string::npos);
  // The text file is stored as UTF-16 with a byte order mark. substr(2) drops the two octets of
  // the mark before the rest is converted back.
  EXPECT_EQ(files::utf16leToUtf8(parts.parts[1].content.substr(2)), "Positionen: ä");
}

TEST_F(Mail, SubjectsReadBackTheSameWhetherDecodersKeepOrDropBlanksBetweenEncodedWords) {
  // Blanks between two adjacent encoded words are dropped by a decoder that follows the standard,
  // while Poco's keeps them. For "Grüße Zürich ä", where every word needs encoding, a bare blank
  // between encoded words would vanish in one reading, so the composer has to produce a form that
  // both read alike. The last subject contains text that looks like an encoded word and must come
  // back literally.
  for (const std::string& subject :
       {std::string("plain"), std::string("Grüße"), std::string("Grüße aus Zürich"), std::string("Grüße Zürich ä"),
        std::string("Eine sehr lange Betreffzeile über Genehmigungen, die umbrochen wird, äöü und noch mehr Text "
                    "dahinter, damit sie lang genug ist"),
        std::string("Fragen? =?keine?= Ä_b")}) {
    OutgoingMail m;
    m.from = "a@example.com";
    m.to = "b@example.com";
    m.subject = subject;
    std::string text = composeMessage(m);
    std::istringstream in(text);
    Poco::Net::MailMessage message;
    message.read(in);
    EXPECT_EQ(message.getSubject(), subject);  // this reader keeps the blanks
    // Nine is the length of "Subject: ", so start points at the first octet of the value.
    size_t start = text.find("Subject: ") + 9;
    std::string raw = text.substr(start, text.find("\r\n", start) - start);
    EXPECT_EQ(decodeHeaderText(raw), subject);  // the standard's reading drops them
  }
}

TEST_F(Mail, HeaderValuesCannotInjectHeaders) {
  OutgoingMail m;
  m.from = "a@example.com";
  // The words may survive inside the value. What must not appear is a line that begins with them,
  // after a CRLF or after a bare LF.
  m.to = "b@example.com\r\nBcc: evil@example.com";
  m.subject = "hello\r\nBcc: evil@example.com";
  m.body = "x";
  std::string text = composeMessage(m);
  EXPECT_EQ(text.find("\r\nBcc:"), std::string::npos);
  EXPECT_EQ(text.find("\nBcc:"), std::string::npos);
}

TEST_F(Mail, FurtherHeadersAreWrittenOnceWithoutControlCharacters) {
  auto mail = CreateObjectAs<INewMail>(kNewMailProgId);
  mail->From("a@example.com");
  mail->To("b@example.com");
  mail->Value("Auto-Submitted", "auto-generated");
  mail->Value("auto-submitted", "auto-replied");  // replaces the first
  mail->Value("X-Note", "one\r\nBcc: evil@example.com");
  mail->Send();
  std::string text = onlyMessage();
  std::istringstream in(text);
  Poco::Net::MailMessage message;
  message.read(in);
  EXPECT_EQ(message.get("Auto-Submitted", ""), "auto-replied");
  EXPECT_EQ(text.find("auto-generated"), std::string::npos);
  // CR and LF are replaced one by one, hence the two blanks.
  EXPECT_EQ(message.get("X-Note", ""), "one  Bcc: evil@example.com");
  EXPECT_EQ(text.find("\nBcc:"), std::string::npos);

  // Two kinds of name are refused: headers that the composer writes itself, in whatever case, and
  // names that are no valid header name because they are empty or contain a blank, a colon or
  // octets outside ASCII.
  for (const char* name : {"Subject", "content-type", "From", "Message-ID", "", "Bad Name", "Bad:Name", "X-\xC3\xA4"}) {
    SCOPED_TRACE(name);
    OutgoingMail m;
    m.from = "a@example.com";
    m.to = "b@example.com";
    m.headers = {{name, "value"}};
    EXPECT_THROW(composeMessage(m), AutomationError);
  }
}

TEST_F(Mail, FailuresAreClearErrors) {
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  // The mail is captured by value, since the action runs later in the loop and not here.
  auto send = [](OutgoingMail m) { return [m] { deliver(m); }; };
  OutgoingMail noSender;
  noSender.to = "b@example.com";
  OutgoingMail noRecipient;
  noRecipient.from = "a@example.com";
  // Separators and blanks alone make a text that isn't empty but names no recipient.
  noRecipient.to = "  ; ";
  std::vector<Case> cases =
      {
          {"no sender", send(noSender)},
          {"no recipient", send(noRecipient)},
          {"missing attachment",
           [&] { CreateObjectAs<INewMail>(kNewMailProgId)->AttachFile(root_ + "/none.txt", Variant(), Variant()); }},
          {"sent twice",
           [] {
    auto mail = CreateObjectAs<INewMail>(kNewMailProgId);
    mail->From("a@example.com");
    mail->To("b@example.com");
    mail->Send();
    mail->Send();
           }},
          {"no pickup folder",
           [&] {
    // This case comes last because it leaves the host pointing at a folder that doesn't exist. A
    // case after it would fail for that reason and prove nothing.
    host_.setSetting(kPickupFolderSetting, root_ + "/missing");
    OutgoingMail m;
    m.from = "a@example.com";
    m.to = "b@example.com";
    deliver(m);
           }},
                    };
  for (const auto& c : cases) EXPECT_THROW(c.act(), AutomationError) << c.what;
}

// Uses a host of its own, as the fixture's host already has the setting. With neither setting
// there is no folder to fall back on and an error is raised; the site gives a default; the
// explicit setting wins over it.
TEST_F(Mail, ThePickupFolderDefaultsToTheSitesMailFolder) {
  Host other;
  HostScope scope(other);
  EXPECT_THROW(pickupFolder(), AutomationError);
  other.setSetting("site", "/srv/site");
  EXPECT_EQ(pickupFolder(), "/srv/site/mail/pickup");
  other.setSetting(kPickupFolderSetting, "/var/pickup");
  EXPECT_EQ(pickupFolder(), "/var/pickup");
}

TEST_F(Mail, LateBoundCallsReachTheMembers) {
  auto mail = CreateObject(kNewMailProgId);
  mail->invoke("From", {Variant("a@example.com")});
  // Written in lower case on purpose: late-bound member names are matched without regard to case.
  mail->invoke("to", {Variant("b@example.com")});
  mail->invoke("Subject", {Variant("late")});
  mail->invoke("Body", {Variant("bound")});
  mail->invoke("BodyFormat", {Variant(int32_t{1})});
  mail->invoke("MailFormat", {Variant(int32_t{0})});
  mail->invoke("Value", {Variant("Auto-Submitted"), Variant("auto-replied")});
  mail->invoke("Send", {});
  std::istringstream in(onlyMessage());
  Poco::Net::MailMessage message;
  message.read(in);
  EXPECT_EQ(message.getSubject(), "late");
  EXPECT_EQ(message.getContent(), "bound");
  EXPECT_EQ(message.get("Auto-Submitted", ""), "auto-replied");
}

}  // namespace
}  // namespace stovial::mail

namespace stovial::mail {
namespace {

namespace fs = std::filesystem;

// A configured class whose operation runs a test's body.
class Call : public Component {
 public:
  void run(const std::function<void()>& body) {
    // Lets the body run with this object's context and transaction in force, which the mails sent
    // from it depend on.
    return inCall(*this, [&] { body(); });
  }
};

// Enlisted in a transaction: records whether it committed (and, when asked, how many mails
// were out by then).
class Journal : public TransactionResource {
 public:
  // The counter is a function so that it is evaluated at the moment of the commit. A number taken
  // when the resource is enlisted would say nothing about what had left by then.
  explicit Journal(std::vector<std::string>& journal, std::function<size_t()> mailsOut = nullptr)
      : journal_(journal), mailsOut_(std::move(mailsOut)) {}
  void commit() override {
    journal_.push_back(mailsOut_ ? "commit with " + std::to_string(mailsOut_()) + " mails out" : "commit");
  }
  void rollback() override { journal_.push_back("rollback"); }

 private:
  std::vector<std::string>& journal_;
  std::function<size_t()> mailsOut_;
};

// The extension is the one mark that tells a mail that has left from one still held back.
bool isMailFile(const std::string& name) { return fs::path(name).extension() == ".eml"; }

// The mail's file names in the order they appear under their ".eml" names in a folder.
class RenameWatch {
 public:
  // Non-blocking, so that reading an empty queue returns at once and movedIn can stop. IN_MOVED_TO
  // also reports renames within the folder, whereas creating a file under its temporary name
  // causes no event.
  explicit RenameWatch(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK)) {
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
  }
  ~RenameWatch() {
    if (fd_ >= 0) close(fd_);
  }
  // The object owns the descriptor. A copy would close the same number a second time.
  RenameWatch(const RenameWatch&) = delete;
  RenameWatch& operator=(const RenameWatch&) = delete;
  bool ok() const { return fd_ >= 0; }

  // Empties the queue, so each call returns the names that arrived since the one before. The
  // kernel queues events in the order they happened, which lets a test compare the order of the
  // renames.
  std::vector<std::string> movedIn() {
    std::vector<std::string> names;
    // The buffer is read as inotify_event records below and so needs their alignment.
    alignas(inotify_event) char buffer[16384];
    for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // The length includes the zero octets that pad the name. Building the string from the
        // pointer stops at the first of them.
        if (event->len > 0) names.emplace_back(event->name);
        // Records vary in size: the fixed part is followed by as many octets as len says, and the
        // next record starts right after.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return names;
  }

 private:
  int fd_;
};

// Adds to the mail setup a component that starts a transaction and one that has none, and collects
// what is reported to the operator. Tests compare sent, the mails under their final names, with
// held, the files still waiting for a commit.
class MailAtCommit : public ::testing::Test {
 protected:
  MailAtCommit() : scope_(host_) {}
  void SetUp() override {
    std::string pattern = sys::tempFolder() + "stovial-mail-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    pickup_ = root_ + "/pickup";
    files::createFolders(pickup_);
    host_.setSetting(kPickupFolderSetting, pickup_);
    registerNewMail(host_);
    host_.registry().add("Test.Root", TransactionAttribute::Requires, [] { return std::make_shared<Call>(); });
    host_.registry().add("Test.Plain", TransactionAttribute::None, [] { return std::make_shared<Call>(); });
    host_.setOperatorReport(
        [this](const std::string& source, const std::string& message) { reports_.push_back(source + ": " + message); });
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Runs `body` as the operation of a new transaction root.
  void inRoot(const std::function<void()>& body) { CreateObjectAs<Call>("Test.Root")->run(body); }
  // Runs `body` in a call of a component without a transaction attribute, created through the
  // running call's context when there is one.
  void inPlainCall(const std::function<void()>& body) {
    // A context exists only inside a call. The test for it lets this helper work outside a
    // transaction too.
    auto context = GetObjectContext();
    auto object = context ? context->CreateInstance("Test.Plain") : CreateObject("Test.Plain");
    std::dynamic_pointer_cast<Call>(object)->run(body);
  }
  // Valid only while a call is running. It votes for the object whose call that is, which within a
  // unit's body decides the unit.
  void abort() { GetObjectContext()->SetAbort(); }

  // For deliver and composeMessage, which take the mail as plain data; send goes through the mail
  // object. Tests use both ways because both must follow the transaction.
  static OutgoingMail message(const std::string& subject) {
    OutgoingMail m;
    m.from = "requisitions@example.com";
    m.to = "alice@example.com";
    m.subject = subject;
    m.body = "body of " + subject;
    return m;
  }
  // Sends through the mail object.
  void send(const std::string& subject) {
    auto mail = CreateObjectAs<INewMail>(kNewMailProgId);
    mail->From("requisitions@example.com");
    mail->To("alice@example.com");
    mail->Subject(subject);
    mail->Body(Variant("body"));
    mail->Send();
  }

  // The subjects of the ".eml" files, sorted.
  std::vector<std::string> sent() const {
    std::vector<std::string> subjects;
    for (const auto& name : files::listFiles(pickup_)) {
      if (!isMailFile(name)) continue;
      std::istringstream in(files::readFile(pickup_ + "/" + name));
      Poco::Net::MailMessage m;
      m.read(in);
      subjects.push_back(m.getSubject());
    }
    // Sorted because the order of a folder listing isn't the order of sending. The order in which
    // mails leave has a test of its own.
    std::sort(subjects.begin(), subjects.end());
    return subjects;
  }
  // The files of the pickup folder that are not mails yet.
  std::vector<std::string> held() const {
    std::vector<std::string> names;
    for (const auto& name : files::listFiles(pickup_))
      if (!isMailFile(name)) names.push_back(name);
    return names;
  }

  Host host_;
  HostScope scope_;
  std::string root_, pickup_;
  std::vector<std::string> reports_;
};

// One table covers who decides over a mail: nobody outside a transaction, otherwise the innermost
// transaction around the send. Each case also checks that nothing is left behind, neither a mail
// that should have gone nor a temporary file after a rollback.
TEST_F(MailAtCommit, AMailLeavesWithTheTransactionThatSentIt) {
  using Subjects = std::vector<std::string>;
  auto outside = [&] {
    send("plain");
    EXPECT_EQ(sent(), Subjects{"plain"});
  };
  auto rootCommits = [&] {
    inRoot([&] {
      send("a");
      deliver(message("b"));
      // Both files are already written at this point, so a problem with writing shows up in the
      // send. They merely lack the name under which they count as mails.
      EXPECT_EQ(held().size(), 2u);
      EXPECT_TRUE(sent().empty());
    });
  };
  auto rootVotesAbort = [&] {
    inRoot([&] {
      send("a");
      abort();
    });
  };
  auto rootFails = [&] {
    EXPECT_THROW(inRoot([&] {
                   send("a");
                   throw AutomationError(5, "test", "boom");
                 }),
                 AutomationError);
  };
  auto throughAComponentWithoutTransaction = [&] {
    inRoot([&] {
      // The component has no transaction of its own, yet its mail waits for the root. If it left
      // at once, the root's abort below couldn't take it back.
      inPlainCall([&] { send("inner"); });
      EXPECT_EQ(held().size(), 1u);
      abort();
    });
    inRoot([&] { inPlainCall([&] { deliver(message("kept")); }); });
  };
  auto unitCommitsOuterRollsBack = [&] {
    inRoot([&] {
      runInNewTransaction([&] { send("unit"); });
      // The unit's mail is out while the root is still running, so the root's later abort can't
      // recall it.
      EXPECT_EQ(sent(), Subjects{"unit"});
      send("outer");
      abort();
    });
  };
  auto unitRollsBackOuterCommits = [&] {
    inRoot([&] {
      send("outer");
      EXPECT_THROW(runInNewTransaction([&] {
                     // Combines both rules: the call without a transaction runs inside a unit, so
                     // the mail falls with the unit and not with the root.
                     inPlainCall([&] { send("failed unit"); });
                     throw AutomationError(5, "test", "item failed");
                   }),
                   AutomationError);
      EXPECT_FALSE(runInNewTransaction([&] {
        send("voted unit");
        abort();
      }));
      // Of the three mails sent only "outer" is left. The two failed units removed theirs as they
      // ended.
      EXPECT_EQ(held().size(), 1u);
    });
  };
  auto innerRootOfItsOwn = [&] {
    inRoot([&] {
      // The inner root is created without the caller's context and so has a transaction of its
      // own.
      inRoot([&] { send("own"); });
      EXPECT_EQ(sent(), Subjects{"own"});
      send("outer");
      abort();
    });
  };
  struct Case {
    const char* what;
    std::function<void()> act;
    Subjects sent;
  };
  const Case cases[] = {
      {"outside any transaction, at once", outside, {"plain"}},
      {"the root commits", rootCommits, {"a", "b"}},
      {"the root votes abort", rootVotesAbort, {}},
      {"an error leaves the root", rootFails, {}},
      {"sent in a call of a component without a transaction", throughAComponentWithoutTransaction, {"kept"}},
      {"a unit commits, its outer call rolls back", unitCommitsOuterRollsBack, {"unit"}},
      {"a unit rolls back, its outer call commits", unitRollsBackOuterCommits, {"outer"}},
      {"a root of its own inside commits on its own", innerRootOfItsOwn, {"own"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one folder, so what an earlier case sent has to go before the next one
    // counts.
    for (const auto& name : files::listFiles(pickup_)) files::DeleteFile(pickup_ + "/" + name);
    c.act();
    EXPECT_EQ(sent(), c.sent);
    EXPECT_TRUE(held().empty());
  }
  EXPECT_TRUE(reports_.empty());
}

TEST_F(MailAtCommit, MailsTakeTheirNamesAfterTheDatabaseCommitInTheOrderSent) {
  RenameWatch watch(pickup_);
  ASSERT_TRUE(watch.ok());
  std::vector<std::string> journal, names;
  inRoot([&] {
    // deliver already returns the final name, although the file doesn't carry it yet. That is what
    // the recorded renames are compared with.
    for (int i = 0; i < 5; ++i) names.push_back(files::fileName(deliver(message("mail " + std::to_string(i)))));
    // Enlisted after the mails were sent, committed before they leave.
    currentTransaction()->enlist("db", std::make_shared<Journal>(journal, [&] { return sent().size(); }));
    for (const auto& name : held()) {
      EXPECT_EQ(name.front(), '~') << name;
      EXPECT_EQ(fs::path(name).extension(), ".part") << name;
    }
    EXPECT_EQ(held().size(), 5u);
    // Writing the five temporary files causes no rename, so the events read after the call belong
    // to the commit alone.
    EXPECT_TRUE(watch.movedIn().empty());
  });
  EXPECT_EQ(journal, std::vector<std::string>{"commit with 0 mails out"});
  EXPECT_EQ(watch.movedIn(), names);
  EXPECT_EQ(sent().size(), 5u);
}

// A failure to write has to surface in Send, where the caller can still react, and not at the
// commit. The caller here catches the error, so its transaction commits all the same.
TEST_F(MailAtCommit, WhatCannotBeWrittenFailsTheSendInsideTheTransaction) {
  std::string attachment = root_ + "/list.txt";
  auto noPickupFolder = [&](INewMail&) { host_.setSetting(kPickupFolderSetting, root_ + "/missing"); };
  auto attachmentGone = [&](INewMail& mail) {
    files::CreateTextFile(attachment, "lines");
    mail.AttachFile(attachment, Variant::missing(), Variant::missing());
    // The file must exist when it is attached, otherwise AttachFile itself would raise. Deleting
    // it afterwards moves the failure to the send.
    files::DeleteFile(attachment);
  };
  struct Case {
    const char* what;
    std::function<void(INewMail&)> prepare;
  };
  const Case cases[] = {{"no pickup folder", noPickupFolder}, {"an attachment gone before the send", attachmentGone}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> journal;
    inRoot([&] {
      currentTransaction()->enlist("db", std::make_shared<Journal>(journal));
      auto mail = CreateObjectAs<INewMail>(kNewMailProgId);
      mail->From("requisitions@example.com");
      mail->To("alice@example.com");
      c.prepare(*mail);
      EXPECT_THROW(mail->Send(), AutomationError);
    });
    // Undoes what the first case changed, so that the second fails on account of its attachment.
    host_.setSetting(kPickupFolderSetting, pickup_);
    EXPECT_EQ(journal, std::vector<std::string>{"commit"});  // the caller handled the failure
    // A failed send must not leave a half-written temporary file either.
    EXPECT_TRUE(files::listFiles(pickup_).empty());
  }
}

// The attachment is deleted before the transaction ends. A mail that read it only at the commit
// would find nothing, so the mail file must be complete when Send returns.
TEST_F(MailAtCommit, AttachmentsAreReadWhenTheMailIsSentNotWhenItLeaves) {
  std::string attachment = root_ + "/list.txt";
  files::CreateTextFile(attachment, "Positionen");
  inRoot([&] {
    auto mail = CreateObjectAs<INewMail>(kNewMailProgId);
    mail->From("requisitions@example.com");
    mail->To("alice@example.com");
    mail->AttachFile(attachment, Variant::missing(), Variant::missing());
    mail->Send();
    files::DeleteFile(attachment);  // as the sender does after sending
  });
  auto names = files::listFiles(pickup_);
  ASSERT_EQ(names.size(), 1u);
  std::string text = files::readFile(pickup_ + "/" + names[0]);
  EXPECT_NE(text.find("filename=list.txt"), std::string::npos);
}

TEST_F(MailAtCommit, ARenameThatFailsAfterTheCommitIsReportedAndRaisesNothing) {
  std::vector<std::string> journal;
  inRoot([&] {
    currentTransaction()->enlist("db", std::make_shared<Journal>(journal));
    std::string lost = files::fileName(deliver(message("lost")));
    deliver(message("kept"));
    // A held file is named "~", then the final name, then more, so the prefix is enough to find
    // the one that belongs to "lost". Deleting it makes its rename fail at the commit.
    for (const auto& name : held())
      if (name.rfind("~" + lost, 0) == 0) files::DeleteFile(pickup_ + "/" + name);
    EXPECT_EQ(held().size(), 1u);
  });
  EXPECT_EQ(journal, std::vector<std::string>{"commit"});
  // One failed rename doesn't stop the others. The database has committed by then, so an error
  // could undo nothing, and the operator is told instead.
  EXPECT_EQ(sent(), std::vector<std::string>{"kept"});
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_NE(reports_[0].find("CDONTS.NewMail: The mail to alice@example.com \"lost\" was not moved into the pickup "
                             "folder after its transaction committed"),
            std::string::npos)
      << reports_[0];
}

// ---- Header texts ---------------------------------------------------------------------------

// The header section of a message, up to the blank line.
std::string headerSection(const std::string& text) { return text.substr(0, text.find("\r\n\r\n") + 2); }

// The header's raw value with its folds undone.
std::string unfoldedHeader(const std::string& text, const std::string& name) {
  // The section keeps the CRLF of its last line, so the last header can be cut out like the
  // others.
  std::string headers = headerSection(text);
  size_t start = headers.find("\r\n" + name + ": ");
  // A header is searched for behind a line end so that its name isn't found inside another value.
  // The first header has no line end before it and needs the extra test at position 0. Adding 2
  // steps over the CRLF that was found.
  start = start == std::string::npos ? (headers.rfind(name + ": ", 0) == 0 ? 0 : std::string::npos) : start + 2;
  if (start == std::string::npos) return "";
  start += name.size() + 2;
  std::string value;
  for (size_t end; (end = headers.find("\r\n", start)) != std::string::npos; start = end + 2) {
    value += headers.substr(start, end - start);
    // A next line that starts with a blank continues the value. Only the CRLF is removed and the
    // blank stays, as unfolding requires.
    if (end + 2 >= headers.size() || headers[end + 2] != ' ') break;
  }
  return value;
}

// What is wrong with a header section: a control character other than a line's CRLF, or a line
// longer than 998 octets.
std::string headerFaults(const std::string& headers) {
  // The faults are collected as text and not as a flag, so a comparison with "" prints what is
  // wrong and where.
  std::string faults;
  size_t lineStart = 0;
  for (size_t i = 0; i < headers.size(); ++i) {
    // Where char is signed, octets from 0x80 upwards are negative and would count as control
    // characters below 0x20 without this cast.
    unsigned char c = static_cast<unsigned char>(headers[i]);
    // Only CR directly followed by LF ends a line. A lone CR or a lone LF falls through to the
    // branch below and is reported.
    if (c == '\r' && i + 1 < headers.size() && headers[i + 1] == '\n') {
      // The length excludes the CRLF, as does the limit of 998 in the mail standard.
      if (i - lineStart > 998) faults += "line of " + std::to_string(i - lineStart) + " octets; ";
      lineStart = i + 2;
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      faults += "control character " + std::to_string(c) + " at " + std::to_string(i) + "; ";
    }
  }
  return faults;
}

// Comparing the whole set of names catches an injected header whatever it is called, because it
// appears as one name too many.
std::set<std::string> headerNames(const Poco::Net::MailMessage& message) {
  std::set<std::string> names;
  for (const auto& [name, value] : message) names.insert(name);
  return names;
}

// Subjects are cleaned by two rules: TAB, CR and LF become one blank each, other control
// characters and each octet of invalid UTF-8 become U+FFFD. "caf\xC3 " thus ends in one
// replacement, while the three octets \xED\xA0\x80, an encoded surrogate, give three.
TEST_F(MailAtCommit, NoTextReachesAHeaderWithAControlCharacterOrAnOverlongLine) {
  const std::string fffd = "\xEF\xBF\xBD";
  std::string words;
  // The 300 words come to 2290 octets, more than two full lines, but have blanks where the line
  // can be folded. The long run of the letter A has none and must be split into encoded words.
  for (int i = 0; i < 300; ++i) words += "word" + std::to_string(i) + " ";
  std::string umlauts;
  // 600 letters of two octets each. A split between encoded words must not fall inside a letter.
  for (int i = 0; i < 600; ++i) umlauts += "ä";
  std::string breaks = "x";
  // Each of the 600 pairs turns into two blanks, so 1200 blanks have to survive folding and
  // decoding.
  for (int i = 0; i < 600; ++i) breaks += "\r\n";
  breaks += "Bcc: evil@example.com";
  struct Case {
    const char* what;
    std::string subject;
    std::string readBack;
    bool splitWords;  // split into adjacent encoded words, whose blanks this reader keeps
  };
  // The text with NUL needs its length spelled out, as a literal alone would end at the zero
  // octet.
  const Case cases[] = {
      {"NUL", std::string("a\0b", 3), "a" + fffd + "b", false},
      {"ESC", "a\x1b[2Jb", "a" + fffd + "[2Jb", false},
      {"DEL and other C0", "a\x7f\x01\x1f", "a" + fffd + fffd + fffd, false},
      {"CR LF injection", "hello\r\nBcc: evil@example.com", "hello  Bcc: evil@example.com", false},
      {"LF injection", "hello\nBcc: evil@example.com", "hello Bcc: evil@example.com", false},
      {"CR alone", "hello\rBcc: evil@example.com", "hello Bcc: evil@example.com", false},
      {"a blank line to end the headers", "x\r\n\r\nforged body", "x    forged body", false},
      {"TAB", "a\tb", "a b", false},
      {"invalid UTF-8", "caf\xC3 \xFF\xC0\xAF \xED\xA0\x80",
       "caf" + fffd + " " + fffd + fffd + fffd + " " + fffd + fffd + fffd, false},
      {"overlong, in words", words, words, false},
      {"overlong, one word", std::string(1500, 'A'), std::string(1500, 'A'), true},
      {"overlong, not ASCII", umlauts, umlauts, true},
      {"overlong, line breaks", breaks, "x" + std::string(1200, ' ') + "Bcc: evil@example.com", true},
  };
  // The complete list for a mail without copies or further headers. Both a missing and an
  // additional name fail the comparison.
  const std::set<std::string> expectedNames = {
      "Content-Transfer-Encoding", "Content-Type", "Date", "From", "MIME-Version", "Message-ID", "Subject", "To"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OutgoingMail m = message(c.subject);
    m.body = "body: " + c.subject + ".";
    std::string text = composeMessage(m);
    EXPECT_EQ(headerFaults(headerSection(text)), "");
    // Undoes folding and encoding by the standard's rules, so this check holds for every case,
    // split or not.
    EXPECT_EQ(decodeHeaderText(unfoldedHeader(text, "Subject")), c.readBack);
    std::istringstream in(text);
    Poco::Net::MailMessage parsed;
    parsed.read(in);
    EXPECT_EQ(headerNames(parsed), expectedNames);
    // Poco's parser keeps the blanks between adjacent encoded words and would show extra ones in a
    // split text. It is therefore asked only about the others.
    if (!c.splitWords) {
      EXPECT_EQ(parsed.getSubject(), c.readBack);
    }
    EXPECT_EQ(parsed.getContent(), files::validUtf8(m.body));  // the body's controls stay, encoded
  }
}

TEST_F(MailAtCommit, DisplayNamesAndAddressesCarryNoControlCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  std::vector<std::string> many;
  // Written as a header value the 80 addresses take 1748 octets, so the To line can't stay within
  // the limit without folds.
  for (int i = 0; i < 80; ++i) many.push_back("user" + std::to_string(i) + "@example.com");
  std::string manyList, manyRead;
  for (const auto& a : many) {
    // Leaves a semicolon at the end of the list, which must not add an empty recipient.
    manyList += a + ";";
    manyRead += (manyRead.empty() ? "<" : ", <") + a + ">";
  }
  struct Case {
    const char* what;
    std::string from, to;
    std::string readFrom, readTo;
  };
  const Case cases[] = {
      {"display name with a line break", "Requisitions\r\nBcc: evil@example.com <req@example.com>", "alice@example.com",
       "Requisitions  Bcc: evil@example.com <req@example.com>", "<alice@example.com>"},
      {"display name with NUL and TAB", std::string("Req\0ui\tsitions <req@example.com>", 32), "alice@example.com",
       "Req" + fffd + "ui sitions <req@example.com>", "<alice@example.com>"},
      {"recipient with a line break", "req@example.com", "alice@example.com\nBcc: evil@example.com", "req@example.com",
       "<alice@example.com Bcc: evil@example.com>"},
      {"many recipients, folded with blanks", "req@example.com", manyList, "req@example.com", manyRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OutgoingMail m = message("s");
    m.from = c.from;
    m.to = c.to;
    std::string text = composeMessage(m);
    EXPECT_EQ(headerFaults(headerSection(text)), "");
    std::istringstream in(text);
    Poco::Net::MailMessage parsed;
    parsed.read(in);
    // The injected text may stay part of a display name or of a recipient, but must never stand as
    // a header of its own.
    EXPECT_FALSE(parsed.has("Bcc"));
    EXPECT_EQ(parsed.getSender(), c.readFrom);
    EXPECT_EQ(parsed.get("To"), c.readTo);
  }
}

}  // namespace
}  // namespace stovial::mail
