// Bounds-checked little-endian reads from a byte buffer: every read names its
// offset and gives nothing when the value does not lie wholly inside.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace korvane {

class ByteReader {
public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t size() const { return bytes_.size(); }
  bool holds(uint64_t offset, uint64_t count) const {
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }
  std::optional<uint8_t> u8(uint64_t offset) const {
    if (!holds(offset, 1))
      return std::nullopt;
    return bytes_[offset];
  }
  std::optional<uint16_t> u16(uint64_t offset) const {
    if (!holds(offset, 2))
      return std::nullopt;
    return static_cast<uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
  }
  std::optional<uint32_t> u32(uint64_t offset) const {
    if (!holds(offset, 4))
      return std::nullopt;
    return static_cast<uint32_t>(bytes_[offset]) | static_cast<uint32_t>(bytes_[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes_[offset + 2]) << 16 |
           static_cast<uint32_t>(bytes_[offset + 3]) << 24;
  }
  std::optional<int32_t> i32(uint64_t offset) const {
    const auto v = u32(offset);
    if (!v)
      return std::nullopt;
    return static_cast<int32_t>(*v);
  }

private:
  std::span<const uint8_t> bytes_;
};

} // namespace korvane
