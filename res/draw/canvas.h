// An RGB drawing surface with supersampled shape filling.
//
// Colours are doubles on the 0-255 scale. Every pixel starts either opaque
// (filled with a colour) or see-through; painting a pixel with any coverage
// makes it opaque. When the picture is stored, see-through pixels become pure
// black (0, 0, 0), the colour the host leaves undrawn, and opaque pixels never
// do: a dark opaque pixel that would round to (0, 0, 0) is stored as (1, 1, 1).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

struct Rgb {
  double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t); // a at t = 0, b at t = 1
Rgb scale(Rgb c, double k);      // brightness factor, clamped to 0-255

// A region: its bounding box and a point-inside test in pixel coordinates,
// where pixel (x, y) covers [x, x + 1) x [y, y + 1).
struct Shape {
  double x0, y0, x1, y1;
  std::function<bool(double, double)> inside;
};

// The colour of a point; lets one fill carry a gradient.
using Paint = std::function<Rgb(double, double)>;

using Pixel = std::array<std::uint8_t, 3>;

class Canvas {
public:
  Canvas(int width, int height, Rgb background); // opaque
  Canvas(int width, int height);                 // see-through

  int width() const { return width_; }
  int height() const { return height_; }

  // Paints the shape, each pixel weighted by the share of its 4 x 4 samples
  // that fall inside; opacity scales the result (1 paints over fully).
  void fill(const Shape &shape, const Paint &paint, double opacity = 1.0);
  void fill(const Shape &shape, Rgb colour, double opacity = 1.0);

  // Mixes colour into one pixel with weight coverage (0 to 1).
  void blend(int x, int y, Rgb colour, double coverage);

  // Copies the rectangle of source whose top-left corner is (sx, sy) to this
  // canvas's (0, 0), see-through state included.
  void copy_from(const Canvas &source, int sx, int sy);

  Rgb colour(int x, int y) const { return pixels_[index(x, y)]; }
  bool see_through(int x, int y) const { return clear_[index(x, y)] != 0; }

  // The stored 8-bit value of a pixel, following the rules above.
  Pixel stored(int x, int y) const;

private:
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(x);
  }

  int width_, height_;
  std::vector<Rgb> pixels_;
  std::vector<std::uint8_t> clear_;
};
