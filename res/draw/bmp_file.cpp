#include "bmp_file.h"

#include <stdexcept>

#include "palette.h"

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;

void put16(std::vector<std::uint8_t> &out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t> &out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

std::uint32_t row_bytes(int width, int depth) {
  return (static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(depth) / 8 + 3) & ~3u;
}

void put_headers(std::vector<std::uint8_t> &out, const Image &image, BmpFormat format) {
  const auto table_bytes = static_cast<std::uint32_t>(format.entries) * 4;
  const std::uint32_t pixel_bytes =
      row_bytes(image.width, format.depth) * static_cast<std::uint32_t>(image.height);
  const std::uint32_t offset = kFileHeaderSize + kInfoHeaderSize + table_bytes;
  out.push_back('B');
  out.push_back('M');
  put32(out, offset + pixel_bytes);
  put32(out, 0); // reserved
  put32(out, offset);

  put32(out, kInfoHeaderSize);
  put32(out, static_cast<std::uint32_t>(image.width));
  put32(out, static_cast<std::uint32_t>(image.height)); // positive: bottom-up rows
  put16(out, 1);                                        // planes
  put16(out, static_cast<std::uint32_t>(format.depth));
  put32(out, 0); // BI_RGB
  put32(out, pixel_bytes);
  put32(out, 0); // horizontal resolution
  put32(out, 0); // vertical resolution
  // A full 256-entry table is announced as 0 colours used, the default.
  put32(out, format.entries == 256 ? 0 : static_cast<std::uint32_t>(format.entries));
  put32(out, 0); // all colours important
}

void pad_row(std::vector<std::uint8_t> &out, std::size_t row_start, std::uint32_t stride) {
  while (out.size() - row_start < stride)
    out.push_back(0);
}

} // namespace

EncodedBmp encode_bmp(const Image &image, BmpFormat format) {
  EncodedBmp result;
  std::vector<std::uint8_t> &out = result.bytes;
  const std::uint32_t stride = row_bytes(image.width, format.depth);
  if (format.depth == 24) {
    if (format.entries != 0)
      throw std::invalid_argument("24-bit pictures have no colour table");
    put_headers(out, image, format);
    for (int y = image.height - 1; y >= 0; --y) {
      std::size_t start = out.size();
      for (int x = 0; x < image.width; ++x) {
        const Pixel &p = image.at(x, y);
        out.insert(out.end(), {p[2], p[1], p[0]});
      }
      pad_row(out, start, stride);
    }
    result.shown = image;
    return result;
  }
  if (format.depth != 8)
    throw std::invalid_argument("only 8-bit and 24-bit pictures are written");

  IndexedImage indexed = reduce_colours(image, format.entries);
  put_headers(out, image, format);
  for (const Pixel &p : indexed.table)
    out.insert(out.end(), {p[2], p[1], p[0], 0});
  result.shown = {image.width, image.height, {}};
  for (std::uint8_t i : indexed.indices)
    result.shown.pixels.push_back(indexed.table[i]);
  for (int y = image.height - 1; y >= 0; --y) {
    std::size_t start = out.size();
    for (int x = 0; x < image.width; ++x)
      out.push_back(
          indexed.indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                          static_cast<std::size_t>(x)]);
    pad_row(out, start, stride);
  }
  return result;
}
