#include "cli/send.h"

#include <iostream>
#include <optional>

#include "cli/commands.h"
#include "fulfilment/send_attempts.h"
#include "platform/automation.h"
#include "platform/host.h"
#include "platform/system.h"
#include "platform/text.h"
#include "records/requisition_t.h"
#include "records/requisition_utilities.h"
#include "suite/operator_log.h"
#include "suite/site.h"

namespace stovial::cli {

namespace {

using Kind = records::BasketSendOutcome::Kind;

std::string documents(int32_t n) { return std::to_string(n) + (n == 1 ? " document" : " documents"); }

std::string lineOf(const records::BasketSendOutcome& basket) {
  switch (basket.kind) {
    case Kind::Sent:
      if (basket.documents == 0) return basket.label + " closed: nothing was left to send";
      return basket.label + " sent: " + documents(basket.documents);
    case Kind::HeldBack:
      return basket.label + " held back" + (basket.documents > 0 ? " (" + documents(basket.documents) + " sent)" : "") +
             ": " + basket.text;
    case Kind::Failed:
      return basket.label + " failed: " + basket.text;
    case Kind::Skipped:
      return basket.label + " skipped: " + basket.text;
  }
  return basket.label;
}

}  // namespace

int send(const std::string& site) {
  requireSite(site);
  records::SendReport report;
  std::optional<ErrInfo> failure;
  try {
    CreateObjectAs<records::RequisitionT>(records::kRequisitionTProgId)->run(report);
  } catch (const AutomationError& e) {
    failure = e.info();
  }
  if (report.anotherSendRunning) {
    std::cout << "send: another send is running; this one sent nothing\n";
    return 0;
  }
  for (const std::string& path : report.unnamedDocuments)
    std::cout << "send: " << suite::escapeControls(path)
              << " was written by a send that ended before it was named; it is left as it is\n";
  int counts[4] = {0, 0, 0, 0};
  for (const records::BasketSendOutcome& basket : report.baskets) {
    std::cout << suite::escapeControls(lineOf(basket)) << "\n";
    ++counts[static_cast<int>(basket.kind)];
  }
  std::cout << "send: " << report.baskets.size() << " baskets taken, " << counts[0] << " sent, " << counts[1]
            << " held back, " << counts[2] << " failed, " << counts[3] << " skipped\n";
  if (failure && report.failures() == 0)
    std::cerr << "the send could not run: " << suite::escapeControls(failure->Description) << "\n";
  return failure ? 1 : 0;
}

int sendAttempts(const std::string& site) {
  requireSite(site);
  fulfilment::prepareSendAttempts();
  std::vector<fulfilment::SendAttempt> open = fulfilment::openAttempts();
  if (open.empty()) std::cout << "send: no send attempt is open\n";
  for (const fulfilment::SendAttempt& a : open) {
    std::string line = std::to_string(a.id) + " " + records::basketLabel(a.requisitionId, Variant(a.prefix)) +
                       " lines " + fulfilment::lineList(a.openLines) +
                       (a.kind == fulfilment::AttemptKind::Order ? " order to " : " hand-over to ") + a.backend +
                       " since " + sys::formatDate(a.date);
    if (!a.answer.empty()) line += ": " + a.answer;
    std::cout << suite::escapeControls(line) << "\n";
  }
  return 0;
}

int sendResolve(const std::string& site, const std::vector<std::string>& args) {
  requireSite(site);
  double id = 0;
  if (args.size() < 2 || !parseNumber(args[0], id) || id < 1 || id != static_cast<int32_t>(id)) return -1;
  auto attempt = static_cast<int32_t>(id);
  if (args[1] == "done" && args.size() > 2) {
    fulfilment::resolveDone(attempt, std::vector<std::string>(args.begin() + 2, args.end()));
    std::cout << "send attempt " << attempt << " resolved as done: its lines are sent\n";
    return 0;
  }
  if (args[1] == "not-done" && args.size() == 2) {
    fulfilment::resolveNotDone(attempt);
    std::cout << "send attempt " << attempt << " resolved as not done: the next send sends its lines again\n";
    return 0;
  }
  return -1;
}

}  // namespace stovial::cli
