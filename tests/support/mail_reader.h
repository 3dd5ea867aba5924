// Mails of a pickup folder read back: headers decoded, the body and the attachments of a
// multipart message separated.
#pragma once

#include <string>
#include <utility>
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
  std::vector<std::pair<std::string, std::string>> headers;  // every header field, in order

  // The value of the first header field of that name (any letter case), "" when none.
  std::string header(const std::string& name) const;
};
ReadMail readMail(const std::string& path);

}  // namespace stovial::testing
