// `stovial erp`: commands of the ERP stand-in for a site operator.
#pragma once

#include <string>

namespace stovial::cli {

// `erp set-status ORDER POSITION STATUS`: moves an order position of the ERP stand-in on and
// prints the position with its new status. Returns 1 when the ERP has no such position or the
// numbers do not read, else 0.
// `erp orders`: prints each order position of the ERP stand-in, "ORDER POSITION ITEM QUANTITY
// UNIT WAREHOUSE STATUS", one a line.
int erpOrders(const std::string& site);

int erpSetStatus(const std::string& site, const std::string& order, const std::string& position,
                 const std::string& status);

}  // namespace stovial::cli
