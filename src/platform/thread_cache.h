// Per-thread caches with one owner. Each cache enrols in its thread's registry when it is first
// used on that thread; clearThreadCaches() empties every cache the thread has used.
//
//   std::string& keptText() {
//     thread_local ThreadCache<std::string> kept;
//     return *kept;
//   }
#pragma once

#include <string>

namespace stovial {

// The enrolment of one cache in its thread's registry.
class ThreadCacheEntry {
 public:
  ThreadCacheEntry(const ThreadCacheEntry&) = delete;
  ThreadCacheEntry& operator=(const ThreadCacheEntry&) = delete;
  virtual void clear() = 0;

 protected:
  ThreadCacheEntry();
  ~ThreadCacheEntry();
};

// A value of one thread that clearThreadCaches() resets to T{}. Declare it thread_local.
template <class T>
class ThreadCache final : public ThreadCacheEntry {
 public:
  ThreadCache() = default;
  T& operator*() { return value_; }
  T* operator->() { return &value_; }
  void clear() override { value_ = T{}; }

 private:
  T value_{};
};

// Empties every cache this thread has used.
void clearThreadCaches();

// Tells this thread the folder of the site it works on from now; a site other than the last one
// it worked on clears its caches. An empty folder (a host without a site) changes nothing.
void workOnSite(const std::string& folder);

}  // namespace stovial
