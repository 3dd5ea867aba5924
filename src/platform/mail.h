// Outgoing mail: the mail object (ProgID "CDONTS.NewMail") and the transport behind it, which
// writes each message as one RFC 5322 MIME file into the site's pickup folder. The user
// component's SendMail goes through the same transport. Incoming mail: the drop-directory
// reader (ProgID "CDO.DropDirectory") and the directory object that names a server's drop
// folder (below).
//
// A mail leaves with the work that sent it: sent inside a transaction (that of the innermost
// call on the thread that runs in one, a unit of work included), it is composed and written at
// once under a temporary name (not ".eml"), takes its ".eml" name when that transaction commits,
// after its database sessions, and is removed when it rolls back. Mails of one transaction are
// renamed in the order they were sent. A rename that fails after the commit is reported to the
// operator (Host::reportToOperator), not raised. Outside any transaction a mail is written at
// once.
//
// No control character reaches a header: in every header text CR, LF and TAB become blanks,
// the other C0 characters and DEL U+FFFD; malformed UTF-8 of a header or the body becomes
// U+FFFD. A header line that would pass 998 octets is folded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/automation.h"
#include "platform/host.h"

namespace stovial::mail {

inline constexpr const char* kNewMailProgId = "CDONTS.NewMail";
// Host setting naming the pickup folder; without it the site's "mail/pickup" is used.
inline constexpr const char* kPickupFolderSetting = "mail.pickup";

struct OutgoingMail {
  std::string from;
  std::string to;  // one or more addresses separated by ";"
  std::string cc;  // "" for none
  std::string subject;
  std::string body;
  bool htmlBody = false;
  std::vector<std::string> attachments;  // file paths; each attachment carries its file's name
  // Further header fields (name, value), written after the standard ones. A name that is no
  // field name, or one of a field the composer writes itself (From, To, Subject, Date,
  // Content-Type, ...), is refused when the mail is composed.
  std::vector<std::pair<std::string, std::string>> headers;
};

// The pickup folder of the current host. Raises when the host names none.
std::string pickupFolder();
// The message as MIME text: UTF-8 body in quoted-printable, a non-ASCII subject as encoded
// words, attachments (read now) in base64. Raises when there is no sender or no recipient.
std::string composeMessage(const OutgoingMail& mail);
// Composes one message and writes it into `folder` under a temporary name, renamed to a unique
// ".eml" name at once or, inside a transaction, when it commits. Returns the ".eml" path. Raises
// (and writes nothing) when the message cannot be composed, an attachment read, or the folder
// written.
std::string deliverTo(const OutgoingMail& mail, const std::string& folder);
// deliverTo the pickup folder of the current host.
std::string deliver(const OutgoingMail& mail);

// A header value with its RFC 2047 encoded words decoded (blanks between adjacent encoded
// words dropped, as the standard says).
std::string decodeHeaderText(const std::string& text);

// The mail object's members, as its callers set them.
class INewMail : public AutomationObject {
 public:
  static constexpr const char* kTypeName = "NewMail";
  virtual void From(const std::string& address) = 0;
  virtual void To(const std::string& addresses) = 0;
  virtual void Cc(const std::string& addresses) = 0;
  virtual void Subject(const std::string& subject) = 0;
  virtual void Body(const Variant& body) = 0;
  virtual void BodyFormat(int32_t format) = 0;  // 0 HTML, 1 plain text
  virtual void MailFormat(int32_t format) = 0;  // 0 MIME, 1 plain text
  // Attaches a file; it is read when the mail is sent. The optional caption and encoding are
  // accepted and ignored: the attachment carries the file's own name.
  virtual void AttachFile(const std::string& source, const Variant& fileName, const Variant& encoding) = 0;
  // Sets a further header field (OutgoingMail::headers); a later value for the same name, in
  // any letter case, replaces the earlier one.
  virtual void Value(const std::string& header, const std::string& value) = 0;
  // Hands the mail over for delivery (deliver); a mail object sends once.
  virtual void Send() = 0;
};

// The pickup-folder implementation.
class NewMail : public INewMail {
 public:
  void From(const std::string& address) override { mail_.from = address; }
  void To(const std::string& addresses) override { mail_.to = addresses; }
  void Cc(const std::string& addresses) override { mail_.cc = addresses; }
  void Subject(const std::string& subject) override { mail_.subject = subject; }
  void Body(const Variant& body) override { mail_.body = body.toText(); }
  void BodyFormat(int32_t format) override { mail_.htmlBody = format == 0; }
  void MailFormat(int32_t format) override { mailFormat_ = format; }
  void AttachFile(const std::string& source, const Variant& fileName, const Variant& encoding) override;
  void Value(const std::string& header, const std::string& value) override;
  void Send() override;

  const TypeLibrary* typeLibrary() const override;
  std::string typeName() const override { return kTypeName; }
  const OutgoingMail& message() const { return mail_; }

