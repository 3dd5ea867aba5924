#include "cli/transfer.h"

#include <iostream>
#include <optional>

#include "cli/commands.h"
#include "platform/automation.h"
#include "platform/host.h"
#include "records/transfer_approval_entries.h"
#include "suite/operator_log.h"

namespace stovial::cli {

namespace {

using Kind = records::EntryTransferOutcome::Kind;

std::string entryOf(const records::EntryTransferOutcome& entry) {
  return "entry " + std::to_string(entry.approvalId) + " of " + entry.label + " (" + entry.approver + ")";
}

// The line of an entry handed over or failed; nothing for one left with its approver.
std::optional<std::string> lineOf(const records::EntryTransferOutcome& entry) {
  switch (entry.kind) {
    case Kind::HandedOver:
      return entryOf(entry) + " handed over to " + entry.substitute;
    case Kind::Failed:
      return entryOf(entry) + " failed: " + entry.text;
    case Kind::Kept:
      break;
  }
  return std::nullopt;
}

}  // namespace

int transfer(const std::string& site) {
  requireSite(site);
  records::TransferReport report;
  std::optional<ErrInfo> failure;
  try {
    CreateObjectAs<records::TransferApprovalEntries>(records::kTransferApprovalEntriesProgId)->run(report);
  } catch (const AutomationError& e) {
    failure = e.info();
  }
  for (const records::EntryTransferOutcome& entry : report.entries)
    if (std::optional<std::string> line = lineOf(entry)) std::cout << suite::escapeControls(*line) << "\n";
  std::cout << "transfer: " << report.entries.size() << " entries taken, " << report.count(Kind::HandedOver)
            << " handed over, " << report.count(Kind::Kept) << " kept, " << report.count(Kind::Failed) << " failed\n";
  if (failure && report.count(Kind::Failed) == 0)
    std::cerr << "the transfer could not run: " << suite::escapeControls(failure->Description) << "\n";
  return failure ? 1 : 0;
}

}  // namespace stovial::cli
