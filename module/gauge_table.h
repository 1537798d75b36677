// The gauge table: the module's gauges in the order the host sees them,
// ended by a null entry. A gauge joins the table by declaring its header here
// and taking its position in KORVANE_GAUGE_TABLE.
#pragma once

#include "host/records.h"

extern GaugeHeader RadioTransGauge;      // gauges/trans
extern GaugeHeader RadioDMEGauge;        // gauges/dme
extern GaugeHeader RadioAudioGauge;      // gauges/audio
extern GaugeHeader RadioCom1Nav1Gauge;   // gauges/com1nav1
extern GaugeHeader RadioCom2Nav2Gauge;   // gauges/com2nav2
extern GaugeHeader RadioAdfGauge;        // gauges/adf
extern GaugeHeader FuelFlowGauge;        // gauges/fuelflow

#define KORVANE_GAUGE_TABLE                                                                  \
  {                                                                                          \
    &RadioTransGauge, /* 0 */                                                                \
        &RadioDMEGauge,   /* 1 */                                                            \
        &RadioAudioGauge, /* 2 */                                                            \
        &RadioCom1Nav1Gauge, /* 3 */                                                         \
        &RadioCom2Nav2Gauge, /* 4 */                                                         \
        &RadioAdfGauge,   /* 5 */                                                            \
        &FuelFlowGauge,   /* 6 */                                                            \
        nullptr,                                                                             \
  }
