// Helpers every gauge shares: one-time work, switch reading, BCD nibbles, the
// hide bit, tick timers and double-to-integer truncation with defined results.
//
// All of them are free functions over module-wide state the caller owns; none
// allocates or keeps state of its own. The small ones are defined here, so
// that the callbacks that run every cycle do not pay a call for each.
#pragma once

#include "host/records.h"

#include <cstdint>
#include <limits>

// Truncates toward zero. NaN, infinities and values outside the target range
// give the minimum integer, as the x86-64 conversion instructions do, so both
// builds agree and no conversion is undefined.
inline int32_t TruncateToInt32(double value) {
  // The comparisons are false for NaN, which falls through to the minimum.
  if (value > -2147483649.0 && value < 2147483648.0)
    return static_cast<int32_t>(value);
  return std::numeric_limits<int32_t>::min();
}

inline int64_t TruncateToInt64(double value) {
  // -2^63 is exact in a double; 2^63 is the first value above the range.
  if (value >= -9223372036854775808.0 && value < 9223372036854775808.0)
    return static_cast<int64_t>(value);
  return std::numeric_limits<int64_t>::min();
}

// True exactly once per module load for a first-time flag that starts at 1;
// the flag is -1 from then on.
inline bool FirstTime(int32_t *flag) {
  if (*flag != 1)
    return false;
  *flag = -1;
  return true;
}

// Runs the read code (such as "(L:SW_COM1_ON, number)") into *result. On
// success *on becomes 0 when the value equals 0.0 (also -0.0) and 1 otherwise,
// a NaN counting as on. On failure *on keeps its value.
void ReadSwitch(const char *code, double *result, int8_t *on);

// The low 32 bits of a variable's value as an unsigned integer: a BCD word.
inline uint32_t BcdWord(const ModuleVar &var) { return static_cast<uint32_t>(var.value.bits); }

// One 4-bit digit of a BCD word, unchanged (0 to 15).
inline uint32_t BcdNibble(uint32_t word, int shift) { return (word >> shift) & 0xFu; }

// Sets or clears the hide bit, leaving the other image flags as they are.
inline void SetHidden(ElementHeader *element, bool hidden) {
  if (hidden)
    element->imageFlags |= ImageFlagHidden;
  else
    element->imageFlags &= ~ImageFlagHidden;
}

// The host's tick count: looks up host variable 1 through a record that is
// zeroed first, so a lookup that fills nothing gives 0.
double ReadTickCount();

// A start tick as stored by a timer: the tick truncated to 32 bits.
inline int32_t StartTick(double tick) { return TruncateToInt32(tick); }

// Ticks elapsed since `start`: (tick - start) in double precision, truncated
// to 32 bits, of which only the low 8 bits count, read as -128 to 127.
inline int8_t ElapsedTicks(double tick, int32_t start) {
  const uint32_t difference = static_cast<uint32_t>(TruncateToInt32(tick - start));
  return static_cast<int8_t>(difference & 0xFFu);
}

constexpr int32_t TimerStopped = -1;
