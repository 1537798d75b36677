#include "emulator/host_variables.h"
#include "emulator/number_text.h"
#include "emulator/subcommands.h"

#include <iostream>

namespace korvane {

int varsSubcommand(std::span<const std::string_view> args) {
  if (!args.empty()) {
    std::cerr << "usage: korvane-panel vars\n";
    return ExitUsage;
  }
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

} // namespace korvane
