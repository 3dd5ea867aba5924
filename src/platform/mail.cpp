#include "platform/mail.h"

#include <Poco/Base64Decoder.h>
#include <Poco/Encodings.h>
#include <Poco/Exception.h>
#include <Poco/Net/MailMessage.h>
#include <Poco/Net/MessageHeader.h>
#include <Poco/Net/MultipartReader.h>
#include <Poco/Net/NameValueCollection.h>
#include <Poco/Net/QuotedPrintableDecoder.h>
#include <Poco/Net/StringPartSource.h>
#include <Poco/NullStream.h>
#include <Poco/StreamCopier.h>
#include <Poco/TextConverter.h>
#include <Poco/TextEncoding.h>
#include <Poco/Timestamp.h>
#include <Poco/UTF8Encoding.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <tuple>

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

// A further header's name: printable ASCII without ":" (RFC 5322), and none of the fields the
// composer writes itself.
void requireFieldName(const std::string& name) {
  static const char* const kOwn[] = {"From",
                                     "To",
                                     "Cc",
                                     "Bcc",
                                     "Subject",
                                     "Date",
                                     "MIME-Version",
                                     "Message-ID",
                                     "Content-Type",
                                     "Content-Transfer-Encoding",
                                     "Content-Disposition"};
  bool valid = !name.empty() && name.size() <= 76;
  for (unsigned char c : name) valid = valid && c > 32 && c < 127 && c != ':';
  if (!valid) fail("\"" + headerSafe(name) + "\" is no header field name");
  for (const char* own : kOwn)
    if (equalsNoCase(name, own)) fail("The header field " + name + " is written by the mail itself");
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
  // One encoded word at a time, with the text before it: the decoder copies what follows a word
  // for each word it decodes, so a header of many words would take time and memory by the square
  // of its length.
  std::string decoded;
  size_t at = 0;
  while (at < joined.size()) {
    size_t end = joined.size();
    size_t start = joined.find("=?", at);
    size_t charsetEnd = start == std::string::npos ? start : joined.find('?', start + 2);
    size_t encodingEnd = charsetEnd == std::string::npos ? charsetEnd : joined.find('?', charsetEnd + 1);
    size_t wordEnd = encodingEnd == std::string::npos ? encodingEnd : joined.find("?=", encodingEnd + 1);
    if (wordEnd != std::string::npos) end = wordEnd + 2;
    decoded += Poco::Net::MailMessage::decodeWord(joined.substr(at, end - at));
    at = end;
  }
  return decoded;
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
    for (const auto& [name, value] : mail.headers) {
      requireFieldName(name);
      message.set(name, headerValue(name, headerSafe(value)));
    }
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

void NewMail::Value(const std::string& header, const std::string& value) {
  for (auto& [name, text] : mail_.headers) {
    if (equalsNoCase(name, header)) {
      text = value;
      return;
    }
  }
  mail_.headers.emplace_back(header, value);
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
    lib.add(bindMethod("Value", &INewMail::Value, {"bstrHeader", "Value"}));
    lib.add(bindMethod("Send", &INewMail::Send, {}));
    return lib;
  }();
  return &library;
}

void registerNewMail(Host& host) {
  host.registry().add(kNewMailProgId, TransactionAttribute::None, [] { return std::make_shared<NewMail>(); });
}

}  // namespace stovial::mail

// ---- Incoming mail -------------------------------------------------------------------------

