/*
 * Answers user reads from a map held per thread and stamped with the number of the outermost call;
 * userValue picks its column out of the row that userRow returns.
 */
#include "suite/user_rows.h"

#include <cstdint>
#include <map>
#include <utility>

#include "platform/host.h"
#include "platform/thread_cache.h"
#include "suite/suite_db.h"

namespace stovial::suite {

namespace {

struct KeptRows {
  uint64_t call = 0;                                                    // the outermost call they belong to
  std::map<std::pair<std::string, std::string>, db::QueryResult> rows;  // by suite database and user id
};

KeptRows& keptRows() {
  thread_local ThreadCache<KeptRows> kept;
  return *kept;
}

}  // namespace

db::QueryResult userRow(const Site& site, const std::string& userId) {
  KeptRows& kept = keptRows();
  uint64_t call = outermostCallNumber();
  // A new KeptRows also carries the number 0, so comparing numbers alone would keep rows between
  // reads made outside any call; the test for 0 clears them each time.
  if (kept.call != call || call == 0) {
    kept.rows.clear();
    kept.call = call;
  }
  auto key = std::make_pair(site.suiteDatabase(), userId);
  auto it = kept.rows.find(key);
  // A result without rows is kept too, so an unknown user is also queried once per call.
  if (it == kept.rows.end())
    it = kept.rows
             .emplace(std::move(key),
                      runDetached(site.suiteDatabase(), "SELECT * FROM SUITEUSER WHERE USERID = ?", {Variant(userId)}))
             .first;
  return it->second;
}

Variant userValue(const Site& site, const std::string& userId, std::string_view column) {
  return cell(userRow(site, userId), 0, column);
}

}  // namespace stovial::suite
