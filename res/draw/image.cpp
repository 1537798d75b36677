#include "image.h"

Image stored_image(const Canvas &canvas) {
  Image image{canvas.width(), canvas.height(), {}};
  image.pixels.reserve(static_cast<std::size_t>(image.width) *
                       static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      image.pixels.push_back(canvas.stored(x, y));
  return image;
}
