// Audio and marker panel: faceplate and the three lit marker lamps.

#include <array>

#include "parts.h"
#include "pictures.h"

using namespace colours;

namespace {

// The marker lamps on the faceplate, 34 x 35 from y 17, and the marker icon
// element at (47, 17) that lies over them.
constexpr double kLampTop = 17, kLampHeight = 35, kLampWidth = 34;
constexpr double kIconX = 47, kIconY = 17;

struct Lamp {
  double left;           // faceplate x of the lamp's left edge
  double lit_x0, lit_x1; // faceplate x range the lit lamp may fill
  Rgb unlit, lit, mark_unlit, mark_lit;
  const char *letter; // nullptr: marked with a ring
};

constexpr std::array<Lamp, 3> kLamps = {{
    {47, 48, 80, {22, 36, 86}, {70, 140, 255}, {50, 70, 130}, {210, 232, 255}, nullptr},
    {92, 92, 126, {92, 62, 12}, {255, 184, 40}, {140, 100, 40}, {255, 240, 190}, "M"},
    {138, 138, 171, {88, 88, 86}, {250, 250, 244}, {130, 130, 128}, {120, 120, 120}, "I"},
}};

// Draws a lamp's lens; dx shifts faceplate coordinates to the target canvas.
void draw_lens(Canvas &c, const Fonts &fonts, const Lamp &lamp, double x0, double x1, double dx,
               double dy, bool lit) {
  const double y0 = kLampTop + dy + 1, y1 = kLampTop + kLampHeight + dy - 2;
  Box box{x0 + dx, y0, x1 + dx, y1};
  Rgb base = lit ? lamp.lit : lamp.unlit;
  c.fill(rounded_rect(box.x0, box.y0, box.x1, box.y1, 3),
         radial({(box.x0 + box.x1) / 2, box.y0 + 8}, 30, lit ? scale(base, 1.15) : scale(base, 1.3),
                scale(base, lit ? 0.9 : 0.75)));
  const double cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2;
  Rgb mark = lit ? lamp.mark_lit : lamp.mark_unlit;
  if (lamp.letter)
    fonts.bold.draw_centred(c, lamp.letter, 16, cx, cy, mark);
  else
    c.fill(ring(cx, cy, 6, 9), mark);
}

void draw_marker_lamps(Canvas &c, const Fonts &fonts) {
  for (const Lamp &lamp : kLamps) {
    const double x0 = lamp.left, x1 = lamp.left + kLampWidth;
    c.fill(rounded_rect(x0 - 3, kLampTop - 3, x1 + 3, kLampTop + kLampHeight + 3, 5),
           linear({x0, kLampTop}, Rgb{20, 20, 21}, {x1, kLampTop + kLampHeight}, Rgb{96, 97, 100}));
    c.fill(rect(x0, kLampTop, x1, kLampTop + kLampHeight), Rgb{12, 12, 13});
    draw_lens(c, fonts, lamp, x0 + 1, x1 - 1, 0, 0, false);
  }
  // Photocell that dims the lamps at night.
  c.fill(circle(194, 34, 8), Rgb{90, 92, 96});
  c.fill(circle(194, 34, 6.5), radial({192, 32}, 8, Rgb{70, 60, 40}, Rgb{20, 16, 10}));
}

void draw_source_selector(Canvas &c, const Fonts &fonts) {
  const double cx = 102, cy = 122, r = 20;
  const std::array<const char *, 4> legends = {"HF", "VHF1", "VHF2", "EXT"};
  const std::array<double, 4> angles = {-80, -30, 30, 80};
  for (std::size_t i = 0; i < legends.size(); ++i) {
    draw_tick(c, cx, cy, r + 4, r + 9, angles[i], 2, kLegend);
    draw_dial_legend(c, fonts.bold, legends[i], 10, cx, cy, r + 14, angles[i], kLegend);
  }
  draw_knob(c, cx, cy, r, -30);
}

void draw_selector_buttons(Canvas &c, const Fonts &fonts) {
  const std::array<const char *, 8> legends = {"HF",   "VHF1", "VHF2", "NAV1",
                                               "NAV2", "ADF1", "ADF2", "MKR"};
  const double left = 224, pitch = 46, width = 40, top = 68, bottom = 96;
  fonts.bold.draw(c, "SPEAKER", 11, left, top - 12, Align::Left, kLegend);
  fonts.bold.draw(c, "PHONE", 11, left, bottom + 22, Align::Left, kLegend);
  for (std::size_t i = 0; i < legends.size(); ++i) {
    double x = left + static_cast<double>(i) * pitch;
    draw_push_button(c, fonts, {x, top, x + width, bottom}, legends[i], 9);
  }
}

void draw_sensitivity_selector(Canvas &c, const Fonts &fonts) {
  const double cx = 656, cy = 98, r = 18;
  fonts.bold.draw_centred(c, "MARKER", 12, cx, 40, kLegend);
  const std::array<const char *, 3> legends = {"HIGH", "LOW", "TEST"};
  const std::array<double, 3> angles = {-65, 65, 180};
  for (std::size_t i = 0; i < legends.size(); ++i) {
    draw_tick(c, cx, cy, r + 4, r + 8, angles[i], 2, kLegend);
    draw_dial_legend(c, fonts.bold, legends[i], 10, cx, cy, r + 13, angles[i], kLegend);
  }
  draw_knob(c, cx, cy, r, -60);
}

} // namespace

void draw_audio_face(Canvas &c, const Fonts &fonts, int) {
  draw_panel(c, {0, 0, double(c.width()), double(c.height())}, 8);
  draw_marker_lamps(c, fonts);
  draw_source_selector(c, fonts);
  draw_selector_buttons(c, fonts);
  draw_sensitivity_selector(c, fonts);
}

void draw_marker_lamp(Canvas &c, const Fonts &fonts, int variant) {
  const Lamp &lamp = kLamps[static_cast<std::size_t>(variant)];
  draw_lens(c, fonts, lamp, lamp.lit_x0, lamp.lit_x1, -kIconX, -kIconY, true);
}

// The three lamps lit together, as the marker test lights them: a picture
// from (44, 14) of the faceplate, over the lamps' windows.
void draw_control_marker_test(Canvas &c, const Fonts &fonts, int) {
  for (const Lamp &lamp : kLamps)
    draw_lens(c, fonts, lamp, lamp.left + 1, lamp.left + kLampWidth - 1, -44, -14, true);
}
