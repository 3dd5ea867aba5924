// A bounded map from statement texts to what a provider keeps for them, the least recently used
// entry giving way to a new one.
#pragma once

#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace stovial::db {

template <class Value>
class LruCache {
 public:
  explicit LruCache(size_t capacity) : capacity_(capacity) {}

  // The entry of `key`, now the most recently used; nothing when there is none.
  Value* find(std::string_view key) {
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, it->second);
    return &it->second->second;
  }

  // Adds an entry for a key it does not hold; gives back the entry that made way, if any.
  std::optional<Value> insert(std::string key, Value value) {
    std::optional<Value> evicted;
    if (entries_.size() >= capacity_ && !entries_.empty()) {
      index_.erase(std::string_view(entries_.back().first));
      evicted = std::move(entries_.back().second);
      entries_.pop_back();
    }
    entries_.emplace_front(std::move(key), std::move(value));
    index_.emplace(std::string_view(entries_.front().first), entries_.begin());
    return evicted;
  }

  void erase(std::string_view key) {
    auto it = index_.find(key);
    if (it == index_.end()) return;
    auto entry = it->second;
    index_.erase(it);
    entries_.erase(entry);
  }

  void clear() {
    index_.clear();
    entries_.clear();
  }

  size_t size() const { return entries_.size(); }

 private:
  using Entries = std::list<std::pair<std::string, Value>>;
  size_t capacity_;
  Entries entries_;
  std::unordered_map<std::string_view, typename Entries::iterator> index_;
};

}  // namespace stovial::db
