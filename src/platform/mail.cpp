#include "platform/mail.h"

#include <Poco/Exception.h>
#include <Poco/Net/MailMessage.h>
#include <Poco/Net/StringPartSource.h>
#include <Poco/Timestamp.h>

#include <cctype>
#include <filesystem>
#include <sstream>

#include "platform/files.h"
#include "platform/system.h"
#include "platform/text.h"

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

constexpr size_t kMaxLine = 998;        // octets of a header line without its CRLF (RFC 5322)
constexpr size_t kFoldWidth = 78;       // what the lines of a folded header aim at
constexpr size_t kMaxEncodedWord = 75;  // RFC 2047
const std::string kReplacement = "\xEF\xBF\xBD";

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// RFC 2047 encoded words ("Q" encoding) for a text, each at most `maxLength` long and holding
// whole characters only.
std::vector<std::string> encodedWords(std::string_view text, size_t maxLength) {
  static const char* hex = "0123456789ABCDEF";
  const std::string open = "=?UTF-8?Q?", close = "?=";
  std::vector<std::string> words;
  std::string payload, character;
  auto flush = [&] {
    if (!payload.empty() || words.empty()) words.push_back(open + payload + close);
    payload.clear();
  };
  for (size_t i = 0; i < text.size();) {
    character.clear();
    do {
      unsigned char c = static_cast<unsigned char>(text[i++]);
      if (c == ' ') {
        character += '_';
      } else if (std::isalnum(c) || c == '!' || c == '*' || c == '+' || c == '-' || c == '/') {
        character += static_cast<char>(c);
      } else {
        character += '=';
        character += hex[c >> 4];
        character += hex[c & 0x0F];
      }
    } while (i < text.size() && isContinuation(text[i]));
    if (!payload.empty() && open.size() + payload.size() + character.size() + close.size() > maxLength) flush();
    payload += character;
  }
  flush();
  return words;
}

// The words of a header text, split at its blanks (consecutive blanks give empty words).
std::vector<std::string> wordsOf(const std::string& text) {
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
  return words;
}

// Header texts have their non-ASCII words (and words that look like encoded words) encoded. Consecutive such words
// share one encoded word, and ASCII words stay plain between them, so that decoders that drop the blanks between
// adjacent encoded words (as the standard says) and decoders that keep them read the same text.
bool needsEncoding(const std::string& word) {
  return !isAscii(word) || word.find("=?") != std::string::npos || word.find("?=") != std::string::npos;
}

// The header text as tokens to be written with one blank (or a fold) between each two. A run of
// words to encode becomes one encoded word. When `folding`, a run becomes as many encoded words
// of kMaxEncodedWord as it takes (decoders that follow the standard drop the blanks between
// them), and a word too long for a line joins the encoded run, as does an empty word (of
// consecutive blanks), so that the line can be folded anywhere.
std::vector<std::string> headerTokens(const std::string& text, bool folding) {
  std::vector<std::string> words = wordsOf(text);
  auto encoded = [&](const std::string& word) {
    return needsEncoding(word) || (folding && (word.empty() || word.size() >= kFoldWidth));
  };
  std::vector<std::string> tokens;
  for (size_t i = 0; i < words.size();) {
    if (!encoded(words[i])) {
      tokens.push_back(words[i++]);
      continue;
    }
    std::string run = words[i++];
    auto extend = [&] {
      while (i < words.size() && encoded(words[i])) run += " " + words[i++];
    };
    extend();
    if (run.empty()) {
      // A lone empty word: an encoded word needs a character, so the blank takes a neighbour.
      if (i < words.size()) {
        run += " " + words[i++];
        extend();
      } else if (!tokens.empty()) {
        run = tokens.back() + " ";
        tokens.pop_back();
      }
    }
    for (auto& word : encodedWords(run, folding ? kMaxEncodedWord : std::string::npos))
      tokens.push_back(std::move(word));
  }
  return tokens;
}

std::string joinedTokens(const std::vector<std::string>& tokens) {
  std::string out;
  for (size_t i = 0; i < tokens.size(); ++i) out += (i > 0 ? " " : "") + tokens[i];
  return out;
}

// A header text in one line, its words to encode encoded.
std::string headerText(const std::string& text) {
  if (isAscii(text) && text.find("=?") == std::string::npos) return text;
  return joinedTokens(headerTokens(text, false));
}

// Tokens joined by blanks, with a fold (CRLF before the blank) wherever the line would pass
// kFoldWidth. Never before an empty token, which would leave a line of blanks only.
std::string foldedTokens(size_t prefix, const std::vector<std::string>& tokens) {
  std::string out;
  size_t line = prefix;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    if (i > 0) {
      if (!token.empty() && line > 1 && line + 1 + token.size() > kFoldWidth) {
        out += "\r\n";
        line = 0;
      }
      out += ' ';
      ++line;
    }
    out += token;
    line += token.size();
  }
  return out;
}

// The value of header `name` for a text that headerSafe made safe. When a line would pass
// kMaxLine octets, the header is folded, with long words and long encoded runs split into
// encoded words, so that every line fits.
std::string headerValue(std::string_view name, const std::string& text) {
  const size_t prefix = name.size() + 2;  // "Name: "
  std::string value = headerText(text);
  if (prefix + value.size() <= kMaxLine) return value;
  return foldedTokens(prefix, headerTokens(text, true));
}

