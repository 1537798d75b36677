// The module's two exported data records and the export decoration.
#pragma once

#include "host/records.h"

#if defined(_WIN32)
#define KORVANE_EXPORT __declspec(dllexport)
#else
#define KORVANE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
KORVANE_EXPORT extern ModuleLinkage Linkage;
KORVANE_EXPORT extern ImportEntry ImportTable[2];
}
