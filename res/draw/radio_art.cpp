// COM/NAV radios: the faceplate with both heads, shared by both radio gauges,
// and the two seven-segment digit strips.

#include "parts.h"
#include "pictures.h"
#include "seven_segment.h"

using namespace colours;

namespace {

constexpr double kHeadWidth = 438; // the right head starts at 441
constexpr double kRightHead = 441;
// Display windows: the digits appear at y 52-126, COM x 41-335, NAV x 482-777.
constexpr double kWindowTop = 40, kWindowBottom = 138;
constexpr double kComWindowX0 = 28, kComWindowX1 = 350;

constexpr double kCellHeight = 75;
constexpr double kCellWidth = 51;
// The leading strip's second digit sits where a single-digit cell would.
constexpr double kPairDigitX = 120 - kCellWidth;
constexpr SegmentStyle kSegments{29, 55, 7, 1.0, 0.12};
constexpr Rgb kOrange{255, 140, 32};

struct Head {
  double left; // x of the head's left edge
  const char *title;
  const char *buttons[3];
  const char *small_knob_legend;
};

void draw_button_row(Canvas &c, const Fonts &fonts, const Head &h) {
  for (int i = 0; i < 3; ++i) {
    double x = h.left + 34 + i * 72;
    draw_push_button(c, fonts, {x, 164, x + 60, 190}, h.buttons[i], 10);
  }
}

void draw_head(Canvas &c, const Fonts &fonts, const Head &h) {
  draw_panel(c, {h.left, 0, h.left + kHeadWidth, 358}, 10);
  const double shift = h.left;
  draw_window(c, {kComWindowX0 + shift, kWindowTop, kComWindowX1 + shift, kWindowBottom}, 6,
              kWindow);
  fonts.bold.draw_centred(c, h.title, 16, shift + 394, 62, kLegend);
  draw_button_row(c, fonts, h);

  // Small OFF / volume knob at the lower left.
  const double kx = shift + 84, ky = 284;
  draw_knob(c, kx, ky, 28, -135);
  fonts.bold.draw_centred(c, "OFF", 10, kx - 36, ky + 40, kLegend);
  draw_tick(c, kx, ky, 32, 38, -135, 2, kLegend);
  fonts.bold.draw_centred(c, h.small_knob_legend, 10, kx, ky - 44, kLegend);

  // Large concentric frequency knob at the lower right.
  const double tx = shift + 338, ty = 266;
  draw_concentric_knob(c, tx, ty, 66, 36);
  fonts.regular.draw_centred(c, "MHz / kHz", 9, tx, ty - 80, kDimLegend);
}

// A digit cell with its top edge at `top`, its left edge at `left`.
void draw_cell_digit(Canvas &c, int digit, double left, double top) {
  const double slant_width = kSegments.width + kSegments.height * kSegments.slant;
  const double x = left + (kCellWidth - slant_width) / 2;
  const double y = top + (kCellHeight + kSegments.height) / 2;
  Paint lit = linear({0, y - kSegments.height}, Rgb{255, 168, 64}, {0, y}, kOrange);
  draw_segment_digit(c, digit, x, y, kSegments, lit, Rgb{0, 0, 0}, 0.0);
}

} // namespace

void draw_radio_face(Canvas &c, const Fonts &fonts, int) {
  c.fill(rect(0, 0, c.width(), c.height()), Rgb{14, 14, 15});
  draw_head(c, fonts, {0, "COMM", {"STORE", "SELECT", "RECALL"}, "VOL"});
  draw_head(c, fonts, {kRightHead, "NAV", {"TO", "FREQ", "FROM"}, "ID  VOL"});
}

void draw_radio_digits(Canvas &c, const Fonts &, int) {
  for (int d = 0; d < 10; ++d)
    draw_cell_digit(c, d, 0, d * kCellHeight);
}

void draw_radio_leading_digits(Canvas &c, const Fonts &, int) {
  // Cells 10 to 19: a fixed 1 beside the tens digit; the 1 uses only the
  // right-hand segments of its cell, so the leftmost columns stay empty.
  for (int d = 0; d < 10; ++d) {
    draw_cell_digit(c, 1, kPairDigitX - kCellWidth, d * kCellHeight);
    draw_cell_digit(c, d, kPairDigitX, d * kCellHeight);
  }
}
