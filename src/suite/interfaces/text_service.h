// The text service the web Application object holds under "I18NMessageManager".
#pragma once

#include <string>

#include "platform/automation.h"

namespace stovial::suite {

inline constexpr const char* kTextServiceName = "I18NMessageManager";

class ITextService : public AutomationObject {
 public:
  static constexpr const char* kTypeName = "I18NMessageManager";
  // Late-bound calls by member name, the same for every implementation.
  const TypeLibrary* typeLibrary() const override;
  std::string typeName() const override { return kTypeName; }
  // The text of a label in a locale (decimal text of its id), or "" when there is none.
  virtual std::string GetText(const std::string& label, const std::string& locale) = 0;
};

// The interface's own type library, under its Application item name, for late-bound calls through it.
const TypeLibrary& textServiceTypeLibrary();

}  // namespace stovial::suite
