/*
 * Renders values as SQL text and builds IN conditions over lists of ids. The SqlFormat methods
 * hand text and dates to the dialect the formatter was made with, or to a local standard dialect
 * when it has none. inCondition joins the lists that inLists cuts, so both split ids the same way.
 * sqlFormat gives each thread its own formatter, made without a dialect.
 */
#include "platform/db/sql_format.h"

#include "platform/automation.h"

namespace stovial::db {

namespace {

class StandardDialect final : public Dialect {
 public:
  std::string_view name() const override { return "standard"; }
  std::string isolationLevelStatement(int32_t) const override { return {}; }
  Top top(int32_t rows) const override { return {"", " LIMIT " + std::to_string(rows)}; }
  std::string addDays(std::string_view, std::string_view) const override { return {}; }
  std::string placeholder(int index) const override { return "?" + std::to_string(index); }
  std::string beginStatement() const override { return "BEGIN"; }
  std::string beginReadOnlyStatement() const override { return "BEGIN"; }
  std::string readOnlySessionStatement() const override { return {}; }
};

const Dialect& standardDialect() {
  static const StandardDialect dialect;
  return dialect;
}

}  // namespace

std::string SqlFormat::Text(std::string_view text) const {
  refuseNul(text);
  return (dialect_ ? *dialect_ : standardDialect()).textLiteral(text);
}

std::string SqlFormat::KeyText(std::string_view label) const {
  std::string out;
  for (char c : label) {
    // The label a_b% becomes a\_b\%. The backslash is escaped too, or a label's own backslash
    // would escape the character after it.
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out;
}

std::string SqlFormat::Date(DateValue date) const {
  return (dialect_ ? *dialect_ : standardDialect()).dateLiteral(date);
}

std::string SqlFormat::DateTime(DateValue date) const {
  return (dialect_ ? *dialect_ : standardDialect()).dateTimeLiteral(date);
}

SqlFormat& sqlFormat() {
  thread_local SqlFormat format;
  return format;
}

std::vector<std::string> inLists(const std::vector<int32_t>& ids, size_t chunk) {
  // A chunk of 0 would never advance i, and the loop would not end.
  if (chunk == 0) chunk = 1;
  std::vector<std::string> lists;
  for (size_t i = 0; i < ids.size(); i += chunk) {
    std::string list = "(";
    for (size_t j = i; j < ids.size() && j < i + chunk; ++j) list += (j > i ? "," : "") + std::to_string(ids[j]);
    lists.push_back(list + ")");
  }
  return lists;
}

std::string inCondition(std::string_view column, const std::vector<int32_t>& ids, size_t chunk) {
  std::vector<std::string> lists = inLists(ids, chunk);
  if (lists.empty()) return "0=1";
  std::string condition;
  for (const auto& list : lists) condition += (condition.empty() ? "" : " OR ") + std::string(column) + " IN " + list;
  // The parentheses keep the OR together when the caller adds an AND: ids 1, 2, 3 with chunk 2
  // give (C IN (1,2) OR C IN (3)).
  return lists.size() == 1 ? condition : "(" + condition + ")";
}

}  // namespace stovial::db
