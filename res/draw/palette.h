// Reduction of a picture to a colour table of a fixed size.
//
// Deterministic: the same picture always gives the same table. Pure black
// keeps an entry of its own and no other colour is mapped to it, so what is
// see-through stays see-through and nothing else becomes see-through. Colours
// that cover large areas keep their exact value; the rest share entries found
// by median cut, and each pixel takes the nearest entry.
#pragma once

#include <cstdint>
#include <vector>

#include "image.h"

struct IndexedImage {
  std::vector<Pixel> table;          // exactly the requested number of entries
  std::vector<std::uint8_t> indices; // one per pixel, top row first
};

IndexedImage reduce_colours(const Image &image, int entries);
