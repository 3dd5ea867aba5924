// `stovial checkmails SERVER`: one check of a server's reply mails on the site.
#pragma once

#include <string>

namespace stovial::cli {

// Runs RequisitionT.checkmails once for the server and prints one line per message of its drop
// folder (decided with the basket's new state, answered as not processable, ignored as
// automatic mail, skipped as taken by another call, or set aside and why) and a summary line.
// Returns 1 when a message was set aside or the check could not run, else 0.
int checkmails(const std::string& site, const std::string& server);

}  // namespace stovial::cli
