// A finished picture: 8-bit RGB pixels, top row first.
#pragma once

#include <vector>

#include "canvas.h"

struct Image {
  int width = 0, height = 0;
  std::vector<Pixel> pixels;

  const Pixel &at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// The canvas as it is stored: see-through pixels pure black, no other pixel
// pure black.
Image stored_image(const Canvas &canvas);
