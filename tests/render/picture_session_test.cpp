// Panels placed on a Host and drawn through a picture session: sizes from
// the lines, window points mapped to gauge pixels, failures that freeze,
// zero or hide what a gauge shows.
#include "emulator/panel/panel_layout.h"
#include "emulator/panel/picture_session.h"
#include "emulator/render/compositor.h"

#include "render_test_support.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <vector>

namespace korvane {
namespace {

// A copy of a drawn frame: the session draws the next frame of the same
// window or instance into the one it handed back.
std::optional<Bitmap> kept(const Expected<const Bitmap *, RenderError> &frame) {
  if (!frame)
    return std::nullopt;
  return **frame;
}

struct Panel {
  std::unique_ptr<ModuleResources> resources;
  std::unique_ptr<Host> host;
  std::optional<PanelLayout> layout;
};

Panel placePanel(const char *text, UnknownGauge unknown = UnknownGauge::Error) {
  Panel p{test::openResources(), test::makeRenderHost(), std::nullopt};
  if (!p.resources || !p.host)
    return p;
  auto config = parsePanelConfig(text, "p.cfg");
  if (!config) {
    ADD_FAILURE() << config.error().message();
    return p;
  }
  auto layout = PanelLayout::place(std::move(*config), *p.host, *p.resources, unknown);
  if (!layout) {
    ADD_FAILURE() << layout.error().message();
    return p;
  }
  p.layout = std::move(*layout);
  return p;
}

TEST(PanelLayout, SizesFromTheLines) {
  KORVANE_NEEDS_RESOURCES();
  Panel p = placePanel("[Window00]\nsize_mm=2000,2000\n"
                       "gauge00=Korvane!RadioTrans, 0, 0\n"        // the header's default width
                       "gauge01=Korvane!RadioTrans, 0, 300, 800\n" // width: height keeps the aspect
                       "gauge02=Korvane!RadioDME, 5, 6, 70, 80\n"  // stretched
                       "gauge03=Korvane!RadioTrans, 0, 0, , 110\n" // height: width keeps the aspect
                       "gauge04=Korvane!radiotrans, 0, 0\n");      // names without regard to case
  ASSERT_TRUE(p.layout);
  const auto &g = p.layout->gauges();
  ASSERT_EQ(g.size(), 5u);
  EXPECT_EQ(g[0].native, (Size{887, 220}));
  EXPECT_EQ((Size{g[0].width, g[0].height}), (Size{400, 99})); // 220 * 400 / 887 = 99.2
  EXPECT_EQ((Size{g[1].width, g[1].height}), (Size{800, 198}));
  EXPECT_EQ((Size{g[2].width, g[2].height}), (Size{70, 80}));
  EXPECT_EQ((Size{g[3].width, g[3].height}), (Size{444, 110})); // 887 * 110 / 220 = 443.5
  EXPECT_EQ(p.host->instance(g[4].instance).label(), "RadioTrans#4");
  EXPECT_EQ(g[2].line, 5);
  EXPECT_EQ(g[2].entry, 2u);
}

// A window's units and the size it is drawn at; a texture's gauges scaled
// from its units to its pixels; windows without a Korvane gauge left out.
TEST(PanelLayout, WindowAndTextureSizes) {
  KORVANE_NEEDS_RESOURCES();
  Panel p = placePanel("[Window00]\nsize_mm=500,300\ngauge00=Korvane!RadioDME, 10, 20\n"
                       "[Window01]\nsize_mm=100,100\ngauge00=Other!Clock, 0, 0\n"
                       "[Window02]\ngauge00=Korvane!RadioDME, 10, 20, 100, 50\n"
                       "[Window03]\nsize_mm=50\ngauge00=Korvane!RadioDME, 0, 0, 100, 50\n"
                       "[VCockpit01]\nsize_mm=1000,500\npixel_size=500,1000\ntexture=$Stack\n"
                       "gauge00=Korvane!RadioDME, 100, 100, 200, 50\n"
                       "[VCockpit02]\npixel_size=256,128\ngauge00=Korvane!RadioDME, 0, 0\n");
  ASSERT_TRUE(p.layout);
  const auto &windows = p.layout->config().windows;
  const struct {
    const char *name;
    Size units, drawn;
    int x, y, width, height; // the gauge, in pixels
  } cases[] = {
      {"Window00", {500, 300}, {500, 300}, 10, 20, 200, 45},
      {"Window02", {110, 70}, {110, 70}, 10, 20, 100, 50},
      {"Window03", {50, 50}, {50, 50}, 0, 0, 100, 50},
      {"VCockpit01", {1000, 500}, {500, 1000}, 50, 200, 100, 100},
      {"VCockpit02", {256, 128}, {256, 128}, 0, 0, 200, 45},
  };
  ASSERT_EQ(windows.size(), std::size(cases));
  ASSERT_EQ(p.layout->gauges().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto &c = cases[i];
    EXPECT_EQ(windows[i].name, c.name);
    EXPECT_EQ((Size{windows[i].unitsWidth, windows[i].unitsHeight}), c.units) << c.name;
    EXPECT_EQ((Size{windows[i].width, windows[i].height}), c.drawn) << c.name;
    const PlacedGauge &g = p.layout->gauges()[i];
    EXPECT_EQ(g.window, i);
    EXPECT_EQ((std::array{g.x, g.y, g.width, g.height}), (std::array{c.x, c.y, c.width, c.height}))
        << c.name;
  }
  std::vector<std::string> warnings;
  for (const PanelError &w : p.layout->warnings())
    warnings.push_back(w.message());
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "p.cfg:6: gauge Other!Clock skipped: module 'Other' is not Korvane",
                          "p.cfg:7: [Window02] has no size and no background bitmap to take it "
                          "from: made 110 x 70 to hold its gauges",
                          "p.cfg:9: [Window03] has a width but no height and no background "
                          "bitmap to take it from: made 50 x 50 to hold its gauges",
                      }));
}

