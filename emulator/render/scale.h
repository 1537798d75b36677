// Smooth scaling of a drawn gauge to the size a panel gives it.
//
// Area averaging: each output pixel is the average of the source area it
// covers, every source pixel weighted by the exact share of it that lies in
// that area. Colours are averaged weighted by alpha, so undrawn pixels do
// not darken the edges they border. Integer arithmetic throughout, rounded
// to nearest, so every build gives the same pixels.
#pragma once

#include "emulator/render/image.h"

namespace korvane {

// `width` and `height` must be at least 1. The same size gives a copy.
Image scaleImage(const Image &source, int width, int height);

// A part of a source picture of `width` x `height`: `pixels` holds its
// pixels from (x, y) on.
struct SourcePart {
  const Image &pixels;
  int x = 0, y = 0;
  int width = 0, height = 0;
};

// The pixels in `box` of the source scaled to out.width x out.height,
// written into `out`; the rest of `out` is left as it is. For drawing again
// only where a gauge changed: the part needs to hold only the source pixels
// sourceBox() gives for `box`.
void scaleImageBox(const SourcePart &source, Image &out, const Box &box);
inline void scaleImageBox(const Image &source, Image &out, const Box &box) {
  scaleImageBox({source, 0, 0, source.width, source.height}, out, box);
}

// The output pixels of a scaling from fromWidth x fromHeight to toWidth x
// toHeight whose source areas hold any of the source pixels in `box`.
Box scaledBox(const Box &box, int fromWidth, int fromHeight, int toWidth, int toHeight);
// The source pixels that the output pixels in `box` of such a scaling are
// averaged from.
Box sourceBox(const Box &box, int fromWidth, int fromHeight, int toWidth, int toHeight);

} // namespace korvane
