#include "gauges/common/support.h"

#include "module/host_calls.h"

#include <cstring>

void ReadSwitch(const char *code, double *result, int8_t *on) {
  if (HostExecuteCalculatorCode(code, result))
    *on = (*result == 0.0) ? 0 : 1;
}

double ReadTickCount() {
  ModuleVar tick;
  std::memset(&tick, 0, sizeof tick);
  tick.id = 1;
  HostLookupVariable(&tick);
  return tick.value.number;
}
