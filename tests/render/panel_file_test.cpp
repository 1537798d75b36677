// A panel.cfg in UTF-16 with a byte-order mark reads as its text and is
// written back to the same bytes; UTF-16 that does not decode is an error
// that names the encoding.
#include "emulator/panel/panel_file.h"

#include "emulator/panel/panel_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace korvane {
namespace {

// The text as UTF-16 bytes, with a byte-order mark.
std::string utf16(std::u16string_view text, bool big) {
  std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t c : text) {
    const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
    out.push_back(big ? high : low);
    out.push_back(big ? low : high);
  }
  return out;
}

TEST(PanelFile, Utf16IsReadAsItsTextAndWrittenBackAsItWas) {
  const std::u16string panel = u"// Cockpit \u00e9\u00e8 \u2014 \U0001F6E9\r\n"
                               u"[Window00]\r\n"
                               u"gauge00=Korvane!RadioDME, 0, 0 ; \u65e5\u672c\r\n";
  for (const bool big : {false, true}) {
    const std::string bytes = utf16(panel, big);
    auto file = decodePanelFile(bytes, "panel.cfg");
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->encoding,
              big ? PanelEncoding::Utf16BigEndian : PanelEncoding::Utf16LittleEndian);
    EXPECT_TRUE(file->text.starts_with("\xEF\xBB\xBF// Cockpit \xC3\xA9\xC3\xA8 \xE2\x80\x94 "
                                       "\xF0\x9F\x9B\xA9\r\n"))
        << file->text;
    auto config = parsePanelConfig(file->text, "panel.cfg");
    ASSERT_TRUE(config) << config.error().message();
    EXPECT_EQ(config->windows.at(0).gauges.at(0).gauge, "RadioDME");
    EXPECT_EQ(encodePanelText(file->text, file->encoding), bytes);
  }
  // Bytes of any other kind stay bytes, both ways.
  const std::string ansi = "[Window00]\r\n// \xE9t\xE9\r\n";
  auto file = decodePanelFile(ansi, "panel.cfg");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->encoding, PanelEncoding::Bytes);
  EXPECT_EQ(file->text, ansi);
  EXPECT_EQ(encodePanelText(ansi, PanelEncoding::Bytes), ansi);
}

TEST(PanelFile, Utf16ThatDoesNotDecodeIsNamed) {
  struct Case {
    std::string bytes;
    const char *error;
  };
  const Case cases[] = {
      {utf16(u"[Window00]", false) + "x",
       "p.cfg: the file is UTF-16 (little-endian), cut short in the middle of a character at "
       "byte 22: save it again as UTF-8 or UTF-16"},
      {utf16(u"[W", true) + std::string("\xDC\x00", 2),
       "p.cfg: the file is UTF-16 (big-endian), with half a character at byte 6: save it again "
       "as UTF-8 or UTF-16"},
      {utf16(u"[W", false) + std::string("\x00\xD8[\x00", 4),
       "p.cfg: the file is UTF-16 (little-endian), with half a character at byte 6: save it "
       "again as UTF-8 or UTF-16"},
      {utf16(u"[W", false) + std::string("\x00\xD8", 2),
       "p.cfg: the file is UTF-16 (little-endian), with half a character at byte 6: save it "
       "again as UTF-8 or UTF-16"},
  };
  for (const Case &c : cases) {
    const auto file = decodePanelFile(c.bytes, "p.cfg");
    ASSERT_FALSE(file) << c.error;
    EXPECT_EQ(file.error(), c.error);
  }
}

} // namespace
} // namespace korvane

namespace korvane {
namespace {

// A panel.cfg that takes another aircraft's panel leads to that panel,
// found without regard to case and named as the first was (relative stays
// relative); one that leads nowhere says where it looked.
TEST(PanelFile, AnAliasNamesThePanelOfAnotherAircraft) {
  namespace fs = std::filesystem;
  const fs::path airplanes =
      fs::temp_directory_path() /
      ("korvane-alias-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::create_directories(airplanes / "Trainer" / "panel");
  fs::create_directories(airplanes / "Cub" / "Panel");
  std::ofstream(airplanes / "Cub" / "Panel" / "panel.cfg") << "[Window00]\n";
  const fs::path trainer = airplanes / "Trainer" / "panel" / "panel.cfg";
  const struct {
    const char *text;
    std::string found; // the path, an error's start, or "-" for none
  } cases[] = {
      {"[fltsim]\r\nalias=Cub\\panel\r\n", (airplanes / "Cub" / "Panel" / "panel.cfg").string()},
      {"// by the maker\n[FLTSIM] ; shared\n Alias = cub/PANEL  // the Cub's\n",
       (airplanes / "Cub" / "Panel" / "panel.cfg").string()},
      {"[fltsim]\nalias=Piper\\panel\n",
       trainer.string() + " is no panel of its own but an [fltsim] alias=Piper\\panel: "},
      {"[fltsim]\nalias=..\\..\\panel\n",
       trainer.string() + " is no panel of its own but an [fltsim] alias=..\\..\\panel, which "
                          "names no folder of aircraft"},
      {"[fltsim]\nalias=Cub\\panel\n[Window00]\ngauge00=Korvane!RadioDME, 0, 0\n", "-"},
      {"[fltsim]\ntitle=Trainer\n", "-"},
  };
  for (const auto &c : cases) {
    const auto alias = panelAlias(c.text, trainer);
    if (c.found == "-") {
      EXPECT_FALSE(alias) << c.text;
    } else if (!alias) {
      ADD_FAILURE() << "no alias read in " << c.text;
    } else if (*alias) {
      EXPECT_EQ((*alias)->string(), c.found) << c.text;
    } else {
      EXPECT_EQ(alias->error().rfind(c.found, 0), 0u) << alias->error();
    }
  }
  // A panel named relative to the current folder leads to one named so too.
  const fs::path relative = fs::relative(trainer);
  const auto found = panelAlias("[fltsim]\nalias=Cub\\panel\n", relative);
  ASSERT_TRUE(found && *found) << relative;
  EXPECT_EQ((*found)->generic_string(),
            (fs::relative(airplanes) / "Cub" / "Panel" / "panel.cfg").generic_string());
  fs::remove_all(airplanes);
}

} // namespace
} // namespace korvane
