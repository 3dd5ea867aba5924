// The identification and requisition key lines of a reply's text, and the automatic-mail check
// on its headers.
#include "fuzz/fuzz_support.h"
#include "platform/mail.h"
#include "workflow/reply_mail.h"

namespace {

// A message whose headers are the input's lines "Name: value".
class HeaderMessage : public stovial::mail::IMessage {
 public:
  explicit HeaderMessage(const std::string& text) {
    size_t at = 0;
    while (at <= text.size()) {
      size_t end = std::min(text.find('\n', at), text.size());
      std::string line = text.substr(at, end - at);
      size_t colon = line.find(':');
      if (colon != std::string::npos) mail_.headers.emplace_back(line.substr(0, colon), line.substr(colon + 1));
      at = end + 1;
    }
  }
  std::string From() override { return mail_.header("From"); }
  std::string Subject() override { return mail_.header("Subject"); }
  std::string TextBody() override { return ""; }
  std::string Header(const std::string& name) override { return mail_.header(name); }
  std::string path() const override { return ""; }
  bool Claim(const std::string&) override { return false; }
  void Delete() override {}
  std::string typeName() const override { return kTypeName; }

 private:
  stovial::mail::ReceivedMail mail_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body = stovial::fuzz::textOf(data, size);
  const std::string uniqueId = stovial::workflow::mailUniqueId(body);
  stovial::workflow::mailUserId(body, uniqueId);
  // The user id against a unique id taken from the input itself, as a forged line would give.
  stovial::workflow::mailUserId(body, body.substr(0, std::min<size_t>(body.size(), 32)));
  stovial::workflow::mailLabelLine(body, "Requisition : ");
  stovial::workflow::mailLabelLine(body, body.substr(0, body.find('\n')));
  HeaderMessage message(body);
  std::string problem;
  std::string from = stovial::mail::mailboxAddress(message.Header("From"), problem);
  stovial::workflow::automaticMailReason(message, from, "app@example.com");
  return 0;
}
