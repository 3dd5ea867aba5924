/*
 * Checks that values cached per thread are emptied together, either by clearThreadCaches or when
 * the thread turns to another site, without touching other threads. The two helpers each keep one
 * thread_local cache, so tests on the same thread share them and finish by clearing.
 */
#include "platform/thread_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/host.h"

namespace stovial {
namespace {

std::string& keptText() {
  thread_local ThreadCache<std::string> kept;
  return *kept;
}

int& keptNumber() {
  thread_local ThreadCache<int> kept;
  return *kept;
}

TEST(ThreadCache, OneClearEmptiesEveryCacheOfTheThread) {
  keptText() = "kept";
  keptNumber() = 7;
  clearThreadCaches();
  EXPECT_EQ(keptText(), "");
  EXPECT_EQ(keptNumber(), 0);
}

TEST(ThreadCache, EachThreadKeepsAndClearsItsOwn) {
  keptText() = "here";
  std::string seen = "?";
  std::thread([&] {
    seen = keptText();
    keptText() = "there";
    clearThreadCaches();
  }).join();
  EXPECT_EQ(seen, "");
  EXPECT_EQ(keptText(), "here");
  std::thread([] { keptText() = "there"; }).join();  // a thread's caches leave the registry with it
  clearThreadCaches();
  EXPECT_EQ(keptText(), "");
}

TEST(ThreadCache, AnotherSiteClearsTheSameSiteKeeps) {
  workOnSite("/srv/first");
  keptText() = "first";
  workOnSite("/srv/first");
  // An empty site is no change: the text survives it, and only /srv/second differs from the last
  // named site and clears.
  workOnSite("");  // a host without a site
  EXPECT_EQ(keptText(), "first");
  workOnSite("/srv/second");
  EXPECT_EQ(keptText(), "");
  clearThreadCaches();
}

TEST(ThreadCache, AHostOfAnotherSiteClearsWhenItBecomesCurrentAndWhenItEnds) {
  Host first, second;
  first.setSetting(kSiteSetting, "/srv/first");
  second.setSetting(kSiteSetting, "/srv/second");
  HostScope outer(first);
  keptText() = "first";
  {
    HostScope again(first);
    EXPECT_EQ(keptText(), "first");
  }
  {
    HostScope inner(second);
    EXPECT_EQ(keptText(), "");
    keptText() = "second";
  }
  // Leaving the inner scope makes the first host current again, so the second site's text must be
  // gone.
  EXPECT_EQ(keptText(), "");
  clearThreadCaches();
}

}  // namespace
}  // namespace stovial