// The value of an address header ("<a>, <b>"), folded at its blanks when a line would pass
// kMaxLine octets.
std::string addressesValue(std::string_view name, const std::vector<std::string>& addresses) {
  std::string value;
  for (const auto& address : addresses) value += (value.empty() ? "<" : ", <") + address + ">";
  const size_t prefix = name.size() + 2;
  if (prefix + value.size() <= kMaxLine) return value;
  return foldedTokens(prefix, wordsOf(value));
}

// A header text without control characters: CR, LF and TAB become blanks, the other C0
// characters and DEL U+FFFD, and malformed UTF-8 U+FFFD, so that no text can break a header
// line or inject one.
std::string headerSafe(const std::string& text) {
  std::string out;
  for (char c : files::validUtf8(text)) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\r' || c == '\n' || c == '\t')
      out += ' ';
    else if (u < 0x20 || u == 0x7F)
      out += kReplacement;
    else
      out += c;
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

// The sender's domain for the Message-ID, when it is a plain host name.
std::string domainOf(const std::string& address) {
  const std::string none = "stovial.invalid";
  auto at = address.rfind('@');
  if (at == std::string::npos) return none;
  std::string domain = address.substr(at + 1);
  while (!domain.empty() && (domain.back() == '>' || domain.back() == ' ')) domain.pop_back();
  if (domain.empty() || domain.size() > 253) return none;
  for (unsigned char c : domain)
    if (!std::isalnum(c) && c != '.' && c != '-') return none;
  return domain;
}

std::string mediaTypeOf(const std::string& bytes, const std::string& name) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
    return "text/plain; charset=UTF-16";
  std::string lower = lowerCase(name);
  if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".txt") == 0) return "text/plain; charset=UTF-8";
  if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".xml") == 0) return "application/xml";
  return "application/octet-stream";
}

// A mail written under its temporary name inside a transaction: it takes its ".eml" name when
// the transaction commits and is removed when it rolls back.
class PendingMail : public TransactionEffect {
 public:
  PendingMail(std::string temporary, std::string path, const OutgoingMail& mail)
      : temporary_(std::move(temporary)),
        path_(std::move(path)),
        what_("The mail to " + headerSafe(mail.to) + " \"" + headerSafe(mail.subject) + "\"") {}

  void commit() noexcept override {
    try {
      files::renameFile(temporary_, path_);
    } catch (const AutomationError& e) {
      report(what_ + " was not moved into the pickup folder after its transaction committed: " + e.description());
    } catch (...) {
    }
  }
  void rollback() noexcept override {
    try {
      std::error_code ec;
      std::filesystem::remove(files::toPath(temporary_), ec);
      if (ec) report(what_ + " was rolled back, but its file " + temporary_ + " could not be removed: " + ec.message());
    } catch (...) {
    }
  }

 private:
  static void report(const std::string& message) noexcept { reportToOperator(kSource, message); }

  std::string temporary_, path_, what_;
};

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
    std::string site = host->setting(kSiteSetting);
    if (!site.empty()) return files::joinPath(site, "mail/pickup");
  }
  fail("No mail pickup folder is configured (host setting " + std::string(kPickupFolderSetting) + ")");
}

std::string composeMessage(const OutgoingMail& mail) {
  std::string from = trimBlanks(headerSafe(mail.from));
  std::vector<std::string> to = splitAddresses(headerSafe(mail.to));
  std::vector<std::string> cc = splitAddresses(headerSafe(mail.cc));
  if (from.empty()) fail("The mail has no sender");
  if (to.empty()) fail("The mail has no recipient");
  try {
    Poco::Net::MailMessage message;
    message.setSender(headerValue(Poco::Net::MailMessage::HEADER_FROM, from));
    // Written as headers rather than POCO's recipients, which it folds with a TAB.
    message.set(Poco::Net::MailMessage::HEADER_TO, addressesValue(Poco::Net::MailMessage::HEADER_TO, to));
    if (!cc.empty())
      message.set(Poco::Net::MailMessage::HEADER_CC, addressesValue(Poco::Net::MailMessage::HEADER_CC, cc));
    message.setSubject(headerValue(Poco::Net::MailMessage::HEADER_SUBJECT, headerSafe(mail.subject)));
    message.setDate(Poco::Timestamp());
    message.set("MIME-Version", "1.0");
    message.set("Message-ID", "<" + sys::newGuidHex() + "@" + domainOf(from) + ">");
    const std::string body = files::validUtf8(mail.body);
    const std::string bodyType = mail.htmlBody ? "text/html; charset=UTF-8" : "text/plain; charset=UTF-8";
    if (mail.attachments.empty()) {
      message.setContentType(bodyType);
      message.setContent(body, Poco::Net::MailMessage::ENCODING_QUOTED_PRINTABLE);
    } else {
      message.addContent(new Poco::Net::StringPartSource(body, bodyType),
                         Poco::Net::MailMessage::ENCODING_QUOTED_PRINTABLE);
      for (const auto& path : mail.attachments) {
        std::string bytes = files::readFile(path);
        std::string name = headerSafe(files::fileName(path));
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
  std::string temporary = files::writeTemporaryFile(path, text);
  try {
    if (auto transaction = innermostTransaction())
      transaction->addEffect(std::make_shared<PendingMail>(temporary, path, mail));
    else
      files::renameFile(temporary, path);
  } catch (...) {
    std::error_code ec;
    std::filesystem::remove(files::toPath(temporary), ec);
    throw;
  }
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