namespace stovial::mail {

namespace {

constexpr const char* kReaderSource = "CDO.DropDirectory";
constexpr int kMaxNesting = 16;

[[noreturn]] void malformed(const std::string& text) {
  throw AutomationError(kMessageError, kReaderSource, "The message is malformed: " + text);
}

void registerEncodingsOnce() {
  static std::once_flag once;
  std::call_once(once, [] { Poco::registerExtraEncodings(); });
}

// The text with every line end (CR LF, bare LF, bare CR) written CR LF.
std::string crlfLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string trimWhite(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return std::string(text.substr(begin, end - begin));
}

// The header fields of a header block (CR LF lines), unfolded.
std::vector<std::pair<std::string, std::string>> headerFields(std::string_view block) {
  std::vector<std::pair<std::string, std::string>> fields;
  size_t at = 0;
  while (at < block.size()) {
    size_t end = block.find("\r\n", at);
    if (end == std::string_view::npos) end = block.size();
    std::string_view line = block.substr(at, end - at);
    at = end + 2;
    if (line.empty()) continue;
    if (line[0] == ' ' || line[0] == '\t') {
      if (fields.empty()) malformed("its header begins with a continuation line");
      fields.back().second += std::string(line);
      continue;
    }
    size_t colon = line.find(':');
    std::string name = colon == std::string_view::npos ? std::string() : trimWhite(line.substr(0, colon));
    bool valid = !name.empty();
    for (unsigned char c : name) valid = valid && c > 32 && c < 127;
    if (!valid) malformed("a header line has no field name: " + oneLine(files::validUtf8(line.substr(0, 80))));
    fields.emplace_back(name, std::string(line.substr(colon + 1)));
  }
  for (auto& field : fields) field.second = trimWhite(field.second);
  return fields;
}

// The media type (lower case) and parameters of a Content-Type value; text/plain when blank.
std::string mediaTypeOf(const std::string& contentType, Poco::Net::NameValueCollection& parameters) {
  std::string value;
  Poco::Net::MessageHeader::splitParameters(contentType, value, parameters);
  value = lowerCase(trimBlanks(value));
  return value.empty() ? "text/plain" : value;
}

// The part's content without its transfer encoding.
std::string decodedContent(const std::string& transferEncoding, std::istream& content) {
  std::string encoding = lowerCase(trimBlanks(transferEncoding.substr(0, transferEncoding.find(';'))));
  std::string bytes;
  if (encoding == "quoted-printable") {
    Poco::Net::QuotedPrintableDecoder decoder(content);
    Poco::StreamCopier::copyToString(decoder, bytes);
  } else if (encoding == "base64") {
    Poco::Base64Decoder decoder(content);
    Poco::StreamCopier::copyToString(decoder, bytes);
  } else if (encoding.empty() || encoding == "7bit" || encoding == "8bit" || encoding == "binary") {
    Poco::StreamCopier::copyToString(content, bytes);
  } else {
    malformed("unknown transfer encoding " + oneLine(files::validUtf8(transferEncoding)));
  }
  return bytes;
}

// The bytes of a text in `charset` as UTF-8.
std::string utf8Of(const std::string& bytes, const std::string& charset) {
  std::string name = lowerCase(trimBlanks(charset));
  if (name.empty() || name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii")
    return files::validUtf8(bytes);
  Poco::TextEncoding* encoding = Poco::TextEncoding::find(name);
  if (!encoding)
    throw AutomationError(kMessageError, kReaderSource,
                          "The message is in an unknown character set: " + oneLine(files::validUtf8(charset)));
  Poco::UTF8Encoding utf8;
  Poco::TextConverter converter(*encoding, utf8, 0xFFFD);
  std::string out;
  converter.convert(bytes, out);
  return files::validUtf8(out);
}

void appendCodePoint(std::string& out, uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  Poco::UTF8Encoding utf8;
  unsigned char bytes[4];
  int n = utf8.convert(static_cast<int>(cp), bytes, sizeof bytes);
  out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
}

// The character an HTML entity (without "&" and ";") stands for; false when it is none known.
bool entityText(std::string_view name, std::string& out) {
  static const std::pair<const char*, const char*> kNamed[] = {
      {"amp", "&"},  {"lt", "<"},         {"gt", ">"},         {"quot", "\""},     {"apos", "'"},
      {"nbsp", " "}, {"ndash", "\u2013"}, {"mdash", "\u2014"}, {"euro", "\u20AC"}, {"hellip", "\u2026"}};
  if (name.size() > 1 && name[0] == '#') {
    bool hex = name[1] == 'x' || name[1] == 'X';
    std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8) return false;
    uint32_t cp = 0;
    for (char c : digits) {
      int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
              : hex && std::isxdigit(static_cast<unsigned char>(c))
                  ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                  : -1;
      if (d < 0) return false;
      cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
    }
    appendCodePoint(out, cp);
    return true;
  }
  for (const auto& [entity, text] : kNamed) {
    if (name == entity) {
      out += text;
      return true;
    }
  }
  return false;
}

// The text of an HTML body: line ends at <br>, </p>, </div>, </tr> and </li>, the source's own
// line ends and tabs as blanks, other tags, comments, and the content of head, style, script and
// title dropped, entities decoded; runs of blanks as one, and none at a line's start or end.
std::string htmlText(const std::string& html) {
  std::string out;
  size_t i = 0;
  // Past the next `end` (lower case) in any letter case, or to the end; no copy of the rest, so
  // a body of many comments or styles reads in linear time.
  auto skipTo = [&](std::string_view end) {
    auto found = std::search(html.begin() + static_cast<std::ptrdiff_t>(i), html.end(), end.begin(), end.end(),
                             [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    i = found == html.end() ? html.size() : static_cast<size_t>(found - html.begin()) + end.size();
  };
  while (i < html.size()) {
    char c = html[i];
    if (c == '<') {
      if (html.compare(i, 4, "<!--") == 0) {
        i += 4;
        skipTo("-->");
        continue;
      }
      size_t close = html.find('>', i);
      if (close == std::string::npos) break;
      std::string tag = lowerCase(html.substr(i + 1, close - i - 1));
      i = close + 1;
      bool ending = !tag.empty() && tag[0] == '/';
      std::string name = tag.substr(ending ? 1 : 0);
      name = name.substr(0, name.find_first_of(" \t\r\n/"));
      if (!ending && (name == "head" || name == "style" || name == "script" || name == "title") && tag.back() != '/') {
        skipTo("</" + name);
        skipTo(">");
      } else if ((!ending && name == "br") ||
                 (ending && (name == "p" || name == "div" || name == "tr" || name == "li"))) {
        out += "\r\n";
      }
    } else if (c == '&') {
      // An entity's ";" is looked for among the next 10 characters only.
      size_t semicolon = std::string_view(html).substr(i, 11).find(';');
      if (semicolon != std::string::npos) semicolon += i;
      if (semicolon != std::string::npos && entityText(std::string_view(html).substr(i + 1, semicolon - i - 1), out)) {
        i = semicolon + 1;
      } else {
        out += c;
        ++i;
      }
    } else {
      out += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
      ++i;
    }
  }
  // As a browser shows it: runs of blanks as one, none at the start or the end of a line.
  std::string text;
  for (size_t at = 0; at <= out.size();) {
    size_t end = std::min(out.find("\r\n", at), out.size());
    std::string line;
    for (char c : trimBlanks(std::string_view(out).substr(at, end - at)))
      if (c != ' ' || line.empty() || line.back() != ' ') line += c;
    text += line;
    if (end < out.size()) text += "\r\n";
    at = end + 2;
  }
  return text;
}

// What the walk over a message's parts found.
struct FoundText {
  bool plain = false, html = false;
  std::string plainText, htmlText;
};

bool isAttachment(const std::string& disposition, const Poco::Net::NameValueCollection& typeParameters) {
  Poco::Net::NameValueCollection parameters;
  std::string value;
  Poco::Net::MessageHeader::splitParameters(disposition, value, parameters);
  return lowerCase(trimBlanks(value)) == "attachment" || parameters.has("filename") || typeParameters.has("name");
}

void drain(std::istream& stream) {
  Poco::NullOutputStream sink;
  Poco::StreamCopier::copyStream(stream, sink);
}

// Walks a part (the message itself first) in order until a text/plain part is found; nested
// multipart parts are read again. message/rfc822 parts and attachments are passed over.
void walkPart(const std::string& contentType, const std::string& transferEncoding, const std::string& disposition,
              std::istream& content, FoundText& found, int depth) {
  Poco::Net::NameValueCollection parameters;
  std::string type = mediaTypeOf(contentType, parameters);
  if (type.rfind("multipart/", 0) == 0) {
    if (depth >= kMaxNesting) malformed("its parts are nested more than " + std::to_string(kMaxNesting) + " deep");
    std::string boundary = parameters.get("boundary", "");
    if (trimBlanks(boundary).empty()) malformed("a multipart body has no boundary");
    Poco::Net::MultipartReader reader(content, boundary);
    while (!found.plain && reader.hasNextPart()) {
      Poco::Net::MessageHeader header;
      reader.nextPart(header);
      walkPart(header.get("Content-Type", ""), header.get("Content-Transfer-Encoding", ""),
               header.get("Content-Disposition", ""), reader.stream(), found, depth + 1);
      drain(reader.stream());
    }
    return;
  }
  bool plain = type == "text/plain" && !found.plain, html = type == "text/html" && !found.html;
  if ((!plain && !html) || isAttachment(disposition, parameters)) return;
  std::string text = utf8Of(decodedContent(transferEncoding, content), parameters.get("charset", ""));
  if (plain) {
    found.plain = true;
    found.plainText = std::move(text);
  } else {
    found.html = true;
    found.htmlText = htmlText(text);
  }
}

// A header text with its encoded words decoded (a word in an unknown character set as its bytes).
std::string decodedHeader(const std::string& raw) {
  try {
    return files::validUtf8(decodeHeaderText(raw));
  } catch (const Poco::Exception& e) {
    throw AutomationError(kMessageError, kReaderSource,
                          "The message has a header that cannot be decoded: " + oneLine(files::validUtf8(raw)) + " (" +
                              oneLine(e.displayText()) + ")");
  }
}

// A message file: read when a member is first asked for.
class DropMessage : public IMessage {
 public:
  explicit DropMessage(std::string path) : path_(std::move(path)) {}

  std::string From() override { return mail().from; }
  std::string Subject() override { return mail().subject; }
  std::string TextBody() override { return mail().textBody; }
  std::string Header(const std::string& name) override { return mail().header(name); }
  std::string path() const override { return path_; }
  bool Claim(const std::string& folder) override {
    std::optional<std::string> moved = files::moveIntoFolder(path_, folder);
    if (!moved) return false;
    path_ = *moved;
    return true;
  }
  void Delete() override {
    std::error_code ec;
    if (!std::filesystem::remove(files::toPath(path_), ec) || ec)
      throw AutomationError(ec ? files::err::kPermissionDenied : files::err::kFileNotFound, kReaderSource,
                            "Cannot delete the message " + path_ + (ec ? " (" + ec.message() + ")" : " (it is gone)"));
  }

  const TypeLibrary* typeLibrary() const override {
    static const TypeLibrary library = [] {
      TypeLibrary lib("Message");
      lib.add(bindMethod("From", &IMessage::From, {}));
      lib.add(bindMethod("Subject", &IMessage::Subject, {}));
      lib.add(bindMethod("TextBody", &IMessage::TextBody, {}));
      lib.add(bindMethod("Header", &IMessage::Header, {"Name"}));
      return lib;
    }();
    return &library;
  }
  std::string typeName() const override { return kTypeName; }

 private:
  const ReceivedMail& mail() {
    if (!mail_) {
      std::error_code ec;
      auto status = std::filesystem::symlink_status(files::toPath(path_), ec);
      if (!ec && std::filesystem::is_symlink(status))
        throw AutomationError(kMessageError, kReaderSource,
                              "The message " + path_ + " cannot be read: it is a symbolic link, no regular file");
      std::string bytes;
      try {
        bytes = files::readFile(path_, kMaxMessageBytes);
      } catch (const AutomationError& e) {
        throw AutomationError(kMessageError, kReaderSource, "The message cannot be read: " + e.description());
      }
      mail_ = readMessage(bytes);
    }
    return *mail_;
  }

  std::string path_;
  std::optional<ReceivedMail> mail_;
};

class DropMessages : public IMessages {
 public:
  explicit DropMessages(std::vector<MessagePtr> items) : items_(std::move(items)) {}
  int32_t Count() override { return static_cast<int32_t>(items_.size()); }
  MessagePtr Item(int32_t index) override { return items_.at(position(index)); }
  void Delete(int32_t index) override {
    size_t at = position(index);
    items_[at]->Delete();
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
  }

  const TypeLibrary* typeLibrary() const override {
    static const TypeLibrary library = [] {
      TypeLibrary lib("Messages");
      lib.add(bindMethod("Count", &IMessages::Count, {}));
      lib.add(bindMethod("Item", &IMessages::Item, {"Index"}));
      lib.add(bindMethod("Delete", &IMessages::Delete, {"Index"}));
      return lib;
    }();
    return &library;
  }
  std::string typeName() const override { return kTypeName; }

 private:
  size_t position(int32_t index) const {
    if (index < 1 || index > static_cast<int32_t>(items_.size()))
      raiseRuntimeError(vberr::kSubscriptOutOfRange, "Messages.Item(" + std::to_string(index) + ")");
    return static_cast<size_t>(index - 1);
  }

  std::vector<MessagePtr> items_;
};

class DropDirectory : public IDropDirectory {
 public:
  std::shared_ptr<IMessages> GetMessages(const std::string& folder) override {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path root = files::toPath(folder);
    if (!fs::is_directory(root, ec))
      throw AutomationError(files::err::kPathNotFound, kReaderSource, "The drop folder does not exist: " + folder);
    struct Listed {
      int64_t seconds, nanoseconds;
      std::string name;
    };
    std::vector<Listed> listed;
    for (auto it = fs::directory_iterator(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (name.size() <= 4 || lowerCase(name.substr(name.size() - 4)) != ".eml") continue;
      struct stat info {};
      if (::lstat(it->path().c_str(), &info) != 0) continue;  // gone meanwhile
      listed.push_back({static_cast<int64_t>(info.st_mtim.tv_sec), static_cast<int64_t>(info.st_mtim.tv_nsec), name});
    }
    if (ec)
      throw AutomationError(files::err::kPathFileAccess, kReaderSource,
                            "Cannot read the drop folder " + folder + " (" + ec.message() + ")");
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
      return std::tie(a.seconds, a.nanoseconds, a.name) < std::tie(b.seconds, b.nanoseconds, b.name);
    });
    std::vector<MessagePtr> items;
    for (const Listed& entry : listed) items.push_back(std::make_shared<DropMessage>((root / entry.name).string()));
    return std::make_shared<DropMessages>(std::move(items));
  }

  const TypeLibrary* typeLibrary() const override {
    static const TypeLibrary library = [] {
      TypeLibrary lib("DropDirectory");
      lib.add(bindMethod("GetMessages", &IDropDirectory::GetMessages, {"DirName"}));
      return lib;
    }();
    return &library;
  }
  std::string typeName() const override { return kTypeName; }
};

// The directory object of one server's SMTP service.
class SmtpServiceDirectory : public AutomationObject {
 public:
  static constexpr const char* kTypeName = "SmtpServiceDirectory";
  explicit SmtpServiceDirectory(std::string dropFolder) : dropFolder_(std::move(dropFolder)) {}
  std::string DropDirectory() { return dropFolder_; }

  const TypeLibrary* typeLibrary() const override {
    static const TypeLibrary library = [] {
      TypeLibrary lib("SmtpServiceDirectory");
      lib.add(bindMethod("DropDirectory", &SmtpServiceDirectory::DropDirectory, {}));
      return lib;
    }();
    return &library;
  }
  std::string typeName() const override { return kTypeName; }

 private:
  std::string dropFolder_;
};

}  // namespace

std::string ReceivedMail::header(std::string_view name) const {
  for (const auto& [field, value] : headers)
    if (equalsNoCase(field, name)) return value;
  return "";
}

ReceivedMail readMessage(std::string_view bytes) {
  registerEncodingsOnce();
  std::string text = crlfLines(bytes);
  if (text.rfind("\r\n", 0) == 0) malformed("it has no header");
  size_t end = text.find("\r\n\r\n");
  std::string_view block = std::string_view(text).substr(0, end == std::string::npos ? text.size() : end);
  ReceivedMail mail;
  mail.headers = headerFields(block);
  mail.from = decodedHeader(mail.header("From"));
  mail.subject = decodedHeader(mail.header("Subject"));
  std::istringstream content(end == std::string::npos ? std::string() : text.substr(end + 4));
  FoundText found;
  try {
    walkPart(mail.header("Content-Type"), mail.header("Content-Transfer-Encoding"), mail.header("Content-Disposition"),
             content, found, 0);
  } catch (const Poco::Exception& e) {
    malformed(oneLine(e.displayText()));
  }
  std::string body = found.plain ? found.plainText : found.html ? found.htmlText : std::string();
  body = crlfLines(body);
  if (!body.empty() && body.compare(body.size() - std::min<size_t>(body.size(), 2), 2, "\r\n") != 0) body += "\r\n";
  mail.textBody = std::move(body);
  return mail;
}

std::string mailboxAddress(std::string_view from, std::string& problem) {
  problem.clear();
  auto refuse = [&](const std::string& why) {
    problem = why;
    return std::string();
  };
  std::string bare, angle;
  bool inAngle = false, angled = false;
  for (size_t i = 0; i < from.size(); ++i) {
    char c = from[i];
    if (c == '"') {
      std::string quoted = "\"";
      for (++i; i < from.size() && from[i] != '"'; ++i) {
        if (from[i] == '\\' && i + 1 < from.size()) quoted += from[i++];
        quoted += from[i];
      }
      if (i >= from.size()) return refuse("a quoted string is not closed");
      if (inAngle) angle += quoted + "\"";
      continue;
    }
    if (c == '(' && !inAngle) {
      int depth = 1;
      for (++i; i < from.size() && depth > 0; ++i) {
        if (from[i] == '\\')
          ++i;
        else if (from[i] == '(')
          ++depth;
        else if (from[i] == ')')
          --depth;
      }
      if (depth > 0) return refuse("a comment is not closed");
      --i;
      continue;
    }
    if (inAngle) {
      if (c == '>')
        inAngle = false;
      else if (c == '<')
        return refuse("an address holds \"<\"");
      else
        angle += c;
      continue;
    }
    if (c == '<') {
      if (angled) return refuse("more than one address in angle brackets");
      inAngle = angled = true;
    } else if (c == ',') {
      return refuse("more than one mailbox");
    } else if (c == ':' || c == ';') {
      return refuse("a group of mailboxes");
    } else if (!angled) {
      bare += c;
    }
  }
  if (inAngle) return refuse("an angle bracket is not closed");
  std::string address = angled ? trimWhite(angle) : trimWhite(bare);
  if (address.empty()) return refuse("no address");
  size_t at = address.find('@');
  if (at == std::string::npos) return refuse("the address has no \"@\"");
  if (address.find('@', at + 1) != std::string::npos) return refuse("the address has more than one \"@\"");
  if (at == 0 || at + 1 == address.size()) return refuse("the address lacks its local part or its domain");
  for (unsigned char c : address) {
    if (c == ',' || c == ';') return refuse("the address holds \",\" or \";\"");
    if (c == ' ' || c == '\t') return refuse("the address holds a blank");
    if (c < 0x20 || c == 0x7F) return refuse("the address holds a control character");
  }
  return address;
}

void registerDropDirectory(Host& host) {
  host.registry().add(kDropDirectoryProgId, TransactionAttribute::None,
                      [] { return std::make_shared<DropDirectory>(); });
}

std::shared_ptr<AutomationObject> bindDirectoryObject(const std::string& path) {
  const std::string prefix = "IIS://", suffix = "/SMTPSVC/1";
  auto refuse = [&](const std::string& why) -> std::shared_ptr<AutomationObject> {
    throw AutomationError(kBadDirectoryPath, "Stovial.Directory", why);
  };
  bool shaped = path.size() > prefix.size() + suffix.size() && equalsNoCase(path.substr(0, prefix.size()), prefix) &&
                equalsNoCase(path.substr(path.size() - suffix.size()), suffix);
  std::string server = shaped ? path.substr(prefix.size(), path.size() - prefix.size() - suffix.size()) : "";
  if (!shaped || server.find_first_of("/\\") != std::string::npos || trimBlanks(server).empty())
    return refuse("No SMTP service directory object has the path " + oneLine(path));
  Host* host = Host::currentOrNull();
  std::string folder = host ? host->setting(kDropFolderSettingPrefix + server) : std::string();
  if (trimBlanks(folder).empty())
    return refuse("The SMTP service of server " + oneLine(server) + " is not known: no host setting " +
                  kDropFolderSettingPrefix + oneLine(server) + " names its drop folder");
  return std::make_shared<SmtpServiceDirectory>(folder);
}

}  // namespace stovial::mail
