/*
 * Ties each ProgId to a transaction attribute and a factory that makes a new object on every call.
 * A class must be added here before the host's registry can create it by its ProgId.
 */
#include "records/registration.h"

#include "records/requisition.h"
#include "records/requisition_t.h"
#include "records/transfer_approval_entries.h"

namespace stovial::records {

void registerClasses(Host& host) {
  auto& registry = host.registry();
  registry.add(kRequisitionTProgId, TransactionAttribute::Requires, [] { return std::make_shared<RequisitionT>(); });
  registry.add(kRequisitionProgId, TransactionAttribute::Supports, [] { return std::make_shared<Requisition>(); });
  registry.add(kTransferApprovalEntriesProgId, TransactionAttribute::Requires,
               [] { return std::make_shared<TransferApprovalEntries>(); });
}

}  // namespace stovial::records
