// The drop-folder reader's parse of one message file: headers, encoded words, the sender's
// mailbox and the text body, as checkmails reads them.
#include "fuzz/fuzz_support.h"
#include "platform/mail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = stovial::fuzz::textOf(data, size);
  std::string problem;
  stovial::mail::mailboxAddress(bytes, problem);
  stovial::fuzz::refusedOrDone([&] { stovial::mail::decodeHeaderText(bytes); });
  stovial::fuzz::refusedOrDone([&] {
    stovial::mail::ReceivedMail mail = stovial::mail::readMessage(bytes);
    stovial::mail::mailboxAddress(mail.header("From"), problem);
    mail.header("Return-Path");
  });
  return 0;
}
