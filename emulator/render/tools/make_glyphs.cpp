// Rasterises the seven-segment glyphs of string elements into C++ source.
//
//   korvane-make-glyphs OUT.cpp SIZE...
//
// Finds DSEG7 Classic and DSEG14 Classic through fontconfig (Debian package
// fonts-dseg). When either is missing it falls back to fontconfig's match for
// "monospace" and says so; the committed data is made from the DSEG faces.
// The output is the same bytes on every run with the same fonts.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Digits and signs from the seven-segment face, letters from the fourteen-segment one.
const std::string SevenSegment = " -.0123456789:";
const std::string FourteenSegment = "ABCDEFHKLMNORT";

std::string findFont(const char *pattern, const char *family) {
  FcPattern *query = FcNameParse(reinterpret_cast<const FcChar8 *>(pattern));
  FcConfigSubstitute(nullptr, query, FcMatchPattern);
  FcDefaultSubstitute(query);
  FcResult result;
  FcPattern *match = FcFontMatch(nullptr, query, &result);
  FcPatternDestroy(query);
  std::string path, found;
  FcChar8 *text = nullptr;
  if (match && FcPatternGetString(match, FC_FAMILY, 0, &text) == FcResultMatch)
    found = reinterpret_cast<char *>(text);
  if (match && FcPatternGetString(match, FC_FILE, 0, &text) == FcResultMatch)
    path = reinterpret_cast<char *>(text);
  if (match)
    FcPatternDestroy(match);
  if (found != family) {
    std::cerr << "korvane-make-glyphs: " << family << " not found (install fonts-dseg); "
              << "falling back to " << found << "\n";
    return findFont("monospace", found.c_str());
  }
  return path;
}

struct Raster {
  char character;
  int left, top, width, height, advance;
  std::vector<unsigned char> coverage;
};

FT_Face openFace(FT_Library library, const std::string &path, int size) {
  FT_Face face;
  if (FT_New_Face(library, path.c_str(), 0, &face) || FT_Set_Pixel_Sizes(face, 0, size)) {
    std::cerr << "korvane-make-glyphs: cannot load " << path << "\n";
    std::exit(1);
  }
  return face;
}

Raster rasterise(FT_Face face, char c, int cellAdvance) {
  // DSEG's space is narrow and its '!' is the blank cell; use that for the space.
  const FT_ULong code = c == ' ' && FT_Get_Char_Index(face, '!') ? '!' : c;
  if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_NO_HINTING)) {
    std::cerr << "korvane-make-glyphs: no glyph for '" << c << "'\n";
    std::exit(1);
  }
  const FT_GlyphSlot g = face->glyph;
  Raster r{c,
           g->bitmap_left,
           g->bitmap_top,
           static_cast<int>(g->bitmap.width),
           static_cast<int>(g->bitmap.rows),
           static_cast<int>((g->advance.x + 32) >> 6),
           {}};
  if (c == ' ')
    r.advance = cellAdvance;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x)
      r.coverage.push_back(g->bitmap.buffer[y * g->bitmap.pitch + x]);
  return r;
}

// An outlined box the size of a digit's ink, for characters outside the set.
Raster fallbackBox(const Raster &digit) {
  Raster r{'\0', digit.left, digit.top, digit.width, digit.height, digit.advance, {}};
  const int line = std::max(1, digit.height / 12);
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) {
      const bool edge = x < line || y < line || x >= r.width - line || y >= r.height - line;
      r.coverage.push_back(edge ? 255 : 0);
    }
  return r;
}

void writeFace(std::ostream &out, FT_Library library, const std::string &seven,
               const std::string &fourteen, int size, std::ostream &table) {
  FT_Face face7 = openFace(library, seven, size);
  FT_Face face14 = openFace(library, fourteen, size);
  const int ascent = static_cast<int>((face7->size->metrics.ascender + 32) >> 6);
  const int descent = static_cast<int>((-face7->size->metrics.descender + 32) >> 6);

  std::vector<Raster> rasters;
  const Raster zero = rasterise(face7, '0', 0);
  rasters.push_back(fallbackBox(zero));
  std::string all = SevenSegment + FourteenSegment;
  std::sort(all.begin(), all.end());
  for (char c : all)
    rasters.push_back(
        rasterise(FourteenSegment.find(c) != std::string::npos ? face14 : face7, c, zero.advance));
  FT_Done_Face(face7);
  FT_Done_Face(face14);

  const std::string name = "Face" + std::to_string(size);
  out << "// " << size << " pixels\n";
  out << "constexpr uint8_t " << name << "Coverage[] = {";
  size_t count = 0;
  for (const Raster &r : rasters)
    for (unsigned char v : r.coverage)
      out << (count++ % 20 == 0 ? "\n    " : " ") << static_cast<int>(v) << ",";
  if (count == 0)
    out << "0";
  out << "\n};\n";
  out << "constexpr Glyph " << name << "Glyphs[] = {\n";
  uint32_t offset = 0;
  for (const Raster &r : rasters) {
    out << "    {" << (r.character ? "'" + std::string(1, r.character) + "'" : std::string("'\\0'"))
        << ", " << r.left << ", " << r.top << ", " << r.width << ", " << r.height << ", "
        << r.advance << ", " << offset << "},\n";
    offset += static_cast<uint32_t>(r.coverage.size());
  }
  out << "};\n\n";
  table << "    {" << size << ", " << ascent << ", " << descent << ", " << name << "Glyphs, "
        << name << "Coverage},\n";
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::cerr << "usage: korvane-make-glyphs OUT.cpp SIZE...\n";
    return 2;
  }
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i)
    sizes.push_back(std::atoi(argv[i]));
  std::sort(sizes.begin(), sizes.end());

  FcInit();
  const std::string seven = findFont("DSEG7 Classic:style=Regular", "DSEG7 Classic");
  const std::string fourteen = findFont("DSEG14 Classic:style=Regular", "DSEG14 Classic");
  FcFini(); // the files are found: fontconfig's configuration is freed
  FT_Library library;
  if (FT_Init_FreeType(&library)) {
    std::cerr << "korvane-make-glyphs: cannot start FreeType\n";
    return 1;
  }

  std::ostringstream out, table;
  out << "// Generated by korvane-make-glyphs from DSEG7 Classic and DSEG14 Classic\n"
      << "// (fonts-dseg); do not edit. Regenerate with scripts/make-glyphs.\n"
      << "#include \"emulator/render/glyphs.h\"\n\n"
      << "namespace korvane {\nnamespace {\n\n";
  for (int size : sizes)
    writeFace(out, library, seven, fourteen, size, table);
  out << "constexpr GlyphFace Faces[] = {\n"
      << table.str() << "};\n\n"
      << "} // namespace\n\n"
      << "std::span<const GlyphFace> glyphFaces() { return Faces; }\n\n"
      << "} // namespace korvane\n";
  FT_Done_FreeType(library);

  std::ofstream file(argv[1], std::ios::binary);
  file << out.str();
  if (!file) {
    std::cerr << "korvane-make-glyphs: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
