/*
 * Throws one AutomationError built from the operation name, which goes in both as its own argument
 * and inside the message.
 */
#include "records/not_available.h"

#include "platform/automation.h"

namespace stovial::records {

void raiseNotAvailable(const std::string& operation) {
  throw AutomationError(static_cast<int32_t>(0x80004001), operation,
                        "The operation " + operation + " is not available in this build");
}

}  // namespace stovial::records
