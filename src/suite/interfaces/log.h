// Orvane.Log: the suite's operator log.
#pragma once

#include <string>

#include "platform/host.h"

namespace stovial::suite {

inline constexpr const char* kLogProgId = "Orvane.Log";

class ILog : public Component {
 public:
  static constexpr const char* kTypeName = "Log";
  // Records one entry.
  virtual void Write(std::string& source, std::string& message, int32_t& level) = 0;
};

}  // namespace stovial::suite
