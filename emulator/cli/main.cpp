// korvane-panel: the host emulator's command line. Each subcommand adds
// itself, with its options, help and the function that runs it, from its own
// header; main lists them and turns what happened into the exit code (cli.h).
#include "emulator/cli/cli.h"
#include "emulator/cli/render_subcommand.h"
#include "emulator/cli/serve_subcommand.h"
#include "emulator/cli/subcommands.h"
#include "emulator/cli/terminal.h"

#include <iostream>

namespace korvane {
namespace {

// The subcommands, in the order the help lists them.
constexpr AddCommand Commands[] = {addRunCommand, addVarsCommand, addDescribeCommand,
                                   addRenderCommand, addServeCommand};

} // namespace
} // namespace korvane

int main(int argc, char **argv) {
  korvane::escapeTerminalControls(); // what the program prints may hold bytes of its input
  int code = korvane::runProgram(korvane::Commands, {argv + 1, argv + argc});
  // What was printed must have arrived: a full disk or a closed stream
  // fails the command.
  if (const auto lost = korvane::flushStandardOutput()) {
    std::cerr << "korvane-panel: write error: " << *lost << "\n";
    if (code == 0)
      code = korvane::ExitFailed;
  }
  return code;
}
