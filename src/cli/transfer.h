// `stovial transfer`: one run of the scheduled hand-over to substitutes on the site.
#pragma once

#include <string>

namespace stovial::cli {

// Runs TransferApprovalEntries.run once and prints one line per entry handed over or failed and
// a summary line. Returns 1 when an entry failed or the run could not start, else 0 (an entry
// left with its approver is no failure).
int transfer(const std::string& site);

}  // namespace stovial::cli
