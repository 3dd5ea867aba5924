#include "cli/send.h"

#include <iostream>
#include <optional>

#include "cli/commands.h"
#include "platform/automation.h"
#include "platform/host.h"
#include "records/requisition_t.h"
#include "suite/operator_log.h"
#include "suite/site.h"

namespace stovial::cli {

namespace {

using Kind = records::BasketSendOutcome::Kind;

std::string documents(int32_t n) { return std::to_string(n) + (n == 1 ? " document" : " documents"); }

std::string lineOf(const records::BasketSendOutcome& basket) {
  switch (basket.kind) {
    case Kind::Sent:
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

}  // namespace stovial::cli
