// A panel placed on a Host, as a host does when it loads a panel: every
// Korvane gauge line of every window becomes a gauge instance, in the order
// of the file, with its place and size in its window.
//
//   auto layout = PanelLayout::place(*config, host, resources, UnknownGauge::Error);
//   layout->gaugeAt(0, 410, 260);   // the gauge under a window point, in gauge pixels
//
// Size: WIDTH and HEIGHT when the line gives both; WIDTH alone keeps the
// gauge's aspect (height = WIDTH x bitmap height / bitmap width, rounded);
// neither gives the size of the gauge's background bitmap. A gauge the
// module does not have is an error with the line's file and line, or, for
// UnknownGauge::Skip, a warning (the embedded default panel, while gauges
// are still missing from the module).
#pragma once

#include "emulator/expected.h"
#include "emulator/host.h"
#include "emulator/panel/panel_config.h"
#include "emulator/render/gauge_view.h"
#include "emulator/render/module_resources.h"
#include "emulator/scenario.h"

#include <optional>
#include <vector>

namespace korvane {

enum class UnknownGauge { Error, Skip };

struct PlacedGauge {
  size_t window; // index in the config's windows
  InstanceId instance;
  int x, y, width, height; // in the window
  Size native;             // the gauge's own pixel size
  int line;                // of its gaugeNN line
};

struct GaugePointInWindow {
  InstanceId instance;
  int32_t x, y; // gauge pixels
};

class PanelLayout {
public:
  static Expected<PanelLayout, PanelError> place(PanelConfig config, Host &host,
                                                 ModuleResources &resources, UnknownGauge unknown);

  const PanelConfig &config() const { return config_; }
  const std::vector<PlacedGauge> &gauges() const { return gauges_; }
  // Lines skipped while reading and placing, with their reasons.
  const std::vector<PanelError> &warnings() const { return config_.warnings; }

  // The topmost gauge (the last drawn) under a window point.
  std::optional<GaugePointInWindow> gaugeAt(size_t window, int32_t x, int32_t y) const;

  // What a scenario run on this panel knows of it: the gauges placed and
  // the windows' names.
  PanelContext scenarioContext(const Host &host) const;

private:
  PanelConfig config_;
  std::vector<PlacedGauge> gauges_;
};

} // namespace korvane
