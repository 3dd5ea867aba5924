#include "platform/mail.h"

#include <Poco/Exception.h>
#include <Poco/Net/MailMessage.h>
#include <Poco/Net/MailRecipient.h>
#include <Poco/Net/StringPartSource.h>
#include <Poco/Timestamp.h>

#include <cctype>
#include <sstream>

#include "platform/files.h"
#include "platform/system.h"

namespace stovial::mail {

namespace {

constexpr const char* kSource = "CDONTS.NewMail";
constexpr int32_t kMailError = static_cast<int32_t>(0x80040211);

[[noreturn]] void fail(const std::string& text) { throw AutomationError(kMailError, kSource, text); }

bool isAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// One RFC 2047 encoded word ("Q" encoding) for a text.
std::string encodedWord(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "=?UTF-8?Q?";
  for (unsigned char c : text) {
    if (c == ' ') {
      out += '_';
    } else if (std::isalnum(c) || c == '!' || c == '*' || c == '+' || c == '-' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '=';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out + "?=";
}

// A header text with its non-ASCII words (and words that look like encoded words) encoded. Consecutive such words share
// one encoded word, and ASCII words stay plain between them, so that decoders that drop the blanks between adjacent
// encoded words (as the standard says) and decoders that keep them read the same text.
bool needsEncoding(const std::string& word) {
  return !isAscii(word) || word.find("=?") != std::string::npos || word.find("?=") != std::string::npos;
}

std::string headerText(const std::string& text) {
  if (isAscii(text) && text.find("=?") == std::string::npos) return text;
  std::vector<std::string> words;
  std::string current;
  for (char c : text) {
    if (c == ' ') {
      words.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  words.push_back(current);
  std::string out;
  for (size_t i = 0; i < words.size();) {
    if (i > 0) out += ' ';
    if (!needsEncoding(words[i])) {
      out += words[i++];
      continue;
    }
    std::string run = words[i++];
    while (i < words.size() && needsEncoding(words[i])) run += " " + words[i++];
    out += encodedWord(run);
  }
  return out;
}

std::vector<std::string> splitAddresses(const std::string& list) {
  std::vector<std::string> out;
  std::string current;
  for (char c : list + ";") {
    if (c == ';') {
      std::string address = trimBlanks(current);
      if (!address.empty()) out.push_back(address);
      current.clear();
    } else {
      current += c;
    }
  }
  return out;
}

// Header values must not carry line breaks: a CR or LF in an address or subject would let a
// caller inject headers.
std::string oneLine(const std::string& text) {
  std::string out;
  for (char c : text) out += (c == '\r' || c == '\n') ? ' ' : c;
  return out;
}

std::string domainOf(const std::string& address) {
  auto at = address.rfind('@');
  if (at == std::string::npos) return "stovial.invalid";
  std::string domain = address.substr(at + 1);
  while (!domain.empty() && (domain.back() == '>' || domain.back() == ' ')) domain.pop_back();
  return domain.empty() ? "stovial.invalid" : domain;
}

std::string mediaTypeOf(const std::string& bytes, const std::string& name) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
    return "text/plain; charset=UTF-16";
  std::string lower = lowerCase(name);
  if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".txt") == 0) return "text/plain; charset=UTF-8";
  if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".xml") == 0) return "application/xml";
  return "application/octet-stream";
}

}  // namespace

std::string decodeHeaderText(const std::string& text) {
  std::string joined;
  size_t i = 0;
  while (i < text.size()) {
    joined += text[i];
    // After the end of an encoded word, skip blanks that lead straight into the next one.
    if (text[i] == '=' && i > 0 && text[i - 1] == '?') {
      size_t j = i + 1;
      while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\r' || text[j] == '\n')) ++j;
      if (j > i + 1 && text.compare(j, 2, "=?") == 0) {
        i = j;
        continue;
      }
    }
    ++i;
  }
  return Poco::Net::MailMessage::decodeWord(joined);
}

std::string pickupFolder() {
  Host* host = Host::currentOrNull();
  if (host) {
    std::string folder = host->setting(kPickupFolderSetting);
    if (!folder.empty()) return folder;
    std::string site = host->setting("site");
    if (!site.empty()) return files::joinPath(site, "mail/pickup");
  }
  fail("No mail pickup folder is configured (host setting " + std::string(kPickupFolderSetting) + ")");
}

