#include "contact_sheet.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

#include "parts.h"
#include "seven_segment.h"

namespace {

constexpr int kSheetWidth = 1860;
constexpr int kMargin = 18;
constexpr int kLabelHeight = 20;
constexpr Rgb kSheetBackground{118, 120, 126};
constexpr Rgb kLabel{255, 255, 255};

// One picture drawn over a faceplate the way the host draws it: pure black
// pixels are left out, and a strip shows one cell through its mask (the
// picture numbered one higher).
struct Layer {
  int number;
  int x, y;
  int cell; // strip cell shown; -1 for an icon
};

// A string element's text. The fuel computer's read-outs are drawn in the
// segment face and cells the renderer lays them out in, at readout_size
// pixels, so that the preview shows whether they land on their painted digit
// positions; 0 draws the legend face instead.
struct SampleText {
  int x, y, width, height;
  const char *text;
  Rgb colour;
  int readout_size;
};

struct Preview {
  const char *title;
  int base;
  std::vector<Layer> layers;
  std::vector<SampleText> texts;
};

constexpr Rgb kAmber{208, 96, 0};
constexpr Rgb kFuelRed{255, 0, 48};

const std::vector<Preview> &previews() {
  static const std::vector<Preview> list = {
      {"transponder: code 1200, ON, reply lamp lit",
       272,
       {{273, 335, 40, 1},
        {273, 478, 40, 2},
        {273, 624, 40, 0},
        {273, 771, 40, 0},
        {275, 194, 0, -1},
        {279, 0, 0, -1}},
       {}},
      {"COM 123.45, NAV 108.50",
       294,
       {{310, 41, 52, 2},
        {305, 161, 52, 3},
        {305, 234, 52, 4},
        {305, 285, 52, 5},
        {310, 482, 52, 0},
        {305, 602, 52, 8},
        {305, 676, 52, 5},
        {305, 727, 52, 0}},
       {}},
      {"DME on, NAV 1",
       312,
       {{314, 376, 33, -1}, {317, 365, 77, -1}},
       {{20, 25, 126, 35, "120", kAmber, 0}, {150, 25, 144, 35, "12.5 NM", kAmber, 0}}},
      {"ADF 1750.5", 330, {}, {{120, 20, 120, 40, "1750.5", kAmber, 0}}},
      {"middle marker lit", 282, {{284, 47, 17, -1}}, {}},
      {"fuel computer: H.M., STEP pressed",
       309,
       {{322, 94, 261, -1}, {327, 100, 328, -1}, {326, 245, 328, -1}},
       {{140, 90, 160, 60, "12.5", kFuelRed, 49}, {100, 170, 200, 60, " 3.45", kFuelRed, 49}}},
  };
  return list;
}

bool is_black(const Pixel &p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; }

Rgb rgb(const Pixel &p) { return {double(p[0]), double(p[1]), double(p[2])}; }

void paste(Canvas &sheet, const Image &image, int left, int top) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      sheet.blend(left + x, top + y, rgb(image.at(x, y)), 1.0);
}

Image compose(const Preview &preview, const std::map<int, const Image *> &by_number,
              const Fonts &fonts) {
  const Image &base = *by_number.at(preview.base);
  Canvas canvas(base.width, base.height, Rgb{0, 0, 0});
  paste(canvas, base, 0, 0);
  for (const Layer &layer : preview.layers) {
    const Image &art = *by_number.at(layer.number);
    const Image *mask = layer.cell >= 0 ? by_number.at(layer.number + 1) : nullptr;
    const int w = mask ? mask->width : art.width;
    const int h = mask ? mask->height : art.height;
    const int offset = mask ? layer.cell * h : 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const Pixel &p = art.at(x, y + offset);
        if (is_black(p) || (mask && is_black(mask->at(x, y))))
          continue;
        canvas.blend(layer.x + x, layer.y + y, rgb(p), 1.0);
      }
    }
  }
  for (const SampleText &t : preview.texts) {
    if (t.readout_size == 0) {
      fonts.bold.draw_centred(canvas, t.text, t.height * 6 / 10, t.x + t.width / 2.0,
                              t.y + t.height / 2.0, t.colour);
      continue;
    }
    const std::string_view text = t.text;
    const readout::Layout layout =
        readout::centred(t.x, t.y, t.width, t.height, text, t.readout_size);
    for (std::size_t i = 0; i < text.size(); ++i)
      readout::draw_char(canvas, text[i], layout.pens[i], layout.baseline, t.readout_size, t.colour,
                         1.0);
  }
  return stored_image(canvas);
}

