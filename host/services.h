// The host's panel service table.
//
// The host writes the address of its service table into the module's
// ImportTable before it calls any gauge routine. Each service is an 8-byte
// function pointer at a fixed byte offset in that table; the offsets and the
// signatures below are the ones both sides agree on. The emulator fills a
// table of PanelServiceTableSize bytes; the module reads an entry at the
// moment of each call (see module/host_calls.h).
#pragma once

#include "records.h"

#include <cstddef>
#include <cstdint>

namespace service_offset {
constexpr size_t ElementListQuery = 0xb0;
constexpr size_t ElementListInstall = 0xb8;
constexpr size_t ElementListInitialize = 0xc0;
constexpr size_t ElementListUpdate = 0xc8;
constexpr size_t ElementListGenerate = 0xd0;
constexpr size_t ElementListDraw = 0xd8;
constexpr size_t ElementListKill = 0xe8;
constexpr size_t LookupVariable = 0x130;
constexpr size_t RegisterNamedVariable = 0x190;
constexpr size_t ExecuteCalculatorCode = 0x218;
} // namespace service_offset

// One past the last entry the module uses.
constexpr size_t PanelServiceTableSize = service_offset::ExecuteCalculatorCode + 8;
constexpr size_t PanelServiceSlots = PanelServiceTableSize / 8;

using ElementListService = void (*)(ElementHeader *root);
using ElementListInstallService = void (*)(ElementHeader *root, uint64_t handle);
using ElementListGenerateService = void (*)(ElementHeader *root, uint32_t phase);
// Fills var->value with the variable's current value. The result is not read.
using LookupVariableService = int32_t (*)(ModuleVar *var);
// Creates a named variable for calculator code; returns its identifier.
using RegisterNamedVariableService = int32_t (*)(const char *name);
// Runs calculator code; nonzero means success and *result holds the value.
using ExecuteCalculatorCodeService = int32_t (*)(const char *code, double *result,
                                                 int32_t *intResult, const char **textResult);
