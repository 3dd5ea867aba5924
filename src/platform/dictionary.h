// Key/value dictionary (insertion order, binary or text compare) and the 1-based collection.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/automation.h"
#include "platform/variant.h"

namespace stovial {

enum class CompareMode { Binary = 0, Text = 1 };

class Dictionary : public AutomationObject {
 public:
  static constexpr const char* kTypeName = "Dictionary";
  static std::shared_ptr<Dictionary> create(CompareMode mode = CompareMode::Binary) {
    return std::make_shared<Dictionary>(mode);
  }
  explicit Dictionary(CompareMode mode = CompareMode::Binary) : mode_(mode) {}

  // CompareMode may change only while the dictionary is empty (5 otherwise).
  void setCompareMode(CompareMode mode);
  CompareMode compareMode() const { return mode_; }

  void Add(const Variant& key, Variant item);  // 457 when the key exists
  bool Exists(const Variant& key) const;
  // Read of a missing key returns Empty and adds nothing.
  Variant Item(const Variant& key) const;
  // Assignment adds the key when missing.
  void SetItem(const Variant& key, Variant item);
  // The stored item, for in-place edits (adds an Empty item for a missing key).
  Variant& ItemRef(const Variant& key);
  void Remove(const Variant& key);  // 32811 when missing
  void RemoveAll();
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  VariantArray Keys() const;   // 0-based
  VariantArray Items() const;  // 0-based

  const std::vector<std::pair<Variant, Variant>>& entries() const { return entries_; }
  std::string typeName() const override { return kTypeName; }

 private:
  std::string normalise(const Variant& key) const;
  void reindex();

  CompareMode mode_;
  std::vector<std::pair<Variant, Variant>> entries_;
  std::unordered_map<std::string, size_t> index_;
};

using DictionaryPtr = std::shared_ptr<Dictionary>;

class Collection : public AutomationObject {
 public:
  static constexpr const char* kTypeName = "Collection";
  static std::shared_ptr<Collection> create() { return std::make_shared<Collection>(); }

  // Adds at the end; a key (text, compared without regard to case) must be unique (457).
  void Add(Variant item, const std::string& key = {});
  // By 1-based position (9 when out of range) or by key (5, invalid procedure call, when absent).
  Variant Item(const Variant& indexOrKey) const;
  void Remove(const Variant& indexOrKey);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  bool ContainsKey(const std::string& key) const;

  const std::vector<Variant>& items() const { return items_; }
  // The key of each item, in the items' order: upper case, "" for an item added without one.
  const std::vector<std::string>& keys() const { return keys_; }
  std::string typeName() const override { return kTypeName; }

 private:
  size_t position(const Variant& indexOrKey) const;

  std::vector<Variant> items_;
  std::vector<std::string> keys_;  // upper-cased; "" for none
};

using CollectionPtr = std::shared_ptr<Collection>;

}  // namespace stovial
