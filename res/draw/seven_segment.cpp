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

namespace readout {
namespace {

// DSEG7 Classic's segments a to g (bits 0 to 6), in font units.
// clang-format off
const std::array<std::vector<Point>, 7> kOutlines = {{
    {{144, 969}, {175, 1000}, {641, 1000}, {672, 969}, {610, 907}, {206, 907}}, // a
    {{686, 955}, {717, 924}, {717, 510}, {690, 510}, {685, 514}, {624, 575}, {624, 893}}, // b
    {{685, 485}, {690, 489}, {717, 489}, {717, 76}, {686, 45}, {624, 107}, {624, 424}}, // c
    {{672, 31}, {641, 0}, {175, 0}, {144, 31}, {206, 93}, {610, 93}}, // d
    {{130, 45}, {99, 76}, {99, 490}, {126, 490}, {130, 485}, {192, 424}, {192, 107}}, // e
    {{130, 515}, {126, 510}, {99, 510}, {99, 924}, {130, 955}, {192, 893}, {192, 576}}, // f
    {{671, 499}, {624, 453}, {624, 454}, {192, 454}, {192, 453}, {144, 500}, {192, 547},
     {192, 546}, {624, 546}}, // g
}};
// clang-format on
constexpr double kUnitsPerEm = 1000;
constexpr double kCellUnits = 816;
constexpr double kPointRadius = 62; // a disc standing on the baseline at the pen

// The face's digits differ from the usual table in one place: its 7 has the
// upper left segment.
constexpr std::array<unsigned, 10> kReadoutDigits = {
    0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x27, 0x7F, 0x6F,
};

unsigned segments_of(char c) {
  if (c >= '0' && c <= '9')
    return kReadoutDigits[static_cast<std::size_t>(c - '0')];
  return c == '-' ? 0x40 : 0;
}

} // namespace

int advance(int pixel_size) {
  return static_cast<int>(kCellUnits * pixel_size / kUnitsPerEm + 0.5);
}

void draw_char(Canvas &canvas, char c, double pen_x, double baseline, int pixel_size, Rgb colour,
               double opacity) {
  const double k = pixel_size / kUnitsPerEm;
  if (c == '.') {
    canvas.fill(circle(pen_x, baseline - kPointRadius * k, kPointRadius * k), colour, opacity);
    return;
  }
  const unsigned lit = segments_of(c);
  for (std::size_t i = 0; i < kOutlines.size(); ++i) {
    if (!((lit >> i) & 1))
      continue;
    std::vector<Point> outline;
    for (Point p : kOutlines[i])
      outline.push_back({pen_x + p.x * k, baseline - p.y * k});
    canvas.fill(polygon(outline), colour, opacity);
  }
}

Layout centred(int box_x, int box_y, int box_width, int box_height, std::string_view text,
               int pixel_size) {
  const int cell = advance(pixel_size);
  int width = 0;
  for (char c : text)
    width += c == '.' ? 0 : cell;
  // The line is as high as the pixel size: the face's ascent, no descent.
  Layout layout{{}, box_y + (box_height - pixel_size) / 2 + pixel_size};
  int pen = box_x + (box_width - width) / 2;
  for (char c : text) {
    layout.pens.push_back(pen);
    pen += c == '.' ? 0 : cell;
  }
  return layout;
}

} // namespace readout
