#include "seven_segment.h"

#include <array>

namespace {

// Segments a to g as bits 0 to 6, for the digits 0 to 9.
constexpr std::array<unsigned, 10> kDigitSegments = {
    0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F,
};

// A segment from p to q, a pointed bar of the given thickness, in upright
// coordinates with y up from the digit's base line.
std::vector<Point> bar(Point p, Point q, double t) {
  const double h = t / 2;
  if (p.y == q.y) // horizontal
    return {{p.x, p.y}, {p.x + h, p.y + h}, {q.x - h, q.y + h},
            {q.x, q.y}, {q.x - h, q.y - h}, {p.x + h, p.y - h}};
  return {{p.x, p.y}, {p.x + h, p.y - h}, {q.x + h, q.y + h},
          {q.x, q.y}, {q.x - h, q.y + h}, {p.x - h, p.y - h}}; // vertical, p above q
}

} // namespace

void draw_segment_digit(Canvas &canvas, int digit, double x, double y, const SegmentStyle &s,
                        const Paint &lit, Rgb unlit, double unlit_opacity) {
  const double w = s.width, h = s.height, t = s.thickness, g = s.gap;
  const double l = t / 2, r = w - t / 2; // centre lines of the vertical bars
  const double bottom = t / 2, middle = h / 2, top = h - t / 2;
  // Each segment runs between two corner points of the digit's skeleton.
  const std::array<std::vector<Point>, 7> segments = {
      bar({l + g, top}, {r - g, top}, t),       // a
      bar({r, top - g}, {r, middle + g}, t),    // b
      bar({r, middle - g}, {r, bottom + g}, t), // c
      bar({l + g, bottom}, {r - g, bottom}, t), // d
      bar({l, middle - g}, {l, bottom + g}, t), // e
      bar({l, top - g}, {l, middle + g}, t),    // f
      bar({l + g, middle}, {r - g, middle}, t), // g
  };
  for (std::size_t i = 0; i < segments.size(); ++i) {
    std::vector<Point> outline;
    for (Point p : segments[i])
      outline.push_back({x + p.x + p.y * s.slant, y - p.y});
    bool on = digit != kNoDigit && (kDigitSegments[static_cast<std::size_t>(digit)] >> i) & 1;
    if (on)
      canvas.fill(polygon(outline), lit);
    else if (unlit_opacity > 0)
      canvas.fill(polygon(outline), unlit, unlit_opacity);
  }
}
