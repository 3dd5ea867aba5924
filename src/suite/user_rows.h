// The SUITEUSER rows the stand-ins read (user, membership, approval engine), kept for one
// outermost call of the thread: the first read of a user in a call reads the row, later reads
// in the same call answer it again, and the next call reads it anew. Outside any call every
// read goes to the database.
#pragma once

#include <string>
#include <string_view>

#include "platform/db/provider.h"
#include "platform/variant.h"
#include "suite/site.h"

namespace stovial::suite {

// Every column of the user's row (no row for an unknown user), read on a pooled connection of
// the stand-ins' own that never joins the caller's transaction.
db::QueryResult userRow(const Site& site, const std::string& userId);

// One column of the user's row; Null for an unknown user.
Variant userValue(const Site& site, const std::string& userId, std::string_view column);

}  // namespace stovial::suite
