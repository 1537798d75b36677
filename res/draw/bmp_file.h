// Windows device-independent bitmap files: a 14-byte file header, a 40-byte
// information header, for 8-bit pictures a colour table, then the rows from
// the bottom up, each padded to a multiple of 4 bytes, uncompressed.
#pragma once

#include <cstdint>
#include <vector>

#include "image.h"

struct BmpFormat {
  int depth;   // 8 or 24
  int entries; // colour-table size of an 8-bit picture; 0 for 24-bit
};

struct EncodedBmp {
  std::vector<std::uint8_t> bytes;
  Image shown; // the picture as the file holds it, after colour reduction
};

EncodedBmp encode_bmp(const Image &image, BmpFormat format);
