// The pictures of one scenario run: korvane-panel render's side of a run.
//
// A PictureSession keeps a GaugeView for every gauge instance of the Host
// and updates it after every cycle, so that failures freeze what was shown
// before them. It answers the scenario runner's questions about windows
// (which gauge lies under a window point) and writes snapshots; at the end
// it writes the final frame of every window of the panel, or of every
// gauge instance when there is no panel, and with `frames` an animated PNG
// of every cycle's frame.
//
//   PictureSession session(host, resources, std::move(layout), {.outDir = "out"});
//   host.setCycleObserver([&] { session.afterCycle(); });
//   runScenario(host, commands, file, std::cout, std::cerr, &session);
//   auto written = session.finish();
//
// Files: a window's frame is OUT/Window00.png (the section name), its
// animation OUT/Window00-frames.png; without a panel OUT/RadioTrans.png,
// OUT/RadioTrans-2.png for the second instance, and so on. A snapshot's file
// name is taken relative to OUT (the parser keeps it inside), and no
// picture replaces one of the run's `inputs`. An animation frame lasts one cycle, 1/18 s,
// the host's tick.
#pragma once

#include "emulator/core/host.h"
#include "emulator/panel/panel_layout.h"
#include "emulator/render/gauge_view.h"
#include "emulator/render/module_resources.h"
#include "emulator/render/png.h"
#include "emulator/render/render_error.h"
#include "emulator/render/xml_view.h"
#include "emulator/scenario/scenario_runner.h"
#include "emulator/support/expected.h"

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

// One cycle is one tick of the host, which ticks 18 times a second.
constexpr uint16_t FrameDelayNumerator = 1;
constexpr uint16_t FrameDelayDenominator = 18;

struct PictureOptions {
  std::filesystem::path outDir = "out";
  bool frames = false;                       // keep every cycle's frame
  std::vector<std::filesystem::path> inputs; // files of the run no picture may replace
};

struct WrittenPicture {
  std::filesystem::path file;
  std::string what; // "Window00 (Radio Stack), 600 x 1180", "RadioTrans, 887 x 220"
};

class PictureSession final : public ScenarioPictures {
public:
  PictureSession(Host &host, ModuleResources &resources, std::optional<PanelLayout> layout,
                 PictureOptions options);

  // Called after every cycle.
  void afterCycle();

  // The panel the session draws, if it has one.
  const PanelLayout *layout() const { return layout_ ? &*layout_ : nullptr; }

  // Moves or resizes a gauge of the panel (by its place in the layout's
  // gauges); its window is drawn whole the next time.
  void placeGauge(size_t gauge, int x, int y, int width, int height);

  std::optional<GaugePoint> gaugeAt(std::string_view window, int32_t x, int32_t y) const override;
  std::optional<std::string> snapshot(const command::Snapshot &snapshot) override;

  // Writes the final frames and animations; the first drawing error of the
  // run, if any, instead. Either way written() then lists every file the
  // session wrote, snapshots first.
  Expected<void, RenderError> finish();
  const std::vector<WrittenPicture> &written() const { return written_; }

  // The current frame of a window of the panel, or of an instance. A window
  // drawn at `scale` 2 has twice its panel size, each gauge scaled from its
  // own bitmaps (for screens with more pixels than the panel). Both are
  // drawn again only where they changed: only the boxes of the elements
  // that look different (a new value, text, visibility or highlight) are
  // drawn again in their gauge, and only those boxes are scaled, laid on
  // the window and shown; a window none of whose gauges changed is its last
  // frame again. The frame is the session's own, as a host hands over its
  // back buffer: it stays valid, and unchanged, until the same window (or
  // instance) is drawn again; a caller that keeps it copies it.
  Expected<const Bitmap *, RenderError> drawWindow(size_t window, int scale = 1);
  Expected<const Bitmap *, RenderError> drawInstance(InstanceId instance);
  // Lets go of all a window was last drawn with (its frame, its base and
  // its gauges' pictures) when that was at `scale`, so that a preview
  // whose pages at that scale have gone gives the memory back; the next
  // drawWindow draws it whole.
  void letGoOfWindow(size_t window, int scale);

private:
  GaugeView &view(InstanceId instance);
  std::string fileStem(InstanceId instance) const;
  Expected<void, RenderError> recordFrames();
  Expected<void, RenderError> write(const std::filesystem::path &file,
                                    std::span<const uint8_t> bytes, std::string what);

  Host &host_;
  ModuleResources &resources_;
  std::optional<PanelLayout> layout_;
  PictureOptions options_;
  std::vector<std::optional<GaugeView>> views_; // by InstanceId

  // A placed gauge as last drawn into its window.
  struct DrawnGauge {
    bool drawn = false;
    int scale = 0;
    GaugePicture picture; // at its place's size
  };
  struct DrawnWindow {
    bool drawn = false;
    int scale = 0;
    Bitmap base;  // under the gauges, with a background bitmap: colour and bitmap
    Bitmap frame; // the gauges laid on the base (or on the colour)
  };
  // An instance as last drawn alone.
  struct DrawnInstance {
    GaugePicture picture;
    Bitmap frame;
  };
  std::vector<DrawnGauge> drawnGauges_; // by position in the layout's gauges
  // An XML gauge that draws, as last drawn into its window.
  struct DrawnXml {
    Size own;                           // the gauge's size
    std::vector<XmlCodeResult> results; // what its code gave for the drawing, in order
    Image scaled;                       // at its place's size
  };
  std::vector<DrawnXml> drawnXml_;        // by position in the layout's XML gauges
  std::vector<DrawnWindow> drawnWindows_; // by window
  // By InstanceId; a deque, so that a frame handed back stays where it is
  // when an instance placed later is drawn.
  std::deque<DrawnInstance> drawnInstances_;
  std::vector<ApngBuilder> animations_; // by window, or by instance without a panel
  std::optional<RenderError> failure_;  // the first drawing error
  std::vector<WrittenPicture> written_;
};

} // namespace korvane
