// Drawing as the host draws: pure black is see-through, moving images show
// through their mask, everything is clipped to the surface.
#include "emulator/render/compositor.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

constexpr Rgba Under{50, 60, 70, 255};
constexpr Rgb Black{0, 0, 0};
constexpr Rgb NearBlack{1, 1, 1};

Bitmap numbered(int width, int height) {
  Bitmap b(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      b.at(x, y) = {static_cast<uint8_t>(10 + x), static_cast<uint8_t>(10 + y), 1};
  return b;
}

Rgba drawn(Rgb p) { return {p.r, p.g, p.b, 255}; }

TEST(Compositor, PureBlackStaysUndrawnNearBlackIsDrawn) {
  Image surface(2, 1, Under);
  Bitmap b(2, 1);
  b.at(0, 0) = Black;
  b.at(1, 0) = NearBlack;
  draw_bitmap(surface, b, 0, 0);
  EXPECT_EQ(surface.at(0, 0), Under);
  EXPECT_EQ(surface.at(1, 0), drawn(NearBlack));
}

TEST(Compositor, BitmapsAreClippedToTheSurface) {
  const struct { int x, y; } places[] = {{-2, -1}, {3, 2}, {-10, 0}, {0, 10}};
  const Bitmap b = numbered(4, 3);
  for (const auto &p : places) {
    Image surface(4, 3, Under);
    draw_bitmap(surface, b, p.x, p.y);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        const bool inside = b.contains(x - p.x, y - p.y);
        EXPECT_EQ(surface.at(x, y), inside ? drawn(b.at(x - p.x, y - p.y)) : Under)
            << "placed at " << p.x << "," << p.y << " pixel " << x << "," << y;
      }
  }
}

TEST(Compositor, MovingImageShowsTheStripThroughTheMask) {
  const Bitmap strip = numbered(3, 10);
  Bitmap mask(3, 2, NearBlack);
  mask.at(1, 1) = Black; // a hole in the window
  Image surface(5, 4, Under);
  draw_through_mask(surface, strip, 0, 6, mask, 1, 1);
  EXPECT_EQ(surface.at(1, 1), drawn(strip.at(0, 6)));
  EXPECT_EQ(surface.at(3, 2), drawn(strip.at(2, 7)));
  EXPECT_EQ(surface.at(2, 2), Under); // the mask's black pixel
  EXPECT_EQ(surface.at(0, 0), Under); // outside the window
  EXPECT_EQ(surface.at(4, 3), Under);
}

TEST(Compositor, MovingImageBeyondTheStripDrawsNothingThere) {
  const Bitmap strip = numbered(2, 4);
  const Bitmap mask(2, 2, NearBlack);
  Image surface(2, 2, Under);
  draw_through_mask(surface, strip, 0, 3, mask, 0, 0);
  EXPECT_EQ(surface.at(0, 0), drawn(strip.at(0, 3)));
  EXPECT_EQ(surface.at(0, 1), Under);
}

TEST(Compositor, CompositeMixesByAlpha) {
  Image surface(3, 1, Under);
  Image picture(3, 1);
  picture.at(0, 0) = {250, 0, 0, 255};
  picture.at(1, 0) = {250, 0, 0, 51}; // a fifth
  draw_bitmap(surface, Bitmap{}, 0, 0);
  composite(surface, picture, 0, 0);
  EXPECT_EQ(surface.at(0, 0), (Rgba{250, 0, 0, 255}));
  EXPECT_EQ(surface.at(1, 0), (Rgba{90, 48, 56, 255}));
  EXPECT_EQ(surface.at(2, 0), Under);
}

TEST(Compositor, FlattenShowsUndrawnAsBlack) {
  Image surface(2, 1);
  surface.at(1, 0) = {200, 100, 50, 255};
  const Bitmap flat = flatten(surface);
  EXPECT_EQ(flat.at(0, 0), Black);
  EXPECT_EQ(flat.at(1, 0), (Rgb{200, 100, 50}));
}

} // namespace
} // namespace korvane
