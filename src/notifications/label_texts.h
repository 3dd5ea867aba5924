// Small pieces the notification texts are made of: line ends, repeated characters, and the
// dictionary of translated label texts fetched in one call.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/tandrel_utilities.h"
#include "platform/dictionary.h"
#include "platform/variant.h"

namespace stovial::notifications::detail {

inline constexpr const char* kCrLf = "\r\n";

// The texts of several labels in the user's language, in one lookup.
class LabelTexts {
 public:
  LabelTexts(const std::string& userId, std::initializer_list<const char*> labels) {
    std::vector<Variant> items;
    for (const char* label : labels) items.emplace_back(label);
    texts_ = foundation::getMultipleI18N(userId, Variant(VariantArray(std::move(items))));
  }
  std::string operator[](const char* label) const { return texts_->Item(Variant(label)).toText(); }

 private:
  DictionaryPtr texts_;
};

inline std::string repeated(char c, size_t count) { return std::string(count, c); }

}  // namespace stovial::notifications::detail
