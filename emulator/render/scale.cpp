#include "emulator/render/scale.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace korvane {
namespace {

// The source pixels that output pixel `out` covers and their weights. In
// units of 1/outCount of a source pixel, output pixel `out` spans
// [out * inCount, (out + 1) * inCount) and source pixel i spans
// [i * outCount, (i + 1) * outCount); a weight is their overlap, and the
// weights of one output pixel add up to inCount.
struct Tap {
  int source;
  uint32_t weight;
};
struct Taps {
  std::vector<int> first; // index into taps of each output pixel's first tap, plus an end
  std::vector<Tap> taps;
};

Taps taps_for(int inCount, int outCount) {
  Taps t;
  for (int out = 0; out < outCount; ++out) {
    t.first.push_back(static_cast<int>(t.taps.size()));
    const int64_t from = int64_t{out} * inCount, to = from + inCount;
    for (int64_t i = from / outCount; i * outCount < to && i < inCount; ++i) {
      const int64_t lo = std::max(from, i * outCount), hi = std::min(to, (i + 1) * outCount);
      t.taps.push_back({static_cast<int>(i), static_cast<uint32_t>(hi - lo)});
    }
  }
  t.first.push_back(static_cast<int>(t.taps.size()));
  return t;
}

// Alpha-weighted sums of one pixel's channels.
struct Sum {
  uint64_t r = 0, g = 0, b = 0, a = 0;
  void add(const Sum &s, uint64_t w) {
    r += s.r * w;
    g += s.g * w;
    b += s.b * w;
    a += s.a * w;
  }
};

uint8_t rounded(uint64_t num, uint64_t den) { return static_cast<uint8_t>((num + den / 2) / den); }

} // namespace

Image scale_image(const Image &source, int width, int height) {
  assert(width >= 1 && height >= 1 && "scale_image needs a size of at least 1 x 1");
  if (width == source.width && height == source.height)
    return source;
  const Taps across = taps_for(source.width, width);
  const Taps down = taps_for(source.height, height);

  // Horizontal pass into exact sums; the vertical pass sums those again.
  std::vector<Sum> rows(static_cast<size_t>(width) * static_cast<size_t>(source.height));
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < width; ++x) {
      Sum &s = rows[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      for (int k = across.first[x]; k < across.first[x + 1]; ++k) {
        const Rgba p = source.at(across.taps[k].source, y);
        const Sum premultiplied{uint64_t{p.r} * p.a, uint64_t{p.g} * p.a, uint64_t{p.b} * p.a, p.a};
        s.add(premultiplied, across.taps[k].weight);
      }
    }

  Image out(width, height);
  const uint64_t area =
      uint64_t{static_cast<uint32_t>(source.width)} * static_cast<uint32_t>(source.height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      Sum s;
      for (int k = down.first[y]; k < down.first[y + 1]; ++k)
        s.add(rows[static_cast<size_t>(down.taps[k].source) * static_cast<size_t>(width) +
                   static_cast<size_t>(x)],
              down.taps[k].weight);
      if (s.a == 0)
        continue; // nothing drawn here: stays undrawn
      out.at(x, y) = {rounded(s.r, s.a), rounded(s.g, s.a), rounded(s.b, s.a), rounded(s.a, area)};
    }
  return out;
}

} // namespace korvane
