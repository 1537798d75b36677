// korvane-panel serve [--panel FILE] [--port N] [--host ADDR] [--rate CYCLES]
//                     [--module PATH] [--resources PATH]
//
// The live preview of a panel in the browser (docs/preview.md), on
// 127.0.0.1 unless --host asks otherwise; runs until Ctrl-C. A native
// program only: the Windows build's serve says so (serve_unavailable.cpp).
#pragma once

#include "emulator/cli/cli.h"

namespace korvane {

void addServeCommand(CLI::App &program, CommandResult &result);

} // namespace korvane
