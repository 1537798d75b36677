// Reads a panel layout in the host's panel.cfg form.
//
//   [Window Titles]
//   Window00=Radio Stack
//
//   [Window00]
//   size_mm=600,1180          // the window's size in panel pixels
//   position=8                // optional: the host's screen position 0-8
//   visible=1                 // optional: shown when the panel loads
//   background_color=40,40,40 // optional: red, green, blue behind the gauges
//   gauge00=Korvane!RadioAudio, 0, 0, 600   // MODULE!GAUGE, X, Y[, WIDTH[, HEIGHT]]
//
//   auto panel = parsePanelConfig(text, "panel.cfg");
//   if (!panel) print(panel.error().message());   // "panel.cfg:12: ..."
//
// Sections other than [WindowNN] and [Window Titles] ([Version], [Views],
// [VCockpitNN] and the like) are skipped, and so are window keys the
// emulator does not use. Comments start with // or ; . A gauge of another
// module is skipped with a warning; a malformed line, number or section is
// an error with its file and line. Whether a Korvane gauge exists is checked
// when the panel is placed, against the loaded module.
#pragma once

#include "emulator/expected.h"
#include "emulator/render/image.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The largest window side accepted, in panel pixels.
constexpr int PanelMaxSide = 8192;

struct PanelError {
  std::string file;
  int line = 0;
  std::string text;
  std::string message() const { return file + ":" + std::to_string(line) + ": " + text; }
};

struct PanelGauge {
  int line;                         // where the gaugeNN line is
  std::string gauge;                // the gauge name, as in the module's gauge table
  int x, y;                         // top-left corner in the window
  std::optional<int> width, height; // size in the window; omitted: see PanelLayout
};

struct PanelWindow {
  std::string name; // the section name, as "Window00"; scenarios address windows by it
  int line;         // where the section starts
  std::string title;
  int width = 0, height = 0; // size_mm
  std::optional<int> position;
  bool visible = true;
  Rgb background;
  std::vector<PanelGauge> gauges; // in the order of the file
};

struct PanelConfig {
  std::string file;
  std::vector<PanelWindow> windows; // in the order of the file
  std::vector<PanelError> warnings; // lines skipped, with their reason
  const PanelWindow *find(std::string_view name) const;
};

Expected<PanelConfig, PanelError> parsePanelConfig(std::string_view text, std::string_view file);

} // namespace korvane
