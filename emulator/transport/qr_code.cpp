#include "emulator/transport/qr_code.h"

#include <qrencode.h>

#include <memory>

namespace korvane {

Expected<QrCode, std::string> QrCode::encode(std::string_view text) {
  if (text.empty() || text.size() > MaxQrTextBytes || text.find('\0') != std::string_view::npos)
    return Unexpected("a QR code holds a text of 1 to " + std::to_string(MaxQrTextBytes) +
                      " bytes without NUL");
  const std::string owned(text);
  const std::unique_ptr<QRcode, void (*)(QRcode *)> encoded(
      QRcode_encodeString8bit(owned.c_str(), 0, QR_ECLEVEL_M), QRcode_free);
  if (!encoded)
    return Unexpected(std::string("the QR code cannot be made: libqrencode refused the text"));
  QrCode code;
  code.size_ = encoded->width;
  code.modules_.resize(static_cast<size_t>(code.size_) * code.size_);
  for (size_t i = 0; i < code.modules_.size(); ++i)
    code.modules_[i] = (encoded->data[i] & 1) != 0; // the low bit: dark
  return code;
}

std::string QrCode::terminalText(bool colours) const {
  // The quiet zone included; outside the code every module is light.
  const auto darkAt = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < size_ && y < size_ && dark(x, y);
  };
  // Cells by (top dark, bottom dark). With colours the blocks are drawn
  // black on white: a block marks dark modules. Without, the same.
  static constexpr std::string_view Cells[2][2] = {{" ", "\u2584"}, {"\u2580", "\u2588"}};
  std::string text;
  for (int y = -QuietModules; y < size_ + QuietModules; y += 2) {
    if (colours)
      text += "\x1b[30;107m";
    for (int x = -QuietModules; x < size_ + QuietModules; ++x)
      text += Cells[darkAt(x, y)][darkAt(x, y + 1)];
    if (colours)
      text += "\x1b[0m";
    text += '\n';
  }
  return text;
}

std::string QrCode::svg() const {
  const int side = size_ + 2 * QuietModules;
  std::string path;
  for (int y = 0; y < size_; ++y)
    for (int x = 0; x < size_; ++x)
      if (dark(x, y))
        path += "M" + std::to_string(x + QuietModules) + " " + std::to_string(y + QuietModules) +
                "h1v1h-1z";
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + std::to_string(side) + " " +
         std::to_string(side) +
         "\" shape-rendering=\"crispEdges\"><rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>"
         "<path fill=\"#000\" d=\"" +
         path + "\"/></svg>";
}

} // namespace korvane
