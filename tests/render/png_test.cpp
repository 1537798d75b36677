// PNG output: pictures read back pixel for pixel; animations carry every
// frame with its control chunk in sequence.
#include "emulator/render/png.h"

#include "emulator/render/png_chunks.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

Bitmap gradient(int width, int height, uint8_t seed) {
  Bitmap b(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      b.at(x, y) = {static_cast<uint8_t>(x * 7 + seed), static_cast<uint8_t>(y * 13),
                    static_cast<uint8_t>(x ^ y)};
  return b;
}

uint32_t be32(std::span<const uint8_t> d, size_t at) {
  return static_cast<uint32_t>(d[at]) << 24 | static_cast<uint32_t>(d[at + 1]) << 16 |
         static_cast<uint32_t>(d[at + 2]) << 8 | d[at + 3];
}

TEST(Png, PixelsReadBackUnchanged) {
  const Bitmap picture = gradient(37, 11, 3);
  auto decoded = decode_png(encode_png(picture));
  ASSERT_TRUE(decoded) << decoded.error().text;
  EXPECT_EQ(*decoded, picture);
}

TEST(Png, NotAPngIsAnError) {
  const uint8_t junk[] = {1, 2, 3};
  EXPECT_FALSE(decode_png(junk));
}

TEST(Apng, FramesInSequenceWithTheirDelay) {
  ApngBuilder builder(1, 18);
  for (uint8_t i = 0; i < 3; ++i)
    builder.add_frame(gradient(8, 5, i));
  const Bytes file = builder.finish();
  const std::vector<PngChunk> chunks = png_chunks(file);
  ASSERT_FALSE(chunks.empty());

  std::vector<std::string> types;
  uint32_t expectedSequence = 0;
  for (const PngChunk &c : chunks) {
    types.push_back(c.type);
    if (c.type == "acTL") {
      EXPECT_EQ(be32(c.data, 0), 3u);
    } else if (c.type == "fcTL") {
      EXPECT_EQ(be32(c.data, 0), expectedSequence++);
      EXPECT_EQ(be32(c.data, 4), 8u);
      EXPECT_EQ(be32(c.data, 8), 5u);
      EXPECT_EQ(c.data[20] << 8 | c.data[21], 1);
      EXPECT_EQ(c.data[22] << 8 | c.data[23], 18);
    } else if (c.type == "fdAT") {
      EXPECT_EQ(be32(c.data, 0), expectedSequence++);
    }
  }
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "acTL", "fcTL", "IDAT", "fcTL", "fdAT", "fcTL",
                                             "fdAT", "IEND"}));
  // A viewer without APNG shows the first frame; libpng checks every CRC.
  auto first = decode_png(file);
  ASSERT_TRUE(first) << first.error().text;
  EXPECT_EQ(*first, gradient(8, 5, 0));
}

} // namespace
} // namespace korvane
