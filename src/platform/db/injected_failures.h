// Test-only failures: the chosen statement or commit of this thread fails with a provider error
// before it reaches the database, as a failing statement (or commit) of the provider would. The
// count starts when the plan is set, and covers every session of the thread; transaction
// controls (BEGIN, SAVEPOINT, RELEASE) are not statements of the count.
//
//   db::InjectFailures faults({.statement = 3});  // the third statement from here fails
//   work();
//   EXPECT_TRUE(faults.fired());
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/provider.h"

namespace stovial::db {

// Which statement and which commit fail, counted from 1; 0 fails none. With `matching` set, the
// chosen statement is counted among those whose text holds it (case-sensitive).
struct FailurePlan {
  int64_t statement = 0;
  int64_t commit = 0;
  std::string matching;
};

// Puts a plan in force on this thread for the object's lifetime (the previous plan and its counts
// come back afterwards), counting the statements and commits run meanwhile.
class InjectFailures {
 public:
  explicit InjectFailures(FailurePlan plan);
  ~InjectFailures();
  InjectFailures(const InjectFailures&) = delete;
  InjectFailures& operator=(const InjectFailures&) = delete;

  int64_t statements() const;  // statements run (or failed) so far, matching or not
  int64_t commits() const;     // commits sent (or failed) so far
  bool fired() const;          // a chosen statement or commit has failed

 private:
  struct State {
    FailurePlan plan;
    int64_t statements = 0;
    int64_t matched = 0;
    int64_t commits = 0;
    bool fired = false;
    bool active = false;
  };
  State saved_;
  friend void countStatements(const std::vector<Statement>&, std::string_view);
  friend void countCommit(std::string_view);
  static State& state();
};

// Called by the session before statements and commits go out: counts them, and raises the
// provider error of the plan's chosen one (source `provider`, the dialect's name).
void countStatements(const std::vector<Statement>& statements, std::string_view provider);
void countCommit(std::string_view provider);

}  // namespace stovial::db
