#include "workflow/line_state_machine.h"

#include "platform/automation.h"
#include "records/enums.h"

namespace stovial::workflow {

void HandleStateTransitionWH(const std::string&, const db::RecordsetPtr&, int32_t fromState, int32_t toState) {
  throw AutomationError(records::eStateTransitionNotAllowed, "Stovial.HandleStateTransitionWH",
                        "Line state changes (" + std::to_string(fromState) + " to " + std::to_string(toState) +
                            ") are not available in this build");
}

}  // namespace stovial::workflow
