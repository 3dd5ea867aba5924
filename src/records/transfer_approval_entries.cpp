#include "records/transfer_approval_entries.h"

#include "records/not_available.h"

namespace stovial::records {

const TypeLibrary& TransferApprovalEntries::library() {
  static const TypeLibrary lib = [] {
    TypeLibrary l("TransferApprovalEntries", {kTransferApprovalEntriesIid, "_TransferApprovalEntries"});
    l.add(bindMethod("run", &TransferApprovalEntries::run, {}));
    return l;
  }();
  return lib;
}

void TransferApprovalEntries::run() {
  return inCall(*this, [&] { raiseNotAvailable("Stovial.TransferApprovalEntries.run"); });
}

}  // namespace stovial::records
