#include "platform/thread_cache.h"

#include <algorithm>
#include <vector>

namespace stovial {

namespace {

// The caches this thread has used, in the order of their first use. A cache enrols while it is
// constructed, after the registry, so the registry outlives every cache of the thread.
std::vector<ThreadCacheEntry*>& registry() {
  thread_local std::vector<ThreadCacheEntry*> caches;
  return caches;
}

}  // namespace

ThreadCacheEntry::ThreadCacheEntry() { registry().push_back(this); }

ThreadCacheEntry::~ThreadCacheEntry() {
  auto& caches = registry();
  caches.erase(std::remove(caches.begin(), caches.end(), this), caches.end());
}

void clearThreadCaches() {
  for (ThreadCacheEntry* cache : registry()) cache->clear();
}

void workOnSite(const std::string& folder) {
  thread_local std::string current;
  if (folder.empty() || folder == current) return;
  current = folder;
  clearThreadCaches();
}

}  // namespace stovial
