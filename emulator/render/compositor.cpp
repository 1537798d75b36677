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
// [low, high); empty when first >= last.
struct Span {
  int first, last;
};
Span clip(int origin, int count, int low, int high) {
  return {std::max(0, low - origin), std::min(count, high - origin)};
}

template <class P> Box whole(const Picture<P> &surface) {
  return {0, 0, surface.width, surface.height};
}

// The pixels (i, j) of a width x height picture laid at (x, y) that land on
// the surface inside `clipBox`.
struct Overlap {
  Span cols, rows;
};
template <class P>
Overlap overlap(const Picture<P> &surface, const Box &clipBox, int x, int y, int width,
                int height) {
  const Box within = intersect(clipBox, whole(surface));
  return {clip(x, width, within.x, within.x + within.width),
          clip(y, height, within.y, within.y + within.height)};
}

// Calls put(surface pixel, picture pixel) for each pixel of `picture` laid
// at (x, y) that lands on the surface inside `clipBox`.
template <class To, class Pixel, class Put>
void lay(Picture<To> &surface, const Picture<Pixel> &picture, int x, int y, const Box &clipBox,
         Put put) {
  const auto [cols, rows] = overlap(surface, clipBox, x, y, picture.width, picture.height);
  if (cols.first >= cols.last)
    return;
  for (int j = rows.first; j < rows.last; ++j) {
    const Pixel *from = &picture.at(cols.first, j);
    To *to = &surface.at(x + cols.first, y + j);
    for (int i = 0; i < cols.last - cols.first; ++i)
      put(to[i], from[i]);
  }
}

} // namespace

void drawBitmap(Image &surface, const Bitmap &bitmap, int x, int y, const Box &clipBox) {
  lay(surface, bitmap, x, y, clipBox, [](Rgba &to, Rgb p) {
    if (!p.seeThrough())
      to = opaque(p);
  });
}

void drawThroughMask(Image &surface, const Bitmap &strip, int offsetX, int offsetY,
                     const Bitmap &mask, int x, int y, const Box &clipBox) {
  // Mask pixels inside the clip whose strip pixel lies inside the strip.
  auto [cols, rows] = overlap(surface, clipBox, x, y, mask.width, mask.height);
  const Span stripCols = clip(offsetX, mask.width, 0, strip.width);
  const Span stripRows = clip(offsetY, mask.height, 0, strip.height);
  cols = {std::max(cols.first, stripCols.first), std::min(cols.last, stripCols.last)};
  rows = {std::max(rows.first, stripRows.first), std::min(rows.last, stripRows.last)};
  if (cols.first >= cols.last)
    return;
  for (int j = rows.first; j < rows.last; ++j) {
    const Rgb *window = &mask.at(cols.first, j);
    const Rgb *from = &strip.at(offsetX + cols.first, offsetY + j);
    Rgba *to = &surface.at(x + cols.first, y + j);
    for (int i = 0; i < cols.last - cols.first; ++i)
      if (!window[i].seeThrough() && !from[i].seeThrough())
        to[i] = opaque(from[i]);
  }
}

namespace {
// A picture's pixel over an opaque surface's.
void over(Rgba &d, Rgba p) {
  if (p.a == 255) {
    d = p;
  } else if (p.a != 0) {
    d = {mix(p.r, d.r, p.a), mix(p.g, d.g, p.a), mix(p.b, d.b, p.a),
         static_cast<uint8_t>(p.a + (d.a * (255 - p.a) + 127) / 255)};
  }
}
void over(Rgb &d, Rgba p) {
  if (p.a == 255)
    d = {p.r, p.g, p.b};
  else if (p.a != 0)
    d = {mix(p.r, d.r, p.a), mix(p.g, d.g, p.a), mix(p.b, d.b, p.a)};
}
} // namespace

template <class P>
void composite(Picture<P> &surface, const Image &picture, int x, int y, const Box &clipBox) {
  lay(surface, picture, x, y, clipBox, [](P &d, Rgba p) { over(d, p); });
}
template void composite(Image &, const Image &, int, int, const Box &);
template void composite(Bitmap &, const Image &, int, int, const Box &);

template <class P> void fillBox(Picture<P> &surface, const Box &box, P colour) {
  const Box within = intersect(box, whole(surface));
  for (int y = within.y; y < within.y + within.height; ++y)
    std::fill_n(&surface.at(within.x, y), within.width, colour);
}
template void fillBox(Image &, const Box &, Rgba);
template void fillBox(Bitmap &, const Box &, Rgb);

Image crop(const Image &surface, const Box &box) {
  Image out(box.width, box.height);
  for (int y = 0; y < box.height; ++y)
    std::copy_n(&surface.at(box.x, box.y + y), box.width, &out.at(0, y));
  return out;
}

Box changedBox(const Image &was, const Image &surface, int x, int y) {
  int x0 = was.width, y0 = was.height, x1 = -1, y1 = -1;
  for (int j = 0; j < was.height; ++j) {
    const Rgba *p = &was.at(0, j), *q = &surface.at(x, y + j);
    if (std::memcmp(p, q, static_cast<size_t>(was.width) * sizeof(Rgba)) == 0)
      continue;
    int first = 0, last = was.width - 1;
    while (p[first] == q[first])
      ++first;
    while (p[last] == q[last])
      --last;
    x0 = std::min(x0, first);
    x1 = std::max(x1, last);
    y0 = std::min(y0, j);
    y1 = j;
  }
  return x1 < 0 ? Box{} : Box{x + x0, y + y0, x1 - x0 + 1, y1 - y0 + 1};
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

void flattenInto(Bitmap &out, const Image &surface, const Box &box) {
  const Box within = intersect(box, whole(surface));
  for (int y = within.y; y < within.y + within.height; ++y) {
    const Rgba *from = &surface.at(within.x, y);
    Rgb *to = &out.at(within.x, y);
    for (int x = 0; x < within.width; ++x)
      to[x] = overBlack(from[x]);
  }
}

} // namespace korvane
