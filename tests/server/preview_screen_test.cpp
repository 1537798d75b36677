// The screen view's requests: each window's place on the host's screen as
// the layout answer gives it, set by POST /api/layout/screen with only its
// lines changed, and hostile values refused without a change.
#include "emulator/server/json.h"
#include "emulator/server/preview.h"
#include "tests/render/render_test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

const std::string Panel = "[Window Titles]\r\n"
                          "Window00=Main\r\n"
                          "\r\n"
                          "[Window00]\r\n"
                          "size_mm=1024,768\r\n"
                          "ident=MAIN_PANEL\r\n"
                          "gauge00=Korvane!RadioAdf, 0, 0, 600\r\n"
                          "\r\n"
                          "[Window01]\r\n"
                          "size_mm=600\r\n"
                          "window_pos=0.682, 0.42\t// beside the main panel\r\n"
                          "position=8\r\n"
                          "visible=0\r\n"
                          "gauge00=Korvane!RadioTrans, 0, 0\r\n"
                          "\r\n"
                          "[VCockpit01]\r\n"
                          "size_mm=512,512\r\n"
                          "gauge00=Korvane!RadioDME, 0, 0\r\n";

class PreviewScreenTest : public ::testing::Test {
protected:
  void SetUp() override {
    KORVANE_NEEDS_RESOURCES();
    resources_ = test::openResources();
    ASSERT_TRUE(resources_);
    preview_ = std::make_unique<Preview>(PreviewOptions{.panel = {"panel.cfg", Panel, false},
                                                        .module = KORVANE_TEST_MODULE_PATH,
                                                        .resources = resources_.get(),
                                                        .running = false});
    auto started = preview_->start();
    ASSERT_TRUE(started) << started.error().text;
    preview_->listening("127.0.0.1", 8018);
  }

  PreviewResponse request(const std::string &method, const std::string &path,
                          const std::string &body = "{}") {
    return preview_->handle(
        {.method = method, .path = path, .body = body, .host = "127.0.0.1:8018"});
  }

  JsonValue layout() {
    auto parsed = parseJson(request("GET", "/api/layout").text());
    EXPECT_TRUE(parsed);
    return parsed ? *parsed : JsonValue{};
  }

  std::unique_ptr<ModuleResources> resources_;
  std::unique_ptr<Preview> preview_;
};

TEST_F(PreviewScreenTest, TheLayoutGivesEachWindowsPlaceOnTheScreen) {
  const JsonValue answer = layout();
  const auto &sections = answer.member("sections")->items;
  ASSERT_EQ(sections.size(), 3u);
  const JsonValue &main = *sections[0].member("screen");
  EXPECT_EQ(main.member("pos")->kind, JsonValue::Kind::Null);
  EXPECT_EQ(main.member("position")->kind, JsonValue::Kind::Null);
  EXPECT_EQ(main.member("form")->string, "fraction");
  // The main window is as wide as the screens, its height of its aspect.
  EXPECT_EQ(main.member("derived")->member("form")->string, "fraction");
  EXPECT_EQ(main.member("derived")->member("width")->number, 1);
  EXPECT_EQ(main.member("derived")->member("aspect")->number, 0.75);

  const JsonValue &radios = *sections[1].member("screen");
  const JsonValue &pos = *radios.member("pos");
  EXPECT_EQ(pos.member("form")->string, "fraction");
  EXPECT_DOUBLE_EQ(pos.member("x")->number, 0.682);
  EXPECT_DOUBLE_EQ(pos.member("y")->number, 0.42);
  EXPECT_EQ(pos.member("decimals")->items[1].number, 2);
  EXPECT_EQ(pos.member("text")->string, "0.682, 0.42");
  EXPECT_EQ(radios.member("size")->kind, JsonValue::Kind::Null);
  EXPECT_EQ(radios.member("position")->number, 8);
  EXPECT_FALSE(radios.member("visible")->boolean);
  // size_mm=600 alone: 600 of the main window's 1024 across, the aspect
  // of the window as drawn.
  EXPECT_DOUBLE_EQ(radios.member("derived")->member("width")->number, 600.0 / 1024);
  EXPECT_GT(radios.member("derived")->member("aspect")->number, 0);

  EXPECT_EQ(sections[2].member("screen")->kind, JsonValue::Kind::Null); // a texture
}

