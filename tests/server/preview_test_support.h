// What the preview's tests share: a Preview of the built-in panel, paused,
// its first session made.
#pragma once

#include "emulator/panel/default_panel.h"
#include "emulator/server/preview.h"

#include <gtest/gtest.h>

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

} // namespace korvane::test
