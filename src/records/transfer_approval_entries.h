// Stovial.TransferApprovalEntries: hands the entries of absent approvers to their substitutes.
// Requires a transaction.
#pragma once

#include "platform/host.h"

namespace stovial::records {

inline constexpr const char* kTransferApprovalEntriesProgId = "Stovial.TransferApprovalEntries";
inline constexpr const char* kTransferApprovalEntriesIid = "{9B2E4C63-3A7D-4E19-8C05-7F1D2A6B3E10}";

class TransferApprovalEntries : public Component {
 public:
  static constexpr const char* kTypeName = "TransferApprovalEntries";
  static const TypeLibrary& library();
  const TypeLibrary* typeLibrary() const override { return &library(); }

  void run();
};

}  // namespace stovial::records
