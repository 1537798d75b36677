#include "emulator/render/compositor.h"

#include <algorithm>
#include <cstring>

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
  if (cols.first >= cols.last)
    return;
  for (int j = rows.first; j < rows.last; ++j) {
    const Rgb *from = &bitmap.at(cols.first, j);
    Rgba *to = &surface.at(x + cols.first, y + j);
    for (int i = 0; i < cols.last - cols.first; ++i)
      if (const Rgb p = from[i]; !p.see_through())
        to[i] = opaque(p);
  }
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
  composite(surface, picture, x, y, Box{0, 0, surface.width, surface.height});
}

void composite(Image &surface, const Image &picture, int x, int y, const Box &clipBox) {
  const Box within = intersect(clipBox, Box{0, 0, surface.width, surface.height});
  const Span cols = clip(x - within.x, picture.width, within.width);
  const Span rows = clip(y - within.y, picture.height, within.height);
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

namespace {
// Over black; a window's pixels are all opaque, and mix() gives the
// colour itself for them.
Rgb overBlack(Rgba p) {
  if (p.a == 255)
    return {p.r, p.g, p.b};
  return {mix(p.r, 0, p.a), mix(p.g, 0, p.a), mix(p.b, 0, p.a)};
}
} // namespace

Bitmap flatten(const Image &surface) {
  Bitmap out(surface.width, surface.height);
  for (size_t i = 0; i < surface.pixels.size(); ++i)
    out.pixels[i] = overBlack(surface.pixels[i]);
  return out;
}

void flatten_into(Bitmap &out, const Image &surface, const Box &box) {
  const Box within = intersect(box, Box{0, 0, surface.width, surface.height});
  for (int y = within.y; y < within.y + within.height; ++y)
    for (int x = within.x; x < within.x + within.width; ++x)
      out.at(x, y) = overBlack(surface.at(x, y));
}

Box changed_box(const Image &a, const Image &b) {
  int x0 = a.width, y0 = a.height, x1 = -1, y1 = -1;
  const size_t rowBytes = static_cast<size_t>(a.width) * sizeof(Rgba);
  for (int y = 0; y < a.height; ++y) {
    const Rgba *p = &a.at(0, y), *q = &b.at(0, y);
    if (std::memcmp(p, q, rowBytes) == 0)
      continue;
    int first = 0, last = a.width - 1;
    while (p[first] == q[first])
      ++first;
    while (p[last] == q[last])
      --last;
    x0 = std::min(x0, first);
    x1 = std::max(x1, last);
    y0 = std::min(y0, y);
    y1 = y;
  }
  return x1 < 0 ? Box{} : Box{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

} // namespace korvane
