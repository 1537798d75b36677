// Draws an XML gauge's drawing (xml_drawing.h) as the host draws it, onto a
// surface of the gauge's <Size>: its parts in document order, bitmaps with
// the host's see-through colour (pure black left undrawn), turned about
// their axis for a Rotate (each surface pixel takes the bitmap pixel its
// centre falls on), text in the seven-segment font of text.h.
//
//   XmlArt art = ...;                           // the bitmaps, by name (read by the panel)
//   Image surface(gauge.width, gauge.height);
//   drawXmlGauge(surface, gauge, art, [&](std::string_view code) {
//     return host.runXmlCode(id, code);
//   });
//
// A bitmap the art lacks (it could not be read: the panel warned) is not
// drawn. Turning uses no library sine, so that both builds draw the same
// pixels.
#pragma once

#include "emulator/cockpit/xml_gauge.h"
#include "emulator/render/image.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace korvane {

// The most pixels one bitmap of an XML gauge may have, and all of them.
constexpr int64_t XmlMaxImagePixels = int64_t{1} << 22;
constexpr int64_t XmlMaxArtPixels = int64_t{1} << 24;

// A gauge's bitmaps by the name it gives them, each shared with every
// other gauge of the panel that names the same file.
struct XmlArt {
  std::map<std::string, std::shared_ptr<const Bitmap>, std::less<>> bitmaps;
};

using XmlEvaluate = std::function<XmlCodeResult(std::string_view code)>;

void drawXmlGauge(Image &surface, const XmlGauge &gauge, const XmlArt &art,
                  const XmlEvaluate &evaluate);

} // namespace korvane
