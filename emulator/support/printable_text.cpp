#include "emulator/support/printable_text.h"

namespace korvane {

std::string printableText(std::string_view text, size_t limit) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string out;
  for (const char c : text.substr(0, limit)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f)
      out += c;
    else {
      out += "\\x";
      out += Hex[byte >> 4];
      out += Hex[byte & 0xF];
    }
  }
  if (text.size() > limit)
    out += "...";
  return out;
}

} // namespace korvane
