// Stovial.TransferApprovalEntries: hands the entries of absent approvers to their substitutes.
// Requires a transaction. run is defined in this file; the hand-over itself is
// workflow::TransferApprovalEntries (workflow/warehouse_utilities.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"

namespace stovial::records {

inline constexpr const char* kTransferApprovalEntriesProgId = "Stovial.TransferApprovalEntries";
inline constexpr const char* kTransferApprovalEntriesIid = "{9B2E4C63-3A7D-4E19-8C05-7F1D2A6B3E10}";

// What the job did with each entry it took, in order.
struct EntryTransferOutcome {
  enum class Kind { HandedOver, Kept, Failed };
  int32_t approvalId = 0;
  std::string label;     // the entry's basket (BasketLabel), and "-" and its line for a line entry
  std::string approver;  // whose entry it was
  Kind kind = Kind::Kept;
  std::string substitute;  // who was handed the entry
  std::string text;        // why it failed, on one line
};
struct TransferReport {
  std::vector<EntryTransferOutcome> entries;
  int32_t count(EntryTransferOutcome::Kind kind) const;
};

class TransferApprovalEntries : public Component {
 public:
  static constexpr const char* kTypeName = "TransferApprovalEntries";
  static const TypeLibrary& library();
  const TypeLibrary* typeLibrary() const override { return &library(); }

  void run();
  // The same, telling what happened to each entry (a failure is raised all the same).
  void run(TransferReport& report);
};

}  // namespace stovial::records
