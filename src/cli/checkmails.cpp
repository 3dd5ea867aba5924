/*
 * Runs one mail check through the RequisitionT object and turns its report into console output.
 * The report is filled by reference, so entries recorded before an error are still there to print
 * once the error has been caught. Message lines and the summary go to standard output, the error
 * text to standard error. Texts taken from messages pass through escapeControls before they are
 * printed.
 */
#include "cli/checkmails.h"

#include <iostream>
#include <optional>

#include "platform/automation.h"
#include "platform/host.h"
#include "records/requisition_t.h"
#include "suite/operator_log.h"
#include "suite/site.h"

namespace stovial::cli {

namespace {

using Kind = records::MailCheckOutcome::Kind;

// The sender is left out when empty, so the line then starts with the message name and a colon.
std::string lineOf(const records::MailCheckOutcome& message) {
  std::string head = message.message + (message.sender.empty() ? "" : " from " + message.sender) + ": ";
  switch (message.kind) {
    case Kind::Decided:
      return head + "decided, basket " + message.label + " now in " + std::to_string(message.state);
    case Kind::Answered:
      return head + "answered as not processable: " + message.text;
    case Kind::Ignored:
      return head + "ignored as automatic mail: " + message.text;
    case Kind::Skipped:
      return head + "skipped: " + message.text;
    case Kind::SetAside:
      return head + "set aside as " + message.setAside + ": " + message.text;
  }
  return head;
}

}  // namespace

int checkmails(const std::string& site, const std::string& server) {
  if (site.empty())
    throw AutomationError(suite::kSiteError, suite::kSiteErrorSource,
                          "No site is given: name its folder with --site DIR or in the environment variable "
                          "STOVIAL_SITE");
  records::MailCheckReport report;
  // The error is held back until the messages and the summary are out.
  std::optional<ErrInfo> failure;
  try {
    CreateObjectAs<records::RequisitionT>(records::kRequisitionTProgId)->checkmails(server, report);
  } catch (const AutomationError& e) {
    failure = e.info();
  }
  // Kind's numeric value is the index, so the summary relies on Decided, Answered, Ignored,
  // Skipped and SetAside being 0 to 4 in that order.
  int counts[5] = {0, 0, 0, 0, 0};
  for (const records::MailCheckOutcome& message : report.messages) {
    std::cout << suite::escapeControls(lineOf(message)) << "\n";
    ++counts[static_cast<int>(message.kind)];
  }
  std::cout << "checkmails: " << report.messages.size() << " messages, " << counts[0] << " decided, " << counts[1]
            << " answered, " << counts[2] << " ignored, " << counts[3] << " skipped, " << counts[4] << " set aside\n";
  // A failure after a finished check prints no extra text here, yet still makes the exit code 1.
  if (failure && !report.finished)
    std::cerr << (report.messages.empty() ? "the check could not run: " : "the check stopped: ")
              << suite::escapeControls(failure->Description) << "\n";
  return failure ? 1 : 0;
}

}  // namespace stovial::cli
