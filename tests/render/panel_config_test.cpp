// Reading panel.cfg layouts: windows, titles, gauge lines with and without
// sizes, skipped sections and modules, and every malformed line as text.
#include "emulator/panel/panel_config.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(PanelConfig, WindowsTitlesAndGauges) {
  const char *text = "// a panel\n"
                     "[Version]\nMajor=1\n"
                     "[Window Titles]\nWindow00=Radio Stack\nwindow01=Fuel\n"
                     "[Window00]\r\n"
                     "size_mm=600, 1033\r\n"
                     "position=2\nvisible=0\nbackground_color=1,2,3\nident=STACK\n"
                     "gauge00=Korvane!RadioAudio, 0, 0, 600   // the audio panel\n"
                     "gauge01=korvane!RadioDME,10,-5\n"
                     "gauge02=KORVANE!FuelFlow, 1, 2, 30, 40\n"
                     "[VCockpit01]\ngauge00=Korvane!RadioTrans, 0, 0\n"
                     "[WINDOW01]\nsize_mm=205,205\n";
  auto panel = parsePanelConfig(text, "p.cfg");
  ASSERT_TRUE(panel) << panel.error().message();
  ASSERT_EQ(panel->windows.size(), 2u);
  const PanelWindow &w = panel->windows[0];
  EXPECT_EQ(w.name, "Window00");
  EXPECT_EQ(w.title, "Radio Stack");
  EXPECT_EQ(w.line, 7);
  EXPECT_EQ(w.width, 600);
  EXPECT_EQ(w.height, 1033);
  EXPECT_EQ(w.position, 2);
  EXPECT_FALSE(w.visible);
  EXPECT_EQ(w.background, (Rgb{1, 2, 3}));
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
  EXPECT_EQ(panel->windows[1].name, "WINDOW01");
  EXPECT_EQ(panel->windows[1].title, "Fuel");
  EXPECT_TRUE(panel->windows[1].gauges.empty());
  EXPECT_EQ(panel->find("window01"), &panel->windows[1]);
  EXPECT_TRUE(panel->warnings.empty());
}

TEST(PanelConfig, OtherModulesAreSkippedWithAWarning) {
  auto panel = parsePanelConfig("[Window00]\nsize_mm=10,10\ngauge00=Cessna!Clock, 1, 2\n"
                                "gauge01=Korvane!RadioDME, 0, 0\n",
                                "p.cfg");
  ASSERT_TRUE(panel) << panel.error().message();
  ASSERT_EQ(panel->windows[0].gauges.size(), 1u);
  ASSERT_EQ(panel->warnings.size(), 1u);
  EXPECT_EQ(panel->warnings[0].message(),
            "p.cfg:3: gauge Cessna!Clock skipped: module 'Cessna' is not Korvane");
}

TEST(PanelConfig, MalformedLinesAreErrorsWithTheirLine) {
  const struct {
    const char *text;
    const char *error;
  } cases[] = {
      {"[Window00\n", "p.cfg:1: section header without ']'"},
      {"[Window00]\nsize_mm=1,1\njunk\n", "p.cfg:3: expected KEY=VALUE or [SECTION], got 'junk'"},
      {"[Window00]\ngauge00=Korvane!RadioDME,0,0\n", "p.cfg:1: [Window00] has no size_mm"},
      {"[Window00]\nsize_mm=1,1\n[Window00]\nsize_mm=1,1\n",
       "p.cfg:3: [Window00] appears twice (first at line 1)"},
      {"[Window00]\nsize_mm=600\n", "p.cfg:2: expected size_mm=WIDTH,HEIGHT"},
      {"[Window00]\nsize_mm=600,abc\n", "p.cfg:2: malformed number 'abc' for height"},
      {"[Window00]\nsize_mm=0,10\n", "p.cfg:2: width 0 out of range 1 to 8192"},
      {"[Window00]\nsize_mm=10,9000\n", "p.cfg:2: height 9000 out of range 1 to 8192"},
      {"[Window00]\nsize_mm=1,1\nposition=9\n", "p.cfg:3: position 9 out of range 0 to 8"},
      {"[Window00]\nsize_mm=1,1\nvisible=yes\n", "p.cfg:3: malformed number 'yes' for visible"},
      {"[Window00]\nsize_mm=1,1\nbackground_color=1,2\n",
       "p.cfg:3: expected background_color=RED,GREEN,BLUE"},
      {"[Window00]\nsize_mm=1,1\nbackground_color=1,2,256\n",
       "p.cfg:3: blue 256 out of range 0 to 255"},
      {"[Window00]\nsize_mm=1,1\ngauge00=RadioDME, 0, 0\n",
       "p.cfg:3: expected MODULE!GAUGE, X, Y[, WIDTH[, HEIGHT]], got 'RadioDME, 0, 0'"},
      {"[Window00]\nsize_mm=1,1\ngauge00=Korvane!RadioDME, 0\n",
       "p.cfg:3: expected MODULE!GAUGE, X, Y[, WIDTH[, HEIGHT]], got 'Korvane!RadioDME, 0'"},
      {"[Window00]\nsize_mm=1,1\ngauge00=Korvane!RadioDME, 0, 0, 1, 2, 3\n",
       "p.cfg:3: expected MODULE!GAUGE, X, Y[, WIDTH[, HEIGHT]], got 'Korvane!RadioDME, 0, 0, 1, "
       "2, 3'"},
      {"[Window00]\nsize_mm=1,1\ngauge00=Korvane!, 0, 0\n",
       "p.cfg:3: expected MODULE!GAUGE, X, Y[, WIDTH[, HEIGHT]], got 'Korvane!, 0, 0'"},
      {"[Window00]\nsize_mm=1,1\ngauge00=Korvane!RadioDME, 1.5, 0\n",
       "p.cfg:3: malformed number '1.5' for x"},
      {"[Window00]\nsize_mm=1,1\ngauge00=Korvane!RadioDME, 0, 0x10\n",
       "p.cfg:3: malformed number '0x10' for y"},
      {"[Window00]\nsize_mm=1,1\ngauge00=Korvane!RadioDME, 0, 0, 0\n",
       "p.cfg:3: width 0 out of range 1 to 8192"},
      {"[Window00]\nsize_mm=1,1\ngauge00=Korvane!RadioDME, 0, 0, 10, -1\n",
       "p.cfg:3: height -1 out of range 1 to 8192"},
      {"[Window00]\nsize_mm=1,1\ngauge00=Korvane!RadioDME, 99999999999, 0\n",
       "p.cfg:3: malformed number '99999999999' for x"},
      {"[Window00]\nsize_mm=1,1\ngauge00=Other!Clock, x, 0\n",
       "p.cfg:3: malformed number 'x' for x"},
  };
  for (const auto &c : cases) {
    auto panel = parsePanelConfig(c.text, "p.cfg");
    ASSERT_FALSE(panel) << c.text;
    EXPECT_EQ(panel.error().message(), c.error) << c.text;
  }
}

} // namespace
} // namespace korvane
