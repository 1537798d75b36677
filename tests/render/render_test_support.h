// Paths the renderer's tests need: the native module (for a Host) and the
// Windows build's Korvane.dll (for the bitmaps), and helpers to draw a gauge.
#pragma once

#include "emulator/core/host.h"
#include "emulator/render/gauge_view.h"
#include "emulator/render/module_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace korvane::test {

// A BMP file's headers, for `bits` per pixel, its pixels (rows of a
// multiple of 4 bytes, bottom up) filled with `fill` after its `palette`.
inline std::string bmpFile(int width, int height, uint16_t bits, std::string_view palette,
                           char fill = 0) {
  const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  const size_t pixels = 54 + palette.size();
  std::string b(pixels + stride * static_cast<size_t>(height), fill);
  std::fill(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(pixels), '\0');
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(10, static_cast<uint32_t>(pixels));
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  put32(26, 1u | uint32_t{bits} << 16);
  put32(46, static_cast<uint32_t>(palette.size() / 4));
  std::copy(palette.begin(), palette.end(), b.begin() + 54);
  return b;
}

// A 24-bit BMP file of one colour, as panel backgrounds are.
inline std::string solidBmp(int width, int height, Rgb colour) {
  std::string b = bmpFile(width, height, 24, "");
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t at = 54 + stride * static_cast<size_t>(y) + 3 * static_cast<size_t>(x);
      b[at] = static_cast<char>(colour.b);
      b[at + 1] = static_cast<char>(colour.g);
      b[at + 2] = static_cast<char>(colour.r);
    }
  return b;
}

// A 1-bit BMP file of black and white stripes: a small file for a large
// picture, as a bitmap bomb is.
inline std::string stripedBmp(int width, int height) {
  using namespace std::string_view_literals;
  return bmpFile(width, height, 1, "\0\0\0\0\xff\xff\xff\0"sv, static_cast<char>(0xAA));
}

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
