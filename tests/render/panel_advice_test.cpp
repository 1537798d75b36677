// The check of a panel as render reports it: the mistakes a panel maker
// makes that the simulator takes without a word (a window in no menu, a
// title of no window, gauges without their click spots), a mistyped gauge
// name and lines that do not read beside the rest drawn (a missing comma, a
// number out of range, no gauge named), a background or an XML gauge
// that cannot be read, a mistyped unit in an XML gauge's code (each file
// named as the panel is), other modules' lines in one, the messages in line
// order, and a closing sentence.
#include "emulator/panel/panel_advice.h"

#include "render_test_support.h"

#include <fstream>

namespace korvane {
namespace {

// A window of Korvane gauges with their click spots, as the install page
// has the user paste it.
constexpr const char *Stack = "[Window09]\n"
                              "size_mm=1105,1106\n"
                              "visible=0\n"
                              "gauge00=Korvane!RadioAdf,          0,  878, 400\n"
                              "gauge01=Korvane!RadioDME,          0,  962, 200\n"
                              "gauge02=KorvaneControls!RadioAdf, 42,  925, 353,  37\n"
                              "gauge03=KorvaneControls!RadioDME,  0,  962, 200,  45\n";
constexpr const char *Titled = "[Window Titles]\nWindow09=Korvane Avionics\n\n";

class PanelAdvice : public ::testing::Test {
protected:
  void SetUp() override {
    KORVANE_NEEDS_RESOURCES();
    resources_ = test::openResources();
    host_ = test::makeRenderHost();
    ASSERT_TRUE(resources_ && host_);
    root_ = std::filesystem::temp_directory_path() /
            ("korvane-advice-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  PanelReport check(const std::string &text, bool verbose = false) {
    const std::vector<std::filesystem::path> folders = {
        std::filesystem::path(KORVANE_TEST_MODULE_PATH).parent_path()};
    auto layout = PanelLayout::read(text, "p.cfg", host_->module(), *resources_, UnknownGauge::Skip,
                                    std::nullopt, folders);
    EXPECT_TRUE(layout) << layout.error().message();
    const auto whole = parsePanelConfig(text, "p.cfg");
    EXPECT_TRUE(whole);
    missing_ = layout ? layout->missingGauges() : 0;
    return layout && whole ? reportPanel(*layout, *whole, "Korvane", folders, verbose)
                           : PanelReport{};
  }
  // The panel as DIR/panel.cfg, with `files` beside it, checked as render
  // checks it: its report, or the problems that keep it from being drawn as
  // the report's lines.
  PanelReport checkInFolder(const std::string &text,
                            const std::vector<std::pair<std::string, std::string>> &files) {
    std::filesystem::remove_all(root_);
    for (const auto &[name, bytes] : files) {
      std::filesystem::create_directories((root_ / name).parent_path());
      std::ofstream(root_ / name, std::ios::binary) << bytes;
    }
    const std::string file = panelFile();
    const auto folders = xmlGaugeFolders(file, std::nullopt, KORVANE_TEST_MODULE_PATH);
    auto layout = PanelLayout::read(text, file, host_->module(), *resources_, UnknownGauge::Skip,
                                    root_, folders);
    PanelReport report;
    placed_ = layout ? layout->gauges().size() : 0;
    if (!layout) {
      for (const PanelError &error : layout.error().errors)
        report.lines.push_back(error.message());
      report.problems = report.lines.size();
      return report;
    }
    return reportPanel(*layout, readPanelConfig(text, file).config, "Korvane", folders, false);
  }
  // The names the messages give the files of checkInFolder.
  std::string panelFile() const { return (root_ / "panel.cfg").string(); }
  std::string inFolder(const std::string &name) const { return (root_ / name).string(); }
  std::unique_ptr<ModuleResources> resources_;
  std::unique_ptr<Host> host_;
  size_t missing_ = 0;
  size_t placed_ = 0; // Korvane gauges, by checkInFolder
  std::filesystem::path root_;
};

TEST_F(PanelAdvice, EachMistakeIsSaidAtItsLine) {
  const std::string stack = Stack;
  const auto without = [&](const std::string &line) {
    std::string text = stack;
    text.erase(text.find(line), line.size() + 1);
    return text;
  };
  const auto replaced = [&](const std::string &text, const std::string &by) {
    std::string panel = Titled + stack;
    panel.replace(panel.find(text), text.size(), by);
    return panel;
  };
  // An XML gauge of the panel's own, in a folder beside it.
  const std::string spotLine = "gauge04=Spots!Knob, 0, 0, 20, 20\n";
  const auto at = [&](const std::string &name, int line, const std::string &text) {
    return inFolder(name) + ":" + std::to_string(line) + ": " + text;
  };
  const struct {
    const char *what;
    std::string panel;
    std::vector<std::pair<std::string, std::string>> files; // beside the panel
    std::vector<std::string> lines;                         // "@LINE: text" for the panel's own
    size_t placed = 2; // of its Korvane gauges, the others drawn
  } cases[] = {
      {"as pasted, with its title", Titled + stack, {}, {}},
      {"no [Window Titles] section",
       stack,
       {},
       {"@1: the panel has no [Window Titles] section, so [Window09] is in no menu of the "
        "simulator: it starts hidden (visible=0), so it can never be opened. Add "
        "'Window09=NAME' under [Window Titles]"}},
      {"[Window Titles] without its line, the window shown at start",
       "[Window Titles]\nWindow00=Main Panel\n[Window00]\nsize_mm=10,10\n" + without("visible=0"),
       {},
       {"@5: [Window Titles] has no Window09= line, so [Window09] is in no menu of the "
        "simulator: once closed it cannot be opened again. Add 'Window09=NAME' under [Window "
        "Titles]"}},
      {"renumbered away from its title",
       "[Window Titles]\nWindow08=Korvane Avionics\n\n" + stack,
       {},
       {"@2: [Window Titles] names Window08 ('Korvane Avionics'), but the panel has no "
        "[Window08] section: was the window renumbered? Give the title its window's number",
        "@4: [Window Titles] has no Window09= line, so [Window09] is in no menu of the "
        "simulator: it starts hidden (visible=0), so it can never be opened. Add "
        "'Window09=NAME' under [Window Titles]"}},
      {"no click spots",
       Titled + stack.substr(0, stack.find("gauge02")),
       {},
       {"@7: [Window09] has no KorvaneControls line for Korvane!RadioAdf and "
        "Korvane!RadioDME: they are drawn, but the knobs and switches do nothing. Add the "
        "click-spot lines (KorvaneControls!GAUGE, over each gauge) that panel-snippet.cfg "
        "shows"}},
      {"one click spot missing",
       Titled + without("gauge03=KorvaneControls!RadioDME,  0,  962, 200,  45"),
       {},
       {"@8: [Window09] has no KorvaneControls line for Korvane!RadioDME: it is drawn, "
        "but the knobs and switches do nothing. Add the click-spot lines (KorvaneControls!GAUGE, "
        "over each gauge) that panel-snippet.cfg shows"}},
      {"a mistyped gauge",
       replaced("RadioDME,  ", "RadioDEM,  "),
       {},
       {"@8: the module has no gauge 'RadioDEM': skipped (did you mean 'RadioDME'?)"},
       1},
      {"a missing comma",
       replaced("RadioDME,  ", "RadioDME   "),
       {},
       {"@8: a comma is missing between the gauge 'RadioDME' and 0 in 'Korvane!RadioDME           "
        "0,  962, 200'"},
       1},
      {"a missing background bitmap",
       replaced("visible=0", "visible=0\nfile=Panel\\main.bmp"),
       {{"Panel/other.bmp", test::solidBmp(2, 2, {0, 0, 0})}},
       {"@7: [Window09] background bitmap 'Panel\\main.bmp' not drawn: no such file in the "
        "panel folder " +
        root_.string()}},
      {"an XML gauge's bitmap missing",
       Titled + stack + spotLine,
       {{"Spots/Knob.xml", "<Gauge><Size X=\"20\" Y=\"20\"/><Image Name=\"knob.bmp\"/></Gauge>"}},
       {at("Spots/Knob.xml", 1,
           "bitmap 'knob.bmp' not drawn: no such file in the gauge's folder ") +
        inFolder("Spots")}},
      {"a mistyped unit in an XML gauge's code",
       Titled + stack + spotLine,
       {{"Spots/Knob.xml", "<Gauge><Size X=\"20\" Y=\"20\"/>\n<Element><Select><Value>(L:TURNS, "
                           "feets)</Value></Select></Element></Gauge>"}},
       {at("Spots/Knob.xml", 2, "unknown unit 'feets' in (L:TURNS, feets): did you mean 'feet'?")}},
      {"a broken XML gauge",
       Titled + stack + spotLine,
       {{"Spots/Knob.xml", "<Gauge><Size X=\"20\" Y=\"20\"/>\n<Element>\n"}},
       {at("Spots/Knob.xml", 3, "<Element> is not closed")}},
      {"a background bitmap of garbage",
       replaced("visible=0", "visible=0\nfile=main.bmp"),
       {{"main.bmp", "not a bitmap at all"}},
       {"@7: [Window09] background bitmap 'main.bmp' not drawn: bitmap: not a BMP file: no BM "
        "header"}},
      // Lines in error are skipped, each with its message, and the rest drawn.
      {"a number out of range",
       replaced("0,  878, 400", "0,  99999, 400"),
       {},
       {"@7: y 99999 out of range -8192 to 8192"},
       1},
      {"a width of nothing",
       replaced("0,  878, 400", "0,  878, 0"),
       {},
       {"@7: width 0 out of range 1 to 8192 (leave it out for the gauge's own size)"},
       1},
      {"a line naming no gauge",
       replaced("Korvane!RadioDME,", "Korvane!,"),
       {},
       {"@8: expected Korvane!GAUGE, X, Y[, WIDTH[, HEIGHT[, PARAMETER]]], got 'Korvane!,          "
        "0,  962, 200'"},
       1},
      {"every line in error, and a mistyped name between them, in line order",
       replaced("RadioAdf,          0,  878, 400\ngauge01=Korvane!RadioDME,",
                "RadioAdf           0,  878, 400\ngauge01=Korvane!RadioDEM,") +
           "gauge04=Korvane!RadioTrans, x, 0\n",
       {},
       {"@0: no window or texture holds a Korvane gauge: nothing is drawn",
        "@7: a comma is missing between the gauge 'RadioAdf' and 0 in 'Korvane!RadioAdf           "
        "0,  878, 400'",
        "@8: the module has no gauge 'RadioDEM': skipped (did you mean 'RadioDME'?)",
        "@11: malformed number 'x' for x in 'Korvane!RadioTrans, x, 0'"},
       0},
      // What makes the whole panel unreadable still stops it.
      {"a window past the pixels drawn",
       replaced("size_mm=1105,1106", "size_mm=8192,8192"),
       {},
       {"@4: the panel needs more than 33554432 pixels for its windows and gauges (67108864 up to "
        "this line), the most korvane-panel draws: make them smaller"},
       0},
  };
  for (const auto &c : cases) {
    std::vector<std::string> expected;
    for (const std::string &line : c.lines)
      expected.push_back(line.starts_with("@0: ") ? panelFile() + line.substr(2)
                         : line.starts_with('@')  ? panelFile() + ":" + line.substr(1)
                                                  : line);
    const PanelReport report = checkInFolder(c.panel, c.files);
    EXPECT_EQ(report.lines, expected) << c.what;
    EXPECT_EQ(report.problems, expected.size()) << c.what;
    EXPECT_TRUE(report.others.empty()) << c.what;
    EXPECT_EQ(placed_, c.placed) << c.what;
  }
}

// A mistyped gauge name is one problem among the others, in line order, with
// the nearest name; the rest of the panel is placed. Other modules' lines
// are one line, or each its own with verbose.
TEST_F(PanelAdvice, AMistypedGaugeIsReportedWithTheRestInLineOrder) {
  std::string panel = std::string("[Window00]\nsize_mm=640,480\n"
                                  "gauge00=Trainer!Airspeed, 10, 10, 120, 120\n"
                                  "gauge01=Trainer!Clock, 250, 10\n\n") +
                      Stack;
  panel.replace(panel.find("RadioDME,  "), 8, "RadioDEM");
  const PanelReport report = check(panel);
  EXPECT_EQ(report.lines,
            (std::vector<std::string>{
                "p.cfg:6: the panel has no [Window Titles] section, so [Window09] is in no menu "
                "of the simulator: it starts hidden (visible=0), so it can never be opened. Add "
                "'Window09=NAME' under [Window Titles]",
                "p.cfg:10: the module has no gauge 'RadioDEM': skipped (did you mean "
                "'RadioDME'?)"}));
  EXPECT_EQ(missing_, 1u);
  EXPECT_EQ(report.others, "p.cfg: 2 lines of other modules (Trainer) left to the simulator, "
                           "which draws them: --verbose lists them");
  EXPECT_EQ(report.closing,
            "checked p.cfg: 2 warnings above to look at before the simulator loads it; 1 gauge "
            "of Korvane and 2 XML gauges placed in Window09, 1 line naming a gauge Korvane does "
            "not have left out");

  const PanelReport verbose = check(panel, true);
  ASSERT_EQ(verbose.lines.size(), 4u);
  EXPECT_EQ(verbose.lines[0].rfind("p.cfg:3: gauge Trainer!Airspeed skipped", 0), 0u)
      << verbose.lines[0];
  EXPECT_EQ(verbose.lines[1].rfind("p.cfg:4: gauge Trainer!Clock skipped", 0), 0u);
  EXPECT_EQ(verbose.problems, 2u);
  EXPECT_TRUE(verbose.others.empty());

  EXPECT_EQ(check(Titled + std::string(Stack)).closing,
            "checked p.cfg: nothing to mend; 2 gauges of Korvane and 2 XML gauges placed in "
            "Window09");
}

} // namespace
} // namespace korvane
