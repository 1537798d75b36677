// Fuel computer: the round faceplate, and the function lamps and push-button
// caps, which are cut from the same drawing so that they match it exactly.

#include <array>
#include <string_view>
#include <vector>

#include "parts.h"
#include "pictures.h"
#include "seven_segment.h"

using namespace colours;

namespace {

constexpr double kCentre = 204.5;
constexpr double kFaceR = 189;  // the black face
constexpr double kBezelR = 204; // outside it the corners stay see-through
constexpr Rgb kFace{16, 16, 18};
constexpr Rgb kDisplay{44, 6, 7};
constexpr Rgb kUnlitRed{255, 0, 48};

// Icon elements: the lamp row at (94, 261), 216 x 35; the push-buttons, 61 x
// 30, at (100, 328) and (245, 328).
constexpr double kLampRowX = 94, kLampRowY = 261;
constexpr std::array<const char *, 5> kFunctions = {"USD", "REM", "H.M.", "REQ", "RES"};
constexpr double kLampPitch = 40, kFirstLampX = kLampRowX + 28, kLampY = kLampRowY + 25;
constexpr std::array<double, 2> kButtonX = {100, 245};
constexpr double kButtonY = 328, kButtonW = 61, kButtonH = 30;

void draw_bezel(Canvas &c) {
  c.fill(circle(kCentre, kCentre, kBezelR), sheen({kCentre, kCentre}, Rgb{120, 122, 126}, 0.8, 2));
  c.fill(ring(kCentre, kCentre, kBezelR - 4, kBezelR - 2), Rgb{60, 61, 64});
  c.fill(circle(kCentre, kCentre, kFaceR + 2), Rgb{30, 30, 32});
  c.fill(circle(kCentre, kCentre, kFaceR), kFace);
  for (double angle : {45.0, 135.0, 225.0, 315.0}) {
    Point p = polar(kCentre, kCentre, (kFaceR + kBezelR) / 2 + 1, angle);
    draw_screw(c, p.x, p.y, 4.5, angle);
  }
}

// The read-outs, string elements in the face's red: the upper one (flow per
// hour, at most 4 characters) in the box 160 x 60 at (140, 90), the lower one
// (the selected function, at most 5) in 200 x 60 at (100, 170); both centred,
// in cells 40 pixels wide at the 49-pixel face that such boxes get.
constexpr int kReadoutSize = 49;
constexpr int kUpperX = 140, kUpperY = 90, kUpperW = 160, kLowerX = 100, kLowerY = 170,
              kLowerW = 200, kReadoutH = 60;
// A ghost of the lit colour, so faint that where a lit digit does not cover
// its position exactly (the upper read-out's whole numbers, " 100", stand
// half a cell to the right) no second outline shows beside it.
constexpr double kUnlitOpacity = 0.05;

// Four unlit digit positions where the cells of a typical text stand, and the
// point where it lights; `before` more cells are added on the left of those.
void draw_unlit_row(Canvas &c, const readout::Layout &typical, std::string_view text, int before) {
  const int cell = readout::advance(kReadoutSize);
  std::vector<int> cells;
  for (int i = before; i > 0; --i)
    cells.push_back(typical.pens.front() - i * cell);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '.')
      readout::draw_char(c, '.', typical.pens[i], typical.baseline, kReadoutSize, kUnlitRed,
                         kUnlitOpacity);
    else
      cells.push_back(typical.pens[i]);
  }
  for (int pen : cells)
    readout::draw_char(c, '8', pen, typical.baseline, kReadoutSize, kUnlitRed, kUnlitOpacity);
}

void draw_display(Canvas &c, const Fonts &fonts) {
  draw_window(c, {94, 82, 310, 238}, 8, kDisplay);
  // The lower read-out's texts (" 2.30", "--.--", "99.99") fill four cells
  // with the point after the second. The upper one's flows with a decimal
  // (" 9.8", "99.9") fill three, with the point after the second of them; its
  // fourth position stands left of them, over the lower row's first, so that
  // the two rows line up.
  constexpr std::string_view kLowerTypical = " 2.30", kUpperTypical = " 9.8";
  draw_unlit_row(
      c, readout::centred(kLowerX, kLowerY, kLowerW, kReadoutH, kLowerTypical, kReadoutSize),
      kLowerTypical, 0);
  draw_unlit_row(
      c, readout::centred(kUpperX, kUpperY, kUpperW, kReadoutH, kUpperTypical, kReadoutSize),
      kUpperTypical, 1);
  fonts.regular.draw_centred(c, "Flow", 11, 340, 112, kLegend);
  fonts.regular.draw_centred(c, "Per Hr.", 11, 340, 127, kLegend);
  // Light sensor for the display's brightness.
  c.fill(circle(64, 160, 8), Rgb{70, 72, 76});
  c.fill(circle(64, 160, 6.5), radial({62, 158}, 8, Rgb{64, 40, 30}, Rgb{16, 10, 8}));
}

