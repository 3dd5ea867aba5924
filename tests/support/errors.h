// Which error a call raised.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/automation.h"

namespace stovial::testing {

// The AutomationError `call` raises; one numbered 0 when it raises none.
AutomationError raisedError(const std::function<void()>& call);
// The number of the AutomationError `call` raises, 0 when it raises none.
int32_t errorNumber(const std::function<void()>& call);
// The AutomationError `call` must raise: a test failure (and an error numbered 0) when it raises none.
AutomationError requiredError(const std::function<void()>& call);

}  // namespace stovial::testing
