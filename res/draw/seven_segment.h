// Slanted seven-segment digits, as on gas-discharge and LED radio displays.
#pragma once

#include "shapes.h"

struct SegmentStyle {
  double width, height; // of the upright digit, before slanting
  double thickness;     // of a segment
  double gap;           // between neighbouring segments
  double slant;         // horizontal shift to the right per pixel of height
};

// Draws digit 0-9 with its lower-left corner (before slanting) at (x, y);
// kNoDigit lights no segment. Segments that are not lit are drawn in `unlit`
// when unlit_opacity > 0.
inline constexpr int kNoDigit = -1;
void draw_segment_digit(Canvas &canvas, int digit, double x, double y, const SegmentStyle &style,
                        const Paint &lit, Rgb unlit, double unlit_opacity);
