#include "cli/remind.h"

#include <iostream>
#include <optional>

#include "cli/commands.h"
#include "platform/automation.h"
#include "platform/host.h"
#include "records/requisition.h"
#include "suite/operator_log.h"

namespace stovial::cli {

namespace {

using Kind = records::ReminderOutcome::Kind;

// The line of a reminder sent or failed; nothing for an entry skipped.
std::optional<std::string> lineOf(const records::ReminderOutcome& entry) {
  std::string name = "entry " + std::to_string(entry.approvalId) + " of " + entry.label + " (" + entry.approver + ")";
  switch (entry.kind) {
    case Kind::Sent:
      return name + " reminded";
    case Kind::Failed:
      return name + " failed: " + entry.text;
    case Kind::Skipped:
      break;
  }
  return std::nullopt;
}

}  // namespace

int remind(const std::string& site) {
  requireSite(site);
  records::ReminderReport report;
  CreateObjectAs<records::Requisition>(records::kRequisitionProgId)->SendAppprovalReminderWH(std::nullopt, report);
  for (const records::ReminderOutcome& entry : report.entries)
    if (std::optional<std::string> line = lineOf(entry)) std::cout << suite::escapeControls(*line) << "\n";
  std::cout << "remind: " << report.entries.size() << " entries taken, " << report.count(Kind::Sent) << " reminded, "
            << report.count(Kind::Skipped) << " skipped, " << report.count(Kind::Failed) << " failed\n";
  if (!report.selectionFailure.empty())
    std::cerr << "the reminders could not run: " << suite::escapeControls(report.selectionFailure) << "\n";
  return report.count(Kind::Failed) > 0 || !report.selectionFailure.empty() ? 1 : 0;
}

}  // namespace stovial::cli
