#include "cli/erp.h"

#include <iostream>

#include "platform/text.h"
#include "suite/site.h"
#include "suite/stand_ins.h"

namespace stovial::cli {

namespace {

bool readWhole(const std::string& text, int32_t low, int32_t high, int32_t& out) {
  double value = 0;
  if (!parseNumber(trimBlanks(text), value) || value != static_cast<int32_t>(value) || value < low || value > high)
    return false;
  out = static_cast<int32_t>(value);
  return true;
}

}  // namespace

int erpOrders(const std::string& site) {
  for (const std::string& line : suite::erpOrderPositions(suite::Site::load(site))) std::cout << line << "\n";
  return 0;
}

int erpSetStatus(const std::string& site, const std::string& order, const std::string& position,
                 const std::string& status) {
  int32_t positionNumber = 0, statusNumber = 0;
  if (!readWhole(position, 1, INT32_MAX, positionNumber) || !readWhole(status, 0, INT16_MAX, statusNumber)) {
    std::cerr << "erp set-status: POSITION must be a whole number from 1 and STATUS one from 0\n";
    return 1;
  }
  if (!suite::erpSetStatus(suite::Site::load(site), order, positionNumber, static_cast<int16_t>(statusNumber))) {
    std::cerr << "erp set-status: the ERP has no order " << order << " with position " << positionNumber << "\n";
    return 1;
  }
  std::cout << "order " << order << " position " << positionNumber << ": status " << statusNumber << "\n";
  return 0;
}

}  // namespace stovial::cli
