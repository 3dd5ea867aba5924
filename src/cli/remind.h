// `stovial remind`: one run of the approval reminder sweep on the site.
#pragma once

#include <string>

namespace stovial::cli {

// Runs Requisition.SendAppprovalReminderWH once as a sweep and prints one line per reminder sent
// or failed and a summary line. Returns 1 when a reminder failed or the entries could not be
// selected, else 0 (an entry not yet due is no failure).
int remind(const std::string& site);

}  // namespace stovial::cli
