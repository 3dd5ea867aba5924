/*
 * Exposes the hand-over job as a component whose two run forms both end in one workflow call, the
 * plain form simply dropping the report.
 */
#include "records/transfer_approval_entries.h"

#include <algorithm>

#include "workflow/warehouse_utilities.h"

namespace stovial::records {

int32_t TransferReport::count(EntryTransferOutcome::Kind kind) const {
  return static_cast<int32_t>(std::count_if(entries.begin(), entries.end(),
                                            [&](const EntryTransferOutcome& entry) { return entry.kind == kind; }));
}

const TypeLibrary& TransferApprovalEntries::library() {
  static const TypeLibrary lib = [] {
    TypeLibrary l("TransferApprovalEntries", {kTransferApprovalEntriesIid, "_TransferApprovalEntries"});
    // The cast selects the run without arguments; the overload taking a report is not bound and
    // stays a C++ call.
    l.add(bindMethod("run", static_cast<void (TransferApprovalEntries::*)()>(&TransferApprovalEntries::run), {}));
    return l;
  }();
  return lib;
}

void TransferApprovalEntries::run() {
  TransferReport report;
  run(report);
}

void TransferApprovalEntries::run(TransferReport& report) {
  // The namespace is required, because inside this class the bare name means the class itself.
  return inCall(*this, [&] { workflow::TransferApprovalEntries(report); });
}

}  // namespace stovial::records
