/*
 * Keeps a failure plan and its counters per thread, and raises a provider error when a count
 * reaches the plan's number. Each plan object saves the thread's state and restores it when
 * destroyed, so nested objects must end in reverse order on their own thread.
 */
#include "platform/db/injected_failures.h"

#include <string>

#include "platform/db/errors.h"

namespace stovial::db {

InjectFailures::State& InjectFailures::state() {
  thread_local State current;
  return current;
}

InjectFailures::InjectFailures(FailurePlan plan) : saved_(state()) {
  state() = State{std::move(plan), 0, 0, 0, false, true};
}

InjectFailures::~InjectFailures() { state() = saved_; }

int64_t InjectFailures::statements() const { return state().statements; }
int64_t InjectFailures::commits() const { return state().commits; }
bool InjectFailures::fired() const { return state().fired; }

namespace {
[[noreturn]] void raiseInjected(std::string_view provider, const std::string& what) {
  raiseDbError(dberr::kCommandFailed, provider, "Injected failure of " + what);
}
}  // namespace

// A batch holding the chosen statement fails as a whole: a batch is one unit, undone together.
void countStatements(const std::vector<Statement>& statements, std::string_view provider) {
  auto& s = InjectFailures::state();
  if (!s.active) return;
  for (const Statement& statement : statements) {
    ++s.statements;
    if (!s.plan.matching.empty() && statement.sql.find(s.plan.matching) == std::string_view::npos) continue;
    // Counted from 1, so a plan of 0 never matches. With statement 2 and matching INSERT, the
    // texts SELECT, INSERT, INSERT fail at the third, reported as statement 3.
    if (++s.matched != s.plan.statement) continue;
    s.fired = true;
    raiseInjected(provider, "statement " + std::to_string(s.statements) + ": " + std::string(statement.sql));
  }
}

void countCommit(std::string_view provider) {
  auto& s = InjectFailures::state();
  if (!s.active) return;
  // Only equality fails, so commits after the chosen one pass again.
  if (++s.commits != s.plan.commit) return;
  s.fired = true;
  raiseInjected(provider, "commit " + std::to_string(s.plan.commit));
}

}  // namespace stovial::db
