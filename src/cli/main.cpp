// The `stovial` command: the host a site runs.
//
//   stovial init DIR [--postgres URI]
//   stovial [--site DIR] describe PROGID
//   stovial [--site DIR] call PROGID.OPERATION 'JSON-ARRAY'
//   stovial [--site DIR] send
//   stovial [--site DIR] checkmails SERVER
//   stovial [--site DIR] erp orders
//   stovial [--site DIR] erp set-status ORDER POSITION STATUS
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/checkmails.h"
#include "cli/erp.h"
#include "cli/init.h"
#include "cli/json_values.h"
#include "cli/send.h"
#include "platform/automation.h"
#include "platform/host.h"
#include "platform/text.h"
#include "records/registration.h"
#include "suite/operator_log.h"
#include "suite/site.h"
#include "suite/stand_ins.h"

namespace stovial::cli {
namespace {

int usage() {
  std::cerr << "usage: stovial init DIR [--postgres URI]\n"
               "       stovial [--site DIR] describe PROGID\n"
               "       stovial [--site DIR] call PROGID.OPERATION 'JSON-ARRAY'\n"
               "       stovial [--site DIR] send\n"
               "       stovial [--site DIR] checkmails SERVER\n"
               "       stovial [--site DIR] erp orders\n"
               "       stovial [--site DIR] erp set-status ORDER POSITION STATUS\n";
  return 2;
}

void setUpHost(Host& host, const std::string& site) {
  records::registerClasses(host);
  suite::registerOperatorLog(host);
  if (!site.empty()) suite::registerStandIns(host, site);
}

int describe(const std::string& progId) {
  auto object = CreateObject(progId);
  const TypeLibrary* library = object->typeLibrary();
  if (!library) raiseRuntimeError(vberr::kMemberNotFound, progId + " has no type library");
  std::cout << library->describe();
  return 0;
}

// Every operation works on a site; a wrong name is reported as such before a missing site.
int call(const std::string& target, const std::string& json, const std::string& site) {
  auto dot = target.rfind('.');
  if (dot == std::string::npos) return usage();
  std::string progId = target.substr(0, dot);
  std::string operation = target.substr(dot + 1);
  Arguments args = parseArguments(json);
  auto object = CreateObject(progId);
  const MethodInfo* method = object->typeLibrary() ? object->typeLibrary()->find(operation) : nullptr;
  if (!method) raiseRuntimeError(vberr::kMemberNotFound, operation);
  if (site.empty())
    throw AutomationError(suite::kSiteError, suite::kSiteErrorSource,
                          "No site is given: name its folder with --site DIR or in the environment variable "
                          "STOVIAL_SITE");
  Variant result = object->invoke(operation, args);

  std::string out = "{\"result\": " + toJson(result) + ", \"byref\": {";
  bool first = true;
  for (size_t i = 0; i < args.size() && i < method->params.size(); ++i) {
    if (!method->params[i].byRef) continue;
    if (!first) out += ", ";
    first = false;
    out += toJson(Variant(method->params[i].name)) + ": " + toJson(args[i]);
  }
  std::cout << out << "}}\n";
  return 0;
}

int run(std::vector<std::string> args) {
  std::string site;
  if (const char* env = std::getenv("STOVIAL_SITE")) site = env;
  if (args.size() >= 2 && args[0] == "--site") {
    site = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return usage();
  if (args[0] == "init") return init(std::vector<std::string>(args.begin() + 1, args.end()));

  Host host;
  HostScope scope(host);
  setUpHost(host, site);
  const std::string& command = args[0];
  if (command == "describe" && args.size() == 2) return describe(args[1]);
  if (command == "call" && (args.size() == 2 || args.size() == 3))
    return call(args[1], args.size() == 3 ? args[2] : "[]", site);
  if (command == "send" && args.size() == 1) return send(site);
  if (command == "checkmails" && args.size() == 2) return checkmails(site, args[1]);
  if (command == "erp" && args.size() == 2 && args[1] == "orders") return erpOrders(site);
  if (command == "erp" && args.size() == 5 && args[1] == "set-status")
    return erpSetStatus(site, args[2], args[3], args[4]);
  return usage();
}

// The failure being handled as the command reports it: number and source, then the
// description, with control characters escaped as the operator log writes them.
int reportPendingError() {
  ErrInfo error = pendingError().value_or(ErrInfo{});
  std::cerr << "error 0x" << hexUpper(error.Number) << " (" << suite::escapeControls(error.Source) << ")\n"
            << suite::escapeControls(error.Description) << "\n";
  return 1;
}

}  // namespace
}  // namespace stovial::cli

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return stovial::cli::run(std::move(args));
  } catch (...) {
    return stovial::cli::reportPendingError();
  }
}
