// What the preview's tests share: a Preview of the built-in panel, paused,
// its first session made; the bytes the process holds allocated.
#pragma once

#include "emulator/panel/default_panel.h"
#include "emulator/server/preview.h"

#include <gtest/gtest.h>

#include <malloc.h>
#if defined(KORVANE_ADDRESS_SANITIZER)
#include <sanitizer/allocator_interface.h>
#endif

#include <cstdint>
#include <memory>

namespace korvane::test {

inline std::unique_ptr<Preview> pausedPreview(ModuleResources &resources) {
  auto preview = std::make_unique<Preview>(PreviewOptions{
      .panel = {std::string(DefaultPanelName), std::string(defaultPanelText()), true},
      .module = KORVANE_TEST_MODULE_PATH,
      .resources = &resources,
      .running = false});
  auto started = preview->start();
  EXPECT_TRUE(started) << started.error().text;
  return started ? std::move(preview) : nullptr;
}

// The live heap: the bytes allocated and not freed.
inline int64_t liveHeapBytes() {
#if defined(KORVANE_ADDRESS_SANITIZER)
  // AddressSanitizer's allocator keeps its own count; glibc's sees none.
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 heap = mallinfo2();
  return static_cast<int64_t>(heap.uordblks + heap.hblkhd);
#endif
}

} // namespace korvane::test
