/*
 * Parses a mail file with Poco and sorts its content into a ReadMail. CollectParts gathers the
 * parts of a multipart message while it is read; readMail then picks the body and the attachments
 * from them. A message with a single part bypasses the handler, and its content is taken from the
 * message itself.
 */
#include "support/mail_reader.h"

#include <Poco/Net/MailMessage.h>
#include <Poco/Net/MessageHeader.h>
#include <Poco/Net/NameValueCollection.h>
#include <Poco/Net/PartHandler.h>
#include <Poco/StreamCopier.h>
#include <Poco/String.h>

#include <sstream>

#include "platform/files.h"
#include "platform/mail.h"

namespace stovial::testing {

namespace {

class CollectParts : public Poco::Net::PartHandler {
 public:
  void handlePart(const Poco::Net::MessageHeader& header, std::istream& stream) override {
    Part part;
    part.contentType = header.get("Content-Type", "");
    std::string disposition = header.get("Content-Disposition", "");
    if (!disposition.empty()) {
      std::string value;
      Poco::Net::NameValueCollection parameters;
      Poco::Net::MessageHeader::splitParameters(disposition, value, parameters);
      // For "attachment; filename=a.pdf" the value is "attachment" and the name a.pdf. A part
      // without this header keeps attachment false and so may become the body.
      part.attachment = value == "attachment";
      part.name = parameters.get("filename", "");
    }
    Poco::StreamCopier::copyToString(stream, part.bytes);
    parts.push_back(std::move(part));
  }
  struct Part {
    std::string contentType, name, bytes;
    bool attachment = false;
  };
  std::vector<Part> parts;
};

// Finds a field at the start of a line and returns the rest of that line, or "" when there is
// none. In "From: a\r\nSubject: Hi\r\n" the match at 7 moves to 9 past the line break, then to 18
// past "Subject: ", giving "Hi".
std::string headerLine(const std::string& text, const std::string& name) {
  size_t start = text.find("\r\n" + name + ": ");
  // The first line has no line break before it, so it is tested separately.
  if (start == std::string::npos)
    start = text.rfind(name + ": ", 0) == 0 ? 0 : std::string::npos;
  else
    start += 2;
  if (start == std::string::npos) return "";
  start += name.size() + 2;
  return text.substr(start, text.find("\r\n", start) - start);
}

}  // namespace

std::string ReadMail::header(const std::string& name) const {
  for (const auto& [field, value] : headers)
    if (Poco::icompare(field, name) == 0) return value;
  return "";
}

ReadMail readMail(const std::string& path) {
  std::string text = files::readFile(path);
  std::istringstream in(text);
  Poco::Net::MailMessage message;
  CollectParts parts;
  message.read(in, parts);
  ReadMail mail;
  mail.from = message.getSender();
  mail.to = message.get("To", "");
  mail.cc = message.get("Cc", "");
  for (const auto& [name, value] : message) mail.headers.emplace_back(name, value);
  mail.rawSubject = headerLine(text, "Subject");
  mail.subject = mail::decodeHeaderText(mail.rawSubject);
  if (message.isMultipart()) {
    for (auto& part : parts.parts) {
      if (part.attachment)
        mail.attachments.push_back({part.name, part.contentType, part.bytes});
      else if (mail.body.empty())
        mail.body = part.bytes;
    }
  } else {
    mail.body = message.getContent();
  }
  return mail;
}

}  // namespace stovial::testing
