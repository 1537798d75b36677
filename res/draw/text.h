// Legends: text rendered with FreeType's anti-aliased glyph images.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "canvas.h"

enum class Align { Left, Centre, Right };

class Typeface {
public:
  explicit Typeface(const std::string &path); // throws std::runtime_error
  ~Typeface();
  Typeface(const Typeface &) = delete;
  Typeface &operator=(const Typeface &) = delete;

  // Width in pixels of the text at the given pixel size.
  int width(std::string_view text, int size) const;

  // Draws the text with its baseline at y, aligned horizontally at x.
  void draw(Canvas &canvas, std::string_view text, int size, double x, double y, Align align,
            Rgb colour) const;

  // Draws the text so that its capital letters are centred vertically on cy.
  void draw_centred(Canvas &canvas, std::string_view text, int size, double cx, double cy,
                    Rgb colour) const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The two faces every picture uses.
struct Fonts {
  const Typeface &regular;
  const Typeface &bold;
};