TEST(PanelLayout, WindowPointsGoToTheTopmostGaugeInItsPixels) {
  KORVANE_NEEDS_RESOURCES();
  Panel p = placePanel("[Window00]\nsize_mm=1000,1000\n"
                       "gauge00=Korvane!FuelFlow, 100, 100, 818, 818\n" // twice its size
                       "gauge01=Korvane!RadioDME, 100, 100, 300\n"      // half, over it
                       "[Window01]\nsize_mm=10,10\n");
  ASSERT_TRUE(p.layout);
  const struct {
    size_t window;
    int32_t x, y;
    std::optional<size_t> gauge; // index in gauges()
    int32_t gx, gy;
  } cases[] = {
      {0, 100, 100, 1, 0, 0},     // the DME's corner, over the fuel computer
      {0, 399, 166, 1, 598, 132}, // the DME's last pixel (300 x 67)
      {0, 400, 100, 0, 150, 0},   // just right of it: the fuel computer
      {0, 101, 167, 0, 0, 33},
      {0, 917, 917, 0, 408, 408}, // the fuel computer's last pixel
      {0, 918, 500, std::nullopt, 0, 0},
      {0, 99, 500, std::nullopt, 0, 0},
      {1, 150, 150, std::nullopt, 0, 0}, // another window
  };
  for (const auto &c : cases) {
    const auto at = p.layout->gaugeAt(c.window, c.x, c.y);
    ASSERT_EQ(at.has_value(), c.gauge.has_value()) << c.x << "," << c.y;
    if (!at)
      continue;
    EXPECT_EQ(at->instance, p.layout->gauges()[*c.gauge].instance) << c.x << "," << c.y;
    EXPECT_EQ(at->x, c.gx) << c.x << "," << c.y;
    EXPECT_EQ(at->y, c.gy) << c.x << "," << c.y;
  }
}

