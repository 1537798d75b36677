#include "emulator/render/scale.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <utility>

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
  int firstOut = 0;       // the output pixel of first[0]
  std::vector<int> first; // index into taps of each output pixel's first tap, plus an end
  std::vector<Tap> taps;
  int begin(int out) const { return first[static_cast<size_t>(out - firstOut)]; }
  int end(int out) const { return first[static_cast<size_t>(out - firstOut + 1)]; }
};

// The taps of output pixels [firstOut, firstOut + count).
Taps tapsFor(int inCount, int outCount, int firstOut, int count) {
  Taps t;
  t.firstOut = firstOut;
  for (int out = firstOut; out < firstOut + count; ++out) {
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

// Output rows scaled together: their source rows' sums take 32 bytes a
// pixel.
constexpr int BandRows = 32;

uint8_t rounded(uint64_t num, uint64_t den) { return static_cast<uint8_t>((num + den / 2) / den); }

} // namespace

Image scaleImage(const Image &source, int width, int height) {
  assert(width >= 1 && height >= 1 && "scaleImage needs a size of at least 1 x 1");
  if (width == source.width && height == source.height)
    return source;
  Image out(width, height);
  scaleImageBox(source, out, Box{0, 0, width, height});
  return out;
}

void scaleImageBox(const SourcePart &source, Image &out, const Box &box) {
  const int width = out.width, height = out.height;
  const Box within = intersect(box, Box{0, 0, width, height});
  if (within.empty())
    return;
  const Image &part = source.pixels;
  const auto from = [&](int x, int y) { return &part.at(x - source.x, y - source.y); };
  if (width == source.width && height == source.height) { // the same size: a copy
    for (int y = within.y; y < within.y + within.height; ++y)
      std::copy_n(from(within.x, y), within.width, &out.at(within.x, y));
    return;
  }
  // In bands of output rows, so that the sums of the source rows below
  // stay a small buffer whatever the size of the box.
  if (within.height > BandRows) {
    for (int y = within.y; y < within.y + within.height; y += BandRows)
      scaleImageBox(source, out,
                    {within.x, y, within.width, std::min(BandRows, within.y + within.height - y)});
    return;
  }
  const Taps across = tapsFor(source.width, width, within.x, within.width);
  const Taps down = tapsFor(source.height, height, within.y, within.height);

  // Horizontal pass into exact sums over the source rows and output columns
  // the box needs; the vertical pass sums those again.
  const int firstRow = down.taps[static_cast<size_t>(down.begin(within.y))].source;
  const int lastRow =
      down.taps[static_cast<size_t>(down.end(within.y + within.height - 1) - 1)].source;
  const auto cell = [&](int y, int x) {
    return static_cast<size_t>(y - firstRow) * static_cast<size_t>(within.width) +
           static_cast<size_t>(x - within.x);
  };
  std::vector<Sum> rows(static_cast<size_t>(lastRow - firstRow + 1) *
                        static_cast<size_t>(within.width));
  for (int y = firstRow; y <= lastRow; ++y) {
    const Rgba *row = from(source.x, y);
    for (int x = within.x; x < within.x + within.width; ++x) {
      Sum &s = rows[cell(y, x)];
      for (int k = across.begin(x); k < across.end(x); ++k) {
        const Tap &tap = across.taps[static_cast<size_t>(k)];
        const Rgba p = row[tap.source - source.x];
        const Sum premultiplied{uint64_t{p.r} * p.a, uint64_t{p.g} * p.a, uint64_t{p.b} * p.a, p.a};
        s.add(premultiplied, tap.weight);
      }
    }
  }

  const uint64_t area =
      uint64_t{static_cast<uint32_t>(source.width)} * static_cast<uint32_t>(source.height);
  for (int y = within.y; y < within.y + within.height; ++y)
    for (int x = within.x; x < within.x + within.width; ++x) {
      Sum s;
      for (int k = down.begin(y); k < down.end(y); ++k) {
        const Tap &tap = down.taps[static_cast<size_t>(k)];
        s.add(rows[cell(tap.source, x)], tap.weight);
      }
      // Nothing drawn here: undrawn.
      out.at(x, y) = s.a == 0 ? Rgba{}
                              : Rgba{rounded(s.r, s.a), rounded(s.g, s.a), rounded(s.b, s.a),
                                     rounded(s.a, area)};
    }
}

Box scaledBox(const Box &box, int fromWidth, int fromHeight, int toWidth, int toHeight) {
  // Output pixel X covers source [X * from / to, (X + 1) * from / to).
  const auto span = [](int first, int count, int in, int out) {
    const int64_t lo = int64_t{first} * out / in;
    const int64_t hi = ((int64_t{first} + count) * out + in - 1) / in;
    return std::pair<int, int>(static_cast<int>(lo), static_cast<int>(hi - lo));
  };
  const auto [x, width] = span(box.x, box.width, fromWidth, toWidth);
  const auto [y, height] = span(box.y, box.height, fromHeight, toHeight);
  return intersect(Box{x, y, width, height}, Box{0, 0, toWidth, toHeight});
}

Box sourceBox(const Box &box, int fromWidth, int fromHeight, int toWidth, int toHeight) {
  // Output pixel X covers source [X * from / to, (X + 1) * from / to): the
  // same span as scaledBox's, the other way round.
  return scaledBox(box, toWidth, toHeight, fromWidth, fromHeight);
}

} // namespace korvane
