// Area-averaging scaling: exact weights, alpha-weighted colours, and the
// identity at the same size.
#include "emulator/render/scale.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

Rgba grey(uint8_t v) { return {v, v, v, 255}; }

Image row(std::initializer_list<Rgba> pixels) {
  Image image(static_cast<int>(pixels.size()), 1);
  int x = 0;
  for (Rgba p : pixels)
    image.at(x++, 0) = p;
  return image;
}

TEST(Scale, SameSizeIsACopy) {
  const Image source = row({grey(1), {9, 8, 7, 100}, {}});
  EXPECT_EQ(scale_image(source, 3, 1), source);
}

// Each case: a one-row source, the output width, the expected grey levels.
TEST(Scale, WeightsAreTheExactShareOfEachSourcePixel) {
  const struct {
    std::vector<uint8_t> source;
    int width;
    std::vector<uint8_t> expected;
  } cases[] = {
      {{0, 90, 180}, 2, {30, 150}},                // 3 -> 2: weights 2:1 and 1:2
      {{10, 20, 30, 40}, 2, {15, 35}},             // halves
      {{0, 255}, 1, {128}},                        // rounded to nearest
      {{60}, 3, {60, 60, 60}},                     // enlarged
      {{0, 240}, 3, {0, 120, 240}},                // 2 -> 3: the middle one straddles
      {{10, 20, 30, 40, 50}, 4, {12, 24, 36, 48}}, // 5 -> 4: (4*10+1*20)/5, ...
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    Image source(static_cast<int>(cases[i].source.size()), 1);
    for (size_t x = 0; x < cases[i].source.size(); ++x)
      source.at(static_cast<int>(x), 0) = grey(cases[i].source[x]);
    const Image out = scale_image(source, cases[i].width, 1);
    ASSERT_EQ(out.width, cases[i].width);
    for (int x = 0; x < out.width; ++x)
      EXPECT_EQ(out.at(x, 0), grey(cases[i].expected[static_cast<size_t>(x)]))
          << "case " << i << ", x " << x;
  }
}

TEST(Scale, TwoDimensionsAverageTheWholeBlock) {
  Image source(2, 2);
  source.at(0, 0) = grey(0);
  source.at(1, 0) = grey(100);
  source.at(0, 1) = grey(200);
  source.at(1, 1) = grey(40);
  EXPECT_EQ(scale_image(source, 1, 1).at(0, 0), grey(85));
}

TEST(Scale, UndrawnPixelsLowerAlphaButDoNotDarkenColours) {
  Image source(2, 2);
  source.at(0, 0) = {200, 100, 50, 255};
  source.at(1, 1) = {200, 100, 50, 255};
  const Rgba out = scale_image(source, 1, 1).at(0, 0);
  EXPECT_EQ(out, (Rgba{200, 100, 50, 128}));
  EXPECT_EQ(scale_image(Image(4, 4), 2, 2), Image(2, 2));
}

} // namespace
} // namespace korvane
