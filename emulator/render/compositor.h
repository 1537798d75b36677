// Drawing on a gauge's surface as the host does: bitmaps, the window of a
// moving image, and one surface onto another.
//
// The host's see-through colour is pure black: a (0, 0, 0) pixel of a bitmap
// is left undrawn, so what lies beneath shows. Everything is clipped to the
// surface drawn on; positions may lie partly or wholly outside it. Given a
// `clip` box, drawing changes only the surface pixels inside it, so that a
// part of a surface can be drawn again alone.
#pragma once

#include "emulator/render/image.h"

namespace korvane {

// Draws `bitmap` with its top-left corner at (x, y).
void drawBitmap(Image &surface, const Bitmap &bitmap, int x, int y, const Box &clip = Everywhere);

// Draws the part of `strip` seen through `mask` placed at (x, y): the mask's
// pixel (i, j), unless pure black, shows the strip's pixel
// (offsetX + i, offsetY + j); strip pixels outside the strip or pure black
// stay undrawn.
void drawThroughMask(Image &surface, const Bitmap &strip, int offsetX, int offsetY,
                     const Bitmap &mask, int x, int y, const Box &clip = Everywhere);

// Lays `picture` over `surface` with its top-left corner at (x, y), mixing
// by the picture's alpha. Meant for opaque surfaces (panel windows, RGB or
// RGBA): where an RGBA surface is partly drawn itself, the colours mix as if
// it were opaque. An RGB surface gets the colours an RGBA one all drawn gets.
template <class P>
void composite(Picture<P> &surface, const Image &picture, int x, int y,
               const Box &clip = Everywhere);

// Sets every pixel of `box` to `colour`: on an RGBA surface an opaque
// colour, or Rgba{} to make the pixels undrawn again.
template <class P> void fillBox(Picture<P> &surface, const Box &box, P colour);

// The pixels of `box`, which lies inside the surface, as a picture of their own.
Image crop(const Image &surface, const Box &box);
// The smallest box of surface pixels holding every pixel in which the
// surface now differs from `was`, a crop of it taken at (x, y); empty when
// none does.
Box changedBox(const Image &was, const Image &surface, int x, int y);

// The surface as the host's screen shows it: undrawn pixels black.
Bitmap flatten(const Image &surface);
// The same for the pixels of `box` only, written into `out` (of the
// surface's size).
void flattenInto(Bitmap &out, const Image &surface, const Box &box);

} // namespace korvane
