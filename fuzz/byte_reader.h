// Turns a fuzzer's bytes into the values a harness acts on. Reads past the
// end give zeros, so every input, however short, is a whole program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace korvane::fuzz {

class ByteReader {
public:
  ByteReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

  bool done() const { return at_ >= size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // One of n choices (n from 1).
  size_t pick(size_t n) { return byte() % n; }

  // sizeof(T) bytes as they are: any bit pattern of a double or an integer.
  template <typename T> T raw() {
    uint8_t bytes[sizeof(T)];
    for (uint8_t &b : bytes)
      b = byte();
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }

  // Everything not read yet.
  std::string_view rest() {
    const auto text = std::string_view(reinterpret_cast<const char *>(data_) + at_, size_ - at_);
    at_ = size_;
    return text;
  }

private:
  const uint8_t *data_;
  size_t size_;
  size_t at_ = 0;
};

} // namespace korvane::fuzz
