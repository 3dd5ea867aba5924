#include "platform/mail.h"

#include <Poco/Net/MailMessage.h>
#include <Poco/Net/MailRecipient.h>
#include <Poco/Net/MessageHeader.h>
#include <Poco/Net/PartHandler.h>
#include <Poco/StreamCopier.h>
#include <gtest/gtest.h>

#include <filesystem>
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
    std::string pattern = sys::tempFolder() + "stovial-mail-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    files::createFolders(root_ + "/pickup");
    host_.setSetting(kPickupFolderSetting, root_ + "/pickup");
    registerNewMail(host_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::vector<std::string> pickup() const { return files::listFiles(root_ + "/pickup"); }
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
  mail->Cc("");
  mail->Subject("Genehmigungsanfrage [Anforderung : 12 - AL] Grüße");
  mail->Body(Variant("Line one\r\nZeile zwei: äöü ß"));
  mail->BodyFormat(1);
  mail->MailFormat(0);
  mail->Send();

  std::string text = onlyMessage();
  EXPECT_NE(text.find("MIME-Version: 1.0"), std::string::npos);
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
  ASSERT_EQ(parts.parts.size(), 2u);
  EXPECT_EQ(parts.parts[0].contentType, "text/plain; charset=UTF-8");
  EXPECT_EQ(parts.parts[0].content, "See the file.");
  EXPECT_NE(parts.parts[1].disposition.find("alice_bruno.txt"), std::string::npos);
  EXPECT_NE(parts.parts[1].contentType.find("UTF-16"), std::string::npos);
  EXPECT_EQ(files::utf16leToUtf8(parts.parts[1].content.substr(2)), "Positionen: ä");
}

TEST_F(Mail, SubjectsReadBackTheSameWhetherDecodersKeepOrDropBlanksBetweenEncodedWords) {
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
    size_t start = text.find("Subject: ") + 9;
    std::string raw = text.substr(start, text.find("\r\n", start) - start);
    EXPECT_EQ(decodeHeaderText(raw), subject);  // the standard's reading drops them
  }
}

TEST_F(Mail, HeaderValuesCannotInjectHeaders) {
  OutgoingMail m;
  m.from = "a@example.com";
  m.to = "b@example.com\r\nBcc: evil@example.com";
  m.subject = "hello\r\nBcc: evil@example.com";
  m.body = "x";
  std::string text = composeMessage(m);
  EXPECT_EQ(text.find("\r\nBcc:"), std::string::npos);
  EXPECT_EQ(text.find("\nBcc:"), std::string::npos);
}

TEST_F(Mail, FailuresAreClearErrors) {
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  auto send = [](OutgoingMail m) { return [m] { deliver(m); }; };
  OutgoingMail noSender;
  noSender.to = "b@example.com";
  OutgoingMail noRecipient;
  noRecipient.from = "a@example.com";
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
    host_.setSetting(kPickupFolderSetting, root_ + "/missing");
    OutgoingMail m;
    m.from = "a@example.com";
    m.to = "b@example.com";
    deliver(m);
           }},
                    };
  for (const auto& c : cases) EXPECT_THROW(c.act(), AutomationError) << c.what;
}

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
  mail->invoke("to", {Variant("b@example.com")});
  mail->invoke("Subject", {Variant("late")});
  mail->invoke("Body", {Variant("bound")});
  mail->invoke("BodyFormat", {Variant(int32_t{1})});
  mail->invoke("MailFormat", {Variant(int32_t{0})});
  mail->invoke("Send", {});
  std::istringstream in(onlyMessage());
  Poco::Net::MailMessage message;
  message.read(in);
  EXPECT_EQ(message.getSubject(), "late");
  EXPECT_EQ(message.getContent(), "bound");
}

}  // namespace
}  // namespace stovial::mail