TEST(PanelLayout, AGaugeTheModuleLacksIsAnErrorOrSkipped) {
  KORVANE_NEEDS_RESOURCES();
  auto resources = test::openResources();
  auto host = test::makeRenderHost();
  ASSERT_TRUE(resources && host);
  const char *text = "[Window00]\nsize_mm=10,10\ngauge00=Korvane!RadioFoo, 0, 0\n"
                     "gauge01=Korvane!RadioDME, 0, 0\ngauge02=Korvane!RadioDMF, 0, 0\n";
  auto failed =
      PanelLayout::place(*parsePanelConfig(text, "p.cfg"), *host, *resources, UnknownGauge::Error);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "p.cfg:3: the module has no gauge 'RadioFoo' (known: RadioTrans, RadioDME, RadioAudio, "
            "RadioCom1Nav1_1, RadioCom2Nav2, RadioAdf, FuelFlow)\n"
            "p.cfg:5: the module has no gauge 'RadioDMF': did you mean 'RadioDME'?");
  EXPECT_EQ(host->instanceCount(), 0u);

  auto skipped =
      PanelLayout::place(*parsePanelConfig(text, "p.cfg"), *host, *resources, UnknownGauge::Skip);
  ASSERT_TRUE(skipped) << skipped.error().message();
  EXPECT_EQ(skipped->gauges().size(), 1u);
  ASSERT_EQ(skipped->warnings().size(), 2u);
  EXPECT_EQ(skipped->warnings()[0].message(),
            "p.cfg:3: the module has no gauge 'RadioFoo': skipped");
}

// A few lines may ask for windows and gauges of any size: the pixels they
// need together are counted before anything is placed, and a panel that
// needs more than MaxPanelPixels is refused at the line that passes it.
TEST(PanelLayout, APanelNeedingTooManyPixelsIsRefusedBeforePlacing) {
  KORVANE_NEEDS_RESOURCES();
  auto resources = test::openResources();
  auto host = test::makeRenderHost();
  ASSERT_TRUE(resources && host);
  struct Case {
    std::string text;
    int line; // 0: placed
  };
  std::string manyGauges = "[Window00]\nsize_mm=2000,2000\n";
  for (int i = 0; i < 20; ++i)
    manyGauges += "gauge" + std::to_string(i) + "=Korvane!RadioDME, 0, 0, 2000, 2000\n";
  std::string manyWindows;
  for (int i = 0; i < 3; ++i)
    manyWindows +=
        "[Window0" + std::to_string(i) + "]\nsize_mm=4000,4000\ngauge00=Korvane!RadioDME, 0, 0\n";
  const Case cases[] = {
      {"[Window00]\nsize_mm=4096,4096\ngauge00=Korvane!RadioDME, 0, 0\n", 0},
      {manyWindows, 7}, // the third window passes the limit
      {manyGauges, 10}, // the eighth gauge: each is drawn at 2000 x 2000
      {"[Window00]\nsize_mm=8192,8192\ngauge00=Korvane!RadioDME, 0, 0\n", 1},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const size_t before = host->instanceCount();
    auto config = parsePanelConfig(cases[i].text, "p.cfg");
    ASSERT_TRUE(config) << "case " << i << ": " << config.error().message();
    auto placed = PanelLayout::place(std::move(*config), *host, *resources, UnknownGauge::Error);
    if (cases[i].line == 0) {
      EXPECT_TRUE(placed) << "case " << i << ": " << placed.error().message();
      continue;
    }
    ASSERT_FALSE(placed) << "case " << i;
    EXPECT_EQ(host->instanceCount(), before) << "case " << i << ": placed before the count";
    const std::string message = placed.error().message();
    EXPECT_EQ(message.substr(0, message.find(':', 6) + 1),
              "p.cfg:" + std::to_string(cases[i].line) + ":")
        << "case " << i << ": " << message;
    EXPECT_NE(message.find("more than " + std::to_string(MaxPanelPixels) + " pixels"),
              std::string::npos)
        << "case " << i << ": " << message;
  }
}

TEST(FailureAction, FirstActiveRecordInListOrder) {
  const FailureRecord list[] = {{20, 3}, {21, 1}, {17, 2}, {0, 0}};
  const struct {
    std::set<int32_t> active;
    int32_t action;
  } cases[] = {
      {{}, FailureActionNone},
      {{20}, 3},
      {{21}, 1},
      {{17}, 2},
      {{17, 21}, 1},
      {{17, 20, 21}, 3},
      {{5, 9}, FailureActionNone},
  };
  for (const auto &c : cases)
    EXPECT_EQ(activeFailureAction(list, c.active), c.action);
  EXPECT_EQ(activeFailureAction(nullptr, {20}), FailureActionNone);
}

