// The preview's files read again: a changed panel file or bitmap gives a
// fresh session with the session so far replayed on it, a change that
// cannot be used is shown and leaves the session as it was, Reset reads
// the files again; a scenario played sets its state before the panel's
// gauges are placed; textures are served beside windows.
#include "emulator/server/json.h"
#include "emulator/server/preview.h"
#include "tests/render/render_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace korvane {
namespace {

namespace fs = std::filesystem;

class PreviewReloadTest : public ::testing::Test {
protected:
  void SetUp() override {
    KORVANE_NEEDS_RESOURCES();
    resources_ = test::openResources();
    ASSERT_TRUE(resources_);
    folder_ = fs::temp_directory_path() /
              ("korvane-preview-reload-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    preview_.reset();
    fs::remove_all(folder_);
  }

public:
  // Writes a file of the panel folder, a second later than it was, so that
  // every file system sees it change.
  void write(const std::string &name, const std::string &text) {
    const fs::path file = folder_ / name;
    const bool existed = fs::exists(file);
    const auto before = existed ? fs::last_write_time(file) : fs::file_time_type{};
    std::ofstream(file, std::ios::binary) << text;
    if (existed)
      fs::last_write_time(file, before + std::chrono::seconds(1));
  }

protected:
  void start(const std::string &panel) {
    write("panel.cfg", panel);
    const fs::path file = folder_ / "panel.cfg";
    preview_ =
        std::make_unique<Preview>(PreviewOptions{.panel = {file.string(), panel, false, file},
                                                 .module = KORVANE_TEST_MODULE_PATH,
                                                 .resources = resources_.get(),
                                                 .running = false});
    auto started = preview_->start();
    ASSERT_TRUE(started) << started.error().text;
    preview_->listening("127.0.0.1", 8018);
  }

  PreviewResponse call(const std::string &method, const std::string &path,
                       const std::string &body = {}) {
    return preview_->handle(
        {.method = method, .path = path, .body = body, .host = "127.0.0.1:8018"});
  }
  JsonValue state() {
    const PreviewResponse r = call("GET", "/api/state");
    EXPECT_EQ(r.status, 200) << r.body;
    auto json = parseJson(r.text());
    EXPECT_TRUE(json);
    return json ? *json : JsonValue{};
  }
  void post(const std::string &path, const std::string &body) {
    const PreviewResponse r = call("POST", path, body);
    EXPECT_EQ(r.status, 200) << path << " " << body << ": " << r.body;
  }
  std::string log() {
    const JsonValue s = state();
    std::string all;
    for (const JsonValue &line : s.member("log")->items)
      all += line.member("text")->string + "\n";
    return all;
  }
  // The bottom-right pixel of a window's frame.
  Rgb corner(int window) {
    const PreviewResponse r = call("GET", "/api/window/" + std::to_string(window) + ".rgba");
    EXPECT_EQ(r.status, 200) << r.body;
    if (!r.bytes || r.bytes->size() < 36)
      return {};
    const size_t last = r.bytes->size() - 4;
    return {(*r.bytes)[last], (*r.bytes)[last + 1], (*r.bytes)[last + 2]};
  }

  std::unique_ptr<ModuleResources> resources_;
  fs::path folder_;
  std::unique_ptr<Preview> preview_;
};

TEST_F(PreviewReloadTest, AChangedPanelIsReadAgainAndTheSessionReplayed) {
  write("back.bmp", test::solidBmp(4, 4, {200, 10, 10}));
  start("[Window00]\nfile=back.bmp\nsize_mm=600,300\ngauge00=Korvane!RadioDME, 300, 200\n");
  EXPECT_EQ(corner(0), (Rgb{200, 10, 10}));
  post("/api/run", R"({"step":2})");
  post("/api/control", R"({"id":"lvar:SW_DME_ON","value":0})");
  post("/api/run", R"({"step":3})");
  EXPECT_FALSE(preview_->checkFiles()); // nothing changed

  write("panel.cfg", "[Window00]\nfile=back.bmp\nsize_mm=600,300\n"
                     "gauge00=Korvane!RadioDME, 0, 0\n"
                     "[VCockpit01]\npixel_size=256,128\ntexture=$Stack\n"
                     "gauge00=Korvane!RadioTrans, 0, 0\n");
  EXPECT_FALSE(preview_->checkFiles()); // seen changed: waits for it to stay so
  EXPECT_TRUE(preview_->checkFiles());
  JsonValue s = state();
  EXPECT_EQ(s.member("cycle")->number, 5); // replayed to where it was
  EXPECT_EQ(s.member("problem")->kind, JsonValue::Kind::Null);
  const auto &windows = s.member("windows")->items;
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0].member("gauges")->items[0].member("x")->number, 0);
  EXPECT_EQ(windows[1].member("kind")->string, "texture");
  EXPECT_EQ(windows[1].member("texture")->string, "$Stack");
  EXPECT_EQ(windows[1].member("width")->number, 256);
  const PreviewResponse recording = call("GET", "/api/session.scenario");
  EXPECT_NE(recording.body.find("cycle 2\nlvar SW_DME_ON 0\ncycle 3\n"), std::string::npos)
      << recording.body;
  EXPECT_NE(log().find("the files changed: read again, the session replayed to cycle 5"),
            std::string::npos);
  // A click on the texture reaches its gauge.
  const PreviewResponse click = call("POST", "/api/click", R"({"window":1,"x":10,"y":10})");
  EXPECT_EQ(click.status, 200) << click.body;
  EXPECT_NE(click.body.find("= RadioTrans"), std::string::npos) << click.body;