struct Tile {
  std::string label;
  const Image *image;
};

// Lays the tiles out in rows, left to right, within the columns from left to
// right, starting at top; returns the height used.
int lay_out(Canvas *sheet, const std::vector<Tile> &tiles, int left, int right, int top,
            const Fonts &fonts) {
  int x = left, y = top, row_height = 0;
  for (const Tile &tile : tiles) {
    const int w = std::max(tile.image->width, fonts.regular.width(tile.label, 13));
    if (x + w > right && x > left) {
      x = left;
      y += row_height + kMargin;
      row_height = 0;
    }
    if (sheet) {
      fonts.regular.draw(*sheet, tile.label, 13, x, y + 14, Align::Left, kLabel);
      paste(*sheet, *tile.image, x, y + kLabelHeight);
    }
    row_height = std::max(row_height, tile.image->height + kLabelHeight);
    x += w + kMargin;
  }
  return y + row_height + kMargin - top;
}

// Strips and masks are tall and narrow; they get a column of their own.
bool is_strip_or_mask(const Picture &p) {
  for (const Picture &strip : catalogue())
    if (p.number == strip.number + 1 && strip.height == 10 * p.height)
      return true;
  for (const Picture &mask : catalogue())
    if (mask.number == p.number + 1 && p.height == 10 * mask.height)
      return true;
  return false;
}

std::string describe(const Picture &p) {
  std::string format = p.format.depth == 24
                           ? std::string("24-bit")
                           : "8-bit, " + std::to_string(p.format.entries) + " colours";
  return std::to_string(p.number) + "  " + std::to_string(p.width) + " x " +
         std::to_string(p.height) + ", " + format;
}

} // namespace

Image make_contact_sheet(const std::vector<StoredPicture> &pictures, const Fonts &fonts) {
  std::map<int, const Image *> by_number;
  std::vector<Tile> strip_tiles, other_tiles;
  for (const StoredPicture &s : pictures) {
    by_number[s.picture->number] = &s.shown;
    (is_strip_or_mask(*s.picture) ? strip_tiles : other_tiles)
        .push_back({describe(*s.picture), &s.shown});
  }
  std::vector<Image> composed;
  for (const Preview &preview : previews())
    composed.push_back(compose(preview, by_number, fonts));
  std::vector<Tile> preview_tiles;
  for (std::size_t i = 0; i < composed.size(); ++i)
    preview_tiles.push_back(
        {std::string("as drawn by the host: ") + previews()[i].title, &composed[i]});

  const int heading = 34, strip_column = 560, right = kSheetWidth - kMargin;
  // Draws everything when sheet is set; measures only when it is null.
  auto draw = [&](Canvas *sheet) {
    const int stored_height =
        std::max(lay_out(sheet, strip_tiles, kMargin, strip_column, heading, fonts),
                 lay_out(sheet, other_tiles, strip_column, right, heading, fonts));
    const int preview_top = heading + stored_height + heading;
    if (sheet) {
      fonts.bold.draw(*sheet, "Korvane bitmaps, as stored (pure black is see-through)", 18, kMargin,
                      24, Align::Left, kLabel);
      fonts.bold.draw(*sheet, "Gauges composed from them", 18, kMargin, preview_top - 10,
                      Align::Left, kLabel);
    }
    return preview_top + lay_out(sheet, preview_tiles, kMargin, right, preview_top, fonts);
  };
  Canvas sheet(kSheetWidth, draw(nullptr), kSheetBackground);
  draw(&sheet);
  return stored_image(sheet);
}
