#include "emulator/transport/qr_code.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvane {
namespace {

// A finder pattern: a dark 7 x 7 ring, a light ring inside, a dark 3 x 3 core.
bool finderAt(const QrCode &qr, int left, int top) {
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x) {
      const int ring = std::max(std::abs(x - 3), std::abs(y - 3));
      if (qr.dark(left + x, top + y) != (ring != 2))
        return false;
    }
  return true;
}

TEST(QrCode, APairingAddressHasAVersionsSizeAndItsThreeFinders) {
  auto qr = QrCode::encode("http://192.168.100.200:8018/pair?code=483920");
  ASSERT_TRUE(qr) << qr.error();
  EXPECT_EQ((qr->size() - 21) % 4, 0) << qr->size(); // 21 modules for version 1, 4 more each
  EXPECT_GE(qr->size(), 29);                         // 44 bytes at level M need version 3 or more
  EXPECT_TRUE(finderAt(*qr, 0, 0));
  EXPECT_TRUE(finderAt(*qr, qr->size() - 7, 0));
  EXPECT_TRUE(finderAt(*qr, 0, qr->size() - 7));
  EXPECT_FALSE(finderAt(*qr, qr->size() - 7, qr->size() - 7));
}

TEST(QrCode, TheTerminalAndThePictureShowTheSameModules) {
  auto qr = QrCode::encode("http://127.0.0.2:5000/pair?code=000111");
  ASSERT_TRUE(qr);
  const int side = qr->size() + 2 * QuietModules;
  const std::string plain = qr->terminalText(false);
  std::vector<std::string> lines;
  for (size_t at = 0; at < plain.size();) {
    const size_t end = plain.find('\n', at);
    lines.push_back(plain.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), static_cast<size_t>((side + 1) / 2));
  // Read the modules back from the half blocks.
  int dark = 0;
  for (int y = 0; y < qr->size(); ++y)
    for (int x = 0; x < qr->size(); ++x) {
      const int row = (y + QuietModules) / 2;
      const bool top = (y + QuietModules) % 2 == 0;
      // Each cell is one UTF-8 character of 1 (space) or 3 bytes.
      std::string_view line = lines[static_cast<size_t>(row)];
      for (int skip = 0; skip < x + QuietModules; ++skip)
        line.remove_prefix(line.front() == ' ' ? 1 : 3);
      const std::string_view cell = line.substr(0, line.front() == ' ' ? 1 : 3);
      const bool shown = cell == "\u2588" || cell == (top ? "\u2580" : "\u2584");
      ASSERT_EQ(shown, qr->dark(x, y)) << "module " << x << "," << y;
      dark += qr->dark(x, y);
    }
  const std::string svg = qr->svg();
  size_t squares = 0;
  for (size_t at = svg.find("h1v1"); at != std::string::npos; at = svg.find("h1v1", at + 1))
    ++squares;
  EXPECT_EQ(squares, static_cast<size_t>(dark));
  EXPECT_NE(svg.find("viewBox=\"0 0 " + std::to_string(side) + " " + std::to_string(side)),
            std::string::npos);
  // With colours, the same lines between the escapes that set and reset them.
  const std::string coloured = qr->terminalText(true);
  EXPECT_EQ(coloured.find("\x1b[30;107m"), 0u);
  EXPECT_NE(coloured.find(lines[3]), std::string::npos);
}

TEST(QrCode, RefusesTextsItCannotHold) {
  for (const std::string &text :
       {std::string(), std::string(MaxQrTextBytes + 1, 'a'), std::string("a\0b", 3)})
    EXPECT_FALSE(QrCode::encode(text)) << text.size();
  EXPECT_TRUE(QrCode::encode(std::string(MaxQrTextBytes, 'a')));
}

} // namespace
} // namespace korvane
