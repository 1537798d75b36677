#include "parts.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace colours;

namespace {

// The box's rounded rectangle, shrunk by d on every side.
Shape inset(Box b, double d, double corner) {
  return rounded_rect(b.x0 + d, b.y0 + d, b.x1 - d, b.y1 - d, std::max(corner - d, 1.0));
}

} // namespace

void draw_panel(Canvas &canvas, Box b, double corner) {
  // Face: a little lighter at the top, as if lit from above.
  canvas.fill(inset(b, 0, corner),
              linear({0, b.y0}, scale(kPanel, 1.12), {0, b.y1}, scale(kPanel, 0.82)));
  // Frame line: two pixels of light metal with a dark groove inside.
  canvas.fill(minus(inset(b, 5, corner), inset(b, 7, corner)),
              linear({b.x0, b.y0}, scale(kFrame, 1.15), {b.x1, b.y1}, scale(kFrame, 0.7)));
  canvas.fill(minus(inset(b, 7, corner), inset(b, 8, corner)), scale(kPanel, 0.55));
  // Mounting screws in the corners, their slots turned every which way.
  const double in = 16;
  draw_screw(canvas, b.x0 + in, b.y0 + in, 4.5, 30);
  draw_screw(canvas, b.x1 - in, b.y0 + in, 4.5, 75);
  draw_screw(canvas, b.x0 + in, b.y1 - in, 4.5, 130);
  draw_screw(canvas, b.x1 - in, b.y1 - in, 4.5, 10);
}

void draw_window(Canvas &canvas, Box b, double corner, Rgb inside) {
  const double bevel = 3;
  // Bevel: shadowed along the top and left, catching light at the bottom and right.
  canvas.fill(rounded_rect(b.x0 - bevel, b.y0 - bevel, b.x1 + bevel, b.y1 + bevel, corner + bevel),
              linear({b.x0, b.y0}, scale(kPanel, 0.35), {b.x1, b.y1}, scale(kPanel, 1.7)));
  canvas.fill(rounded_rect(b.x0, b.y0, b.x1, b.y1, corner), inside);
  // A faint reflection on the glass, fading out towards the middle.
  const double middle = b.y0 + (b.y1 - b.y0) * 0.5;
  canvas.fill(
      intersect(rounded_rect(b.x0, b.y0, b.x1, b.y1, corner), rect(b.x0, b.y0, b.x1, middle)),
      linear({0, b.y0}, mix(inside, Rgb{255, 255, 255}, 0.035), {0, middle}, inside));
}

void draw_screw(Canvas &canvas, double cx, double cy, double r, double slot_degrees) {
  canvas.fill(circle(cx + 0.6, cy + 0.8, r + 0.8), kShadow, 0.5);
  canvas.fill(circle(cx, cy, r),
              radial({cx - r * 0.4, cy - r * 0.4}, r * 1.6, Rgb{200, 202, 206}, Rgb{90, 92, 96}));
  Point a = polar(cx, cy, r * 0.8, slot_degrees);
  Point b = polar(cx, cy, r * 0.8, slot_degrees + 180);
  canvas.fill(line(a, b, std::max(1.2, r * 0.28)), Rgb{40, 40, 42});
}

void draw_knob(Canvas &canvas, double cx, double cy, double r, double pointer_degrees) {
  // Cast shadow below and to the right.
  canvas.fill(circle(cx + r * 0.07, cy + r * 0.11, r * 1.03), kShadow, 0.55);
  // Knurled skirt of black plastic with machined highlights.
  int teeth = std::max(12, static_cast<int>(r * 1.1));
  canvas.fill(knurled_disc(cx, cy, r, std::max(1.0, r * 0.05), teeth),
              sheen({cx, cy}, kKnob, 0.9, 3));
  // Slightly domed cap.
  const double cap = r * 0.8;
  canvas.fill(circle(cx, cy, cap + 1), scale(kKnob, 0.45));
  canvas.fill(circle(cx, cy, cap), radial({cx - cap * 0.35, cy - cap * 0.45}, cap * 1.5,
                                          scale(kKnob, 1.7), scale(kKnob, 0.55)));
  canvas.fill(ring(cx, cy, cap - std::max(1.0, r * 0.04), cap), sheen({cx, cy}, kKnob, 1.4, 1));
  if (pointer_degrees > -360) {
    Point a = polar(cx, cy, cap * 0.25, pointer_degrees);
    Point b = polar(cx, cy, cap * 0.92, pointer_degrees);
    canvas.fill(line(a, b, std::max(2.0, r * 0.11)), kLegend);
  }
}

void draw_concentric_knob(Canvas &canvas, double cx, double cy, double r_outer, double r_inner) {
  draw_knob(canvas, cx, cy, r_outer, kNoPointer);
  // The cap of the outer knob is a flat ring; the inner knob stands on it.
  draw_knob(canvas, cx, cy, r_inner, kNoPointer);
}

void draw_push_button(Canvas &canvas, const Fonts &fonts, Box b, std::string_view legend,
                      int text_size) {
  const double corner = std::min(4.0, (b.y1 - b.y0) / 4);
  canvas.fill(rounded_rect(b.x0 + 1, b.y0 + 2, b.x1 + 2, b.y1 + 3, corner), kShadow, 0.6);
  canvas.fill(rounded_rect(b.x0, b.y0, b.x1, b.y1, corner), scale(kButton, 0.45));
  canvas.fill(rounded_rect(b.x0 + 1, b.y0 + 1, b.x1 - 1, b.y1 - 1, corner - 1),
              linear({0, b.y0}, scale(kButton, 1.35), {0, b.y1}, scale(kButton, 0.8)));
  canvas.fill(rect(b.x0 + corner, b.y0 + 1, b.x1 - corner, b.y0 + 2), Rgb{255, 255, 255}, 0.25);
  if (!legend.empty())
    fonts.bold.draw_centred(canvas, legend, text_size, (b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2,
                            kLegend);
}

void draw_tick(Canvas &canvas, double cx, double cy, double r0, double r1, double degrees,
               double width, Rgb colour) {
  canvas.fill(line(polar(cx, cy, r0, degrees), polar(cx, cy, r1, degrees), width), colour);
}

void draw_dial_legend(Canvas &canvas, const Typeface &face, std::string_view text, int size,
                      double cx, double cy, double r, double degrees, Rgb colour) {
  const double half_width = face.width(text, size) / 2.0;
  const double half_height = size * 0.36; // about half the capital height
  const double a = degrees * std::numbers::pi / 180.0;
  Point edge = polar(cx, cy, r, degrees);
  face.draw_centred(canvas, text, size, edge.x + half_width * std::sin(a),
                    edge.y - half_height * std::cos(a), colour);
}

void draw_arrow(Canvas &canvas, Point a, Point b, double width, double head, Rgb colour) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double length = std::hypot(dx, dy);
  double ux = dx / length, uy = dy / length;
  Point base{b.x - ux * head, b.y - uy * head};
  canvas.fill(line(a, base, width), colour);
  canvas.fill(polygon({b,
                       {base.x - uy * head * 0.55, base.y + ux * head * 0.55},
                       {base.x + uy * head * 0.55, base.y - ux * head * 0.55}}),
              colour);
}
