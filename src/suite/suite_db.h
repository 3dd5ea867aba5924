// Statements of the stand-ins on a database: the suite database of the site, or the requisition
// database on the caller's session.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/provider.h"
#include "platform/variant.h"

namespace stovial::suite {

// Runs one statement whose "?" marks take `params` in order. Inside a host transaction it runs
// on the transaction's session for the connection string (so its work commits or rolls back
// with the caller's), outside on a session of its own, committing at once.
db::QueryResult runStatement(const std::string& connectionString, std::string_view sql,
                             const std::vector<Variant>& params = {});

// Runs one statement that only reads, on a read-only session (never a write lock; inside a host
// transaction it sees what is committed, not the caller's own changes).
db::QueryResult readStatement(const std::string& connectionString, std::string_view sql,
                              const std::vector<Variant>& params = {});

// Runs one statement like runStatement, on a connection of its own that never joins the
// caller's transaction: for the suite database read by stand-ins that take part in the
// caller's transaction on the requisition database.
db::QueryResult runDetached(const std::string& connectionString, std::string_view sql,
                            const std::vector<Variant>& params = {});

// The value of column `column` of row `row` of a result (Null when the row is missing).
Variant cell(const db::QueryResult& result, size_t row, std::string_view column);

}  // namespace stovial::suite
