// The APNG builder and file writing, the same in both builds. Each frame is
// encoded as a PNG of its own; its image data is then moved into the
// animation: IDAT chunks for the first frame, fdAT chunks for the others.
#include "emulator/render/png.h"

#include "emulator/render/png_chunks.h"

#include <cassert>
#include <fstream>

namespace korvane {
namespace {

void append_u16_be(Bytes &out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

} // namespace

void ApngBuilder::add_frame(const Bitmap &frame) {
  assert((frames_.empty() || (frame.width == width_ && frame.height == height_)) &&
         "every frame of an animation must have the size of the first");
  const Bytes png = encode_png(frame);
  Bytes data;
  for (const PngChunk &chunk : png_chunks(png)) {
    if (chunk.type == "IHDR" && frames_.empty())
      header_.assign(chunk.data.begin(), chunk.data.end());
    if (chunk.type == "IDAT")
      data.insert(data.end(), chunk.data.begin(), chunk.data.end());
  }
  width_ = frame.width;
  height_ = frame.height;
  frames_.push_back(std::move(data));
}

Bytes ApngBuilder::finish() const {
  assert(!frames_.empty() && "an animation needs at least one frame");
  Bytes out(PngSignature, PngSignature + sizeof PngSignature);
  append_png_chunk(out, "IHDR", header_);
  Bytes control;
  append_u32_be(control, static_cast<uint32_t>(frames_.size()));
  append_u32_be(control, 0); // plays for ever
  append_png_chunk(out, "acTL", control);

  uint32_t sequence = 0;
  for (size_t i = 0; i < frames_.size(); ++i) {
    Bytes frame;
    append_u32_be(frame, sequence++);
    append_u32_be(frame, static_cast<uint32_t>(width_));
    append_u32_be(frame, static_cast<uint32_t>(height_));
    append_u32_be(frame, 0); // x offset
    append_u32_be(frame, 0); // y offset
    append_u16_be(frame, delayNumerator_);
    append_u16_be(frame, delayDenominator_);
    frame.push_back(0); // dispose: none
    frame.push_back(0); // blend: source
    append_png_chunk(out, "fcTL", frame);
    if (i == 0) {
      append_png_chunk(out, "IDAT", frames_[i]);
      continue;
    }
    Bytes data;
    append_u32_be(data, sequence++);
    data.insert(data.end(), frames_[i].begin(), frames_[i].end());
    append_png_chunk(out, "fdAT", data);
  }
  append_png_chunk(out, "IEND", {});
  return out;
}

Expected<void, RenderError> write_file(const std::string &path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out)
    return Unexpected(RenderError{path + ": cannot write the file"});
  return {};
}

} // namespace korvane
