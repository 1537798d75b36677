// Transponder: faceplate, code-digit drum strip and reply lamp.

#include <array>
#include <string>

#include "parts.h"
#include "pictures.h"

using namespace colours;

namespace {

// Where the faceplate's features lie, in faceplate pixels.
constexpr double kKnobX = 100, kKnobY = 128, kKnobR = 40;
constexpr std::array<const char *, 5> kModes = {"OFF", "SBY", "ON", "ALT", "TST"};
constexpr double kModeStep = 45; // degrees between knob positions; ON is upright
constexpr int kOnPosition = 2;

// The reply-lamp icon lies at (194, 0); its lens fills x 6-69, y 60-96.
constexpr double kLampIconX = 194;
constexpr double kLensX0 = 6, kLensX1 = 70, kLensY0 = 60, kLensY1 = 97;

constexpr std::array<double, 4> kDigitX = {335, 478, 624, 771};
constexpr double kDigitY = 40, kDigitW = 27, kDigitH = 36;
constexpr Rgb kDrum{32, 32, 32};

Shape lens(double left) {
  return ellipse(left + (kLensX0 + kLensX1) / 2, (kLensY0 + kLensY1) / 2,
                 (kLensX1 - kLensX0) / 2 - 0.5, (kLensY1 - kLensY0) / 2 - 0.5);
}

void draw_mode_knob(Canvas &c, const Fonts &fonts) {
  for (int i = 0; i < 5; ++i) {
    double angle = (i - kOnPosition) * kModeStep;
    draw_tick(c, kKnobX, kKnobY, kKnobR + 5, kKnobR + 11, angle, 2.5, kLegend);
    draw_dial_legend(c, fonts.bold, kModes[static_cast<std::size_t>(i)], 13, kKnobX, kKnobY,
                     kKnobR + 17, angle, kLegend);
  }
  draw_knob(c, kKnobX, kKnobY, kKnobR, 0.0);
  fonts.regular.draw_centred(c, "MODE", 11, kKnobX, kKnobY + kKnobR + 22, kDimLegend);
}

void draw_reply_window(Canvas &c, const Fonts &fonts) {
  const double x0 = kLampIconX + kLensX0 - 4, x1 = kLampIconX + kLensX1 + 4;
  draw_window(c, {x0, kLensY0 - 4, x1, kLensY1 + 4}, 5, Rgb{52, 8, 7});
  // The unlit lens: dark red glass with a soft reflection.
  Shape glass = lens(kLampIconX);
  double cx = kLampIconX + (kLensX0 + kLensX1) / 2;
  c.fill(glass, radial({cx - 8, kLensY0 + 10}, 40, Rgb{120, 24, 18}, Rgb{70, 12, 10}));
  c.fill(intersect(glass, ellipse(cx - 6, kLensY0 + 9, 18, 5)), Rgb{255, 255, 255}, 0.10);
  fonts.regular.draw_centred(c, "REPLY", 11, cx, kLensY0 - 16, kDimLegend);
  fonts.bold.draw_centred(c, "IDENT", 13, cx, kLensY1 + 20, kLegend);
}

void draw_code_window(Canvas &c, const Fonts &fonts) {
  draw_window(c, {300, 26, 840, 90}, 6, kWindow);
  for (double x : kDigitX) {
    // The drum behind each digit opening, darker towards its rims.
    c.fill(rect(x, kDigitY, x + kDigitW, kDigitY + kDigitH), kDrum);
    c.fill(rect(x - 2, kDigitY - 3, x + kDigitW + 2, kDigitY),
           linear({0, kDigitY - 3}, Rgb{10, 10, 10}, {0, kDigitY}, Rgb{24, 24, 24}));
    c.fill(rect(x - 2, kDigitY + kDigitH, x + kDigitW + 2, kDigitY + kDigitH + 3),
           linear({0, kDigitY + kDigitH}, Rgb{24, 24, 24}, {0, kDigitY + kDigitH + 3},
                  Rgb{10, 10, 10}));
  }
  fonts.regular.draw(c, "CODE", 11, 306, 22, Align::Left, kDimLegend);
}

void draw_code_knobs(Canvas &c) {
  for (double x : kDigitX)
    draw_knob(c, x + kDigitW / 2, 150, 29, kNoPointer);
}

} // namespace

void draw_transponder_face(Canvas &c, const Fonts &fonts, int) {
  draw_panel(c, {0, 0, double(c.width()), double(c.height())}, 10);
  draw_mode_knob(c, fonts);
  draw_reply_window(c, fonts);
  draw_code_window(c, fonts);
  draw_code_knobs(c);
  fonts.bold.draw(c, "ATC TRANSPONDER", 12, 852, 206, Align::Right, kDimLegend);
}

void draw_transponder_digits(Canvas &c, const Fonts &fonts, int) {
  c.fill(rect(0, 0, c.width(), c.height()), kDrum);
  for (int d = 0; d < 10; ++d)
    fonts.bold.draw_centred(c, std::to_string(d), 26, kDigitW / 2, d * kDigitH + kDigitH / 2,
                            Rgb{245, 245, 240});
}

void draw_reply_lamp(Canvas &c, const Fonts &, int) {
  const double cx = (kLensX0 + kLensX1) / 2;
  Shape glass = lens(0);
  c.fill(glass, radial({cx - 6, kLensY0 + 14}, 38, Rgb{255, 190, 120}, Rgb{232, 58, 18}));
  c.fill(intersect(glass, ellipse(cx - 6, kLensY0 + 9, 18, 5)), Rgb{255, 255, 255}, 0.35);
}
