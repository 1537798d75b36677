// The gauge table: the module's gauges in the order the host sees them,
// ended by a null entry. A gauge joins the table by declaring its header here
// and taking its position in KORVANE_GAUGE_TABLE.
#pragma once

#include "host/records.h"

extern GaugeHeader RadioTransGauge;      // gauges/trans

#define KORVANE_GAUGE_TABLE                                                                  \
  {                                                                                          \
    &RadioTransGauge, /* 0 */                                                                \
        nullptr,                                                                             \
  }
