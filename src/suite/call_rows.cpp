/*
 * Remembers query results per thread and drops them when a read arrives under a new outermost call
 * number. readForCall builds a key from database, statement and values, looks it up and reads only
 * on a miss; userRow and userValue are lookups built on it.
 */
#include "suite/call_rows.h"

#include <cstdint>
#include <map>
#include <utility>

#include "platform/host.h"
#include "platform/thread_cache.h"
#include "suite/suite_db.h"

namespace stovial::suite {

namespace {

struct KeptRows {
  uint64_t call = 0;                             // the outermost call they belong to
  std::map<std::string, db::QueryResult> reads;  // by database, statement and values
};

KeptRows& keptRows() {
  // Each thread has its own rows, so no lock is taken.
  thread_local ThreadCache<KeptRows> kept;
  return *kept;
}

// The key of one read: its parts, each with its length, and each value with its type.
std::string readKey(const std::string& database, std::string_view sql, const std::vector<Variant>& params) {
  std::string key;
  // The length in front keeps neighbouring parts apart: "ab" and "c" give "2:ab1:c", while "a" and
  // "bc" give "1:a2:bc".
  auto part = [&](std::string_view text) {
    key += std::to_string(text.size());
    key += ':';
    key += text;
  };
  part(database);
  part(sql);
  for (const Variant& p : params) {
    key += std::to_string(static_cast<int>(p.type()));
    part(p.isNull() || p.isEmpty() ? std::string() : p.toText());
  }
  return key;
}

}  // namespace

db::QueryResult readForCall(const std::string& database, std::string_view sql, const std::vector<Variant>& params) {
  uint64_t call = outermostCallNumber();
  if (call == 0) return runDetached(database, sql, params);
  KeptRows& kept = keptRows();
  if (kept.call != call) {
    kept.reads.clear();
    kept.call = call;
  }
  std::string key = readKey(database, sql, params);
  auto it = kept.reads.find(key);
  // If the read throws, nothing is kept and the next request tries again.
  if (it == kept.reads.end()) it = kept.reads.emplace(std::move(key), runDetached(database, sql, params)).first;
  // Returns a copy, so callers may move the rows out without emptying the kept ones.
  return it->second;
}

db::QueryResult userRow(const Site& site, const std::string& userId) {
  return readForCall(site.suiteDatabase(), "SELECT * FROM SUITEUSER WHERE USERID = ?", {Variant(userId)});
}

Variant userValue(const Site& site, const std::string& userId, std::string_view column) {
  return cell(userRow(site, userId), 0, column);
}

}  // namespace stovial::suite
