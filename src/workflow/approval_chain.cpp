// The approval chain as a grid of cells for the approval pages: start mark, one connector and
// one approver column per step, the separator after the implicit steps, the end mark.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "foundation/lib_error_handling.h"
#include "platform/automation.h"
#include "platform/text.h"
#include "records/requisition.h"

namespace stovial::records {

using foundation::withTrap;

namespace {

// Code cells hold 16-bit numbers and approver cells hold the user id as text, so the two kinds
// differ by type. A cell that no later step overwrites keeps the number 0.
constexpr int16_t kStartMark = 13;
constexpr int16_t kEndMark = 14;
constexpr int16_t kSeparator = 15;
constexpr int16_t kStraight = 8;

foundation::Trap trapOf(const char* label) { return {label, {}, {}, false}; }

void requireDictionary(const DictionaryPtr& d, const char* label) {
  if (!d) throw AutomationError(91, label, "Object variable or With block variable not set");
}

// Appends the steps of `approvers` to `groups` (sequence number to a user-id dictionary).
// Entries with one sequence number form one step in entry order; steps follow the sequencing's
// case-insensitive text order of the sequence numbers.
void getParallelApprovers(const DictionaryPtr& approvers, int16_t& largest, int16_t& count,
                          const DictionaryPtr& groups) {
  // `largest` and `count` are carried from call to call. `largest` can grow but not shrink, and
  // `count` becomes the size of `groups` with earlier calls included: two implicit steps followed
  // by three explicit ones give 5.
  constexpr const char* kLabel = "Malvor.Requisition.getParallelApprovers";
  withTrap(trapOf(kLabel), [&] {
    requireDictionary(approvers, kLabel);
    requireDictionary(groups, kLabel);
    std::vector<std::pair<std::string, std::vector<std::string>>> steps;
    for (const auto& [key, item] : approvers->entries()) {
      const VariantArray& entry = item.array();
      std::string seq = entry.at(6).toText();
      std::string userId = entry.at(2).toText();
      // Grouping compares the sequence number exactly while the sort below ignores case, so "x1"
      // and "X1" are two steps here, and the stable sort leaves them in order of first appearance.
      auto it = std::find_if(steps.begin(), steps.end(), [&](const auto& s) { return s.first == seq; });
      if (it == steps.end()) {
        steps.push_back({seq, {userId}});
      } else {
        it->second.push_back(userId);
      }
    }
    std::stable_sort(steps.begin(), steps.end(),
                     [](const auto& a, const auto& b) { return upperCase(a.first) < upperCase(b.first); });
    for (const auto& [seq, ids] : steps) {
      DictionaryPtr group = Dictionary::create();
      for (const auto& id : ids) group->Add(Variant(id), Variant(id));
      groups->Add(Variant(seq), Variant(group));  // 457 for a step already stored
      if (static_cast<int16_t>(ids.size()) > largest) largest = static_cast<int16_t>(ids.size());
    }
    // With no approvers `count` keeps the caller's value; the caller relies on this by passing the
    // implicit count in as the starting total.
    if (approvers->Count() > 0) count = static_cast<int16_t>(groups->Count());
  });
}

// The user ids of the step at `index` (0-based, in `groups` order).
std::vector<std::string> getParallelApproversOfSameSeq(const DictionaryPtr& groups, int16_t index, int16_t& size) {
  return withTrap(trapOf("Malvor.Requisition.getParallelApproversOfSameSeq"), [&]() -> std::vector<std::string> {
    // Dictionary order is the step order: implicit steps were added first, so they take the
    // positions from 0 up to the implicit count, and the explicit steps follow.
    const VariantArray items = groups->Items();
    DictionaryPtr group = items.at(index).as<Dictionary>();
    std::vector<std::string> ids;
    for (const auto& [key, item] : group->entries()) ids.push_back(key.toText());
    size = static_cast<int16_t>(ids.size());
    return ids;
  });
}

// Writes n user ids into column `column` around the middle row, every second row.
void getApprovers(VariantArray& grid, int32_t column, int32_t n, int32_t rows, const std::vector<std::string>& ids) {
  withTrap(trapOf("Malvor.Requisition.getApprovers"), [&] {
    // `rows` is 2 * largest - 1, so m equals the largest step size. The farthest offset is n - 1,
    // which keeps each row within 1 to `rows` as long as n is not above that size.
    int32_t m = rows / 2 + 1;
    for (int32_t i = 0; i < n; ++i) {
      int32_t row = 0;
      // An odd step puts its first id in the middle and then alternates above and below: n = 3
      // with 5 rows gives rows 3, 1, 5. An even step leaves the middle free: n = 4 with 7 rows
      // gives rows 3, 5, 1, 7.
      if (n % 2 == 1) {
        int32_t offset = 2 * ((i + 1) / 2);
        row = (i == 0) ? m : (i % 2 == 1 ? m - offset : m + offset);
      } else {
        int32_t offset = 2 * (i / 2) + 1;
        row = (i % 2 == 0) ? m - offset : m + offset;
      }
      grid.at(column, row) = Variant(ids.at(static_cast<size_t>(i)));
    }
  });
}

// Writes the lines from a step of p nodes to one of n nodes into column `column`.
void getConnectors(int32_t p, int32_t n, VariantArray& grid, int32_t column, int32_t rows) {
  withTrap(trapOf("Malvor.Requisition.getConnectors"), [&] {
    int32_t m = rows / 2 + 1;
    // The loop below does not run for a span of 1, so without this case the table would leave its
    // M code, 3, in the middle instead of the straight line.
    if (p == 1 && n == 1) {
      grid.at(column, m) = Variant(kStraight);
      return;
    }
    // M, E, Ob, Eb, U, D of each case.
    using Codes = std::array<int16_t, 6>;
    bool pOdd = p % 2 == 1;
    bool nOdd = n % 2 == 1;
    Codes codes{};
    // Equal sizes leave Ob and Eb at 0, because k cannot exceed the smaller size before it reaches
    // the span.
    if (p == n) {
      codes = pOdd ? Codes{3, 4, 0, 0, 9, 10} : Codes{4, 3, 0, 0, 9, 10};
    } else if (pOdd && !nOdd) {
      codes = p < n ? Codes{12, 5, 4, 5, 1, 2} : Codes{12, 5, 12, 4, 7, 6};
    } else if (!pOdd && nOdd) {
      codes = p < n ? Codes{5, 12, 5, 4, 1, 2} : Codes{5, 12, 4, 12, 7, 6};
    } else if (pOdd && nOdd) {
      codes = p < n ? Codes{3, 4, 5, 4, 1, 2} : Codes{3, 4, 12, 4, 7, 6};
    } else {
      codes = p < n ? Codes{4, 3, 4, 5, 1, 2} : Codes{4, 3, 4, 12, 7, 6};
    }
    const auto [M, E, Ob, Eb, U, D] = codes;
    int32_t span = std::max(p, n);
    int32_t smaller = std::min(p, n);
    grid.at(column, m) = Variant(M);
    // k - 1 is the distance from the middle. From one node to three with 5 rows the codes are {3,
    // 4, 5, 4, 1, 2}: the middle gets 3, k = 2 lies beyond the smaller step and gets Eb = 4, k = 3
    // is the end and gets 1 above and 2 below. The column reads 1, 4, 3, 4, 2.
    for (int32_t k = 2; k <= span; ++k) {
      int16_t upper = 0;
      int16_t lower = 0;
      if (k == span) {
        upper = U;
        lower = D;
      } else if (k <= smaller) {
        upper = lower = (k % 2 == 1) ? M : E;
      } else {
        upper = lower = (k % 2 == 1) ? Ob : Eb;
      }
      grid.at(column, m - (k - 1)) = Variant(upper);
      grid.at(column, m + (k - 1)) = Variant(lower);
    }
  });
}

}  // namespace

void Requisition::getApprovalChainForDisplay(DictionaryPtr i_oImplicitApproverScrDict,
                                             DictionaryPtr i_oExplicitApproverScrDict, Variant& o_oFinalArray) {
  return inCall(*this, [&] {
    constexpr const char* kLabel = "Malvor.Requisition.getApprovalChainForDisplay";
    withTrap(trapOf(kLabel), [&] {
      requireDictionary(i_oImplicitApproverScrDict, kLabel);
      requireDictionary(i_oExplicitApproverScrDict, kLabel);
      DictionaryPtr groups = Dictionary::create();
      int16_t largest = 0;
      int16_t implicitCount = 0;
      getParallelApprovers(i_oImplicitApproverScrDict, largest, implicitCount, groups);
      int16_t total = implicitCount;
      getParallelApprovers(i_oExplicitApproverScrDict, largest, total, groups);

      // Without approvers `largest` is 0 and the formula gives -1; the maximum keeps one row, so
      // start, connector and end still appear.
      int32_t rows = std::max(2 * largest - 1, 1);
      int32_t m = rows / 2 + 1;
      int32_t columns = implicitCount != 0 ? 2 * total + 5 : 2 * total + 3;
      // Two implicit steps and one explicit step give 11 columns: the connector into the separator
      // is column 6, the separator is 7, and the explicit approvers stand in column 9. The value
      // -1 means there is no separator.
      int32_t separator = implicitCount != 0 ? 2 * implicitCount + 2 : -1;

      VariantArray grid({VariantArray::Bounds{0, columns + 1}, VariantArray::Bounds{0, rows + 1}});
      for (int32_t c = 1; c <= columns; ++c)
        for (int32_t r = 1; r <= rows; ++r) grid.at(c, r) = Variant(int16_t{0});
      grid.at(1, m) = Variant(kStartMark);
      grid.at(columns, m) = Variant(kEndMark);

      int32_t previous = 1;
      int32_t current = 1;
      int16_t position = 0;
      std::vector<std::string> ids;
      for (int32_t c = 2; c <= columns - 1; ++c) {
        if (c % 2 == 0) {
          // The separator and the end mark count as one node, so the lines close to the middle row
          // and the next connector starts from a single node.
          if (c == columns - 1 || c == separator) {
            current = 1;
          } else {
            int16_t size = 0;
            ids = getParallelApproversOfSameSeq(groups, position++, size);
            current = size;
          }
          getConnectors(previous, current, grid, c, rows);
          previous = current;
        } else if (separator > 0 && c == separator + 1) {
          for (int32_t r = 1; r <= rows; ++r) grid.at(c, r) = Variant(kSeparator);
          grid.at(c, m) = Variant(kStraight);
        } else {
          // `ids` and `current` were set by the connector column just before, so the even column
          // has to be handled first.
          getApprovers(grid, c, current, rows, ids);
        }
      }
      o_oFinalArray = Variant(std::move(grid));
    });
  });
}

}  // namespace stovial::records
