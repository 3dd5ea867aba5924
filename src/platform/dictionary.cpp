/*
 * Dictionary keeps its pairs in insertion order and finds them through a hash index from a
 * normalised key text to the pair's position, so the two containers must change together.
 * Collection keeps items and upper-cased keys in parallel vectors and searches the keys in order.
 */
#include "platform/dictionary.h"

#include <cstdio>

namespace stovial {

// The leading letter keeps types apart: text "1" becomes "s1" and number 1 becomes "n1", two
// different keys.
std::string Dictionary::normalise(const Variant& key) const {
  switch (key.type()) {
    case VarType::Empty:
      return "e";
    case VarType::Null:
      return "z";
    case VarType::Text:
      return "s" + (mode_ == CompareMode::Text ? upperCase(key.toText()) : key.toText());
    case VarType::Object: {
      char buf[32];
      // Objects are keyed by address, so identity counts and not content.
      std::snprintf(buf, sizeof buf, "o%p", static_cast<const void*>(key.toObject().get()));
      return buf;
    }
    case VarType::Array:
    case VarType::Missing:
      raiseRuntimeError(vberr::kTypeMismatch);
    default: {
      // Numbers (and dates, Booleans) are one key per value.
      double d = key.toDouble();
      if (d == 0) d = 0;  // -0 and 0 are one key
      char buf[40];
      // 17 significant digits are enough to tell any two different doubles apart.
      std::snprintf(buf, sizeof buf, "n%.17g", d);
      return buf;
    }
  }
}

void Dictionary::setCompareMode(CompareMode mode) {
  // Index texts made under the old mode would no longer match. Setting the same mode again is
  // allowed on a filled dictionary.
  if (!entries_.empty() && mode != mode_) raiseRuntimeError(vberr::kInvalidProcedureCall);
  mode_ = mode;
}

void Dictionary::Add(const Variant& key, Variant item) {
  std::string k = normalise(key);
  if (index_.count(k)) raiseRuntimeError(vberr::kDuplicateKey);
  // The size before the append is the new pair's position, so the index is filled first.
  index_.emplace(std::move(k), entries_.size());
  entries_.emplace_back(key, std::move(item));
}

bool Dictionary::Exists(const Variant& key) const { return index_.count(normalise(key)) > 0; }

Variant Dictionary::Item(const Variant& key) const {
  auto it = index_.find(normalise(key));
  return it == index_.end() ? Variant() : entries_[it->second].second;
}

void Dictionary::SetItem(const Variant& key, Variant item) { ItemRef(key) = std::move(item); }

Variant& Dictionary::ItemRef(const Variant& key) {
  std::string k = normalise(key);
  auto it = index_.find(k);
  if (it != index_.end()) return entries_[it->second].second;
  index_.emplace(std::move(k), entries_.size());
  entries_.emplace_back(key, Variant());
  // The reference points into the vector; a later add or removal can invalidate it.
  return entries_.back().second;
}

void Dictionary::Remove(const Variant& key) {
  auto it = index_.find(normalise(key));
  if (it == index_.end()) raiseRuntimeError(vberr::kKeyNotFound);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(it->second));
  // Pairs behind the removed one move down a place, so their indexed positions are stale until
  // rebuilt.
  reindex();
}

void Dictionary::RemoveAll() {
  entries_.clear();
  index_.clear();
}

void Dictionary::reindex() {
  index_.clear();
  for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(normalise(entries_[i].first), i);
}

VariantArray Dictionary::Keys() const {
  std::vector<Variant> keys;
  keys.reserve(entries_.size());
  for (const auto& e : entries_) keys.push_back(e.first);
  return VariantArray(std::move(keys));
}

VariantArray Dictionary::Items() const {
  std::vector<Variant> items;
  items.reserve(entries_.size());
  for (const auto& e : entries_) items.push_back(e.second);
  return VariantArray(std::move(items));
}

void Collection::Add(Variant item, const std::string& key) {
  std::string k = upperCase(key);
  // An empty key means none, so many items may go without one.
  if (!k.empty() && ContainsKey(key)) raiseRuntimeError(vberr::kDuplicateKey);
  items_.push_back(std::move(item));
  keys_.push_back(std::move(k));
}

bool Collection::ContainsKey(const std::string& key) const {
  std::string k = upperCase(key);
  for (const auto& existing : keys_)
    if (!existing.empty() && existing == k) return true;
  return false;
}

size_t Collection::position(const Variant& indexOrKey) const {
  // Text is taken as a key even when it looks like a number: "2" does not mean the second item.
  if (indexOrKey.isText()) {
    std::string k = upperCase(indexOrKey.toText());
    for (size_t i = 0; i < keys_.size(); ++i)
      if (!keys_[i].empty() && keys_[i] == k) return i;
    raiseRuntimeError(vberr::kInvalidProcedureCall);
  }
  int32_t index = indexOrKey.toInt32();
  if (index < 1 || index > Count()) raiseRuntimeError(vberr::kSubscriptOutOfRange);
  return static_cast<size_t>(index - 1);
}

Variant Collection::Item(const Variant& indexOrKey) const { return items_[position(indexOrKey)]; }

void Collection::Remove(const Variant& indexOrKey) {
  // The position is found first, so a failed lookup leaves both vectors untouched and aligned.
  size_t p = position(indexOrKey);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(p));
  keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(p));
}

}  // namespace stovial
