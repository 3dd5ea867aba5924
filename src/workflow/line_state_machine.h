// The line state machine: every change of a line's LINESTATUS that carries consequences.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/recordset.h"

namespace stovial::workflow {

// Moves the line in `row` from `fromState` to `toState`: checks the transition, writes the state
// log, saves the row and carries the consequences.
void HandleStateTransitionWH(const std::string& userId, const db::RecordsetPtr& row, int32_t fromState,
                             int32_t toState);

}  // namespace stovial::workflow
