// Outgoing mail: the mail object (ProgID "CDONTS.NewMail") and the transport behind it, which
// writes each message as one RFC 5322 MIME file into the site's pickup folder. The user
// component's SendMail goes through the same transport.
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

#include <string>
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

}  // namespace stovial::mail