std::string composeMessage(const OutgoingMail& mail) {
  std::string from = oneLine(trimBlanks(mail.from));
  std::vector<std::string> to = splitAddresses(oneLine(mail.to));
  std::vector<std::string> cc = splitAddresses(oneLine(mail.cc));
  if (from.empty()) fail("The mail has no sender");
  if (to.empty()) fail("The mail has no recipient");
  try {
    Poco::Net::MailMessage message;
    message.setSender(headerText(from));
    for (const auto& address : to)
      message.addRecipient(Poco::Net::MailRecipient(Poco::Net::MailRecipient::PRIMARY_RECIPIENT, address));
    for (const auto& address : cc)
      message.addRecipient(Poco::Net::MailRecipient(Poco::Net::MailRecipient::CC_RECIPIENT, address));
    message.setSubject(headerText(oneLine(mail.subject)));
    message.setDate(Poco::Timestamp());
    message.set("MIME-Version", "1.0");
    message.set("Message-ID", "<" + sys::newGuidHex() + "@" + domainOf(from) + ">");
    const std::string bodyType = mail.htmlBody ? "text/html; charset=UTF-8" : "text/plain; charset=UTF-8";
    if (mail.attachments.empty()) {
      message.setContentType(bodyType);
      message.setContent(mail.body, Poco::Net::MailMessage::ENCODING_QUOTED_PRINTABLE);
    } else {
      message.addContent(new Poco::Net::StringPartSource(mail.body, bodyType),
                         Poco::Net::MailMessage::ENCODING_QUOTED_PRINTABLE);
      for (const auto& path : mail.attachments) {
        std::string bytes = files::readFile(path);
        std::string name = files::fileName(path);
        message.addAttachment(headerText(name), new Poco::Net::StringPartSource(bytes, mediaTypeOf(bytes, name), name),
                              Poco::Net::MailMessage::ENCODING_BASE64);
      }
    }
    std::ostringstream out;
    message.write(out);
    return out.str();
  } catch (const Poco::Exception& e) {
    fail("Cannot compose the mail: " + e.displayText());
  }
}

std::string deliverTo(const OutgoingMail& mail, const std::string& folder) {
  std::string text = composeMessage(mail);
  if (!files::FolderExists(folder)) fail("The mail pickup folder does not exist: " + folder);
  std::string path = files::joinPath(folder, sys::newGuidHex() + ".eml");
  files::writeFileAtomically(path, text);
  return path;
}

std::string deliver(const OutgoingMail& mail) { return deliverTo(mail, pickupFolder()); }

// ---- The mail object -----------------------------------------------------------------------

void NewMail::AttachFile(const std::string& source, const Variant&, const Variant&) {
  if (!files::FileExists(source)) fail("The attachment file does not exist: " + source);
  mail_.attachments.push_back(source);
}

void NewMail::Send() {
  if (sent_) fail("The mail has already been sent");
  deliver(mail_);
  sent_ = true;
}

const TypeLibrary* NewMail::typeLibrary() const {
  static const TypeLibrary library = [] {
    TypeLibrary lib("NewMail");
    lib.add(bindMethod("From", &INewMail::From, {"From"}));
    lib.add(bindMethod("To", &INewMail::To, {"To"}));
    lib.add(bindMethod("Cc", &INewMail::Cc, {"Cc"}));
    lib.add(bindMethod("Subject", &INewMail::Subject, {"Subject"}));
    lib.add(bindMethod("Body", &INewMail::Body, {"Body"}));
    lib.add(bindMethod("BodyFormat", &INewMail::BodyFormat, {"BodyFormat"}));
    lib.add(bindMethod("MailFormat", &INewMail::MailFormat, {"MailFormat"}));
    lib.add(bindMethod("AttachFile", &INewMail::AttachFile, {"Source", "FileName", "EncodingMethod"}, 1));
    lib.add(bindMethod("Send", &INewMail::Send, {}));
    return lib;
  }();
  return &library;
}

void registerNewMail(Host& host) {
  host.registry().add(kNewMailProgId, TransactionAttribute::None, [] { return std::make_shared<NewMail>(); });
}

}  // namespace stovial::mail
