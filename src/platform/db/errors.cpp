/*
 * Packs number, source and description into an AutomationError without help details and throws it.
 */
#include "platform/db/errors.h"

#include "platform/automation.h"

namespace stovial::db {

void raiseDbError(int32_t number, std::string_view source, std::string description) {
  throw AutomationError(number, std::string(source), std::move(description));
}

}  // namespace stovial::db