TEST(PictureSession, FreezeKeepsWhatWasShownBeforeTheFailure) {
  KORVANE_NEEDS_RESOURCES();
  auto resources = test::openResources();
  auto host = test::makeRenderHost();
  ASSERT_TRUE(resources && host);
  const auto trans = host->place("RadioTrans");
  ASSERT_TRUE(trans);
  PictureSession session(*host, *resources, std::nullopt, {});
  host->setCycleObserver([&] { session.afterCycle(); });

  (void)host->variables().set(38, 0x1111);
  ASSERT_TRUE(host->cycles(1));
  auto before = kept(session.drawInstance(*trans));
  ASSERT_TRUE(before);
  host->setFailure(20, true); // the digits freeze
  (void)host->variables().set(38, 0x2222);
  ASSERT_TRUE(host->cycles(3));
  auto frozen = kept(session.drawInstance(*trans));
  ASSERT_TRUE(frozen);
  // The last digit's window (771, 40, 27 x 36) still shows 1.
  for (int y = 40; y < 76; ++y)
    for (int x = 771; x < 798; ++x)
      ASSERT_EQ(frozen->at(x, y), before->at(x, y)) << x << "," << y;
  host->setFailure(20, false);
  ASSERT_TRUE(host->cycles(1));
  auto thawed = kept(session.drawInstance(*trans));
  ASSERT_TRUE(thawed);
  int changed = 0;
  for (int y = 40; y < 76; ++y)
    for (int x = 771; x < 798; ++x)
      changed += thawed->at(x, y) != before->at(x, y);
  EXPECT_GT(changed, 20);
  host->setCycleObserver(nullptr);
}

TEST(PictureSession, ZeroLeavesTheMarkerLampsDarkNoDrawRemovesTheText) {
  KORVANE_NEEDS_RESOURCES();
  auto resources = test::openResources();
  auto host = test::makeRenderHost();
  ASSERT_TRUE(resources && host);
  const auto audio = host->place("RadioAudio");
  const auto dme = host->place("RadioDME");
  ASSERT_TRUE(audio && dme);
  PictureSession session(*host, *resources, std::nullopt, {});
  host->setCycleObserver([&] { session.afterCycle(); });

  ASSERT_TRUE(host->cycles(1)); // no marker, no DME reading: dashes
  auto darkLamps = kept(session.drawInstance(*audio));
  auto dashes = kept(session.drawInstance(*dme));
  (void)host->variables().set(354, 1);
  host->setFailure(21, true);
  ASSERT_TRUE(host->cycles(1));
  auto failedLamps = kept(session.drawInstance(*audio));
  auto failedDme = kept(session.drawInstance(*dme));
  ASSERT_TRUE(darkLamps && dashes && failedLamps && failedDme);
  EXPECT_EQ(*failedLamps, *darkLamps); // zero: no lamp, although the outer marker is on
  // No draw: the text boxes show the face, no dashes.
  int lit = 0;
  for (int y = 25; y < 60; ++y)
    for (int x = 20; x < 294; ++x)
      lit += failedDme->at(x, y) != dashes->at(x, y);
  EXPECT_GT(lit, 50);
  host->setCycleObserver(nullptr);
}

