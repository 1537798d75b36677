// DME indicator faceplate.

#include "parts.h"
#include "pictures.h"

using namespace colours;

namespace {

// The selector icon lies at (376, 33), 62 x 34; the power icon at (365, 77),
// 62 x 29. Both are see-through, so these painted windows are what shows.
constexpr Box kSelector{376, 33, 438, 67};
constexpr Box kSwitch{365, 77, 427, 106};

// A rocker switch seen from the front, standing level in its window, so that
// it reads the same whichever way the legends beside it say it is set.
void draw_rocker(Canvas &c, Box w) {
  draw_window(c, w, 3, Rgb{18, 18, 20});
  const double cx = (w.x0 + w.x1) / 2, cy = (w.y0 + w.y1) / 2;
  const double hw = (w.x1 - w.x0) / 2 - 7, hh = (w.y1 - w.y0) / 2 - 5;
  c.fill(rounded_rect(cx - hw, cy - hh, cx + hw, cy + hh, 3),
         linear({cx - hw, 0}, Rgb{120, 122, 126}, {cx + hw, 0}, Rgb{56, 57, 60}));
  for (double x = cx - hw + 5; x < cx + hw - 3; x += 4)
    c.fill(rect(x, cy - hh + 3, x + 1.5, cy + hh - 3), Rgb{40, 40, 43}, 0.6);
}

void draw_selector(Canvas &c, const Fonts &fonts) {
  fonts.bold.draw_centred(c, "NAV 1", 9, kSelector.x0 + 8, 24, kLegend);
  fonts.bold.draw_centred(c, "NAV 2", 9, kSelector.x1 - 8, 24, kLegend);
  draw_rocker(c, kSelector);
}

void draw_power_switch(Canvas &c, const Fonts &fonts) {
  draw_rocker(c, kSwitch);
  fonts.bold.draw_centred(c, "OFF", 11, kSwitch.x0 - 22, (kSwitch.y0 + kSwitch.y1) / 2, kLegend);
}

} // namespace

void draw_dme_face(Canvas &c, const Fonts &fonts, int) {
  draw_panel(c, {0, 0, double(c.width()), double(c.height())}, 8);
  // The display window holds the speed text at (20, 25) and the distance text
  // at (150, 25), both 35 high, and the selector window.
  draw_window(c, {12, 12, 458, 71}, 5, kWindow);
  draw_selector(c, fonts);
  fonts.regular.draw_centred(c, "GS  KT", 10, 83, 90, kDimLegend);
  fonts.regular.draw_centred(c, "DIST  NM", 10, 222, 90, kDimLegend);
  draw_power_switch(c, fonts);

  fonts.bold.draw_centred(c, "DME", 16, 530, 22, kLegend);
  draw_knob(c, 530, 82, 34, 0.0);
}
