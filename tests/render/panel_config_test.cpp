// Reading panel.cfg layouts: windows, textures, titles, the text forms real
// files use, other modules' lines kept whatever they hold, where each gauge
// line stands in the file, and every malformed Korvane line as text.
#include "emulator/panel/panel_config.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(PanelConfig, WindowsTexturesTitlesAndGauges) {
  const char *text = "// a panel\n"
                     "[Version]\nMajor=1\n"
                     "[Window Titles]\nWindow00=Radio Stack\nwindow01=Fuel\n"
                     "[Window00]\r\n"
                     "size_mm=600, 1033\r\n"
                     "position=2\nvisible=0\nbackground_color=1,2,3\nident=STACK\n"
                     "gauge00=Korvane!RadioAudio, 0, 0, 600   // the audio panel\n"
                     "gauge01=korvane!RadioDME,10,-5\n"
                     "gauge02=KORVANE!FuelFlow, 1, 2, 30, 40\n"
                     "[VCockpit01]\nsize_mm=1024,512\npixel_size=512,256\ntexture=$Stack\n"
                     "gauge00=Korvane!RadioTrans, 0, 0\n"
                     "[WINDOW01]\nsize_mm=205\nfile=fuel.bmp\nfile_1024=fuel_1024.bmp\n";
  auto panel = parsePanelConfig(text, "p.cfg");
  ASSERT_TRUE(panel) << panel.error().message();
  ASSERT_EQ(panel->windows.size(), 3u);
  const PanelWindow &w = panel->windows[0];
  EXPECT_EQ(w.name, "Window00");
  EXPECT_FALSE(w.isTexture());
  EXPECT_EQ(w.title, "Radio Stack");
  EXPECT_EQ(w.line, 7);
  EXPECT_EQ(w.sizeMmWidth, 600);
  EXPECT_EQ(w.sizeMmHeight, 1033);
  EXPECT_EQ(w.position, 2);
  EXPECT_FALSE(w.visible);
  EXPECT_EQ(w.ident, "STACK");
  EXPECT_EQ(w.background, (Rgb{1, 2, 3}));
  EXPECT_EQ(w.keys.size(), 5u);
  ASSERT_EQ(w.gauges.size(), 3u);
  EXPECT_EQ(w.gauges[0].gauge, "RadioAudio");
  EXPECT_EQ(w.gauges[0].line, 13);
  EXPECT_EQ(w.gauges[0].width, 600);
  EXPECT_FALSE(w.gauges[0].height);
  EXPECT_EQ(w.gauges[1].x, 10);
  EXPECT_EQ(w.gauges[1].y, -5);
  EXPECT_FALSE(w.gauges[1].width);
  EXPECT_EQ(w.gauges[2].width, 30);
  EXPECT_EQ(w.gauges[2].height, 40);
  const PanelWindow &vc = panel->windows[1];
  EXPECT_TRUE(vc.isTexture());
  EXPECT_EQ(vc.sizeMmWidth, 1024);
  EXPECT_EQ(vc.pixelSizeWidth, 512);
  EXPECT_EQ(vc.pixelSizeHeight, 256);
  EXPECT_EQ(vc.texture, "$Stack");
  EXPECT_EQ(vc.gauges.size(), 1u);
  const PanelWindow &fuel = panel->windows[2];
  EXPECT_EQ(fuel.name, "WINDOW01");
  EXPECT_EQ(fuel.title, "Fuel");
  EXPECT_EQ(fuel.sizeMmWidth, 205);
  EXPECT_FALSE(fuel.sizeMmHeight);
  EXPECT_EQ(fuel.bitmap, "fuel_1024.bmp");
  EXPECT_EQ(panel->find("window01"), &panel->windows[2]);
  EXPECT_TRUE(panel->warnings.empty());
}

