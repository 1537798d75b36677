// Time to render one frame of the default panel (both of its windows, every
// gauge drawn, scaled and laid on its window), beside the time to copy the
// same frame buffers once, measured in the same run so that the two can be
// compared on any machine.
//
//   scripts/bench     (or build/native/bench/korvane-bench)
#include "emulator/host.h"
#include "emulator/panel/default_panel.h"
#include "emulator/panel/panel_config.h"
#include "emulator/panel/panel_layout.h"
#include "emulator/panel/picture_session.h"
#include "emulator/render/module_resources.h"
#include "emulator/scenario.h"
#include "emulator/scenario_runner.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

namespace korvane {
namespace {

// The default panel after the default scenario, ready to draw.
struct DefaultPanel {
  std::unique_ptr<ModuleResources> resources;
  std::unique_ptr<Host> host;
  std::unique_ptr<PictureSession> session;
  size_t windows = 0;

  DefaultPanel() {
    auto r = ModuleResources::open(KORVANE_BENCH_RESOURCE_MODULE);
    auto h = Host::create(KORVANE_BENCH_MODULE_PATH);
    if (!r || !h)
      fail(!r ? r.error().text : h.error().text);
    resources = std::move(*r);
    host = std::move(*h);
    auto config = parsePanelConfig(defaultPanelText(), DefaultPanelName);
    if (!config)
      fail(config.error().message());
    auto layout = PanelLayout::place(std::move(*config), *host, *resources, UnknownGauge::Skip);
    if (!layout)
      fail(layout.error().message());
    const PanelContext context = layout->scenarioContext(*host);
    windows = layout->config().windows.size();
    auto commands = parseScenario(defaultScenarioText(), GaugeCatalog::of(host->module()), context);
    if (!commands)
      fail(commands.error().text);
    session =
        std::make_unique<PictureSession>(*host, *resources, std::move(*layout), PictureOptions{});
    host->setCycleObserver([this] { session->afterCycle(); });
    std::ostringstream quiet;
    runScenario(*host, *commands, DefaultScenarioName, quiet, quiet, session.get());
  }

  [[noreturn]] static void fail(const std::string &why) {
    std::cerr << "korvane-bench: " << why << "\n";
    std::exit(1);
  }

  std::vector<Bitmap> frame() {
    std::vector<Bitmap> out;
    for (size_t w = 0; w < windows; ++w) {
      auto picture = session->drawWindow(w);
      if (!picture)
        fail(picture.error().text);
      out.push_back(std::move(*picture));
    }
    return out;
  }
};

DefaultPanel &defaultPanel() {
  static DefaultPanel panel;
  return panel;
}

size_t pixelCount(const std::vector<Bitmap> &frame) {
  size_t n = 0;
  for (const Bitmap &b : frame)
    n += b.pixels.size();
  return n;
}

// A frame in which nothing changed since the last one.
void RenderDefaultPanelFrame(benchmark::State &state) {
  DefaultPanel &panel = defaultPanel();
  size_t pixels = 0;
  for (auto _ : state) {
    std::vector<Bitmap> frame = panel.frame();
    pixels = pixelCount(frame);
    benchmark::DoNotOptimize(frame.data());
  }
  state.counters["pixels"] = static_cast<double>(pixels);
}
BENCHMARK(RenderDefaultPanelFrame)->Unit(benchmark::kMillisecond);

// A frame after a cycle in which host variables changed: the transponder
// code alone (one gauge to draw again), or a value of every gauge.
void renderAfterChanges(benchmark::State &state, std::initializer_list<int32_t> variables) {
  DefaultPanel &panel = defaultPanel();
  uint32_t round = 0;
  for (auto _ : state) {
    ++round;
    for (int32_t id : variables) // BCD words and numbers alike: 0x1111 or 0x1112
      (void)panel.host->variables().set(id, 0x1111 + round % 2);
    if (!panel.host->cycles(1))
      DefaultPanel::fail("a cycle failed");
    std::vector<Bitmap> frame = panel.frame();
    benchmark::DoNotOptimize(frame.data());
  }
}

void RenderDefaultPanelFrameOneGaugeChanged(benchmark::State &state) {
  renderAfterChanges(state, {38});
}
BENCHMARK(RenderDefaultPanelFrameOneGaugeChanged)->Unit(benchmark::kMillisecond);

void RenderDefaultPanelFrameEveryGaugeChanged(benchmark::State &state) {
  renderAfterChanges(state, {38, 31, 354, 23, 870, 16, 138});
}
BENCHMARK(RenderDefaultPanelFrameEveryGaugeChanged)->Unit(benchmark::kMillisecond);

void CopyDefaultPanelFrameBuffer(benchmark::State &state) {
  const std::vector<Bitmap> frame = defaultPanel().frame();
  for (auto _ : state) {
    std::vector<Bitmap> copy = frame;
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = static_cast<double>(pixelCount(frame));
}
BENCHMARK(CopyDefaultPanelFrameBuffer)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvane

BENCHMARK_MAIN();
