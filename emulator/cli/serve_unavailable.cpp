// korvane-panel serve in the Windows build, which has no preview: the
// command says so instead of being unknown (serve_subcommand.h).
#include "emulator/cli/serve_subcommand.h"

#include <CLI/CLI.hpp>

namespace korvane {

void addServeCommand(CLI::App &program, CommandResult &result) {
  CLI::App *serve =
      program.add_subcommand("serve", "the live preview in the browser: in the native build only");
  serve->allow_extras();
  serve->callback([&result] {
    result = programError(ErrorKind::Usage,
                          "the live preview is a native program only: this korvane-panel.exe "
                          "draws a panel into pictures (render) and presses its knobs (check); "
                          "the preview in a browser (serve) is part of korvane-panel built on "
                          "Linux from Korvane's sources");
  });
}

} // namespace korvane