// The forms real files carry, each read as the same gauge.
TEST(PanelConfig, TextFormsOfRealFiles) {
  const struct {
    const char *text;
    int x, y;
    std::optional<int> width, height;
    std::optional<std::string> parameter;
  } cases[] = {
      {"\xEF\xBB\xBF[Window00]\nsize_mm=9,9\ngauge00=Korvane!RadioDME, 1, 2\n", 1, 2, {}, {}, {}},
      {"[window00]\r\nSIZE_MM = 9,9\r\nGauge00\t=\tKorvane!RadioDME,\t1 ,2\r\n", 1, 2, {}, {}, {}},
      {"[Window00]\rsize_mm=9,9\rgauge00=Korvane!RadioDME,1,2\r", 1, 2, {}, {}, {}},
      {"  [ Window00 ]  \nsize_mm=9,9\n  gauge00=Korvane!RadioDME,1,2,30 ; left\n",
       1,
       2,
       30,
       {},
       {}},
      {"[Vcockpit01]\nBackground_color=0,0,0\ngauge00=Korvane!RadioDME,1,2,30,// x\n",
       1,
       2,
       30,
       {},
       {}},
      {"[Window00]\nbackground_color=16,16,16,\ngauge00=Korvane!RadioDME,1,2\n", 1, 2, {}, {}, {}},
      {"[Window00]\ngauge00=Korvane!RadioDME, 1, 2, , 40\n", 1, 2, {}, 40, {}},
      {"[Window00]\ngauge00=Korvane!RadioDME, 1, 2, 30, , CP\n", 1, 2, 30, {}, "CP"},
      {"[Window00]\ngauge00=Korvane!RadioDME, +1, 2, 30, 40, a, b\n", 1, 2, 30, 40, "a, b"},
      {"[Window00]\ngauge00 = Korvane ! RadioDME , 1 , 2 , 30 , 40 , \n", 1, 2, 30, 40, {}},
      {"[Window00]\ngauge7=Korvane!RadioDME,1,2\n", 1, 2, {}, {}, {}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto &c = cases[i];
    auto panel = parsePanelConfig(c.text, "p.cfg");
    ASSERT_TRUE(panel) << "case " << i << ": " << panel.error().message();
    ASSERT_EQ(panel->windows.size(), 1u) << "case " << i;
    ASSERT_EQ(panel->windows[0].gauges.size(), 1u) << "case " << i;
    const PanelGauge &g = panel->windows[0].gauges[0];
    EXPECT_TRUE(g.korvane) << "case " << i;
    EXPECT_EQ(g.gauge, "RadioDME") << "case " << i;
    EXPECT_EQ(g.x, c.x) << "case " << i;
    EXPECT_EQ(g.y, c.y) << "case " << i;
    EXPECT_EQ(g.width, c.width) << "case " << i;
    EXPECT_EQ(g.height, c.height) << "case " << i;
    EXPECT_EQ(g.parameter, c.parameter) << "case " << i;
    EXPECT_TRUE(panel->warnings.empty()) << "case " << i << ": " << panel->warnings[0].message();
  }
}

TEST(PanelConfig, OtherModulesLinesAreKeptAndSkippedWithAWarning) {
  const char *text = "[Window00]\nsize_mm=10,10\n"
                     "gauge00=Other!Eicas, 776,29,203,212,CP\n"
                     "gauge01=Other!Pfd, 10, 10, 221,,FO\n"
                     "gauge02=Other!Clock, 1, 2,\n"
                     "gauge03=Other!Blank, 0,0,0,0\n"
                     "gauge04=Other!Odd, x, -, 1.5, 0x10, 1, 2, 3\n"
                     "htmlgauge00=Html/Pfd.html, 0, 0, 100, 100\n"
                     "gauge05=OldGauge, 5, 6\n"
                     "gauge06=Korvane!RadioDME, 0, 0\n";
  auto panel = parsePanelConfig(text, "p.cfg");
  ASSERT_TRUE(panel) << panel.error().message();
  const auto &g = panel->windows[0].gauges;
  ASSERT_EQ(g.size(), 8u);
  EXPECT_EQ(g[0].module, "Other");
  EXPECT_EQ(g[0].gauge, "Eicas");
  EXPECT_EQ(g[0].x, 776);
  EXPECT_EQ(g[0].height, 212);
  EXPECT_EQ(g[0].parameter, "CP");
  EXPECT_EQ(g[1].widthText, "221");
  EXPECT_EQ(g[1].heightText, "");
  EXPECT_FALSE(g[1].height);
  EXPECT_EQ(g[1].parameter, "FO");
  EXPECT_EQ(g[3].width, 0);
  EXPECT_EQ(g[4].xText, "x");
  EXPECT_EQ(g[4].widthText, "1.5");
  EXPECT_FALSE(g[4].width);
  EXPECT_EQ(g[4].parameter, "1, 2, 3");
  EXPECT_EQ(g[5].key, "htmlgauge00");
  EXPECT_EQ(g[5].module, "");
  EXPECT_EQ(g[5].gauge, "Html/Pfd.html");
  EXPECT_EQ(g[6].gauge, "OldGauge");
  for (size_t i = 0; i < 7; ++i)
    EXPECT_FALSE(g[i].korvane) << i;
  EXPECT_TRUE(g[7].korvane);
  ASSERT_EQ(panel->warnings.size(), 7u);
  EXPECT_EQ(panel->warnings[0].message(),
            "p.cfg:3: gauge Other!Eicas skipped: module 'Other' is not Korvane");
  EXPECT_EQ(panel->warnings[5].message(),
            "p.cfg:8: gauge Html/Pfd.html skipped: not a gauge of a module");
}

// Each gauge line says where it stands, for tools that rewrite the file
// and keep every other byte.
TEST(PanelConfig, GaugeLinesKnowTheirBytes) {
  const std::string text = "\xEF\xBB\xBF[Window00]\r\n"
                           "size_mm=10,10\r\n"
                           "  gauge07 =  Korvane!RadioDME, 1, 2, 30 // the DME\r\n"
                           "gauge08=Other!Clock,1,2\n"
                           "gauge09=\n"
                           "gauge10=Korvane!RadioAdf,0,0";
  auto panel = parsePanelConfig(text, "p.cfg");
  ASSERT_TRUE(panel) << panel.error().message();
  const auto &g = panel->windows[0].gauges;
  ASSERT_EQ(g.size(), 4u);
  const struct {
    const char *key, *line, *value;
    int number;
  } cases[] = {
      {"gauge07", "  gauge07 =  Korvane!RadioDME, 1, 2, 30 // the DME",
       "Korvane!RadioDME, 1, 2, 30", 3},
      {"gauge08", "gauge08=Other!Clock,1,2", "Other!Clock,1,2", 4},
      {"gauge09", "gauge09=", "", 5},
      {"gauge10", "gauge10=Korvane!RadioAdf,0,0", "Korvane!RadioAdf,0,0", 6},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(g[i].section, "Window00") << "case " << i;
    EXPECT_EQ(g[i].key, cases[i].key) << "case " << i;
    EXPECT_EQ(g[i].line, cases[i].number) << "case " << i;
    EXPECT_EQ(text.substr(g[i].bytes.begin, g[i].bytes.end - g[i].bytes.begin), cases[i].line)
        << "case " << i;
    EXPECT_EQ(g[i].value, cases[i].value) << "case " << i;
    EXPECT_EQ(text.substr(g[i].valueBytes.begin, g[i].valueBytes.end - g[i].valueBytes.begin),
              cases[i].value)
        << "case " << i;
  }
  EXPECT_EQ(g[0].xText, "1");
  EXPECT_EQ(g[0].widthText, "30");
}

// Window keys the host cannot read are read as absent, with a warning.
TEST(PanelConfig, UnreadableWindowKeysAreWarnings) {
  const struct {
    const char *line;
    const char *warning;
  } cases[] = {
      {"size_mm=600,abc", "expected size_mm=WIDTH[,HEIGHT] of whole numbers from 1 to 8192, got "
                          "'600,abc': ignored"},
      {"size_mm=0,10", "expected size_mm=WIDTH[,HEIGHT] of whole numbers from 1 to 8192, got "
                       "'0,10': ignored"},
      {"size_mm=1,2,3", "expected size_mm=WIDTH[,HEIGHT], got '1,2,3': ignored"},
      {"pixel_size=512", "expected pixel_size=WIDTH,HEIGHT, got '512': ignored"},
      {"position=9", "expected position=0 to 8, got '9': ignored"},
      {"visible=yes", "expected visible=0 or 1, got 'yes': ignored"},
      {"background_color=1,2",
       "expected background_color=RED,GREEN,BLUE of 0 to 255, got '1,2': ignored"},
      {"background_color=1,2,256",
       "expected background_color=RED,GREEN,BLUE of 0 to 255, got '1,2,256': ignored"},
      {"junk", "line skipped: expected KEY=VALUE or [SECTION], got 'junk'"},
      {"size_mm=7,8\nSIZE_MM=5,5", "size_mm given again (first at line 2): ignored"},
  };
  for (const auto &c : cases) {
    const std::string text = std::string("[Window00]\n") + c.line + "\n";
    auto panel = parsePanelConfig(text, "p.cfg");
    ASSERT_TRUE(panel) << c.line << ": " << panel.error().message();
    ASSERT_EQ(panel->warnings.size(), 1u) << c.line;
    const bool again = std::string_view(c.line).find('\n') != std::string_view::npos;
    EXPECT_EQ(panel->warnings[0].message(),
              std::string(again ? "p.cfg:3: " : "p.cfg:2: ") + c.warning);
    const PanelWindow &w = panel->windows[0];
    EXPECT_EQ(w.sizeMmWidth, again ? std::optional(7) : std::nullopt) << c.line;
    EXPECT_EQ(w.sizeMmHeight, again ? std::optional(8) : std::nullopt) << c.line;
    EXPECT_FALSE(w.pixelSizeWidth) << c.line;
    EXPECT_FALSE(w.position) << c.line;
    EXPECT_TRUE(w.visible) << c.line;
    EXPECT_EQ(w.background, Rgb{}) << c.line;
  }
}

TEST(PanelConfig, SectionsAgainAndBroken) {
  auto panel = parsePanelConfig("[Window00]\nsize_mm=1,1\ngauge00=Korvane!RadioDME,0,0\n"
                                "[Window00\ngauge01=Korvane!RadioAdf,0,0\n"
                                "[WINDOW00]\ngauge02=Korvane!RadioTrans,0,0\n",
                                "p.cfg");
  ASSERT_TRUE(panel) << panel.error().message();
  ASSERT_EQ(panel->windows.size(), 1u);
  ASSERT_EQ(panel->windows[0].gauges.size(), 2u);
  EXPECT_EQ(panel->windows[0].gauges[1].gauge, "RadioTrans");
  ASSERT_EQ(panel->warnings.size(), 2u);
  EXPECT_EQ(panel->warnings[0].message(),
            "p.cfg:4: section header without ']': the lines up to the next section are skipped");
  EXPECT_EQ(
      panel->warnings[1].message(),
      "p.cfg:6: [WINDOW00] appears again (first at line 1): its lines are read as part of it");
}

TEST(PanelConfig, MalformedKorvaneLinesAreErrorsWithTheirLine) {
  const struct {
    const char *line;
    const char *error;
  } cases[] = {
      {"gauge00=Korvane!RadioDME, 0",
       "expected Korvane!GAUGE, X, Y[, WIDTH[, HEIGHT[, PARAMETER]]], got 'Korvane!RadioDME, 0'"},
      {"gauge00=Korvane!, 0, 0",
       "expected Korvane!GAUGE, X, Y[, WIDTH[, HEIGHT[, PARAMETER]]], got 'Korvane!, 0, 0'"},
      // A comma left out after the name: said so, not taken as a gauge's name.
      {"gauge00=Korvane!RadioAudio         0,    0, 600",
       "a comma is missing between the gauge 'RadioAudio' and 0 in 'Korvane!RadioAudio         "
       "0,    0, 600'"},
      {"gauge00=Korvane!RadioAudio\t+5, 0", "a comma is missing between the gauge 'RadioAudio' "
                                            "and +5 in 'Korvane!RadioAudio\t+5, 0'"},
      {"gauge00=Korvane!RadioDME, 1.5, 0",
       "malformed number '1.5' for x in 'Korvane!RadioDME, 1.5, 0'"},
      {"gauge00=Korvane!RadioDME, 0, 0x10",
       "malformed number '0x10' for y in 'Korvane!RadioDME, 0, 0x10'"},
      {"gauge00=Korvane!RadioDME, 0, 0, 0",
       "width 0 out of range 1 to 8192 (leave it out for the gauge's own size)"},
      {"gauge00=Korvane!RadioDME, 0, 0, 10, -1",
       "height -1 out of range 1 to 8192 (leave it out for the gauge's own size)"},
      {"gauge00=Korvane!RadioDME, 0, 9000", "y 9000 out of range -8192 to 8192"},
      {"gauge00=Korvane!RadioDME, 99999999999, 0",
       "malformed number '99999999999' for x in 'Korvane!RadioDME, 99999999999, 0'"},
  };
  for (const auto &c : cases) {
    const std::string text = std::string("[Window00]\nsize_mm=1,1\n") + c.line + "\n";
    auto panel = parsePanelConfig(text, "p.cfg");
    ASSERT_FALSE(panel) << c.line;
    EXPECT_EQ(panel.error().message(), std::string("p.cfg:3: ") + c.error) << c.line;
  }
}

TEST(PanelConfig, EveryErrorOfAFileIsListed) {
  std::string text = "[Window00]\ngauge00=Korvane!RadioDME, a, 0\ngauge01=Korvane!RadioDME, 0, 0\n"
                     "[VCockpit01]\ngauge00=Korvane!RadioAdf\n";
  auto panel = parsePanelConfig(text, "p.cfg");
  ASSERT_FALSE(panel);
  EXPECT_EQ(panel.error().message(),
            "p.cfg:2: malformed number 'a' for x in 'Korvane!RadioDME, a, 0'\n"
            "p.cfg:5: expected Korvane!GAUGE, X, Y[, WIDTH[, HEIGHT[, PARAMETER]]], got "
            "'Korvane!RadioAdf'");

  for (size_t i = 0; i < PanelMaxErrors + 3; ++i)
    text += "gauge99=Korvane!RadioDME\n";
  panel = parsePanelConfig(text, "p.cfg");
  ASSERT_FALSE(panel);
  EXPECT_EQ(panel.error().errors.size(), PanelMaxErrors);
  EXPECT_EQ(panel.error().more, 5u);
  EXPECT_TRUE(panel.error().message().ends_with("\np.cfg: and 5 more errors"));
}

TEST(PanelConfig, AFileTooBigIsRefused) {
  const std::string text(PanelMaxFileBytes + 1, '\n');
  auto panel = parsePanelConfig(text, "p.cfg");
  ASSERT_FALSE(panel);
  EXPECT_EQ(panel.error().message(),
            "p.cfg: the file has 4194305 bytes, more than the 4194304 a panel may have");
}

// Window and texture sections take any number of digits, as keys do.
TEST(PanelConfig, SectionNumbersOfAnyLength) {
  const char *const headers[] = {"[Window0]", "[Window1000]", "[ VCockpit 12345 ]",
                                 "[window000000000000000000001]"};
  for (const char *header : headers) {
    auto panel = parsePanelConfig(std::string(header) + "\ngauge00=Korvane!RadioDME, 0, 0\n", "p.cfg");
    ASSERT_TRUE(panel) << header << ": " << panel.error().message();
    ASSERT_EQ(panel->windows.size(), 1u) << header;
    EXPECT_EQ(panel->windows[0].gauges.size(), 1u) << header;
  }
  // And two of them are two windows, found again by their names.
  auto two = parsePanelConfig("[Window1000]\nsize_mm=5,5\n[Window100]\n[WINDOW1000]\nsize_mm=7,7\n",
                              "p.cfg");
  ASSERT_TRUE(two);
  ASSERT_EQ(two->windows.size(), 2u);
  EXPECT_EQ(two->windows[0].sizeMmWidth, 5);
  EXPECT_EQ(two->warnings.back().text, "size_mm given again (first at line 2): ignored");
}

// Warnings are capped as errors are: the first ones kept and shown, the
// rest counted.
TEST(PanelConfig, WarningsAreCappedAndCounted) {
  std::string text = "[Window00]\ngauge00=Korvane!RadioDME, 0, 0\n";
  for (int i = 0; i < 100000; ++i)
    text += "skipped line\n";
  auto panel = parsePanelConfig(text, "p.cfg");
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->warnings.size(), PanelMaxWarnings);
  EXPECT_EQ(panel->moreWarnings, 100000 - PanelMaxWarnings);
  const auto lines = panel->warningLines();
  ASSERT_EQ(lines.size(), PanelMaxWarnings + 1);
  EXPECT_EQ(lines.front(),
            "p.cfg:3: line skipped: expected KEY=VALUE or [SECTION], got 'skipped line'");
  EXPECT_EQ(lines.back(), "p.cfg: and 99950 more warnings");
  panel->warnings.resize(3);
  panel->moreWarnings = 0;
  EXPECT_EQ(panel->warningLines().size(), 3u);
}

// UTF-16 without a byte-order mark cannot be told from bytes by the
// reader, but it says what the file must be.
TEST(PanelConfig, Utf16WithoutAByteOrderMarkIsNamed) {
  const std::string little("[\0W\0i\0n\0", 8), big("\0[\0W\0i\0n", 8);
  for (const std::string &text : {little, big, "\xFF\xFE" + little}) {
    auto panel = parsePanelConfig(text, "p.cfg");
    ASSERT_FALSE(panel);
    EXPECT_EQ(panel.error().message(), "p.cfg:1: the file holds NUL bytes, as UTF-16 text does: "
                                       "save it as UTF-8, or as UTF-16 with a byte-order mark");
  }
}

} // namespace
} // namespace korvane
