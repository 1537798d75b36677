// Running parsed scenario commands against a Host.
//
// runScenario executes the commands in order. Failed expectations are
// printed to `errors` as "FILE:LINE: expected ..., got ..." and the run goes
// on; a run error (a placement the Host refuses, a string callback that
// overruns its buffer) is printed as "FILE:LINE: problem" and ends the run.
// Hover and click lines report what they found on `out`.
//
//   auto commands = parseScenario(text, GaugeCatalog::of(host.module()));
//   RunReport report = runScenario(host, *commands, "t.scenario", std::cout, std::cerr);
//   return report.exitCode();   // 0 all held, 1 a failure or run error
#pragma once

#include "emulator/host.h"
#include "emulator/scenario.h"

#include <ostream>
#include <span>
#include <string_view>

namespace korvane {

struct RunReport {
  int expectations = 0;
  int failed = 0;
  bool runError = false;
  int exitCode() const { return failed > 0 || runError ? 1 : 0; }
};

RunReport runScenario(Host &host, std::span<const Command> commands, std::string_view file,
                      std::ostream &out, std::ostream &errors);

// Text in double quotes with \" and \\ escaped and other unprintable bytes
// as \xNN, as messages show it.
std::string quoteText(std::string_view text);

} // namespace korvane
