// Where a panel window sits on the host's screen, as its [WindowNN] lines
// say it:
//
//   window_pos=0.682,0.42      // its top-left corner
//   window_size=0.226,0.482    // its width and height
//   position=8                 // without window_pos: the corner or edge it keeps to
//
// window_pos and window_size are fractions of the whole screen area the
// host's window spans (every monitor together: 0.5 is the middle of three
// screens side by side), or pixels of it. A line is read as pixels when
// one of its numbers lies outside the fractions' range (-1 to 2), else as
// fractions; "0,0" is the same place either way.
//
// position anchors the window when window_pos is not given (window_pos
// prevails): 0 top-left, 1 top-centre, 2 top-right, 3 middle-left, 4 centre,
// 5 middle-right, 6 bottom-left, 7 bottom-centre, 8 bottom-right, row by
// row; without either the window sits at 7. A window without window_size
// takes the width its units (size_mm) have beside the main window's, which
// spans the screen's width, and the height of its own aspect: the preview's
// screen view works it out from the units the layout answer gives.
//
// A number is written back in its line's form with at least the decimals
// it was written with ("0.42" moved stays two decimals unless the new
// number needs more: 0.4213 is written "0.4213"), up to ScreenMaxDecimals.
//
//   auto pos = readScreenPair("0.682, 0.42");   // Fraction, {0.682, 0.42}, decimals {3, 2}
//   screenNumberText(0.5, 3);                   // "0.500"
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

enum class ScreenForm { Fraction, Pixels };

// The fractions' range: a little beyond the screen, for a window partly off it.
constexpr double ScreenFractionLeast = -1, ScreenFractionMost = 2;
// The most decimals a number given for a line adds; more written are kept.
constexpr int ScreenMaxDecimals = 6;
// Decimals of a fraction line added, and of a pixel line.
constexpr int ScreenFractionDecimals = 3;
// position runs from 0 to this; the host takes 7 without window_pos or it.
constexpr int ScreenLastPosition = 8;

// X,Y of a window_pos or window_size line, as written.
struct ScreenPair {
  ScreenForm form = ScreenForm::Fraction;
  double x = 0, y = 0;
  int xDecimals = 0, yDecimals = 0;
};

// The value of a window_pos or window_size line: two decimal numbers with
// an optional sign and point ("0.682", "-.5", "+300"), blanks around them,
// a trailing comma allowed; none when it is not that.
std::optional<ScreenPair> readScreenPair(std::string_view value);

// How a number reads written with `decimals` decimals: "0.500", "-12".
std::string screenNumberText(double value, int decimals);
// The fewest decimals that give `value` back (0.4213: 4), at most
// ScreenMaxDecimals.
int screenDecimals(double value);

} // namespace korvane
