#include "module/element_list.h"

#include "module/host_calls.h"

namespace {
// Entry 0 of the gauge table leads to the root every routine acts on.
ElementHeader *FirstGaugeRoot() { return *Linkage.gauges[0]->elements; }

void ForwardToHost(size_t offset) {
  HostService<ElementListService>(offset)(FirstGaugeRoot());
}
} // namespace

void GaugeQuery() { ForwardToHost(service_offset::ElementListQuery); }

void GaugeInstall(uint64_t handle) {
  HostService<ElementListInstallService>(service_offset::ElementListInstall)(FirstGaugeRoot(),
                                                                              handle);
}

void GaugeInitialize() { ForwardToHost(service_offset::ElementListInitialize); }
void GaugeUpdate() { ForwardToHost(service_offset::ElementListUpdate); }

void GaugeGenerate(uint32_t phase) {
  HostService<ElementListGenerateService>(service_offset::ElementListGenerate)(FirstGaugeRoot(),
                                                                                phase);
}

void GaugeDraw() { ForwardToHost(service_offset::ElementListDraw); }
void GaugeKill() { ForwardToHost(service_offset::ElementListKill); }
