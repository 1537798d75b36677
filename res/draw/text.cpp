#include "text.h"

#include <cmath>
#include <stdexcept>

#include <ft2build.h>
#include FT_FREETYPE_H

struct Typeface::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;

  ~Impl() {
    if (face)
      FT_Done_Face(face);
    if (library)
      FT_Done_FreeType(library);
  }

  void set_size(int size) const {
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0)
      throw std::runtime_error("cannot set font size");
  }

  FT_GlyphSlot load(char c, bool render) const {
    FT_Int32 flags = render ? FT_LOAD_RENDER : FT_LOAD_DEFAULT;
    if (FT_Load_Char(face, static_cast<unsigned char>(c), flags) != 0)
      throw std::runtime_error(std::string("cannot load glyph ") + c);
    return face->glyph;
  }
};

Typeface::Typeface(const std::string &path) : impl_(std::make_unique<Impl>()) {
  if (FT_Init_FreeType(&impl_->library) != 0 ||
      FT_New_Face(impl_->library, path.c_str(), 0, &impl_->face) != 0)
    throw std::runtime_error("cannot open font " + path);
}

Typeface::~Typeface() = default;

int Typeface::width(std::string_view text, int size) const {
  impl_->set_size(size);
  long advance = 0;
  for (char c : text)
    advance += impl_->load(c, false)->advance.x;
  return static_cast<int>(advance >> 6);
}

void Typeface::draw(Canvas &canvas, std::string_view text, int size, double x, double y,
                    Align align, Rgb colour) const {
  int w = width(text, size);
  double start = align == Align::Left ? x : align == Align::Centre ? x - w / 2.0 : x - w;
  long pen = std::lround(start) * 64;
  int baseline = static_cast<int>(std::lround(y));
  impl_->set_size(size);
  for (char c : text) {
    FT_GlyphSlot g = impl_->load(c, true);
    const FT_Bitmap &bm = g->bitmap;
    int left = static_cast<int>(pen >> 6) + g->bitmap_left;
    int top = baseline - g->bitmap_top;
    for (unsigned row = 0; row < bm.rows; ++row) {
      for (unsigned col = 0; col < bm.width; ++col) {
        unsigned char value = bm.buffer[row * static_cast<unsigned>(bm.pitch) + col];
        canvas.blend(left + static_cast<int>(col), top + static_cast<int>(row), colour,
                     value / 255.0);
      }
    }
    pen += g->advance.x;
  }
}

void Typeface::draw_centred(Canvas &canvas, std::string_view text, int size, double cx, double cy,
                            Rgb colour) const {
  impl_->set_size(size);
  double cap = static_cast<double>(impl_->load('H', false)->metrics.height) / 64.0;
  draw(canvas, text, size, cx, cy + cap / 2.0, Align::Centre, colour);
}