// Without a window named the main panel by its ident, no window spans the
// screen: each without window_size takes its units as pixels, the first as
// the others (a file of pop-up windows, as Korvane's example panel).
TEST_F(PreviewScreenTest, WithoutAMainPanelAWindowTakesItsUnitsAsPixels) {
  for (const std::string ident : {"ident=MAIN_PANEL\r\n", "ident=0\r\n", ""}) {
    std::string text = Panel;
    const std::string named = "ident=MAIN_PANEL\r\n";
    text.replace(text.find(named), named.size(), ident);
    Preview preview(PreviewOptions{.panel = {"panel.cfg", text, false},
                                   .module = KORVANE_TEST_MODULE_PATH,
                                   .resources = resources_.get(),
                                   .running = false});
    ASSERT_TRUE(preview.start());
    preview.listening("127.0.0.1", 8018);
    auto answer = parseJson(
        preview.handle({.method = "GET", .path = "/api/layout", .host = "127.0.0.1:8018"}).text());
    ASSERT_TRUE(answer);
    const auto &sections = answer->member("sections")->items;
    const JsonValue &first = *sections[0].member("screen")->member("derived");
    const JsonValue &radios = *sections[1].member("screen")->member("derived");
    SCOPED_TRACE(ident);
    if (ident.empty()) {
      EXPECT_EQ(first.member("form")->string, "pixels");
      EXPECT_EQ(first.member("width")->number, 1024);
      EXPECT_EQ(radios.member("form")->string, "pixels");
      EXPECT_EQ(radios.member("width")->number, 600);
    } else {
      EXPECT_EQ(first.member("form")->string, "fraction");
      EXPECT_EQ(first.member("width")->number, 1);
      EXPECT_DOUBLE_EQ(radios.member("width")->number, 600.0 / 1024);
    }
  }
}

TEST_F(PreviewScreenTest, AScreenEditChangesItsLinesAndIsUndone) {
  // The window by number, as the other requests take it.
  const PreviewResponse done = request(
      "POST", "/api/layout/screen",
      R"({"window": 1, "x": 0.5, "y": 0.2513, "width": 0.25, "height": 0.125, "position": 2})");
  ASSERT_EQ(done.status, 200) << done.body;
  const std::string edited = request("GET", "/api/panel.cfg").body;
  std::string expected = Panel;
  for (const auto &[from, to] :
       {std::pair<std::string, std::string>{"0.682, 0.42\t", "0.500, 0.2513\t"},
        {"position=8\r\nvisible=0\r\n", "position=2\r\nvisible=0\r\nwindow_size=0.250,0.125\r\n"}})
    expected.replace(expected.find(from), from.size(), to);
  EXPECT_EQ(edited, expected);
  const JsonValue radios = *layout().member("sections")->items[1].member("screen");
  EXPECT_DOUBLE_EQ(radios.member("size")->member("y")->number, 0.125);
  EXPECT_EQ(radios.member("position")->number, 2);

  ASSERT_EQ(request("POST", "/api/layout/undo").status, 200);
  EXPECT_EQ(request("GET", "/api/panel.cfg").body, Panel);
  ASSERT_EQ(request("POST", "/api/layout/redo").status, 200);
  EXPECT_EQ(request("GET", "/api/panel.cfg").body, expected);
}

TEST_F(PreviewScreenTest, HostileValuesAreRefusedAndChangeNothing) {
  const struct {
    const char *body;
    int status;
    const char *error;
  } cases[] = {
      {R"({"window": "Window01", "x": "0.5", "y": 0.5})", 400, "\"x\" must be a number"},
      {R"({"window": "Window01", "x": NaN, "y": 0.5})", 400, ""},
      {R"({"window": "Window01", "x": 1e999, "y": 0.5})", 400, ""},
      {R"({"window": "Window01", "x": 1e300, "y": 0.5})", 400,
       "window_pos x must be a fraction of the screen from -1 to 2"},
      {R"({"window": "Window01", "x": 0.5})", 400, "give \"x\" and \"y\" together"},
      {R"({"window": "Window01", "height": 0.5})", 400, "give \"width\" and \"height\" together"},
      {R"({"window": "Window01", "width": -0.5, "height": 0.5})", 400, "window_size width"},
      {R"({"window": "Window01", "position": 9})", 400, "\"position\" must be a whole number"},
      {R"({"window": "Window01", "position": 1.5})", 400, "\"position\" must be a whole number"},
      {R"({"window": "Window01", "position": [8]})", 400, "\"position\" must be a number"},
      {R"({"window": "Window01"})", 400, "give at least one of"},
      {R"({"window": "VCockpit01", "x": 0, "y": 0})", 400, "[VCockpit01] is a virtual-cockpit"},
      {R"({"window": "Window07", "x": 0, "y": 0})", 404, "the panel has no section [Window07]"},
      {R"({"window": 7, "x": 0, "y": 0})", 400, "\"window\" must be a whole number"},
      {R"({"window": {}, "x": 0, "y": 0})", 400, "\"window\" must be a text"},
      {R"({"x": 0, "y": 0})", 400, "missing \"window\""},
      {R"([0.5, 0.5])", 400, ""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const PreviewResponse answer = request("POST", "/api/layout/screen", cases[i].body);
    EXPECT_EQ(answer.status, cases[i].status) << "case " << i << ": " << answer.body;
    auto error = parseJson(answer.text());
    ASSERT_TRUE(error && error->member("error")) << "case " << i << ": " << answer.body;
    EXPECT_NE(error->member("error")->string.find(cases[i].error), std::string::npos)
        << "case " << i << ": " << answer.body;
  }
  EXPECT_EQ(request("GET", "/api/panel.cfg").body, Panel);
  EXPECT_FALSE(layout().member("canUndo")->boolean);
}

} // namespace
} // namespace korvane
