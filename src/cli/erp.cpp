/*
 * Carries out the `erp` subcommands by loading the site anew for each call and handing the work to
 * the suite's ERP functions. This code checks numbers, words the messages and picks the exit code:
 * 1 with a line on standard error for a refusal, 0 with the result on standard output. Errors
 * thrown while the site loads are not caught here and go to the caller.
 */
#include "cli/erp.h"

#include <iostream>

#include "platform/text.h"
#include "suite/operator_log.h"
#include "suite/site.h"
#include "suite/stand_ins.h"

namespace stovial::cli {

namespace {

// Blanks around the number are allowed, a fraction is not: "2.5" differs from its truncated value
// 2 and is refused. `out` is written only on success.
bool readWhole(const std::string& text, int32_t low, int32_t high, int32_t& out) {
  double value = 0;
  if (!parseNumber(trimBlanks(text), value) || value != static_cast<int32_t>(value) || value < low || value > high)
    return false;
  out = static_cast<int32_t>(value);
  return true;
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

}  // namespace

int erpOrders(const std::string& site) {
  for (const std::string& line : suite::erpOrderPositions(suite::Site::load(site)))
    std::cout << suite::escapeControls(line) << "\n";
  return 0;
}

int erpSetStatus(const std::string& site, const std::string& order, const std::string& position,
                 const std::string& status) {
  int32_t positionNumber = 0, statusNumber = 0;
  // The upper bound INT16_MAX on the status lets the later cast to int16_t keep its value. Nothing
  // is loaded or changed until both numbers have been read.
  if (!readWhole(position, 1, INT32_MAX, positionNumber) || !readWhole(status, 0, INT16_MAX, statusNumber)) {
    std::cerr << "erp set-status: POSITION must be a whole number from 1 and STATUS one from 0\n";
    return 1;
  }
  // Only the printed form is escaped; the lookup gets the order as it was typed.
  std::string shown = suite::escapeControls(order);
  if (!suite::erpSetStatus(suite::Site::load(site), order, positionNumber, static_cast<int16_t>(statusNumber))) {
    std::cerr << "erp set-status: the ERP has no order " << shown << " with position " << positionNumber << "\n";
    return 1;
  }
  std::cout << "order " << shown << " position " << positionNumber << ": status " << statusNumber << "\n";
  return 0;
}

int erpInject(const std::string& site, const std::vector<std::string>& words) {
  // The words are not examined here: a false result is what marks them as naming no injection.
  if (!suite::erpInjectOnSite(suite::Site::load(site), words)) {
    std::cerr << "erp inject: '" << suite::escapeControls(joined(words))
              << "' names no injection: fail MEMBER, delay MEMBER MILLISECONDS (0 to 60000), no-rows, "
                 "lose-answer, answer-nothing or fail-storing, MEMBER one of the ERP's\n";
    return 1;
  }
  std::cout << "erp: the next call it fits gets " << suite::escapeControls(joined(words)) << "\n";
  return 0;
}

int erpClearInjections(const std::string& site) {
  int32_t cleared = suite::erpClearSiteInjections(suite::Site::load(site));
  std::cout << "erp: " << cleared << (cleared == 1 ? " injection" : " injections") << " dropped\n";
  return 0;
}

}  // namespace stovial::cli