  // The bitmap changes: the window shows the new one.
  write("back.bmp", test::solidBmp(4, 4, {10, 200, 10}));
  EXPECT_FALSE(preview_->checkFiles());
  EXPECT_TRUE(preview_->checkFiles());
  EXPECT_EQ(corner(0), (Rgb{10, 200, 10}));
}

TEST_F(PreviewReloadTest, AChangeThatCannotBeUsedIsShownAndTheSessionGoesOn) {
  start("[Window00]\nsize_mm=600,300\ngauge00=Korvane!RadioDME, 0, 0\n");
  post("/api/run", R"({"step":3})");
  write("panel.cfg", "[Window00]\nsize_mm=600,300\ngauge00=Korvane!RadioDME, x, 0\n");
  EXPECT_FALSE(preview_->checkFiles());
  EXPECT_FALSE(preview_->checkFiles());
  JsonValue s = state();
  EXPECT_EQ(s.member("problem")->string, folder_.string() +
                                             "/panel.cfg:3: malformed number 'x' for x in "
                                             "'Korvane!RadioDME, x, 0'");
  post("/api/run", R"({"step":1})");
  EXPECT_EQ(state().member("cycle")->number, 4); // the old session runs on
  EXPECT_FALSE(preview_->checkFiles());          // tried once: not again until it changes

  write("panel.cfg", "[Window00]\nsize_mm=600,300\ngauge00=Korvane!RadioDME, 5, 0\n");
  EXPECT_FALSE(preview_->checkFiles());
  EXPECT_TRUE(preview_->checkFiles());
  s = state();
  EXPECT_EQ(s.member("problem")->kind, JsonValue::Kind::Null);
  EXPECT_EQ(s.member("cycle")->number, 4);
  EXPECT_EQ(s.member("windows")->items[0].member("gauges")->items[0].member("x")->number, 5);
}

// A panel file that cannot be used (a typo, a pipe, a device) is shown as
// the problem without the preview ever waiting on it; the problem goes as
// soon as the file holds again what the preview shows, however it comes
// back (the typo undone, an editor's delete and rename).
TEST_F(PreviewReloadTest, AProblemClearsAsSoonAsTheFilesCanBeUsed) {
  const std::string panel = "[Window00]\nsize_mm=600,300\ngauge00=Korvane!RadioDME, 0, 0\n";
  struct Case {
    const char *what;
    void (*spoil)(PreviewReloadTest &, const fs::path &);
    const char *problem;
  };
  const Case cases[] = {
      {"a typo",
       [](PreviewReloadTest &t, const fs::path &) {
         t.write("panel.cfg", "[Window00]\nsize_mm=600,300\ngauge00=Korvane!RadioDME, 0, o\n");
       },
       "panel.cfg:3: malformed number 'o'"},
      {"a pipe",
       [](PreviewReloadTest &, const fs::path &file) {
         fs::remove(file);
         ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
       },
       "panel.cfg: is a named pipe (FIFO), not a file"},
      {"a link to /dev/zero",
       [](PreviewReloadTest &, const fs::path &file) {
         fs::remove(file);
         fs::create_symlink("/dev/zero", file);
       },
       "panel.cfg: is a device, not a file"},
  };
  for (const Case &c : cases) {
    start(panel);
    const fs::path file = folder_ / "panel.cfg";
    c.spoil(*this, file);
    EXPECT_FALSE(preview_->checkFiles());
    EXPECT_FALSE(preview_->checkFiles());
    EXPECT_NE(state().member("problem")->string.find(c.problem), std::string::npos)
        << c.what << ": " << state().member("problem")->string;
    // Back as it was, written elsewhere and renamed over it.
    write("panel.new", panel);
    fs::rename(folder_ / "panel.new", file);
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    preview_->checkFiles();
    preview_->checkFiles();
    EXPECT_EQ(state().member("problem")->kind, JsonValue::Kind::Null) << c.what;
  }
}

