// The pairing address as a QR code (Debian's libqrencode makes it), drawn
// for a terminal and for a page.
//
//   auto qr = QrCode::encode("http://192.168.1.5:8018/pair?code=483920");
//   if (!qr) fail(qr.error());
//   std::cout << qr->terminalText(isatty(1));   // two modules a character
//   page << qr->svg();                           // an <svg> of dark squares
//
// Both drawings keep the quiet zone of QuietModules light modules around
// the code that readers need to find it.
#pragma once

#include "emulator/support/expected.h"

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The light modules around the code.
constexpr int QuietModules = 4;
// The longest text encoded: a pairing address is far shorter.
constexpr size_t MaxQrTextBytes = 1024;

class QrCode {
public:
  static Expected<QrCode, std::string> encode(std::string_view text);

  int size() const { return size_; } // modules a side, without the quiet zone
  bool dark(int x, int y) const { return modules_[static_cast<size_t>(y * size_ + x)]; }

  // Two rows of modules a line, in half blocks. With `colours`, dark on a
  // light background whatever the terminal's own colours are (ANSI); without,
  // a block is a dark module, as on a light terminal or paper.
  std::string terminalText(bool colours) const;
  // A scalable picture of the code, one unit a module, dark on white.
  std::string svg() const;

private:
  int size_ = 0;
  std::vector<bool> modules_;
};

} // namespace korvane
