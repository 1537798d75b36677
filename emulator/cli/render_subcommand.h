// korvane-panel render [--panel FILE] [--scenario FILE] [--out DIR] [--frames]
//                      [--module PATH] [--resources PATH]
//
// Runs a scenario on a panel layout and writes every window's final frame as
// a PNG in DIR (default out/), with --frames also every cycle's frame as an
// animated PNG; neither file given: the embedded default panel and scenario
// (docs/rendering.md). Exit codes as for run (emulator/cli/subcommands.h).
#pragma once

#include "emulator/cli/cli.h"

namespace korvane {

void addRenderCommand(CLI::App &program, CommandResult &result);

// korvane-panel check --panel FILE [--module PATH] [--resources PATH] [--gauges DIR]
//
// Places the panel as render does and presses every control of its gauges
// once (control_check.h), printing what each press did.
void addCheckCommand(CLI::App &program, CommandResult &result);

} // namespace korvane
