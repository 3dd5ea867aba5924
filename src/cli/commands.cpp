/*
 * Looks commands up in a table passed in by the caller, checks their argument counts and builds
 * the usage text from the same entries. A caller first finds the command and then tests its arity,
 * since the lookup compares words only.
 */
#include "cli/commands.h"

#include "platform/automation.h"
#include "suite/site.h"

namespace stovial::cli {

const Command* findCommand(const std::vector<Command>& table, const std::vector<std::string>& args) {
  const Command* found = nullptr;
  for (const Command& command : table) {
    // This also keeps args[i] in range below.
    if (command.words.size() > args.size()) continue;
    bool matches = true;
    for (size_t i = 0; matches && i < command.words.size(); ++i) matches = command.words[i] == args[i];
    // For "send resolve 7 done" both "send" and "send resolve" match, and the longer one wins in
    // either table order.
    if (matches && (!found || command.words.size() > found->words.size())) found = &command;
  }
  return found;
}

bool fits(const Command& command, size_t arguments) {
  return arguments >= command.least && (command.most == kAnyNumber || arguments <= command.most);
}

std::string usageText(const std::vector<Command>& table) {
  std::string text;
  for (const Command& command : table) {
    text += text.empty() ? "usage: stovial " : "       stovial ";
    if (command.onSite) text += "[--site DIR] ";
    for (const std::string& word : command.words) text += word + " ";
    // The usage part may be empty, which leaves a blank after the last word to strip.
    text += command.usage;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    text += "\n";
  }
  return text;
}

const std::string& requireSite(const std::string& site) {
  if (site.empty())
    throw AutomationError(suite::kSiteError, suite::kSiteErrorSource,
                          "No site is given: name its folder with --site DIR or in the environment variable "
                          "STOVIAL_SITE");
  return site;
}

}  // namespace stovial::cli
