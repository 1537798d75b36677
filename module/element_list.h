// The seven element-list routines every gauge header points to. Each forwards
// to the host's element-list service of the same name with the root element
// of the first gauge in the table, whichever header the host called it
// through.
#pragma once

#include <cstdint>

void GaugeQuery();
void GaugeInstall(uint64_t handle);
void GaugeInitialize();
void GaugeUpdate();
void GaugeGenerate(uint32_t phase);
void GaugeDraw();
void GaugeKill();

// Designated-initialiser fragment for a gauge header's seven routines.
#define KORVANE_ELEMENT_LIST_ROUTINES                                                        \
  .query = GaugeQuery, .install = GaugeInstall, .initialize = GaugeInitialize,             \
  .update = GaugeUpdate, .generate = GaugeGenerate, .draw = GaugeDraw, .kill = GaugeKill
