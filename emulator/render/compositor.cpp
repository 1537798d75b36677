#include "emulator/render/compositor.h"

#include <algorithm>

namespace korvane {
namespace {

Rgba opaque(Rgb c) { return {c.r, c.g, c.b, 255}; }

uint8_t mix(uint8_t over, uint8_t under, unsigned alpha) {
  return static_cast<uint8_t>((over * alpha + under * (255 - alpha) + 127) / 255);
}

// The range [first, last) of i in [0, count) for which origin + i lies in
// [0, limit).
struct Span {
  int first, last;
};
Span clip(int origin, int count, int limit) {
  return {std::max(0, -origin), std::min(count, limit - origin)};
}

} // namespace

void draw_bitmap(Image &surface, const Bitmap &bitmap, int x, int y) {
  const Span cols = clip(x, bitmap.width, surface.width);
  const Span rows = clip(y, bitmap.height, surface.height);
  for (int j = rows.first; j < rows.last; ++j)
    for (int i = cols.first; i < cols.last; ++i)
      if (const Rgb p = bitmap.at(i, j); !p.see_through())
        surface.at(x + i, y + j) = opaque(p);
}

void draw_through_mask(Image &surface, const Bitmap &strip, int offsetX, int offsetY,
                       const Bitmap &mask, int x, int y) {
  const Span cols = clip(x, mask.width, surface.width);
  const Span rows = clip(y, mask.height, surface.height);
  for (int j = rows.first; j < rows.last; ++j)
    for (int i = cols.first; i < cols.last; ++i) {
      if (mask.at(i, j).see_through() || !strip.contains(offsetX + i, offsetY + j))
        continue;
      if (const Rgb p = strip.at(offsetX + i, offsetY + j); !p.see_through())
        surface.at(x + i, y + j) = opaque(p);
    }
}

void composite(Image &surface, const Image &picture, int x, int y) {
  const Span cols = clip(x, picture.width, surface.width);
  const Span rows = clip(y, picture.height, surface.height);
  for (int j = rows.first; j < rows.last; ++j)
    for (int i = cols.first; i < cols.last; ++i) {
      const Rgba p = picture.at(i, j);
      Rgba &d = surface.at(x + i, y + j);
      if (p.a == 255) {
        d = p;
      } else if (p.a != 0) {
        d = {mix(p.r, d.r, p.a), mix(p.g, d.g, p.a), mix(p.b, d.b, p.a),
             static_cast<uint8_t>(p.a + (d.a * (255 - p.a) + 127) / 255)};
      }
    }
}

void fill_rect(Image &surface, int x, int y, int width, int height, Rgb colour) {
  const Span cols = clip(x, width, surface.width);
  const Span rows = clip(y, height, surface.height);
  for (int j = rows.first; j < rows.last; ++j)
    for (int i = cols.first; i < cols.last; ++i)
      surface.at(x + i, y + j) = opaque(colour);
}

Bitmap flatten(const Image &surface) {
  Bitmap out(surface.width, surface.height);
  for (size_t i = 0; i < surface.pixels.size(); ++i) {
    const Rgba p = surface.pixels[i];
    out.pixels[i] = {mix(p.r, 0, p.a), mix(p.g, 0, p.a), mix(p.b, 0, p.a)};
  }
  return out;
}

} // namespace korvane
