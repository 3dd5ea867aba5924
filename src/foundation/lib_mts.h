// The transaction vote on the current object context.
#pragma once

namespace stovial::foundation {

// Votes abort; does nothing outside an object context.
void MTS_SetAbort();
// Votes complete; does nothing outside an object context.
void MTS_SetComplete();

}  // namespace stovial::foundation
