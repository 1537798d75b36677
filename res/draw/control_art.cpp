// The click spots' position pictures (res/xml/KorvaneControls): small
// pictures in the faceplates' style that the spots draw over the painted
// controls to show where each stateful one stands. Each is cut to the
// control's box on the faceplate, so that it lies exactly over it: a knob
// drawn again with its pointer at one position, a push-button with its
// legend lit, the IDENT legend and bezel lit while ident is on.

#include <array>

#include "parts.h"
#include "pictures.h"

using namespace colours;

namespace {

constexpr Rgb kLit{255, 184, 40}; // amber, as the marker lamp

// A knob of radius r centred in its picture, pointing at `degrees`.
void knob_at(Canvas &c, double r, double degrees) {
  draw_knob(c, c.width() / 2.0, c.height() / 2.0, r, degrees);
}

} // namespace

// variant: OFF, SBY, ON, ALT, TST, 45 degrees apart, ON upright.
void draw_control_transponder_mode(Canvas &c, const Fonts &, int variant) {
  knob_at(c, 40, (variant - 2) * 45.0);
}

// variant: OFF, N1, N2, with the legends round the knob, whose centre lies
// at (50, 54) of the picture.
void draw_control_dme_knob(Canvas &c, const Fonts &fonts, int variant) {
  constexpr std::array<const char *, 3> legends = {"OFF", "N1", "N2"};
  const double cx = 50, cy = 54, r = 34;
  for (int i = 0; i < 3; ++i) {
    const double angle = (i - 1) * 45.0;
    draw_tick(c, cx, cy, r + 2, r + 6, angle, 2, kLegend);
    draw_dial_legend(c, fonts.bold, legends[static_cast<std::size_t>(i)], 9, cx, cy, r + 8, angle,
                     kLegend);
  }
  draw_knob(c, cx, cy, r, (variant - 1) * 45.0);
}

// variant: OFF, on; a COM or NAV head's knob (radius 28) or the ADF's (14),
// as the picture's size says. OFF is the counter-clockwise stop.
void draw_control_volume_knob(Canvas &c, const Fonts &, int variant) {
  const bool adf = c.width() < 48;
  const double off = adf ? -90 : -135, on = adf ? 40 : 30;
  knob_at(c, adf ? 14 : 28, variant == 0 ? off : on);
}

// A rocker in its window, its pressed side sunk and shaded and its other
// side standing out, a lit bar on the side it is set to; variant 0 pressed
// on the left, 1 on the right.
void draw_control_rocker(Canvas &c, const Fonts &, int variant) {
  const double w = c.width(), h = c.height();
  const double cx = w / 2, cy = h / 2, hw = w / 2 - 7, hh = h / 2 - 5;
  const bool right = variant == 1;
  const double x0 = cx - hw, x1 = cx + hw;
  const Rgb high{150, 152, 158}, low{34, 35, 38};
  c.fill(rounded_rect(x0, cy - hh, x1, cy + hh, 3),
         linear({x0, 0}, right ? high : low, {x1, 0}, right ? low : high));
  const double lit = right ? x1 - 6 : x0 + 3;
  c.fill(rect(lit, cy - hh + 3, lit + 3, cy + hh - 3), kLit);
  for (double x = x0 + 5; x < x1 - 3; x += 4)
    c.fill(rect(x, cy - hh + 3, x + 1.5, cy + hh - 3), Rgb{40, 40, 43}, 0.6);
}

// variant: HF, VHF1, VHF2, EXT.
void draw_control_audio_source(Canvas &c, const Fonts &, int variant) {
  constexpr std::array<double, 4> angles = {-80, -30, 30, 80};
  knob_at(c, 20, angles[static_cast<std::size_t>(variant)]);
}

// variant: HIGH, LOW, TEST.
void draw_control_marker_selector(Canvas &c, const Fonts &, int variant) {
  constexpr std::array<double, 3> angles = {-65, 65, 180};
  knob_at(c, 18, angles[static_cast<std::size_t>(variant)]);
}

// variant: HF, VHF1, VHF2, NAV1, NAV2, ADF1, ADF2, MKR thrown up to
// SPEAKER (0 to 7) or down to PHONE (8 to 15): the cap tipped that way with
// its legend lit and a lit bar on the side it is thrown to.
void draw_control_audio_button(Canvas &c, const Fonts &fonts, int variant) {
  constexpr std::array<const char *, 8> legends = {"HF",   "VHF1", "VHF2", "NAV1",
                                                   "NAV2", "ADF1", "ADF2", "MKR"};
  const bool phone = variant >= 8;
  const double shift = phone ? 2 : -2;
  const Box b{0, 2 + shift, 40, 30 + shift};
  draw_push_button(c, fonts, b, "", 9);
  const double bar = phone ? b.y1 - 5 : b.y0 + 3;
  c.fill(rect(b.x0 + 6, bar, b.x1 - 6, bar + 2), kLit);
  fonts.bold.draw_centred(c, legends[static_cast<std::size_t>(variant % 8)], 9,
                          (b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2 + (phone ? 1 : 0), kLit);
}

// The IDENT legend lit and a lit ring round the reply lamp's bezel, the
// lens itself left see-through so that the reply lamp still shows.
void draw_control_ident(Canvas &c, const Fonts &fonts, int) {
  const double x0 = 2, y0 = 2, x1 = c.width() - 2.0, y1 = 49;
  c.fill(rect(x0, y0, x1, y0 + 3), kLit);
  c.fill(rect(x0, y1 - 3, x1, y1), kLit);
  c.fill(rect(x0, y0, x0 + 3, y1), kLit);
  c.fill(rect(x1 - 3, y0, x1, y1), kLit);
  fonts.bold.draw_centred(c, "IDENT", 13, c.width() / 2.0, 66, kLit);
}
