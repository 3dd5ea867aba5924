// Rows of the reference tables that no stand-in writes (of the suite database: users, offices,
// addresses, formats, approval rules, warehouses, the ERP's back ends and stock items; of the
// catalog: products, commodities, UNSPSC descriptions), kept for
// one outermost call of the thread: the first read of a statement with its values in a call
// reads the rows, later reads in the same call answer them again, and the next call reads anew.
// Outside any call every read goes to the database. Reads run on a pooled connection of the
// stand-ins' own that never joins the caller's transaction.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/provider.h"
#include "platform/variant.h"
#include "suite/site.h"

namespace stovial::suite {

// The rows of `sql` ("?" marks taking `params`) on `database`.
db::QueryResult readForCall(const std::string& database, std::string_view sql, const std::vector<Variant>& params);

// Every column of the user's SUITEUSER row (no row for an unknown user).
db::QueryResult userRow(const Site& site, const std::string& userId);

// One column of the user's row; Null for an unknown user.
Variant userValue(const Site& site, const std::string& userId, std::string_view column);

}  // namespace stovial::suite
