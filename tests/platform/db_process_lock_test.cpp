// Process locks of a database: one holder at a time across threads and processes, the same lock
// again on the holder's thread, a bounded wait, and the lock freed when its holder's process ends.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "platform/db/process_lock.h"
#include "support/db_fixture.h"
#include "support/errors.h"

namespace stovial::db {
namespace {

using namespace std::chrono_literals;
using testing::DbTest;

class ProcessLockTest : public DbTest {
 protected:
  // Whether another thread gets the lock within `wait`.
  bool freeForAnotherThread(const std::string& connectionString, const std::string& name,
                            std::chrono::milliseconds wait = 0ms) {
    return std::async(std::launch::async, [&] { return ProcessLock::take(connectionString, name, wait) != nullptr; })
        .get();
  }
  // Whether another process gets the lock within `wait` (its exit status tells). Forked from a
  // thread that holds nothing, as a process of its own starts.
  static bool freeForAnotherProcess(const std::string& connectionString, const std::string& name,
                                    std::chrono::milliseconds wait = 0ms) {
    return std::async(std::launch::async, [&] { return askInAChild(connectionString, name, wait); }).get();
  }
  static bool askInAChild(const std::string& connectionString, const std::string& name,
                          std::chrono::milliseconds wait) {
    pid_t child = fork();
    if (child == 0) {
      bool taken = false;
      try {
        taken = ProcessLock::take(connectionString, name, wait) != nullptr;
      } catch (...) {
        _exit(2);
      }
      _exit(taken ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the child could not ask";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

TEST_P(ProcessLockTest, OneHolderAtATimeAndTheSameLockAgainOnItsThread) {
  std::string database = db().connectionString();
  {
    auto held = ProcessLock::take(database, "send");
    ASSERT_TRUE(held);
    EXPECT_FALSE(freeForAnotherThread(database, "send"));
    EXPECT_FALSE(freeForAnotherProcess(database, "send"));
    EXPECT_TRUE(freeForAnotherThread(database, "other-job")) << "locks of other names are apart";
    {
      auto again = ProcessLock::take(database, "send");
      EXPECT_TRUE(again) << "the holder's own job inside its job";
    }
    EXPECT_FALSE(freeForAnotherThread(database, "send")) << "kept until the outermost holder releases it";
  }
  EXPECT_TRUE(freeForAnotherThread(database, "send"));
  EXPECT_TRUE(freeForAnotherProcess(database, "send"));
  EXPECT_NE(testing::errorNumber([&] { ProcessLock::take(database, "a name/with a path"); }), 0);
}

TEST_P(ProcessLockTest, ALockGivenBackIsFreeForOthersEachTimeItIsTakenAgain) {
  std::string database = db().connectionString();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    {
      auto held = ProcessLock::take(database, "send");
      ASSERT_TRUE(held);
      EXPECT_FALSE(freeForAnotherThread(database, "send"));
      EXPECT_FALSE(freeForAnotherProcess(database, "send"));
    }
    EXPECT_TRUE(freeForAnotherThread(database, "send"));
    EXPECT_TRUE(freeForAnotherProcess(database, "send"));
  }
}

TEST_P(ProcessLockTest, AWaitIsBoundedAndEndsWhenTheHolderReleases) {
  std::string database = db().connectionString();
  auto held = ProcessLock::take(database, "send");
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(freeForAnotherThread(database, "send", 300ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  auto waiting = std::async(std::launch::async, [&] { return ProcessLock::take(database, "send", 60s) != nullptr; });
  held.reset();
  EXPECT_TRUE(waiting.get());
}

TEST_P(ProcessLockTest, TheLockOfAProcessThatDiedIsFree) {
  std::string database = db().connectionString();
  pid_t child = fork();
  if (child == 0) {
    auto held = ProcessLock::take(database, "send");
    _exit(held ? 0 : 1);  // dies holding it
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The server ends the dead process's session once it sees the connection closed.
  EXPECT_TRUE(ProcessLock::take(database, "send", 10s));
}

TEST_P(ProcessLockTest, DatabasesLockApart) {
  testing::TestDatabase other(GetParam());
  auto held = ProcessLock::take(db().connectionString(), "send");
  EXPECT_TRUE(freeForAnotherThread(other.connectionString(), "send"));
}

STOVIAL_DB_TEST_SUITE(ProcessLockTest);

}  // namespace
}  // namespace stovial::db
