// korvane-panel serve [--panel FILE] [--port N] [--host ADDR] [--rate CYCLES]
//                     [--module PATH] [--resources PATH] [--input FILE]
//
// The live preview of a panel in the browser (docs/preview.md), on
// 127.0.0.1 unless --host asks otherwise; runs until Ctrl-C. A native
// program only: the Windows build's serve says so (serve_unavailable.cpp).
#pragma once

#include "emulator/cli/cli.h"

#include <filesystem>
#include <memory>

namespace korvane {

class InputDevices;

void addServeCommand(CLI::App &program, CommandResult &result);

// --input FILE of serve and render: the devices of the input file, or why
// the file cannot be used (a malformed file exits 2, its lines listed).
Expected<std::unique_ptr<InputDevices>, CommandError>
readInputDevices(const std::filesystem::path &file);
constexpr std::string_view InputOptionHelp =
    "read knobs and buttons (input-event devices, MIDI, serial boards) mapped by FILE "
    "(docs/inputs.md)";

} // namespace korvane
