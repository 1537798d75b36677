// ADF receiver faceplate.

#include <array>

#include "parts.h"
#include "pictures.h"

using namespace colours;

namespace {

void draw_buttons(Canvas &c, const Fonts &fonts) {
  const std::array<const char *, 5> legends = {"ADF", "BFO", "FRQ", "FLT/ET", "SET/RST"};
  const double pitch = 70, width = 58, top = 88, bottom = 110;
  for (std::size_t i = 0; i < legends.size(); ++i) {
    double cx = 100 + static_cast<double>(i) * pitch;
    draw_push_button(c, fonts, {cx - width / 2, top, cx + width / 2, bottom}, legends[i], 9);
  }
  // The double arrow over FRQ: the button swaps the active and standby
  // frequencies.
  const double cx = 240, y = 78;
  draw_arrow(c, {cx, y}, {cx - 18, y}, 2, 6, kLegend);
  draw_arrow(c, {cx, y}, {cx + 18, y}, 2, 6, kLegend);
}

} // namespace

void draw_adf_face(Canvas &c, const Fonts &fonts, int) {
  draw_panel(c, {0, 0, double(c.width()), double(c.height())}, 8);
  // The frequency text is drawn at (120, 20), 120 x 40, inside this window.
  draw_window(c, {14, 11, 430, 64}, 5, kWindow);
  fonts.bold.draw_centred(c, "USE", 10, 180, 78, kLegend);
  fonts.bold.draw_centred(c, "STBY/TIMER", 10, 340, 78, kLegend);
  draw_buttons(c, fonts);

  fonts.bold.draw_centred(c, "ADF", 16, 522, 20, kLegend);
  // Small volume knob, turned up; OFF is at its counter-clockwise stop.
  const double vx = 462, vy = 92;
  draw_knob(c, vx, vy, 14, 40);
  draw_tick(c, vx, vy, 17, 21, -90, 1.5, kLegend);
  fonts.bold.draw_centred(c, "OFF", 9, vx - 33, vy, kLegend);
  draw_concentric_knob(c, 522, 76, 31, 19);
}
