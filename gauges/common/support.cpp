#include "gauges/common/support.h"

#include "module/host_calls.h"

#include <cstring>
#include <limits>

int32_t TruncateToInt32(double value) {
  // The comparisons are false for NaN, which falls through to the minimum.
  if (value > -2147483649.0 && value < 2147483648.0)
    return static_cast<int32_t>(value);
  return std::numeric_limits<int32_t>::min();
}

int64_t TruncateToInt64(double value) {
  // -2^63 is exact in a double; 2^63 is the first value above the range.
  if (value >= -9223372036854775808.0 && value < 9223372036854775808.0)
    return static_cast<int64_t>(value);
  return std::numeric_limits<int64_t>::min();
}

bool FirstTime(int32_t *flag) {
  if (*flag != 1)
    return false;
  *flag = -1;
  return true;
}

void ReadSwitch(const char *code, double *result, int8_t *on) {
  if (HostExecuteCalculatorCode(code, result))
    *on = (*result == 0.0) ? 0 : 1;
}

uint32_t BcdWord(const ModuleVar &var) { return static_cast<uint32_t>(var.value.bits); }

void SetHidden(ElementHeader *element, bool hidden) {
  if (hidden)
    element->imageFlags |= ImageFlagHidden;
  else
    element->imageFlags &= ~ImageFlagHidden;
}

double ReadTickCount() {
  ModuleVar tick;
  std::memset(&tick, 0, sizeof tick);
  tick.id = 1;
  HostLookupVariable(&tick);
  return tick.value.number;
}

int8_t ElapsedTicks(double tick, int32_t start) {
  const uint32_t difference = static_cast<uint32_t>(TruncateToInt32(tick - start));
  return static_cast<int8_t>(difference & 0xFFu);
}
