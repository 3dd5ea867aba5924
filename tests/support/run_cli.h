// Runs the `stovial` command built with the tests (STOVIAL_CLI, defined for every test program).
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace stovial::testing {

struct CliRun {
  int status = 0;
  std::string out;  // standard output and standard error
};

// Runs a shell command line, its standard error joined to its output.
inline CliRun runCommand(const std::string& commandLine) {
  std::string command = commandLine + " 2>&1";
  CliRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {-1, ""};
  std::array<char, 4096> buffer{};
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

inline CliRun runCli(const std::string& arguments) { return runCommand(std::string(STOVIAL_CLI) + " " + arguments); }

}  // namespace stovial::testing
