// The commands of `stovial`, in one table: the words that name each, how many arguments follow
// them, its usage line and its handler. The dispatch and the usage text are made from it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace stovial::cli {

// What a handler gets: the site (from --site or STOVIAL_SITE, "" when neither names one) and
// the arguments after the command's words.
struct Invocation {
  std::string site;
  std::vector<std::string> args;
};

struct Command {
  std::vector<std::string> words;  // "send", "resolve"
  size_t least = 0, most = 0;      // arguments after the words; kAnyNumber: no upper bound
  std::string usage;               // what follows the words in the usage line ("ID done KEYS...")
  bool onSite = true;              // runs in the host of the site (every command but init)
  int (*run)(const Invocation&) = nullptr;
};
inline constexpr size_t kAnyNumber = static_cast<size_t>(-1);

// The command whose words `args` begins with, the longest such first; nothing when none is.
const Command* findCommand(const std::vector<Command>& table, const std::vector<std::string>& args);
// Whether the arguments after the command's words fit its arity.
bool fits(const Command& command, size_t arguments);
// "usage: stovial ..." with one line per command, in the table's order.
std::string usageText(const std::vector<Command>& table);

// The site, or the "No site is given" error of the configuration when it is "".
const std::string& requireSite(const std::string& site);

}  // namespace stovial::cli
