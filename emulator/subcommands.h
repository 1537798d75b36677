// The subcommands of korvane-panel.
//
// Each takes the words after its name and returns the program's exit code;
// main.cpp maps names to them. A new subcommand is a function here and a
// row in main.cpp's table.
//
//   korvane-panel run FILE [--trace OUT] [--module PATH]
//       runs a scenario: exit 0 every expectation held, 1 one failed or the
//       run stopped on an error, 2 the file is malformed or unreadable,
//       3 the module cannot be loaded or the options are wrong
//   korvane-panel vars
//       lists the host variables and A: variables the emulator knows
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

namespace korvane {

constexpr int ExitMalformed = 2;
constexpr int ExitUsage = 3;

int runSubcommand(std::span<const std::string_view> args);
int varsSubcommand(std::span<const std::string_view> args);

// The module beside the running program: Korvane.so, or Korvane.dll in the
// Windows build.
std::filesystem::path defaultModulePath();

} // namespace korvane
