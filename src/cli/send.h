// `stovial send`: one scheduled send on the site, and the operator's commands for the send
// attempts it leaves open.
#pragma once

#include <string>
#include <vector>

namespace stovial::cli {

// Runs RequisitionT.run once and prints the documents of the export folder an earlier send left
// unnamed, one line per basket taken (sent with its documents, closed with nothing to send, held
// back and why, failed, skipped) and a summary line; or, when another send is running, that
// alone. Returns 1 when a basket failed or the send could not start, else 0 (a held-back basket
// and a send that found another running are no failure).
int send(const std::string& site);

// `send attempts`: prints each open send attempt, one a line. Returns 0.
int sendAttempts(const std::string& site);

// `send resolve ID done KEYS...` and `send resolve ID not-done`: resolves an open send attempt
// and prints what became of it. Returns -1 when the arguments do not read, else 0 (a refusal
// raises).
int sendResolve(const std::string& site, const std::vector<std::string>& args);

}  // namespace stovial::cli
