// The `stovial` command: the host a site runs. Its commands are the table below; `stovial`
// without one prints their usage.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/checkmails.h"
#include "cli/commands.h"
#include "cli/erp.h"
#include "cli/init.h"
#include "cli/json_values.h"
#include "cli/remind.h"
#include "cli/send.h"
#include "cli/transfer.h"
#include "platform/automation.h"
#include "platform/host.h"
#include "platform/text.h"
#include "records/registration.h"
#include "suite/operator_log.h"
#include "suite/site.h"
#include "suite/stand_ins.h"

namespace stovial::cli {
namespace {

void setUpHost(Host& host, const std::string& site) {
  records::registerClasses(host);
  suite::registerOperatorLog(host);
  if (!site.empty()) suite::registerStandIns(host, site);
}

// Only creates the object and prints its type library; no operation is invoked and no site is
// required. args[0] exists because the table demands exactly one argument.
int describe(const Invocation& invocation) {
  const std::string& progId = invocation.args[0];
  auto object = CreateObject(progId);
  const TypeLibrary* library = object->typeLibrary();
  if (!library) raiseRuntimeError(vberr::kMemberNotFound, progId + " has no type library");
  std::cout << library->describe();
  return 0;
}

// Every operation works on a site; a wrong name is reported as such before a missing site.
int call(const Invocation& invocation) {
  const std::string& target = invocation.args[0];
  // Without the JSON argument the operation is called with an empty list.
  std::string json = invocation.args.size() == 2 ? invocation.args[1] : "[]";
  // The last dot splits the target, so a program id may contain dots itself: "A.B.run" gives "A.B"
  // and "run".
  auto dot = target.rfind('.');
  if (dot == std::string::npos) return -1;
  std::string progId = target.substr(0, dot);
  std::string operation = target.substr(dot + 1);
  Arguments args = parseArguments(json);
  auto object = CreateObject(progId);
  // An object without a type library is treated like an unknown operation, and the method found
  // here also supplies the parameter names for the output.
  const MethodInfo* method = object->typeLibrary() ? object->typeLibrary()->find(operation) : nullptr;
  if (!method) raiseRuntimeError(vberr::kMemberNotFound, operation);
  requireSite(invocation.site);
  // `args` is read again below, so it must stay the same list that the call was given.
  Variant result = object->invoke(operation, args);

  std::string out = "{\"result\": " + toJson(result) + ", \"byref\": {";
  bool first = true;
  // Both bounds are needed, as the caller may pass fewer or more arguments than the method
  // declares.
  for (size_t i = 0; i < args.size() && i < method->params.size(); ++i) {
    if (!method->params[i].byRef) continue;
    if (!first) out += ", ";
    first = false;
    // Going through a text Variant gives the name its quotes and escapes.
    out += toJson(Variant(method->params[i].name)) + ": " + toJson(args[i]);
  }
  std::cout << out << "}}\n";
  return 0;
}

// A handler answering -1 found its arguments malformed: the usage is printed.
const std::vector<Command>& commandTable() {
  // Static because findCommand returns a pointer into this table, which must outlive the call.
  // Handlers index i.args without checks and rely on the counts given here: `erp set-status` reads
  // three arguments, so its least and most are both 3.
  static const std::vector<Command> table{
      {{"init"}, 0, kAnyNumber, "DIR [--postgres URI]", false, [](const Invocation& i) { return init(i.args); }},
      {{"describe"}, 1, 1, "PROGID", true, describe},
      {{"call"}, 1, 2, "PROGID.OPERATION 'JSON-ARRAY'", true, call},
      {{"send"}, 0, 0, "", true, [](const Invocation& i) { return send(i.site); }},
      {{"send", "attempts"}, 0, 0, "", true, [](const Invocation& i) { return sendAttempts(i.site); }},
      {{"send", "resolve"},
       2,
       kAnyNumber,
       "ID done KEYS... | ID not-done",
       true,
       [](const Invocation& i) { return sendResolve(i.site, i.args); }},
      {{"transfer"}, 0, 0, "", true, [](const Invocation& i) { return transfer(i.site); }},
      {{"remind"}, 0, 0, "", true, [](const Invocation& i) { return remind(i.site); }},
      {{"checkmails"}, 1, 1, "SERVER", true, [](const Invocation& i) { return checkmails(i.site, i.args[0]); }},
      {{"erp", "orders"}, 0, 0, "", true, [](const Invocation& i) { return erpOrders(i.site); }},
      {{"erp", "set-status"},
       3,
       3,
       "ORDER POSITION STATUS",
       true,
       [](const Invocation& i) { return erpSetStatus(i.site, i.args[0], i.args[1], i.args[2]); }},
      {{"erp", "inject"},
       1,
       kAnyNumber,
       "WORDS...",
       true,
       [](const Invocation& i) { return erpInject(i.site, i.args); }},
      {{"erp", "clear-injections"}, 0, 0, "", true, [](const Invocation& i) { return erpClearInjections(i.site); }},
  };
  return table;
}

// Exit code 2 sets a malformed command line apart from the 1 of a reported error.
int usage() {
  std::cerr << usageText(commandTable());
  return 2;
}

// Settles the site, finds the command, checks its arity and runs it, in that order, so a handler
// never sees a wrong number of arguments.
int run(std::vector<std::string> args) {
  Invocation invocation;
  if (const char* env = std::getenv("STOVIAL_SITE")) invocation.site = env;
  // The option counts only as the first argument and overrides the environment. With no folder
  // after it, "--site" stays in the list and is looked up as a command word.
  if (args.size() >= 2 && args[0] == "--site") {
    invocation.site = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  const Command* command = findCommand(commandTable(), args);
  // "send foo" matches "send", which takes no arguments, so the count of 1 leads to the usage
  // text.
  if (!command || !fits(*command, args.size() - command->words.size())) return usage();
  invocation.args.assign(args.begin() + static_cast<std::ptrdiff_t>(command->words.size()), args.end());
  int status = 0;
  if (command->onSite) {
    // The scope is declared after the host and so ends before it. The classes must be registered
    // before the handler runs, since handlers create objects by program id.
    Host host;
    HostScope scope(host);
    setUpHost(host, invocation.site);
    status = command->run(invocation);
  } else {
    status = command->run(invocation);
  }
  return status < 0 ? usage() : status;
}

// The failure being handled as the command reports it: number and source, then the
// description, with control characters escaped as the operator log writes them.
int reportPendingError() {
  // With no error details to be had, a default ErrInfo is reported, and the exit code is still 1.
  ErrInfo error = pendingError().value_or(ErrInfo{});
  std::cerr << "error 0x" << hexUpper(error.Number) << " (" << suite::escapeControls(error.Source) << ")\n"
            << suite::escapeControls(error.Description) << "\n";
  return 1;
}

}  // namespace
}  // namespace stovial::cli

// Everything thrown below ends here as a printed error and exit code 1. By the time the report is
// written, unwinding has already destroyed the host that `run` set up.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return stovial::cli::run(std::move(args));
  } catch (...) {
    return stovial::cli::reportPendingError();
  }
}
