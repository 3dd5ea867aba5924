#include "platform/thread_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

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

}  // namespace
}  // namespace stovial
