// `stovial erp`: commands of the ERP stand-in for a site operator and for tests. What they print
// has its control characters escaped, as the operator log writes them.
#pragma once

#include <string>
#include <vector>

namespace stovial::cli {

// `erp orders`: prints each order position of the ERP stand-in, "ORDER POSITION ITEM QUANTITY
// UNIT WAREHOUSE STATUS", one a line.
int erpOrders(const std::string& site);

// `erp set-status ORDER POSITION STATUS`: moves an order position of the ERP stand-in on and
// prints the position with its new status. Returns 1 when the ERP has no such position or the
// numbers do not read, else 0.
int erpSetStatus(const std::string& site, const std::string& order, const std::string& position,
                 const std::string& status);

// `erp inject WORDS...`: leaves one injected failure for the first ERP call on the site (of any
// process) that it fits: "fail MEMBER", "delay MEMBER MILLISECONDS", "no-rows", "lose-answer",
// "answer-nothing" or "fail-storing". Returns 1 when the words name none, else 0.
int erpInject(const std::string& site, const std::vector<std::string>& words);

// `erp clear-injections`: drops the injections left for the site and prints how many there were.
int erpClearInjections(const std::string& site);

}  // namespace stovial::cli
