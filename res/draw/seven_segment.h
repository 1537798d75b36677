// Slanted seven-segment digits, as on gas-discharge and LED radio displays.
#pragma once

#include <string_view>
#include <vector>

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

// The read-out digits of the string elements, which the host draws in its
// "Quartz" face and the emulator in DSEG7 Classic, rasterised without hinting.
// These are that face's own segment outlines (1000 units to the em, y up from
// the baseline), so that a position painted unlit under a read-out lies
// exactly where the digit is lit over it. A character's pen is the left end
// of its cell on the baseline; the point takes no width and lies on the
// boundary before the next cell.
namespace readout {

// Pixels the pen moves on per cell (digits, '-' and the blank cell that the
// space is drawn as); the point moves it by none.
int advance(int pixel_size);

// Draws '0' to '9' or '-' ('8' covers every segment), '.' (the point) or ' '
// (nothing).
void draw_char(Canvas &canvas, char c, double pen_x, double baseline, int pixel_size, Rgb colour,
               double opacity);

// Where a text centred in a box on one line stands, laid out as the renderer
// lays out a string element with the centre and vertical-centre flags: the
// pen of each character and the baseline.
struct Layout {
  std::vector<int> pens;
  int baseline;
};
Layout centred(int box_x, int box_y, int box_width, int box_height, std::string_view text,
               int pixel_size);

} // namespace readout