void draw_lamp_row(Canvas &c, const Fonts &fonts, int lit) {
  fonts.regular.draw_centred(c, "Function", 11, 66, 250, kLegend);
  draw_arrow(c, {70, 258}, {102, 283}, 2, 7, kLegend);
  for (int i = 0; i < 5; ++i) {
    const double x = kFirstLampX + i * kLampPitch;
    fonts.bold.draw_centred(c, kFunctions[static_cast<std::size_t>(i)], 10, x, kLampY - 15,
                            kLegend);
    c.fill(circle(x, kLampY, 7.5), Rgb{60, 61, 64});
    if (i == lit)
      c.fill(circle(x, kLampY, 6),
             radial({x - 1.5, kLampY - 2}, 7, Rgb{255, 190, 170}, Rgb{235, 20, 20}));
    else
      c.fill(circle(x, kLampY, 6),
             radial({x - 1.5, kLampY - 2}, 7, Rgb{110, 24, 22}, Rgb{60, 8, 8}));
  }
}

void draw_button(Canvas &c, double x, double y, bool pressed) {
  Box b{x + 2, y + 2, x + kButtonW - 2, y + kButtonH - 2};
  c.fill(rounded_rect(b.x0 - 2, b.y0 - 2, b.x1 + 2, b.y1 + 2, 8), Rgb{6, 6, 7});
  if (pressed) {
    c.fill(rounded_rect(b.x0, b.y0, b.x1, b.y1, 7),
           linear({0, b.y0}, Rgb{24, 52, 120}, {0, b.y1}, Rgb{30, 64, 140}));
    return;
  }
  c.fill(rounded_rect(b.x0, b.y0, b.x1, b.y1, 7),
         linear({0, b.y0}, Rgb{96, 150, 240}, {0, b.y1}, Rgb{34, 84, 190}));
  c.fill(intersect(rounded_rect(b.x0, b.y0, b.x1, b.y1, 7),
                   rounded_rect(b.x0 + 4, b.y0 + 1.5, b.x1 - 4, b.y0 + 6, 3)),
         Rgb{230, 240, 255}, 0.6);
}

void draw_buttons(Canvas &c, const Fonts &fonts, bool pressed) {
  fonts.bold.draw_centred(c, "STEP", 11, kButtonX[0] + kButtonW / 2, kButtonY - 10, kLegend);
  fonts.bold.draw_centred(c, "AUTO", 11, kButtonX[1] + kButtonW / 2, kButtonY - 10, kLegend);
  for (double x : kButtonX)
    draw_button(c, x, kButtonY, pressed);
  // Emblem between the buttons: a fuel drop.
  const double cx = kCentre, cy = kButtonY + 15;
  c.fill(ring(cx, cy, 11, 13), kDimLegend);
  c.fill(circle(cx, cy + 2, 5), Rgb{60, 110, 200});
  c.fill(polygon({{cx, cy - 8}, {cx - 4.6, cy + 0.5}, {cx + 4.6, cy + 0.5}}), Rgb{60, 110, 200});
}

// The whole face; lit is the lamp drawn lit (-1 none).
void paint_face(Canvas &c, const Fonts &fonts, int lit, bool pressed) {
  draw_bezel(c);
  fonts.bold.draw_centred(c, "Fuel Flow", 20, kCentre, 52, kLegend);
  draw_display(c, fonts);
  draw_lamp_row(c, fonts, lit);
  draw_buttons(c, fonts, pressed);
}

} // namespace

void draw_fuel_face(Canvas &c, const Fonts &fonts, int) { paint_face(c, fonts, -1, false); }

void draw_fuel_lamps(Canvas &c, const Fonts &fonts, int variant) {
  Canvas face(409, 409);
  paint_face(face, fonts, variant, false);
  c.copy_from(face, static_cast<int>(kLampRowX), static_cast<int>(kLampRowY));
}

void draw_fuel_button(Canvas &c, const Fonts &fonts, int variant) {
  Canvas face(409, 409);
  paint_face(face, fonts, -1, variant == 1);
  c.copy_from(face, static_cast<int>(kButtonX[0]), static_cast<int>(kButtonY));
}
