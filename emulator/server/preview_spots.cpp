// GET /api/spots?window=N: the click spots of a window that take the
// wheel, where they lie in the window's pixels, so that a page can turn
// them with a finger (the cockpit page's drag around a knob). What a spot
// does is the module's and its XML gauges' own: the page sends the wheel
// at the point pressed, and the spot under it answers as it would a wheel.
#include "emulator/server/preview.h"

#include "emulator/server/preview_answers.h"

#include <charconv>

namespace korvane {

PreviewResponse Preview::spots(const PreviewRequest &request) {
  const auto it = request.query.find("window");
  size_t window = 0;
  if (it != request.query.end()) {
    const std::string &text = it->second;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), window);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
      return failure(400, "\"window\" must be a window's number");
  }
  if (window >= session_->windowCount())
    return failure(404, "no window " + std::to_string(window));
  constexpr uint32_t Wheel =
      static_cast<uint32_t>(MouseKind::WheelUp) | static_cast<uint32_t>(MouseKind::WheelDown);
  const PanelLayout &layout = session_->layout();
  JsonWriter json;
  json.beginObject().field("window", static_cast<uint64_t>(window)).key("spots").beginArray();
  for (const PlacedXmlGauge &placed : layout.xmlGauges()) {
    if (placed.window != window || placed.native.width <= 0 || placed.native.height <= 0)
      continue;
    const XmlGauge &gauge = session_->host().xmlGauge(placed.instance);
    // Gauge pixels to window pixels, as the gauge is scaled to its line's box.
    const auto wx = [&](int64_t x) { return placed.x + x * placed.width / placed.native.width; };
    const auto wy = [&](int64_t y) { return placed.y + y * placed.height / placed.native.height; };
    for (const XmlArea &area : gauge.areas) {
      uint32_t kinds = 0;
      for (const XmlClick &click : area.clicks)
        kinds |= click.kinds;
      if ((kinds & Wheel) == 0 || area.width <= 0 || area.height <= 0)
        continue;
      const int64_t x = wx(area.x), y = wy(area.y);
      json.beginObject()
          .field("x", x)
          .field("y", y)
          .field("width", wx(int64_t{area.x} + area.width) - x)
          .field("height", wy(int64_t{area.y} + area.height) - y)
          .field("gauge", static_cast<uint64_t>(placed.entry))
          .field("depth", area.depth)
          .field("tooltip", area.tooltip)
          .endObject();
    }
  }
  json.endArray().endObject();
  return {.body = json.text()};
}

} // namespace korvane
