// Recordset filter criteria: parsed against fields of every kind, then evaluated on rows that
// hold values of every type.
#include "platform/db/filter.h"

#include <vector>

#include "fuzz/fuzz_support.h"

namespace {

using stovial::DateValue;
using stovial::Variant;
using stovial::db::ColumnKind;
using stovial::db::FieldInfo;

const std::vector<FieldInfo>& fields() {
  // Built once and kept, since the fuzzer calls the entry point very often. The order matters:
  // each row below holds its eight values in this order.
  static const std::vector<FieldInfo> all = {{"ID", ColumnKind::Integer},   {"AMOUNT", ColumnKind::Double},
                                             {"NAME", ColumnKind::Text},    {"FLAG", ColumnKind::Flag},
                                             {"DAY", ColumnKind::Date},     {"STAMP", ColumnKind::DateTime},
                                             {"EXPR", ColumnKind::Unknown}, {"Two Words", ColumnKind::Text}};
  return all;
}

const std::vector<std::vector<Variant>>& rows() {
  // Many values do not fit the kind of their column, such as text under DAY and STAMP, so
  // comparisons must cope with conversions that fail. The smallest int32_t is written as a
  // subtraction because 2147483648 does not fit an int before the minus sign applies.
  static const std::vector<std::vector<Variant>> all = {
      {Variant(int32_t{7}), Variant(2.5), Variant("Alice"), Variant(true), Variant(DateValue{46000}),
       Variant(DateValue{46000.5}), Variant("12"), Variant("x")},
      {Variant::null(), Variant(), Variant(""), Variant(false), Variant("2025-01-02"), Variant("not a date"),
       Variant(DateValue{1}), Variant::null()},
      {Variant(int32_t{-2147483647 - 1}), Variant(-1e308), Variant("O'Neil"), Variant(int16_t{1}), Variant::null(),
       Variant(int32_t{3}), Variant(true), Variant(1e-300)}};
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string criteria = stovial::fuzz::textOf(data, size);
  stovial::fuzz::refusedOrDone([&] {
    stovial::db::Filter filter = stovial::db::Filter::parse(criteria, fields());
    // The result is ignored, as only the evaluation itself is under test. An exception from one
    // row leaves the lambda, so the rows after it are not tried.
    for (const auto& row : rows()) filter.matches(row);
  });
  return 0;
}
