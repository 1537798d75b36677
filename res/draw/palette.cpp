#include "palette.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace {

using Key = std::uint32_t;

Key key_of(const Pixel &p) {
  return static_cast<Key>(p[0]) << 16 | static_cast<Key>(p[1]) << 8 | p[2];
}

Pixel pixel_of(Key k) {
  return {static_cast<std::uint8_t>(k >> 16), static_cast<std::uint8_t>(k >> 8),
          static_cast<std::uint8_t>(k)};
}

struct Weighted {
  Pixel colour;
  long count;
};

using ColourBox = std::vector<Weighted>;

struct Extent {
  int channel; // the channel with the widest range
  int range;
};

Extent extent(const ColourBox &box) {
  Extent best{0, -1};
  for (int c = 0; c < 3; ++c) {
    auto [lo, hi] = std::minmax_element(box.begin(), box.end(), [c](auto &a, auto &b) {
      return a.colour[static_cast<std::size_t>(c)] < b.colour[static_cast<std::size_t>(c)];
    });
    int range = hi->colour[static_cast<std::size_t>(c)] - lo->colour[static_cast<std::size_t>(c)];
    if (range > best.range)
      best = {c, range};
  }
  return best;
}

long weight(const ColourBox &box) {
  long total = 0;
  for (const Weighted &w : box)
    total += w.count;
  return total;
}

// Splits boxes until there are `count` of them or none can be split; the box
// split next is the one whose widest range, weighted by its pixels, is largest.
std::vector<ColourBox> median_cut(ColourBox all, std::size_t count) {
  std::vector<ColourBox> boxes;
  if (!all.empty())
    boxes.push_back(std::move(all));
  while (boxes.size() < count) {
    std::size_t pick = boxes.size();
    double best = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].size() < 2)
        continue;
      double score = extent(boxes[i]).range * std::sqrt(static_cast<double>(weight(boxes[i])));
      if (score > best) {
        best = score;
        pick = i;
      }
    }
    if (pick == boxes.size())
      break;
    ColourBox &box = boxes[pick];
    auto c = static_cast<std::size_t>(extent(box).channel);
    std::stable_sort(box.begin(), box.end(),
                     [c](auto &a, auto &b) { return a.colour[c] < b.colour[c]; });
    long half = weight(box) / 2, running = 0;
    std::size_t cut = 1;
    for (; cut < box.size() - 1; ++cut) {
      running += box[cut - 1].count;
      if (running >= half)
        break;
    }
    ColourBox upper(box.begin() + static_cast<long>(cut), box.end());
    box.erase(box.begin() + static_cast<long>(cut), box.end());
    boxes.push_back(std::move(upper));
  }
  return boxes;
}

Pixel mean_colour(const ColourBox &box) {
  double sum[3] = {0, 0, 0};
  long total = weight(box);
  for (const Weighted &w : box)
    for (std::size_t c = 0; c < 3; ++c)
      sum[c] += static_cast<double>(w.colour[c]) * static_cast<double>(w.count);
  Pixel p;
  for (std::size_t c = 0; c < 3; ++c)
    p[c] = static_cast<std::uint8_t>(std::lround(sum[c] / static_cast<double>(total)));
  if (p == Pixel{0, 0, 0})
    p = {1, 1, 1};
  return p;
}

long distance2(const Pixel &a, const Pixel &b) {
  long d = 0;
  for (std::size_t c = 0; c < 3; ++c) {
    long e = static_cast<long>(a[c]) - static_cast<long>(b[c]);
    d += e * e;
  }
  return d;
}

} // namespace

IndexedImage reduce_colours(const Image &image, int entries) {
  if (entries < 2 || entries > 256)
    throw std::invalid_argument("colour table size must be 2 to 256");
  std::map<Key, long> histogram;
  for (const Pixel &p : image.pixels)
    ++histogram[key_of(p)];

  const Pixel black{0, 0, 0};
  const bool has_black = histogram.count(0) != 0;
  std::vector<Pixel> table;
  if (has_black)
    table.push_back(black);
  const auto budget = static_cast<std::size_t>(entries) - table.size();

  std::vector<Weighted> colours;
  for (auto [k, n] : histogram)
    if (k != 0)
      colours.push_back({pixel_of(k), n});

  if (colours.size() <= budget) {
    for (const Weighted &w : colours)
      table.push_back(w.colour);
  } else {
    // Large flat areas keep their exact colour.
    std::vector<Weighted> by_count = colours;
    std::stable_sort(by_count.begin(), by_count.end(),
                     [](auto &a, auto &b) { return a.count > b.count; });
    const long large = static_cast<long>(image.pixels.size() / 512);
    std::map<Key, bool> pinned;
    for (const Weighted &w : by_count) {
      if (w.count < large || pinned.size() >= budget / 2)
        break;
      pinned[key_of(w.colour)] = true;
      table.push_back(w.colour);
    }
    ColourBox rest;
    for (const Weighted &w : colours)
      if (!pinned.count(key_of(w.colour)))
        rest.push_back(w);
    for (const ColourBox &box : median_cut(std::move(rest), budget - pinned.size()))
      table.push_back(mean_colour(box));
  }
  const std::size_t used = table.size();
  table.resize(static_cast<std::size_t>(entries), black);

  std::map<Key, std::uint8_t> nearest;
  for (auto [k, n] : histogram) {
    (void)n;
    Pixel p = pixel_of(k);
    std::size_t best = 0;
    long best_d = -1;
    for (std::size_t i = 0; i < used; ++i) {
      if ((table[i] == black) != (k == 0))
        continue;
      long d = distance2(p, table[i]);
      if (best_d < 0 || d < best_d) {
        best = i;
        best_d = d;
      }
    }
    nearest[k] = static_cast<std::uint8_t>(best);
  }

  IndexedImage result{std::move(table), {}};
  result.indices.reserve(image.pixels.size());
  for (const Pixel &p : image.pixels)
    result.indices.push_back(nearest[key_of(p)]);
  return result;
}
