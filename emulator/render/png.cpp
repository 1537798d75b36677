// PNG encoding, the same code in both builds so that the same picture gives
// the same bytes: the rows unfiltered (filter type 0), deflated by zlib at its
// default level, in one IDAT chunk. The gauges' flat artwork packs as small
// as with per-row filters, in a third of the time; a 4096 x 4096 frame in the
// unoptimised sanitizer build takes seconds, not minutes.
#include "emulator/render/png.h"

#include "emulator/render/png_chunks.h"

#include <zlib.h>

namespace korvane {

static_assert(sizeof(Rgb) == 3, "a Bitmap row is packed RGB, as PNG stores it");

namespace {

// Deflates rows as they come, so that neither the whole unpacked picture nor
// a buffer of the most its packing could take is ever held.
class Deflater {
public:
  Deflater() { ok_ = deflateInit(&z_, Z_DEFAULT_COMPRESSION) == Z_OK; }
  ~Deflater() { deflateEnd(&z_); }
  Deflater(const Deflater &) = delete;
  Deflater &operator=(const Deflater &) = delete;

  void add(const uint8_t *data, size_t size) { run(data, size, Z_NO_FLUSH); }
  // What was added, packed; empty when zlib failed.
  Bytes finish() {
    run(nullptr, 0, Z_FINISH);
    return ok_ ? std::move(packed_) : Bytes{};
  }

private:
  static constexpr size_t Chunk = 64 << 10;
  void run(const uint8_t *data, size_t size, int flush) {
    z_.next_in = const_cast<Bytef *>(data);
    z_.avail_in = static_cast<uInt>(size);
    while (ok_) {
      z_.next_out = out_.data();
      z_.avail_out = static_cast<uInt>(out_.size());
      const int result = deflate(&z_, flush);
      packed_.insert(packed_.end(), out_.data(), z_.next_out);
      if (result == Z_STREAM_ERROR)
        ok_ = false;
      // Without Z_FINISH, room left over means all the input was taken.
      if (flush == Z_FINISH ? result == Z_STREAM_END : z_.avail_out != 0)
        return;
    }
  }
  z_stream z_{};
  bool ok_ = false;
  Bytes out_ = Bytes(Chunk); // deflate's output, before it joins packed_
  Bytes packed_;
};

} // namespace

Bytes encodePng(const Bitmap &picture) {
  const size_t rowSize = static_cast<size_t>(picture.width) * sizeof(Rgb);
  Deflater deflater;
  for (int y = 0; y < picture.height; ++y) {
    constexpr uint8_t FilterNone = 0;
    deflater.add(&FilterNone, 1);
    deflater.add(reinterpret_cast<const uint8_t *>(picture.pixels.data()) + rowSize * y, rowSize);
  }
  const Bytes packed = deflater.finish();
  if (packed.empty())
    return {};

  Bytes header;
  appendBigEndian32(header, static_cast<uint32_t>(picture.width));
  appendBigEndian32(header, static_cast<uint32_t>(picture.height));
  header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, filter set 0, no interlace
  Bytes out(PngSignature, PngSignature + sizeof PngSignature);
  appendPngChunk(out, "IHDR", header);
  appendPngChunk(out, "IDAT", packed);
  appendPngChunk(out, "IEND", {});
  return out;
}

} // namespace korvane
