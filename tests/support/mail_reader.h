// Mails of a pickup folder read back: headers decoded, the body and the attachments of a
// multipart message separated.
#pragma once

#include <string>
#include <vector>

namespace stovial::testing {

// One mail of the pickup folder, read back.
struct ReadMail {
  struct Attachment {
    std::string name;
    std::string contentType;
    std::string bytes;  // decoded from the transfer encoding
  };
  std::string from, to, cc;
  std::string rawSubject;  // as it stands in the header
  std::string subject;     // decoded
  std::string body;        // decoded, UTF-8
  std::vector<Attachment> attachments;
};
ReadMail readMail(const std::string& path);

}  // namespace stovial::testing
