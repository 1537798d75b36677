// Pieces of avionics front panels shared by the pictures: panel faces,
// windows, knobs, buttons, screws and lamps.
#pragma once

#include <string_view>

#include "shapes.h"
#include "text.h"

namespace colours {
inline constexpr Rgb kPanel{46, 47, 50};     // dark grey front panel
inline constexpr Rgb kFrame{178, 180, 184};  // light metal frame line
inline constexpr Rgb kLegend{228, 228, 222}; // white legends
inline constexpr Rgb kDimLegend{150, 152, 156};
inline constexpr Rgb kWindow{6, 6, 7}; // black display window
inline constexpr Rgb kShadow{4, 4, 4};
inline constexpr Rgb kKnob{52, 52, 56};   // black plastic knob
inline constexpr Rgb kButton{72, 73, 78}; // grey push-button cap
} // namespace colours

struct Box {
  double x0, y0, x1, y1;
};

// A front panel filling the box: face with a slight vertical light fall-off,
// a thin light metal frame line set in from the edge, and a screw in each
// corner, 16 pixels in.
void draw_panel(Canvas &canvas, Box box, double corner);

// A display window set into the panel, with a shaded bevel around it.
void draw_window(Canvas &canvas, Box box, double corner, Rgb inside);

// A screw head with a slot.
void draw_screw(Canvas &canvas, double cx, double cy, double r, double slot_degrees);

// A knurled rotary knob lit from the upper left; pointer_degrees < -360
// means no pointer mark.
inline constexpr double kNoPointer = -1000.0;
void draw_knob(Canvas &canvas, double cx, double cy, double r, double pointer_degrees);

// A large outer knob with a smaller inner knob on the same shaft.
void draw_concentric_knob(Canvas &canvas, double cx, double cy, double r_outer, double r_inner);

// A rectangular push-button with its legend on the cap.
void draw_push_button(Canvas &canvas, const Fonts &fonts, Box box, std::string_view legend,
                      int text_size);

// Short tick marks around a knob, one per angle, from r0 to r1.
void draw_tick(Canvas &canvas, double cx, double cy, double r0, double r1, double degrees,
               double width, Rgb colour);

// A legend around a dial: placed in the direction of the angle so that its
// nearest edge lies at distance r from the centre.
void draw_dial_legend(Canvas &canvas, const Typeface &face, std::string_view text, int size,
                      double cx, double cy, double r, double degrees, Rgb colour);

// An arrow from a to b with a filled head.
void draw_arrow(Canvas &canvas, Point a, Point b, double width, double head, Rgb colour);
