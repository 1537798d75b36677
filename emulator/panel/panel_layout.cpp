#include "emulator/panel/panel_layout.h"

namespace korvane {

Expected<PanelLayout, PanelError> PanelLayout::place(PanelConfig config, Host &host,
                                                     ModuleResources &resources,
                                                     UnknownGauge unknown) {
  PanelLayout layout;
  for (size_t w = 0; w < config.windows.size(); ++w)
    for (const PanelGauge &g : config.windows[w].gauges) {
      const GaugeLayout *gauge = host.module().find(g.gauge);
      if (!gauge) {
        PanelError problem{config.file, g.line, "the module has no gauge '" + g.gauge + "'"};
        if (unknown == UnknownGauge::Error)
          return Unexpected(problem);
        problem.text += ": skipped";
        config.warnings.push_back(problem);
        continue;
      }
      auto background = resources.bitmap(gauge->elements.front().record->resource);
      if (!background)
        return Unexpected(
            PanelError{config.file, g.line, g.gauge + ": " + background.error().text});
      const Size native{(*background)->width, (*background)->height};
      auto instance = host.place(g.gauge);
      if (!instance)
        return Unexpected(PanelError{config.file, g.line, instance.error().text});

      int width = native.width, height = native.height;
      if (g.width && g.height) {
        width = *g.width;
        height = *g.height;
      } else if (g.width) {
        width = *g.width;
        const int64_t scaled =
            (int64_t{width} * native.height * 2 + native.width) / (2 * native.width);
        height = static_cast<int>(std::max<int64_t>(1, scaled));
      }
      layout.gauges_.push_back({w, *instance, g.x, g.y, width, height, native, g.line});
    }
  layout.config_ = std::move(config);
  return layout;
}

std::optional<GaugePointInWindow> PanelLayout::gaugeAt(size_t window, int32_t x, int32_t y) const {
  for (auto g = gauges_.rbegin(); g != gauges_.rend(); ++g) {
    if (g->window != window || x < g->x || y < g->y || x >= g->x + g->width ||
        y >= g->y + g->height)
      continue;
    // The gauge pixel the window pixel's top-left corner falls in.
    const int64_t gx = (int64_t{x} - g->x) * g->native.width / g->width;
    const int64_t gy = (int64_t{y} - g->y) * g->native.height / g->height;
    return GaugePointInWindow{g->instance, static_cast<int32_t>(gx), static_cast<int32_t>(gy)};
  }
  return std::nullopt;
}

PanelContext PanelLayout::scenarioContext(const Host &host) const {
  PanelContext context;
  for (const PlacedGauge &g : gauges_)
    context.placed.push_back(host.instance(g.instance).layout().name);
  for (const PanelWindow &w : config_.windows)
    context.windows.push_back(w.name);
  return context;
}

} // namespace korvane
