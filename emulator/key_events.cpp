#include "emulator/key_events.h"

#include <algorithm>

namespace korvane {

namespace {

constexpr int32_t AdfActive = 16;   // hundreds, tens, units
constexpr int32_t AdfExtended = 18; // thousands, tenths

constexpr KeyEventInfo KeyEvents[] = {
    {AdfHundredsUp, "ADF thousands and hundreds up"},
    {AdfHundredsDown, "ADF thousands and hundreds down"},
    {AdfTensUp, "ADF tens up"},
    {AdfTensDown, "ADF tens down"},
    {AdfUnitsUp, "ADF units up"},
    {AdfUnitsDown, "ADF units down"},
    {AdfTenthsUp, "ADF tenths up"},
    {AdfTenthsDown, "ADF tenths down"},
};

uint32_t digit(uint32_t word, int shift) { return (word >> shift) & 0xFu; }

uint32_t withDigit(uint32_t word, int shift, uint32_t value) {
  return (word & ~(0xFu << shift)) | (value << shift);
}

uint32_t stepDigit(uint32_t d, bool up) {
  if (up)
    return d >= 9 ? 0 : d + 1;
  return d == 0 || d > 9 ? 9 : d - 1;
}

uint32_t stepHundreds(uint32_t thousands, uint32_t hundreds, bool up) {
  const bool valid = thousands <= 9 && hundreds <= 9;
  const uint32_t v = thousands * 10 + hundreds;
  if (up)
    return !valid || v < 1 || v >= 17 ? 1 : v + 1;
  return !valid || v <= 1 || v > 17 ? 17 : v - 1;
}

uint32_t word(const VariableTable &variables, int32_t id) {
  return static_cast<uint32_t>(*variables.value(id)); // BCD: 0 to 0xFFFFFFFF
}

} // namespace

std::span<const KeyEventInfo> keyEventInfos() { return KeyEvents; }

bool handleKeyEvent(uint32_t event, VariableTable &variables) {
  uint32_t active = word(variables, AdfActive);
  uint32_t extended = word(variables, AdfExtended);
  switch (event) {
  case AdfHundredsUp:
  case AdfHundredsDown: {
    const uint32_t v = stepHundreds(digit(extended, 8), digit(active, 8), event == AdfHundredsUp);
    extended = withDigit(extended, 8, v / 10);
    active = withDigit(active, 8, v % 10);
    break;
  }
  case AdfTensUp:
  case AdfTensDown: active = withDigit(active, 4, stepDigit(digit(active, 4), event == AdfTensUp)); break;
  case AdfUnitsUp:
  case AdfUnitsDown: active = withDigit(active, 0, stepDigit(digit(active, 0), event == AdfUnitsUp)); break;
  case AdfTenthsUp:
  case AdfTenthsDown:
    extended = withDigit(extended, 0, stepDigit(digit(extended, 0), event == AdfTenthsUp));
    break;
  default: return false;
  }
  // Both values are BCD words, which set() always accepts.
  (void)variables.set(AdfActive, active);
  (void)variables.set(AdfExtended, extended);
  return true;
}

} // namespace korvane
