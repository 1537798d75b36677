// Paths the renderer's tests need: the native module (for a Host) and the
// Windows build's Korvane.dll (for the bitmaps), and helpers to draw a gauge.
#pragma once

#include "emulator/host.h"
#include "emulator/render/gauge_view.h"
#include "emulator/render/module_resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace korvane::test {

// The Windows module with the resources, or empty when there is no Windows build.
inline std::string resourceModulePath() {
#if defined(KORVANE_TEST_RESOURCE_MODULE)
  if (std::filesystem::exists(KORVANE_TEST_RESOURCE_MODULE))
    return KORVANE_TEST_RESOURCE_MODULE;
#endif
  return {};
}

#define KORVANE_NEEDS_RESOURCES()                                                                  \
  if (::korvane::test::resourceModulePath().empty())                                               \
  GTEST_SKIP() << "no Windows build: configure with KORVANE_WINDOWS_BUILD_DIR and build it"

inline std::unique_ptr<ModuleResources> openResources() {
  auto resources = ModuleResources::open(resourceModulePath());
  if (!resources) {
    ADD_FAILURE() << resources.error().text;
    return nullptr;
  }
  return std::move(*resources);
}

inline std::unique_ptr<Host> makeRenderHost() {
  auto host = Host::create(KORVANE_TEST_MODULE_PATH);
  if (!host) {
    ADD_FAILURE() << host.error().text;
    return nullptr;
  }
  return std::move(*host);
}

} // namespace korvane::test
