#include "platform/db/injected_failures.h"

#include <string>

#include "platform/db/errors.h"

namespace stovial::db {

InjectFailures::State& InjectFailures::state() {
  thread_local State current;
  return current;
}

InjectFailures::InjectFailures(FailurePlan plan) : saved_(state()) { state() = State{plan, 0, 0, false, true}; }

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
void countStatements(size_t count, std::string_view firstSql, std::string_view provider) {
  auto& s = InjectFailures::state();
  if (!s.active || count == 0) return;
  int64_t first = s.statements + 1;
  s.statements += static_cast<int64_t>(count);
  if (s.plan.statement < first || s.plan.statement > s.statements) return;
  s.fired = true;
  raiseInjected(provider, "statement " + std::to_string(s.plan.statement) + ": " + std::string(firstSql));
}

void countCommit(std::string_view provider) {
  auto& s = InjectFailures::state();
  if (!s.active) return;
  if (++s.commits != s.plan.commit) return;
  s.fired = true;
  raiseInjected(provider, "commit " + std::to_string(s.plan.commit));
}

}  // namespace stovial::db
