// The exported linkage record and import table.
#include "host/layout_checks.h"
#include "module/exports.h"
#include "module/gauge_table.h"

namespace {
// The host calls these at load and unload; the module keeps no resources.
void ModuleInit() {}
void ModuleDeinit() {}
} // namespace

extern "C" {
KORVANE_EXPORT ModuleLinkage Linkage = {
    .moduleId = ModuleLinkageId,
    .init = ModuleInit,
    .deinit = ModuleDeinit,
    .flags = 0,
    .priority = 0,
    .version = ModuleLinkageVersion,
    .gauges = KORVANE_GAUGE_TABLE,
};

// The host writes its service-table address into the first entry's pointer.
KORVANE_EXPORT ImportEntry ImportTable[2] = {
    {.id = ImportPanelServicesId, .table = nullptr},
    {.id = 0, .table = nullptr},
};
}