// A window is drawn again only where a gauge's elements changed (an XML
// gauge's code gave something else); whatever changed, the frame must be the
// one a session drawing from nothing makes. So must each instance drawn
// alone, which the session keeps apart from the window's copy of it.
struct Redrawn {
  const char *what;
  std::function<void()> change;
  int scale;
};
void expectDrawnAgainAsFresh(Panel &p, const std::vector<Redrawn> &cases) {
  PictureSession session(*p.host, *p.resources, *p.layout, {});
  p.host->setCycleObserver([&] { session.afterCycle(); });
  const auto fresh = [&](int scale) {
    PictureSession other(*p.host, *p.resources, *p.layout, {});
    return kept(other.drawWindow(0, scale));
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    ASSERT_TRUE(p.host->cycles(1));
    auto drawn = kept(session.drawWindow(0, c.scale));
    auto expected = fresh(c.scale);
    ASSERT_TRUE(drawn && expected);
    EXPECT_TRUE(*drawn == *expected);
    for (const PlacedGauge &g : p.layout->gauges()) {
      auto alone = kept(session.drawInstance(g.instance));
      auto freshAlone =
          kept(PictureSession(*p.host, *p.resources, std::nullopt, {}).drawInstance(g.instance));
      ASSERT_TRUE(alone && freshAlone);
      EXPECT_TRUE(*alone == *freshAlone) << p.host->instance(g.instance).label();
    }
  }
  p.host->setCycleObserver(nullptr);
}

TEST(PictureSession, AWindowDrawnAgainIsWhatAFreshDrawingShows) {
  KORVANE_NEEDS_RESOURCES();
  Panel p = placePanel("[Window00]\nsize_mm=1300,900\n"
                       "gauge00=Korvane!RadioTrans, 0, 0, 600\n"
                       "gauge01=Korvane!RadioAdf, 0, 200, 500\n"
                       "gauge02=Korvane!FuelFlow, 620, 0, 600, 600\n"
                       "gauge03=Korvane!RadioDME, 300, 100\n"); // over the others
  ASSERT_TRUE(p.layout);
  expectDrawnAgainAsFresh(
      p, {
             {"first frame", [] {}, 1},
             {"nothing changed", [] {}, 1},
             {"a new code", [&] { (void)p.host->variables().set(38, 0x7777); }, 1},
             {"a DME reading under nothing", [&] { (void)p.host->variables().set(31, 12.5); }, 1},
             {"a function step",
              [&] { p.host->click(*p.host->findInstance("FuelFlow", 1), 130, 340); }, 1},
             {"a selection", [&] { p.host->select(20); }, 1},
             {"twice the size", [] {}, 2},
             {"a failure removes texts and lamps", [&] { p.host->setFailure(20, true); }, 2},
             {"back to its size, the failure over",
              [&] {
                p.host->select(0);
                p.host->setFailure(20, false);
              },
              1},
         });
}

// The built-in panel: the click-spot XML gauges over the radios show their
// knobs.
TEST(PictureSession, AWindowWithXmlGaugesDrawnAgainIsWhatAFreshDrawingShows) {
  KORVANE_NEEDS_RESOURCES();
  Panel p{test::openResources(), test::makeRenderHost(), std::nullopt};
  ASSERT_TRUE(p.resources && p.host);
  const std::filesystem::path examples = KORVANE_TEST_SOURCE_DIR "/examples";
  std::ifstream in(examples / "panel.cfg");
  std::stringstream text;
  text << in.rdbuf();
  auto config = parsePanelConfig(text.str(), "panel.cfg");
  ASSERT_TRUE(config);
  auto layout = PanelLayout::place(std::move(*config), *p.host, *p.resources, UnknownGauge::Error,
                                   examples, {KORVANE_TEST_SOURCE_DIR "/res/xml"});
  ASSERT_TRUE(layout) << layout.error().message();
  ASSERT_FALSE(layout->xmlGauges().empty());
  p.layout = std::move(*layout);
  const auto position = [&](int at) { p.host->variables().setNamed("SW_TRANS_POS", at); };
  expectDrawnAgainAsFresh(p, {
                                 {"first frame", [] {}, 1},
                                 {"the mode knob turned", [&] { position(2); }, 1},
                                 {"nothing changed", [] {}, 1},
                                 {"turned again, a new code",
                                  [&] {
                                    position(4);
                                    (void)p.host->variables().set(38, 0x1234);
                                  },
                                  1},
                                 {"twice the size", [] {}, 2},
                                 {"the knob back at twice the size", [&] { position(0); }, 2},
                                 {"back to its size", [] {}, 1},
                             });
}

} // namespace
} // namespace korvane