 private:
  OutgoingMail mail_;
  int32_t mailFormat_ = 0;
  bool sent_ = false;
};

// Registers "CDONTS.NewMail".
void registerNewMail(Host& host);

// ---- Incoming mail ---------------------------------------------------------------------------
//
// The drop-directory reader lists the ".eml" entries of a folder oldest first (modification
// time, then name), as the folder stands when GetMessages is called; later arrivals wait for
// the next call. A message is read when one of its members is first asked for, as mail clients
// write them: headers folded or not, CR LF or bare LF line ends, RFC 2047 encoded words in the
// subject and the sender, quoted-printable and base64 bodies, nested multipart bodies, and
// bodies in any character set POCO's Encodings know. A message over kMaxMessageBytes, one that
// is no regular file (a symbolic link included), a malformed one and one in an unknown character
// set raise kMessageError with the reason.

inline constexpr const char* kDropDirectoryProgId = "CDO.DropDirectory";
// Host setting naming the drop folder of a server's SMTP service: this prefix and the server name
// ("mail.drop.main").
inline constexpr const char* kDropFolderSettingPrefix = "mail.drop.";
inline constexpr uint64_t kMaxMessageBytes = 1024 * 1024;
// Raised for a message that cannot be read.
inline constexpr int32_t kMessageError = static_cast<int32_t>(0x80040213);
// Raised by bindDirectoryObject for a path it cannot bind.
inline constexpr int32_t kBadDirectoryPath = static_cast<int32_t>(0x80005000);

// A message read into what its readers use.
struct ReceivedMail {
  // The header fields in order: names as written, values unfolded and trimmed, encoded words
  // as they stand.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string from;     // the From header, decoded
  std::string subject;  // the Subject header, decoded
  // The first text/plain part that is no attachment, else the first such text/html part as
  // text (<br>, </p>, </div>, </tr> and </li> as line ends, other tags dropped, entities
  // decoded); UTF-8, CR LF line ends and, when not empty, a CR LF at the end. "" without either.
  std::string textBody;

  // The raw value of the first header field of that name (any letter case), "" when none.
  std::string header(std::string_view name) const;
};

// Reads a message's bytes. Raises kMessageError for a malformed message (no header, a header
// line that is none, a multipart body without its boundary or whose boundary never comes, an
// unknown transfer encoding) and for a text part in an unknown character set. Encoded words in
// an unknown character set give their bytes, as malformed UTF-8 gives U+FFFD.
ReceivedMail readMessage(std::string_view bytes);

// The addr-spec of the one mailbox of a From header's raw value: the address in angle brackets,
// or the bare address, with display names, quoted strings and comments skipped. "" with the
// reason in `problem` unless the value holds exactly one mailbox whose address has exactly one
// "@" between a local part and a domain and no ",", ";", blank or control character.
std::string mailboxAddress(std::string_view from, std::string& problem);

// One message of a drop folder.
class IMessage : public AutomationObject {
 public:
  static constexpr const char* kTypeName = "Message";
  virtual std::string From() = 0;
  virtual std::string Subject() = 0;
  virtual std::string TextBody() = 0;
  // ReceivedMail::header of the message.
  virtual std::string Header(const std::string& name) = 0;
  // The message file where it is now.
  virtual std::string path() const = 0;
  // Moves the message file into `folder` (files::moveIntoFolder), where the members read it
  // from then on. False when it is gone: another reader took it first.
  virtual bool Claim(const std::string& folder) = 0;
  // Deletes the message file where it is now.
  virtual void Delete() = 0;
};
using MessagePtr = std::shared_ptr<IMessage>;

// The messages GetMessages found, 1-based.
class IMessages : public AutomationObject {
 public:
  static constexpr const char* kTypeName = "Messages";
  virtual int32_t Count() = 0;
  // 9 (subscript out of range) outside 1 to Count.
  virtual MessagePtr Item(int32_t index) = 0;
  // Deletes the message's file and takes it out of the collection.
  virtual void Delete(int32_t index) = 0;
};

class IDropDirectory : public AutomationObject {
 public:
  static constexpr const char* kTypeName = "DropDirectory";
  // The messages of the folder; 76 when it does not exist.
  virtual std::shared_ptr<IMessages> GetMessages(const std::string& folder) = 0;
};

// Registers "CDO.DropDirectory".
void registerDropDirectory(Host& host);

// The directory object of a server's SMTP service, bound by its path "IIS://" & server &
// "/SMTPSVC/1": its property DropDirectory, read by name, is the current host's setting
// kDropFolderSettingPrefix & server. A path of another form, and a server without the setting,
// raise kBadDirectoryPath.
std::shared_ptr<AutomationObject> bindDirectoryObject(const std::string& path);

}  // namespace stovial::mail
