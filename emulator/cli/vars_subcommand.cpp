// korvane-panel vars: the host variables and A: variables the emulator knows.
#include "emulator/cli/cli.h"
#include "emulator/cli/subcommands.h"
#include "emulator/cockpit/host_variables.h"
#include "emulator/support/number_text.h"

#include <CLI/CLI.hpp>

#include <iostream>

namespace korvane {
namespace {

int printVariables() {
  std::cout << "Host variables (var ID VALUE):\n";
  for (const auto &info : hostVariableInfos()) {
    const bool bcd = info.coding == VariableCoding::Bcd;
    std::cout << "  " << info.id << "\t" << (bcd ? "BCD   " : "number") << "\t"
              << (bcd ? formatHex(static_cast<uint32_t>(info.initial)) : formatNumber(info.initial))
              << "\t" << info.name << " (" << info.unit << ")\n";
  }
  std::cout << "A: variables (avar (A:NAME, UNIT) VALUE):\n";
  for (const auto &info : aVariableInfos())
    std::cout << "  (A:" << info.name << ", " << info.unit << ")\t" << formatNumber(info.initial)
              << "\n";
  return 0;
}

} // namespace

void addVarsCommand(CLI::App &program, CommandResult &result) {
  CLI::App *vars = program.add_subcommand(
      "vars", "list the host variables and A: variables, with their codings and defaults");
  vars->footer(examples({"build/native/korvane-panel vars"}));
  vars->callback([&result] { result = printVariables(); });
}

} // namespace korvane
