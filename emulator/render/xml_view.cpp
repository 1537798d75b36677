#include "emulator/render/xml_view.h"

#include "emulator/render/compositor.h"
#include "emulator/render/text.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace korvane {

namespace {

constexpr double Pi = 3.14159265358979323846;

// Sine and cosine of an angle in degrees, by range reduction and series:
// only + - * / and fmod, which every build computes alike.
std::pair<double, double> sineCosine(double degrees) {
  double d = std::fmod(degrees, 360.0);
  if (d > 180)
    d -= 360;
  if (d < -180)
    d += 360;
  const double x = d * Pi / 180;
  double term = x, sine = 0;
  for (int n = 1; n < 40; n += 2) {
    sine += term;
    term *= -x * x / ((n + 1) * (n + 2));
  }
  term = 1;
  double cosine = 0;
  for (int n = 0; n < 40; n += 2) {
    cosine += term;
    term *= -x * x / ((n + 1) * (n + 2));
  }
  return {sine, cosine};
}

// The farthest a place may lie from the surface: nothing beyond it is
// drawn, and every pixel worked out from it fits an int.
constexpr double MaxPlace = 1e8;

// A place or angle worked out from code, always a finite number: one that
// is not a number or infinite (1 0 /, or inf x 0 in a Shift) counts as 0,
// as code that failed does; a place far off the surface stays far off.
double drawable(double v) { return std::isfinite(v) ? std::clamp(v, -MaxPlace, MaxPlace) : 0; }

int nearest(double v) { return static_cast<int>(std::floor(drawable(v) + 0.5)); }

class Painter {
public:
  Painter(Image &surface, const XmlArt &art, const XmlEvaluate &evaluate)
      : surface_(surface), art_(art), evaluate_(evaluate) {}

  void parts(const std::vector<XmlDrawing> &list, double x, double y,
             std::optional<double> degrees) {
    for (const XmlDrawing &d : list)
      switch (d.kind) {
      case XmlDrawing::Kind::Element:
        element(d, x, y);
        break;
      case XmlDrawing::Kind::Picture:
        picture(d, x, y, degrees);
        break;
      case XmlDrawing::Kind::Text:
        text(d, x, y);
        break;
      case XmlDrawing::Kind::Select: {
        const double v = boundedXmlValue(*d.value, number(d.value->code));
        const auto chosen = std::find_if(d.parts.begin(), d.parts.end(),
                                         [&](const XmlDrawing &c) { return c.caseValue == v; });
        if (chosen != d.parts.end())
          parts(chosen->parts, x, y, degrees);
        break;
      }
      case XmlDrawing::Kind::Case:
        break; // drawn by its select
      }
  }

private:
  double number(const std::string &code) {
    const XmlCodeResult r = evaluate_(code);
    return r.ok && !r.text ? r.number : 0;
  }
  void element(const XmlDrawing &d, double x, double y) {
    if (!d.visible.empty() && number(d.visible) == 0)
      return;
    x += d.x;
    y += d.y;
    if (d.shift) {
      const double v = boundedXmlValue(*d.shift, number(d.shift->code));
      if (d.shift->items.empty()) {
        x = drawable(x + drawable(v * d.scaleX));
        y = drawable(y + drawable(v * d.scaleY));
      } else {
        x = drawable(x + interpolateXmlItems(d.shift->items, v, &XmlValue::Item::x));
        y = drawable(y + interpolateXmlItems(d.shift->items, v, &XmlValue::Item::y));
      }
    }
    std::optional<double> degrees;
    if (d.rotate) {
      const double v = boundedXmlValue(*d.rotate, number(d.rotate->code));
      const double turned = d.rotate->items.empty()
                                ? v * 180 / Pi
                                : interpolateXmlItems(d.rotate->items, v, &XmlValue::Item::degrees);
      degrees = std::isfinite(turned) ? turned : 0;
    }
    parts(d.parts, x, y, degrees);
  }
  void picture(const XmlDrawing &d, double x, double y, std::optional<double> degrees) {
    const auto found = art_.bitmaps.find(d.image);
    if (found == art_.bitmaps.end() || !found->second)
      return;
    const Bitmap &b = *found->second;
    if (!degrees) {
      drawBitmap(surface_, b, nearest(x - d.axisX), nearest(y - d.axisY));
      return;
    }
    // Each surface pixel whose centre, turned back about (x, y), falls on
    // the bitmap takes that bitmap pixel.
    const auto [sine, cosine] = sineCosine(*degrees - d.pointsTo);
    const double reach =
        std::hypot(std::max(d.axisX, b.width - d.axisX), std::max(d.axisY, b.height - d.axisY)) + 1;
    const int x0 = std::max(0, nearest(x - reach)),
              x1 = std::min(surface_.width, nearest(x + reach));
    const int y0 = std::max(0, nearest(y - reach)),
              y1 = std::min(surface_.height, nearest(y + reach));
    for (int py = y0; py < y1; ++py)
      for (int px = x0; px < x1; ++px) {
        const double dx = px + 0.5 - x, dy = py + 0.5 - y;
        const double sx = d.axisX + dx * cosine + dy * sine;
        const double sy = d.axisY - dx * sine + dy * cosine;
        if (!(sx >= 0 && sy >= 0 && sx < b.width && sy < b.height))
          continue;
        const Rgb c = b.at(static_cast<int>(sx), static_cast<int>(sy));
        if (!c.seeThrough())
          surface_.at(px, py) = {c.r, c.g, c.b, 255};
      }
  }
  void text(const XmlDrawing &d, double x, double y) {
    std::string shown;
    for (const XmlTextPiece &piece : d.string) {
      if (!piece.code) {
        shown += piece.text;
        continue;
      }
      const XmlCodeResult r = evaluate_(piece.text);
      shown +=
          formatXmlPiece(piece.format, r.ok ? r.number : 0, r.ok && r.text ? &*r.text : nullptr);
    }
    if (shown.size() > static_cast<size_t>(d.length))
      shown.resize(static_cast<size_t>(d.length));
    uint32_t format = 0;
    format |= d.adjust == XmlDrawing::Align::Centre ? TextAlignCentre
              : d.adjust == XmlDrawing::Align::End  ? TextAlignRight
                                                    : 0;
    format |= d.verticalAdjust == XmlDrawing::Align::Centre ? TextAlignVerticalCentre
              : d.verticalAdjust == XmlDrawing::Align::End  ? TextAlignBottom
                                                            : 0;
    const auto rgb = [](uint32_t c) {
      return Rgb{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                 static_cast<uint8_t>(c)};
    };
    const TextStyle style{rgb(d.colour), rgb(d.background), rgb(d.colour), format | TextSingleLine,
                          d.length};
    drawText(surface_, {nearest(x), nearest(y), d.width, d.height}, shown, style, std::nullopt);
  }

  Image &surface_;
  const XmlArt &art_;
  const XmlEvaluate &evaluate_;
};

} // namespace

void drawXmlGauge(Image &surface, const XmlGauge &gauge, const XmlArt &art,
                  const XmlEvaluate &evaluate) {
  Painter(surface, art, evaluate).parts(gauge.drawing, 0, 0, std::nullopt);
}

} // namespace korvane
