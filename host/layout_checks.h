// Compile-time checks of the record layouts both sides rely on. Included by
// the module and by the emulator so that both builds verify them.
#pragma once

#include "records.h"
#include "services.h"

#include <cstddef>

static_assert(sizeof(void *) == 8, "the gauge interface is 64-bit");

static_assert(sizeof(ModuleVar) == 32);
static_assert(offsetof(ModuleVar, pointer) == 4);
static_assert(offsetof(ModuleVar, type) == 12);
static_assert(offsetof(ModuleVar, value) == 16);
static_assert(offsetof(ModuleVar, previous) == 24);

static_assert(sizeof(FailureRecord) == 16);

static_assert(offsetof(ElementHeader, resource) == 4);
static_assert(offsetof(ElementHeader, x) == 8);
static_assert(offsetof(ElementHeader, y) == 12);
static_assert(offsetof(ElementHeader, gauge) == 32);
static_assert(offsetof(ElementHeader, previous) == 40);
static_assert(offsetof(ElementHeader, next) == 48);
static_assert(offsetof(ElementHeader, failures) == 56);
static_assert(offsetof(ElementHeader, imageFlags) == 64);
static_assert(sizeof(ElementHeader) == 76);

static_assert(offsetof(IconElement, source) == 76);
static_assert(offsetof(IconElement, switchType) == 108);
static_assert(offsetof(IconElement, iconCount) == 112);
static_assert(offsetof(MovingImageElement, xSource) == 76);
static_assert(offsetof(MovingImageElement, ySource) == 124);
static_assert(offsetof(StringElement, sources) == 76);
static_assert(offsetof(StringElement, text) == 172);
static_assert(offsetof(StringElement, fontFace) == 200);

static_assert(sizeof(HighlightRecord) == 12);

static_assert(offsetof(MouseRect, x) == 4);
static_assert(offsetof(MouseRect, cursor) == 20);
static_assert(offsetof(MouseRect, tooltip) == 24);
static_assert(offsetof(MouseRect, flags) == 28);
static_assert(offsetof(MouseRect, keyEvent) == 32);
static_assert(offsetof(MouseRect, function) == 36);
static_assert(offsetof(MouseRect, functionData) == 44);
static_assert(sizeof(MouseRect) == 52);

static_assert(offsetof(GaugeHeader, name) == 4);
static_assert(offsetof(GaugeHeader, elements) == 12);
static_assert(offsetof(GaugeHeader, query) == 20);
static_assert(offsetof(GaugeHeader, kill) == 68);
static_assert(offsetof(GaugeHeader, reserved) == 76);
static_assert(offsetof(GaugeHeader, size) == 84);
static_assert(offsetof(GaugeHeader, size2) == 88);
static_assert(offsetof(GaugeHeader, mouse) == 92);
static_assert(offsetof(GaugeHeader, callback) == 100);

static_assert(offsetof(ModuleLinkage, init) == 4);
static_assert(offsetof(ModuleLinkage, deinit) == 12);
static_assert(offsetof(ModuleLinkage, flags) == 20);
static_assert(offsetof(ModuleLinkage, priority) == 24);
static_assert(offsetof(ModuleLinkage, version) == 28);
static_assert(offsetof(ModuleLinkage, gauges) == 32);
static_assert(sizeof(ModuleLinkage) == 32 + 8 * LinkageGaugeSlots);

static_assert(sizeof(ImportEntry) == 12);
static_assert(offsetof(ImportEntry, table) == 4);

static_assert(service_offset::ElementListQuery == 0xb0 && service_offset::ElementListKill == 0xe8);
static_assert(service_offset::ExecuteCalculatorCode == 0x218);
static_assert(PanelServiceTableSize % 8 == 0);
