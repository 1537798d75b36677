// Drawing on a gauge's surface as the host does: bitmaps, the window of a
// moving image, and one surface onto another.
//
// The host's see-through colour is pure black: a (0, 0, 0) pixel of a bitmap
// is left undrawn, so what lies beneath shows. Everything is clipped to the
// surface drawn on; positions may lie partly or wholly outside it.
#pragma once

#include "emulator/render/image.h"

namespace korvane {

// Draws `bitmap` with its top-left corner at (x, y).
void draw_bitmap(Image &surface, const Bitmap &bitmap, int x, int y);

// Draws the part of `strip` seen through `mask` placed at (x, y): the mask's
// pixel (i, j), unless pure black, shows the strip's pixel
// (offsetX + i, offsetY + j); strip pixels outside the strip or pure black
// stay undrawn.
void draw_through_mask(Image &surface, const Bitmap &strip, int offsetX, int offsetY,
                       const Bitmap &mask, int x, int y);

// Lays `picture` over `surface` with its top-left corner at (x, y), mixing
// by the picture's alpha. Meant for opaque surfaces (panel windows): where the
// surface is partly drawn itself, the colours mix as if it were opaque.
void composite(Image &surface, const Image &picture, int x, int y);
// The same, changing only the surface pixels inside `clip`.
void composite(Image &surface, const Image &picture, int x, int y, const Box &clip);

// Fills the rectangle (x, y, width, height) with an opaque colour.
void fill_rect(Image &surface, int x, int y, int width, int height, Rgb colour);

// The surface as the host's screen shows it: undrawn pixels black.
Bitmap flatten(const Image &surface);
// The same for the pixels of `box` only, written into `out` (of the
// surface's size).
void flatten_into(Bitmap &out, const Image &surface, const Box &box);

// The smallest box holding every pixel in which two pictures of the same
// size differ; empty when they are the same.
Box changed_box(const Image &a, const Image &b);

} // namespace korvane
