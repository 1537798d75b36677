// korvane-panel: the host emulator's command line. Each subcommand adds
// itself, with its options, help and the function that runs it, from its own
// header; main lists them and turns what happened into the exit code (cli.h).
#include "emulator/cli/cli.h"
#include "emulator/cli/render_subcommand.h"
#include "emulator/cli/serve_subcommand.h"
#include "emulator/cli/subcommands.h"
#include "emulator/cli/terminal.h"

#include <iostream>
#if defined(_WIN32)
#include <windows.h>
#endif

namespace korvane {
namespace {

// The subcommands, in the order the help lists them.
constexpr AddCommand Commands[] = {addRunCommand,    addVarsCommand,  addDescribeCommand,
                                   addRenderCommand, addCheckCommand, addServeCommand};

#if defined(_WIN32)
// Started with a double-click, the program has a console of its own, which
// closes as it ends: what it printed would flash by unread.
bool consoleOfItsOwn() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

constexpr const char *DoubleClicked =
    "korvane-panel.exe checks an aircraft's panel.cfg, and is run from a command prompt:\n"
    "started with a double-click it has no panel to check. Open a command prompt in\n"
    "this folder (type cmd in Explorer's address bar and press Enter), then type:\n"
    "\n"
    "  korvane-panel.exe render --panel \"C:\\...\\panel.cfg\" --out check\n"
    "  korvane-panel.exe check --panel \"C:\\...\\panel.cfg\"\n"
    "\n"
    "with the aircraft's panel.cfg in the quotes (install.html, \"Checking the panel\").\n"
    "\n"
    "Press Enter to close this window.\n";
#endif

} // namespace
} // namespace korvane

int main(int argc, char **argv) {
  korvane::escapeTerminalControls(); // what the program prints may hold bytes of its input
#if defined(_WIN32)
  if (argc == 1 && korvane::consoleOfItsOwn()) {
    std::cout << korvane::DoubleClicked << std::flush;
    std::cin.get(); // the end of input closes it too
    return korvane::ExitUsage;
  }
#endif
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