// The layout saved from the page is what the session shows already. A file
// changed by hand is read, and the layout edits not saved go over to it
// where their lines are as they were; the others are listed and logged.
TEST_F(PreviewReloadTest, SavedLayoutsAreNotReadAgainAndEditsAreCarriedOver) {
  start("[Window00]\nsize_mm=600,300\ngauge00=Korvane!RadioDME, 0, 0\n"
        "gauge01=Korvane!RadioAdf, 0, 150\n");
  post("/api/layout/move", R"({"window":"Window00","key":"gauge00","x":20})");
  post("/api/layout/save", "{}");
  const double session = state().member("session")->number;
  EXPECT_FALSE(preview_->checkFiles());
  EXPECT_FALSE(preview_->checkFiles());
  EXPECT_EQ(state().member("session")->number, session);

  post("/api/layout/move", R"({"window":"Window00","key":"gauge00","x":40})");
  post("/api/layout/move", R"({"window":"Window00","key":"gauge01","x":30})");
  write("panel.cfg", "; by hand\n[Window00]\nsize_mm=600,300\ngauge00=Korvane!RadioDME, 60, 0\n"
                     "gauge01=Korvane!RadioAdf, 0, 150\n");
  EXPECT_FALSE(preview_->checkFiles());
  EXPECT_TRUE(preview_->checkFiles());
  const JsonValue edited = state();
  const auto &gauges = edited.member("windows")->items[0].member("gauges")->items;
  EXPECT_EQ(gauges[0].member("x")->number, 60); // the hand edit
  EXPECT_EQ(gauges[1].member("x")->number, 30); // the edit carried over
  const std::string lines = log();
  EXPECT_NE(lines.find("changed on disk: 1 layout edit not saved is carried over to it"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("changed on disk: the edit of [Window00] gauge00 cannot be carried over, "
                       "its line changed there: it was 'gauge00=Korvane!RadioDME, 20, 0'"),
            std::string::npos)
      << lines;
  EXPECT_EQ(call("GET", "/api/panel.cfg").body,
            "; by hand\n[Window00]\nsize_mm=600,300\ngauge00=Korvane!RadioDME, 60, 0\n"
            "gauge01=Korvane!RadioAdf, 30, 150\n");
  auto layout = parseJson(call("GET", "/api/layout").text());
  ASSERT_TRUE(layout);
  const auto &left = layout->member("notCarried")->items;
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].member("key")->string, "gauge00");
  EXPECT_EQ(left[0].member("after")->string, "gauge00=Korvane!RadioDME, 40, 0");
  EXPECT_EQ(layout->member("changes")->items.size(), 1u);
  // Saved, the list goes.
  post("/api/layout/save", "{}");
  layout = parseJson(call("GET", "/api/layout").text());
  EXPECT_TRUE(layout->member("notCarried")->items.empty());
}

TEST_F(PreviewReloadTest, ResetReadsTheFilesAgainAndStartsAfresh) {
  start("[Window00]\nsize_mm=600,300\ngauge00=Korvane!RadioDME, 0, 0\n");
  post("/api/run", R"({"step":3})");
  write("panel.cfg", "[Window00]\nsize_mm=700,300\ngauge00=Korvane!RadioDME, 0, 0\n");
  post("/api/run", R"({"reset":true})");
  JsonValue s = state();
  EXPECT_EQ(s.member("cycle")->number, 0);
  EXPECT_EQ(s.member("windows")->items[0].member("width")->number, 700);
  EXPECT_FALSE(preview_->checkFiles()); // read already

  write("panel.cfg", "[Window00]\ngauge00=Korvane!RadioDME\n");
  const PreviewResponse refused = call("POST", "/api/run", R"({"reset":true})");
  EXPECT_EQ(refused.status, 400);
  EXPECT_NE(refused.body.find("panel.cfg:2: expected Korvane!GAUGE"), std::string::npos)
      << refused.body;
  EXPECT_NE(state().member("problem")->string.find("panel.cfg:2:"), std::string::npos);
}

// The fuel computer takes the fuel on board as its baseline when it is
// placed: the scenario's fuel, set before its first cycle.
TEST_F(PreviewReloadTest, AScenarioPlayedSetsItsStateBeforeThePanelIsPlaced) {
  std::ifstream panel(KORVANE_TEST_SOURCE_DIR "/examples/panel.cfg");
  std::ifstream scenario(KORVANE_TEST_SOURCE_DIR "/examples/fuelflow.scenario");
  std::stringstream panelText, scenarioText;
  panelText << panel.rdbuf();
  scenarioText << scenario.rdbuf();
  start(panelText.str());
  JsonWriter body;
  body.beginObject()
      .field("name", "fuelflow.scenario")
      .field("text", scenarioText.str())
      .endObject();
  post("/api/scenario", body.text());
  for (int i = 0; i < 40 && state().member("playing")->kind != JsonValue::Kind::Null; ++i)
    post("/api/run", R"({"step":1})");
  const std::string lines = log();
  EXPECT_NE(lines.find("played fuelflow.scenario to its end"), std::string::npos) << lines;
  EXPECT_NE(lines.find("click FuelFlow (275, 340)"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("expected"), std::string::npos) << lines;
}

} // namespace
} // namespace korvane
