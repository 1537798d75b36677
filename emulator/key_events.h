// The host's handling of key events that clicks send.
//
// The emulator tunes the ADF as a host does: each event changes one digit
// group of host variables 16 (hundreds in bits 8-11, tens in 4-7, units in
// 0-3) and 18 (thousands in bits 8-11, tenths in 0-3), in BCD, leaving the
// other bits alone. The thousands-and-hundreds group steps the two-digit
// value thousands * 10 + hundreds through 1 to 17 (100 to 1799.9 kHz) and
// wraps at both ends; the other digits wrap from 9 to 0 and 0 to 9 without
// carrying. A group that holds no valid value (a digit above 9, or 0 and
// 18 and up for the hundreds group) steps to the bottom (up) or the top
// (down) of its range.
//
//   handleKeyEvent(AdfTensUp, vars);   // 16: 0x350 -> 0x360
//
// handleKeyEvent returns false for an event the emulator does not know;
// the Host records every event it receives either way.
#pragma once

#include "emulator/host_variables.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace korvane {

constexpr uint32_t AdfHundredsUp = 0x10070;
constexpr uint32_t AdfHundredsDown = 0x10082;
constexpr uint32_t AdfTensUp = 0x10071;
constexpr uint32_t AdfTensDown = 0x10083;
constexpr uint32_t AdfUnitsUp = 0x10072;
constexpr uint32_t AdfUnitsDown = 0x10084;
constexpr uint32_t AdfTenthsUp = 0x10396;
constexpr uint32_t AdfTenthsDown = 0x10395;

struct KeyEventInfo {
  uint32_t id;
  std::string_view name;
};

std::span<const KeyEventInfo> keyEventInfos();

bool handleKeyEvent(uint32_t event, VariableTable &variables);

} // namespace korvane
