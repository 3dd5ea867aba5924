/*
 * Runs a call and hands back the AutomationError it raised, with number 0 standing for none.
 */
#include "support/errors.h"

#include <gtest/gtest.h>

#include <optional>

namespace stovial::testing {

namespace {

// Only AutomationError is caught; an exception of another type passes through to the test. The
// empty optional lets requiredError tell "no error" from a raised error numbered 0.
std::optional<AutomationError> caught(const std::function<void()>& call) {
  try {
    call();
  } catch (const AutomationError& e) {
    return e;
  }
  return std::nullopt;
}

}  // namespace

AutomationError raisedError(const std::function<void()>& call) {
  return caught(call).value_or(AutomationError(0, "", ""));
}

int32_t errorNumber(const std::function<void()>& call) { return raisedError(call).number(); }

AutomationError requiredError(const std::function<void()>& call) {
  std::optional<AutomationError> error = caught(call);
  if (!error) ADD_FAILURE() << "no error";
  return error.value_or(AutomationError(0, "", ""));
}

}  // namespace stovial::testing
