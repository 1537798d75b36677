// The seven-segment glyphs that string elements are drawn with.
//
// String elements name the font face "Quartz", a seven-segment display face.
// The emulator draws them with DSEG7 Classic (digits, '-', '.', ':') and DSEG14
// Classic (the letters), rasterised once per pixel size into alpha coverage by
// tools/make_glyphs.cpp and committed as glyph_data.cpp, so that both builds
// draw the same pixels without a font library. Characters outside the set
// are drawn as the fallback box.
//
// A space is an unlit digit cell, as wide as a digit: on a segment display
// every character position is a cell, and right-aligned numbers (" 7.5")
// must keep their digits in place. The point takes no width of its own; it
// lights between two cells, as on the display.
#pragma once

#include <cstdint>
#include <span>

namespace korvane {

struct Glyph {
  char character;    // the fallback box has '\0'
  int16_t left, top; // from the pen on the baseline to the bitmap's top-left; top is upward
  uint16_t width, height;
  uint16_t advance; // pixels the pen moves on
  uint32_t offset;  // of the bitmap's first coverage byte in the face's coverage
};

struct GlyphFace {
  int pixelSize;                     // the em size the glyphs were rasterised at
  int ascent, descent;               // pixels above and below the baseline of a line
  std::span<const Glyph> glyphs;     // sorted by character; the fallback box first
  std::span<const uint8_t> coverage; // row by row, 0 (none) to 255 (full)

  const Glyph &glyph(char c) const; // the fallback box for characters not in the set
};

// Every rasterised face, smallest first.
std::span<const GlyphFace> glyphFaces();

} // namespace korvane
