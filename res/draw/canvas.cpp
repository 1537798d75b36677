#include "canvas.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSamplesPerAxis = 4;

double clamp255(double v) { return std::clamp(v, 0.0, 255.0); }

std::uint8_t to_byte(double v) { return static_cast<std::uint8_t>(std::lround(clamp255(v))); }

} // namespace

Rgb mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb scale(Rgb c, double k) { return {clamp255(c.r * k), clamp255(c.g * k), clamp255(c.b * k)}; }

Canvas::Canvas(int width, int height, Rgb background)
    : width_(width), height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), background),
      clear_(pixels_.size(), 0) {}

Canvas::Canvas(int width, int height)
    : width_(width), height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), Rgb{0, 0, 0}),
      clear_(pixels_.size(), 1) {}

void Canvas::blend(int x, int y, Rgb colour, double coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage <= 0.0)
    return;
  std::size_t i = index(x, y);
  pixels_[i] = mix(pixels_[i], colour, std::min(coverage, 1.0));
  clear_[i] = 0;
}

void Canvas::fill(const Shape &shape, const Paint &paint, double opacity) {
  int x0 = std::max(0, static_cast<int>(std::floor(shape.x0)));
  int y0 = std::max(0, static_cast<int>(std::floor(shape.y0)));
  int x1 = std::min(width_ - 1, static_cast<int>(std::ceil(shape.x1)));
  int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(shape.y1)));
  constexpr double step = 1.0 / kSamplesPerAxis;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      int hits = 0;
      Rgb sum{0, 0, 0};
      for (int sy = 0; sy < kSamplesPerAxis; ++sy) {
        for (int sx = 0; sx < kSamplesPerAxis; ++sx) {
          double px = x + (sx + 0.5) * step;
          double py = y + (sy + 0.5) * step;
          if (!shape.inside(px, py))
            continue;
          Rgb c = paint(px, py);
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
          ++hits;
        }
      }
      if (hits == 0)
        continue;
      Rgb average{sum.r / hits, sum.g / hits, sum.b / hits};
      blend(x, y, average, opacity * hits / (kSamplesPerAxis * kSamplesPerAxis));
    }
  }
}

void Canvas::fill(const Shape &shape, Rgb colour, double opacity) {
  fill(
      shape, [colour](double, double) { return colour; }, opacity);
}

void Canvas::copy_from(const Canvas &source, int sx, int sy) {
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      pixels_[index(x, y)] = source.colour(sx + x, sy + y);
      clear_[index(x, y)] = source.see_through(sx + x, sy + y) ? 1 : 0;
    }
  }
}

Pixel Canvas::stored(int x, int y) const {
  if (see_through(x, y))
    return {0, 0, 0};
  Rgb c = colour(x, y);
  Pixel p{to_byte(c.r), to_byte(c.g), to_byte(c.b)};
  if (p[0] == 0 && p[1] == 0 && p[2] == 0)
    p = {1, 1, 1};
  return p;
}
