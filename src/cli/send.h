// `stovial send`: one scheduled send on the site.
#pragma once

#include <string>

namespace stovial::cli {

// Runs RequisitionT.run once and prints one line per basket taken (sent with its documents, held
// back and why, failed, skipped) and a summary line. Returns 1 when a basket failed or the send
// could not start, else 0 (a held-back basket is no failure).
int send(const std::string& site);

}  // namespace stovial::cli
