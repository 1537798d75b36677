// The preview as a panel workbench, through its requests: gauges moved and
// resized live by window and key, added and removed, undone; the panel file
// as it would be saved differs only in the edited lines; saving writes the
// panel's own file and nothing else; the inspector and the watch list.
#include "emulator/panel/panel_file.h"
#include "emulator/server/json.h"
#include "emulator/server/preview.h"
#include "tests/render/render_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace korvane {
namespace {

// A panel as aircraft ship them: CRLF, comments, other modules' gauges.
const char *const Panel = "// Radio stack of a light aircraft\r\n"
                          "[Window Titles]\r\n"
                          "Window00=Radios\r\n"
                          "\r\n"
                          "[Window00]\r\n"
                          "size_mm=600,900\r\n"
                          "background_color=38,38,40\r\n"
                          "gauge00=Other!Clock, 0, 0, 100, 100   // not ours\r\n"
                          "gauge01=Korvane!RadioAdf,   0, 100, 600\r\n"
                          "gauge02=Korvane!RadioTrans, 0, 300, 600\r\n"
                          "ident=RADIOS\r\n";

std::string readFile(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

class PreviewLayoutTest : public ::testing::Test {
protected:
  void SetUp() override {
    KORVANE_NEEDS_RESOURCES();
    resources_ = test::openResources();
    ASSERT_TRUE(resources_);
    dir_ = std::filesystem::temp_directory_path() /
           ("korvane-layout-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    file_ = dir_ / "panel.cfg";
    std::ofstream(file_, std::ios::binary) << Panel;
    open(file_, Panel);
  }

  // A preview of the panel `text`, read from `file`.
  void open(const std::filesystem::path &file, const std::string &text) {
    preview_.reset();
    preview_ = std::make_unique<Preview>(PreviewOptions{.panel = {file.string(), text, false, file},
                                                        .module = KORVANE_TEST_MODULE_PATH,
                                                        .resources = resources_.get(),
                                                        .running = false});
    auto started = preview_->start();
    ASSERT_TRUE(started) << started.error().text;
    preview_->listening("127.0.0.1", 8018);
  }

  void TearDown() override {
    preview_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  PreviewResponse request(const std::string &method, const std::string &path,
                          const std::string &body = "{}") {
    PreviewRequest r{.method = method, .body = body, .host = "127.0.0.1:8018"};
    const size_t question = path.find('?');
    r.path = path.substr(0, question);
    if (question != std::string::npos) {
      const std::string query = path.substr(question + 1);
      const size_t equals = query.find('=');
      r.query[query.substr(0, equals)] = query.substr(equals + 1);
    }
    return preview_->handle(r);
  }

  JsonValue json(const std::string &method, const std::string &path, const std::string &body = "{}",
                 int status = 200) {
    const PreviewResponse answer = request(method, path, body);
    EXPECT_EQ(answer.status, status) << method << " " << path << " " << body << ": " << answer.body;
    auto parsed = parseJson(answer.text());
    return parsed ? *parsed : JsonValue{};
  }

  // A placed gauge of the state, by its label.
  const JsonValue *placed(const JsonValue &state, const std::string &label) {
    for (const JsonValue &w : state.member("windows")->items)
      for (const JsonValue &g : w.member("gauges")->items)
        if (g.member("label")->string == label)
          return &g;
    return nullptr;
  }

  std::unique_ptr<ModuleResources> resources_;
  std::filesystem::path dir_, file_;
  std::unique_ptr<Preview> preview_;
};

TEST_F(PreviewLayoutTest, AMoveAndAResizeChangeOnlyTheirLines) {
  json("POST", "/api/layout/move",
       R"({"window": "Window00", "key": "gauge01", "x": 10, "y": 120})");
  json("POST", "/api/layout/move",
       R"({"window": 0, "key": "GAUGE00", "width": 150, "height": 120})");
  const std::string saved = request("GET", "/api/panel.cfg").body;
  const auto before = linesOf(Panel), after = linesOf(saved);
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i)
    if (i == 7)
      EXPECT_EQ(after[i], "gauge00=Other!Clock, 0, 0, 150, 120   // not ours\r");
    else if (i == 8)
      EXPECT_EQ(after[i], "gauge01=Korvane!RadioAdf,   10, 120, 600\r");
    else
      EXPECT_EQ(after[i], before[i]) << "line " << i + 1;

  // The gauge moved live, in the same session: no reset of the module.
  const JsonValue state = json("GET", "/api/state");
  EXPECT_EQ(state.member("session")->number, 0);
  const JsonValue *adf = placed(state, "RadioAdf");
  ASSERT_NE(adf, nullptr);
  EXPECT_EQ(adf->member("key")->string, "gauge01");
  EXPECT_EQ(adf->member("x")->number, 10);
  EXPECT_EQ(adf->member("y")->number, 120);
  // A click goes to where it is now.
  const JsonValue click = json("POST", "/api/click", R"({"window": 0, "x": 190, "y": 130})");
  EXPECT_NE(click.member("report")->string.find("RadioAdf"), std::string::npos)
      << click.member("report")->string;

  // The layout lists the two changes; undo takes the last back.
  JsonValue layout = json("GET", "/api/layout");
  EXPECT_EQ(layout.member("changes")->items.size(), 2u);
  json("POST", "/api/layout/undo");
  layout = json("GET", "/api/layout");
  ASSERT_EQ(layout.member("changes")->items.size(), 1u);
  EXPECT_EQ(layout.member("changes")->items[0].member("key")->string, "gauge01");
  json("POST", "/api/layout/redo");
  EXPECT_EQ(request("GET", "/api/panel.cfg").body, saved);
  // Nothing has been written yet.
  EXPECT_EQ(readFile(file_), Panel);
}

// A click and a hover name their window by number or, as the layout
// requests do, by its section.
TEST_F(PreviewLayoutTest, ClicksAndHoversNameTheirWindowByNumberOrName) {
  for (const char *window : {"0", "\"window00\""}) {
    const JsonValue click = json(
        "POST", "/api/click", std::string(R"({"window": )") + window + R"(, "x": 190, "y": 110})");
    EXPECT_NE(click.member("report")->string.find("RadioAdf"), std::string::npos) << window;
    json("POST", "/api/hover", std::string(R"({"window": )") + window + R"(, "x": 190, "y": 110})");
  }
  const PreviewResponse wrong =
      request("POST", "/api/click", R"({"window": "Window01", "x": 1, "y": 1})");
  EXPECT_EQ(wrong.status, 404);
  EXPECT_NE(wrong.body.find("no window 'Window01' is shown: did you mean 'Window00'?"),
            std::string::npos)
      << wrong.body;
  EXPECT_EQ(request("POST", "/api/hover", R"({"window": 3, "x": 1, "y": 1})").status, 404);
}

// A window and a texture, each with a gauge, its click spot and another
// maker's line.
const char *const SpotPanel = "[Window00]\r\n"
                              "size_mm=600,1033\r\n"
                              "gauge00=Korvane!RadioAdf,          0,  623, 600\r\n"
                              "gauge01=KorvaneControls!RadioAdf,  461,  700,  37,  37\r\n"
                              "gauge02=Other!Clock, 0, 0, 100, 100\r\n"
                              "[VCockpit01]\r\n"
                              "size_mm=1024,1024\r\n"
                              "pixel_size=512,512\r\n"
                              "texture=$Stack\r\n"
                              "gauge00=Korvane!RadioTrans, 0, 0, 400\r\n"
                              "gauge01=KorvaneControls!RadioTrans, 25, 38, 344, 45\r\n";

TEST_F(PreviewLayoutTest, ClickSpotsMoveAndScaleWithTheirGaugeInOneEdit) {
  std::ofstream(file_, std::ios::binary) << SpotPanel;
  preview_ =
      std::make_unique<Preview>(PreviewOptions{.panel = {file_.string(), SpotPanel, false, file_},
                                               .module = KORVANE_TEST_MODULE_PATH,
                                               .resources = resources_.get(),
                                               .running = false});
  ASSERT_TRUE(preview_->start());
  preview_->listening("127.0.0.1", 8018);

  // Each spot serves its gauge; the other maker's line serves none.
  const JsonValue layout = json("GET", "/api/layout");
  std::map<std::string, std::string> serves;
  for (const JsonValue &g : layout.member("gauges")->items)
    serves[g.member("window")->string + " " + g.member("key")->string] =
        g.member("serves")->kind == JsonValue::Kind::String ? g.member("serves")->string : "-";
  EXPECT_EQ(serves, (std::map<std::string, std::string>{{"VCockpit01 gauge00", "-"},
                                                        {"VCockpit01 gauge01", "gauge00"},
                                                        {"Window00 gauge00", "-"},
                                                        {"Window00 gauge01", "gauge00"},
                                                        {"Window00 gauge02", "-"}}));
  ASSERT_EQ(layout.member("sections")->items.size(), 2u);
  EXPECT_EQ(layout.member("sections")->items[1].member("pixelWidth")->number, 512);

  // The ADF moved and halved: its spot keeps its place over the knob, at
  // the offsets of its faceplate (444, 74; 36 x 36 of 578 x 122).
  json("POST", "/api/layout/move",
       R"({"window": "Window00", "key": "gauge00", "x": 100, "width": 300})");
  // The transponder and the ADF moved together, as one edit.
  json("POST", "/api/layout/move",
       R"({"moves": [{"window": "VCockpit01", "key": "gauge00", "x": 100, "y": 200},
                     {"window": "Window00", "key": "gauge00", "y": 600}]})");
  const auto lines = linesOf(request("GET", "/api/panel.cfg").body);
  const auto original = linesOf(SpotPanel);
  ASSERT_EQ(lines.size(), original.size());
  const std::map<size_t, std::string> changed = {
      {2, "gauge00=Korvane!RadioAdf,          100,  600, 300\r"},
      {3, "gauge01=KorvaneControls!RadioAdf,  330,  639,  19,  19\r"},
      {9, "gauge00=Korvane!RadioTrans, 100, 200, 400\r"},
      {10, "gauge01=KorvaneControls!RadioTrans, 125, 238, 344, 45\r"}};
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i], changed.contains(i) ? changed.at(i) : original[i]) << "line " << i + 1;

  // One undo takes the whole second edit back, spots and all.
  json("POST", "/api/layout/undo");
  const auto undone = linesOf(request("GET", "/api/panel.cfg").body);
  EXPECT_EQ(undone[2], "gauge00=Korvane!RadioAdf,          100,  623, 300\r");
  EXPECT_EQ(undone[3], "gauge01=KorvaneControls!RadioAdf,  330,  662,  19,  19\r");
  EXPECT_EQ(undone[9], original[9]);
  EXPECT_EQ(undone[10], original[10]);
}

// A batch that names a gauge twice moves it to where its moves lead in
// order, and its click spot goes with it there, not to the first place.
TEST_F(PreviewLayoutTest, AGaugeNamedTwiceInABatchTakesItsSpotToItsLastPlace) {
  std::ofstream(file_, std::ios::binary) << SpotPanel;
  open(file_, SpotPanel);
  json("POST", "/api/layout/move",
       R"({"moves": [{"window": "Window00", "key": "gauge00", "x": 100},
                     {"window": "Window00", "key": "gauge00", "x": 50, "width": 300}]})");
  const auto lines = linesOf(request("GET", "/api/panel.cfg").body);
  ASSERT_GT(lines.size(), 3u);
  EXPECT_EQ(lines[2], "gauge00=Korvane!RadioAdf,          50,  623, 300\r");
  EXPECT_EQ(lines[3], "gauge01=KorvaneControls!RadioAdf,  280,  662,  19,  19\r");
}

// A layout copied into the file by hand (or saved by another preview) makes
// the file hold what the preview holds: that is the file read, and later
// saves go on, whether or not the preview has looked at its files since.
TEST_F(PreviewLayoutTest, ALayoutCopiedIntoTheFileIsTheFileRead) {
  for (const bool looked : {false, true}) {
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << Panel;
    open(file_, Panel);
    json("POST", "/api/layout/move", R"({"window": "Window00", "key": "gauge02", "y": 320})");
    const std::string copied = request("GET", "/api/panel.cfg").body;
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << copied;
    if (looked) {
      preview_->checkFiles();
      preview_->checkFiles();
    } else {
      EXPECT_NE(json("POST", "/api/layout/save").member("report")->string.find("nothing to save"),
                std::string::npos);
    }
    json("POST", "/api/layout/move", R"({"window": "Window00", "key": "gauge02", "y": 340})");
    const std::string expected = request("GET", "/api/panel.cfg").body;
    EXPECT_EQ(json("POST", "/api/layout/save").member("report")->string,
              "saved " + file_.string() + ": 1 line changed")
        << looked;
    EXPECT_EQ(readFile(file_), expected) << looked;
  }
}

TEST_F(PreviewLayoutTest, AddAndRemovePlaceAFreshPanel) {
  const JsonValue added = json("POST", "/api/layout/add",
                               R"({"window": "Window00", "gauge": "RadioDME", "x": 0, "y": 600})");
  EXPECT_EQ(added.member("key")->string, "gauge03");
  JsonValue state = json("GET", "/api/state");
  const JsonValue *dme = placed(state, "RadioDME");
  ASSERT_NE(dme, nullptr);
  EXPECT_EQ(dme->member("y")->number, 600);
  EXPECT_NE(request("GET", "/api/panel.cfg")
                .body.find("gauge02=Korvane!RadioTrans, 0, 300, 600\r\ngauge03=Korvane!RadioDME, "
                           "0, 600\r\nident=RADIOS"),
            std::string::npos);
  json("POST", "/api/layout/remove", R"({"window": "Window00", "key": "gauge02"})");
  state = json("GET", "/api/state");
  EXPECT_EQ(placed(state, "RadioTrans"), nullptr);
  EXPECT_NE(placed(state, "RadioDME"), nullptr);
  json("POST", "/api/layout/undo");
  json("POST", "/api/layout/undo");
  EXPECT_EQ(request("GET", "/api/panel.cfg").body, Panel);
  EXPECT_NE(placed(json("GET", "/api/state"), "RadioTrans"), nullptr);
}

TEST_F(PreviewLayoutTest, ADuplicateIsSavedAndUndoneByteExact) {
  const JsonValue copy =
      json("POST", "/api/layout/duplicate", R"({"window": 0, "key": "gauge00"})");
  EXPECT_EQ(copy.member("key")->string, "gauge03");
  EXPECT_TRUE(copy.member("canUndo")->boolean);
  std::string expected = Panel;
  const std::string last = "gauge02=Korvane!RadioTrans, 0, 300, 600\r\n";
  expected.insert(expected.find(last) + last.size(),
                  "gauge03=Other!Clock, 0, 0, 100, 100   // not ours\r\n");
  EXPECT_EQ(json("POST", "/api/layout/save").member("ok")->boolean, true);
  EXPECT_EQ(readFile(file_), expected);
  // A Korvane gauge copied: the panel places two of its kind.
  json("POST", "/api/layout/duplicate", R"({"window": "Window00", "key": "gauge02"})");
  size_t radios = 0;
  const JsonValue layout = json("GET", "/api/layout"); // kept: the loop reads into it
  for (const JsonValue &g : layout.member("gauges")->items)
    radios += g.member("gauge")->string == "RadioTrans" ? 1 : 0;
  EXPECT_EQ(radios, 2u);
  json("POST", "/api/layout/undo");
  json("POST", "/api/layout/undo");
  json("POST", "/api/layout/save");
  EXPECT_EQ(readFile(file_), Panel);
}

TEST_F(PreviewLayoutTest, ZOrderIsSavedAsLineOrderAndUndone) {
  const std::string clock = "gauge00=Other!Clock, 0, 0, 100, 100   // not ours\r\n";
  const std::string adf = "gauge01=Korvane!RadioAdf,   0, 100, 600\r\n";
  const std::string trans = "gauge02=Korvane!RadioTrans, 0, 300, 600\r\n";
  std::string order = clock + adf + trans;
  ASSERT_NE(std::string(Panel).find(order), std::string::npos);
  const auto saved = [&](const std::string &lines) {
    std::string expected = Panel;
    expected.replace(expected.find(order), order.size(), lines);
    json("POST", "/api/layout/save");
    EXPECT_EQ(readFile(file_), expected);
  };
  json("POST", "/api/layout/front", R"({"window": "Window00", "key": "gauge00"})");
  saved(adf + trans + clock);
  json("POST", "/api/layout/back", R"({"window": 0, "key": "gauge02"})");
  saved(trans + adf + clock);
  const JsonValue layout = json("GET", "/api/layout");
  EXPECT_TRUE(layout.member("canUndo")->boolean);
  json("POST", "/api/layout/undo");
  json("POST", "/api/layout/undo");
  saved(order);
  json("POST", "/api/layout/redo");
  saved(adf + trans + clock);
}

TEST_F(PreviewLayoutTest, AWindowIsResizedOnAFreshSession) {
  json("POST", "/api/layout/window", R"({"window": "Window00", "width": 640, "height": 960})");
  const JsonValue state = json("GET", "/api/state");
  EXPECT_EQ(state.member("windows")->items[0].member("width")->number, 640);
  EXPECT_EQ(state.member("windows")->items[0].member("height")->number, 960);
  const auto before = linesOf(Panel), after = linesOf(request("GET", "/api/panel.cfg").body);
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(after[i], i == 5 ? "size_mm=640,960\r" : before[i]) << "line " << i + 1;
  json("POST", "/api/layout/window", R"({"window": "Window00", "width": 0, "height": 960})", 400);
}

TEST_F(PreviewLayoutTest, SaveWritesThePanelsOwnFileOnly) {
  json("POST", "/api/layout/move", R"({"window": "Window00", "key": "gauge02", "y": 320})");
  const std::string expected = request("GET", "/api/panel.cfg").body;
  const JsonValue saved = json("POST", "/api/layout/save");
  EXPECT_EQ(saved.member("report")->string, "saved " + file_.string() + ": 1 line changed");
  EXPECT_EQ(readFile(file_), expected);
  std::vector<std::string> files;
  for (const auto &entry : std::filesystem::directory_iterator(dir_))
    files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"panel.cfg"});
  // Saved: no changes left, and the edit can still be undone.
  JsonValue layout = json("GET", "/api/layout");
  EXPECT_TRUE(layout.member("changes")->items.empty());
  EXPECT_TRUE(layout.member("canUndo")->boolean);

  // Undone after the save, it is a change to save, behind the same check.
  json("POST", "/api/layout/undo");
  layout = json("GET", "/api/layout");
  ASSERT_EQ(layout.member("changes")->items.size(), 1u);
  EXPECT_EQ(layout.member("changes")->items[0].member("before")->string,
            "gauge02=Korvane!RadioTrans, 0, 320, 600");
  EXPECT_EQ(layout.member("changes")->items[0].member("after")->string,
            "gauge02=Korvane!RadioTrans, 0, 300, 600");
  EXPECT_EQ(json("POST", "/api/layout/save").member("report")->string,
            "saved " + file_.string() + ": 1 line changed");
  EXPECT_EQ(readFile(file_), Panel);
  json("POST", "/api/layout/redo");

  // A file changed by hand meanwhile is not overwritten.
  std::ofstream(file_, std::ios::binary) << "// edited by hand\r\n" << Panel;
  json("POST", "/api/layout/save", "{}", 409);
  EXPECT_EQ(readFile(file_), "// edited by hand\r\n" + std::string(Panel));
}

// A panel.cfg that is a link is saved into the file the link names, which
// keeps its mode; one with a second name is written in place, whole.
TEST_F(PreviewLayoutTest, SaveKeepsLinksModesAndHardLinks) {
  namespace fs = std::filesystem;
  struct Case {
    const char *name;
    fs::perms mode;
    enum { Link, RelativeLink, HardLink } kind;
  };
  const Case cases[] = {{"absolute", fs::perms(0600), Case::Link},
                        {"relative", fs::perms(0640), Case::RelativeLink},
                        {"hard", fs::perms(0600), Case::HardLink}};
  for (const Case &c : cases) {
    const fs::path folder = dir_ / c.name, real = folder / "aircraft" / "panel.real";
    fs::create_directories(real.parent_path());
    std::ofstream(real, std::ios::binary) << Panel;
    fs::permissions(real, c.mode);
    const fs::path panel = folder / "panel.cfg";
    if (c.kind == Case::Link)
      fs::create_symlink(real, panel);
    else if (c.kind == Case::RelativeLink)
      fs::create_symlink("aircraft/panel.real", panel);
    else
      fs::create_hard_link(real, panel);
    open(panel, Panel);
    json("POST", "/api/layout/move", R"({"window": "Window00", "key": "gauge02", "y": 320})");
    const std::string expected = request("GET", "/api/panel.cfg").body;
    ASSERT_NE(expected, Panel);
    json("POST", "/api/layout/save");
    EXPECT_EQ(readFile(real), expected) << c.name;
    EXPECT_EQ(readFile(panel), expected) << c.name;
    EXPECT_EQ(fs::status(real).permissions(), c.mode) << c.name;
    EXPECT_EQ(fs::is_symlink(panel), c.kind != Case::HardLink) << c.name;
    if (c.kind == Case::HardLink) {
      EXPECT_EQ(fs::hard_link_count(real), 2u);
    }
    // Nothing left beside either name.
    for (const fs::path &where : {folder, real.parent_path()})
      for (const auto &entry : fs::directory_iterator(where))
        EXPECT_EQ(entry.path().filename().string().find("korvane"), std::string::npos)
            << entry.path();
  }
}

// What is no longer the panel file as read (a link to an endless device, a
// pipe, a file past the limit, a hand edit) is answered 409 and left as it
// is, whatever the pending edits.
TEST_F(PreviewLayoutTest, SaveComparesWithABoundedReadAndRefusesWhatIsNoPanel) {
  namespace fs = std::filesystem;
  json("POST", "/api/layout/move", R"({"window": "Window00", "key": "gauge02", "y": 320})");
  struct Case {
    const char *what;
    void (*make)(const fs::path &);
    const char *error;
  };
  const Case cases[] = {
      {"/dev/zero", [](const fs::path &f) { fs::create_symlink("/dev/zero", f); },
       "is a device, not a file"},
      {"a pipe", [](const fs::path &f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
       "is a named pipe (FIFO), not a file"},
      {"a large file",
       [](const fs::path &f) {
         std::ofstream(f, std::ios::binary) << std::string(PanelMaxFileBytes + 1, ';');
       },
       "longer than"},
      {"a hand edit",
       [](const fs::path &f) { std::ofstream(f, std::ios::binary) << "// by hand\r\n"
                                                                  << Panel; },
       "has changed since the preview read it"},
  };
  for (const Case &c : cases) {
    fs::remove(file_);
    c.make(file_);
    const PreviewResponse answer = request("POST", "/api/layout/save");
    EXPECT_EQ(answer.status, 409) << c.what << ": " << answer.body;
    EXPECT_NE(answer.body.find(c.error), std::string::npos) << c.what << ": " << answer.body;
  }
  EXPECT_EQ(readFile(file_), "// by hand\r\n" + std::string(Panel));
  // The edit is still there, to download.
  EXPECT_EQ(json("GET", "/api/layout").member("changes")->items.size(), 1u);
}

// Lines of no module are edited like every other line, the other edits
// stay, and the save writes what it reports.
TEST_F(PreviewLayoutTest, LinesOfNoModuleAreEditedAndSaved) {
  const std::string panel = "[Window00]\r\n"
                            "size_mm=600,900\r\n"
                            "htmlgauge00=Folder/thing.html, 0, 400, 100, 100\r\n"
                            "gauge01=Korvane!RadioAdf, +0, 100, 600 ; the ADF\r\n";
  std::ofstream(file_, std::ios::binary) << panel;
  open(file_, panel);
  json("POST", "/api/layout/move", R"({"window": "Window00", "key": "htmlgauge00", "x": 20})");
  json("POST", "/api/layout/move", R"({"window": "Window00", "key": "gauge01", "y": 120})");
  const std::string expected = "[Window00]\r\n"
                               "size_mm=600,900\r\n"
                               "htmlgauge00=Folder/thing.html, 20, 400, 100, 100\r\n"
                               "gauge01=Korvane!RadioAdf, +0, 120, 600 ; the ADF\r\n";
  EXPECT_EQ(request("GET", "/api/panel.cfg").body, expected);
  EXPECT_EQ(json("GET", "/api/layout").member("changes")->items.size(), 2u);
  EXPECT_EQ(json("POST", "/api/layout/save").member("report")->string,
            "saved " + file_.string() + ": 2 lines changed");
  EXPECT_EQ(readFile(file_), expected);
  // Moved back and forth: there is nothing to save, and nothing is written.
  json("POST", "/api/layout/move", R"({"window": "Window00", "key": "gauge01", "y": 130})");
  json("POST", "/api/layout/undo");
  const JsonValue again = json("POST", "/api/layout/save");
  EXPECT_NE(again.member("report")->string.find("nothing to save"), std::string::npos);
}

// An edit the panel cannot place is refused, and the history is as it was:
// what could be redone can still be, and the refused edit is nowhere.
TEST_F(PreviewLayoutTest, ARefusedEditLeavesUndoAndRedoAsTheyWere) {
  json("POST", "/api/layout/move", R"({"window": "Window00", "key": "gauge01", "y": 110})");
  json("POST", "/api/layout/move", R"({"window": "Window00", "key": "gauge01", "y": 120})");
  json("POST", "/api/layout/undo");
  const std::string before = request("GET", "/api/panel.cfg").body;
  const JsonValue refused = json("POST", "/api/layout/window",
                                 R"({"window": "Window00", "width": 8192, "height": 8192})", 400);
  EXPECT_NE(refused.member("error")->string.find("cannot be placed"), std::string::npos);
  EXPECT_EQ(request("GET", "/api/panel.cfg").body, before);
  const JsonValue layout = json("GET", "/api/layout");
  EXPECT_TRUE(layout.member("canRedo")->boolean);
  json("POST", "/api/layout/redo");
  EXPECT_NE(request("GET", "/api/panel.cfg").body.find("RadioAdf,   0, 120, 600"),
            std::string::npos);
  json("POST", "/api/layout/undo");
  json("POST", "/api/layout/undo");
  EXPECT_EQ(request("GET", "/api/panel.cfg").body, Panel);
}

// Panel files as real aircraft and editors write them.
const char *const RealWorldPanels[] = {
    // A byte-order mark, CR LF, both comment forms, tabs, a virtual cockpit
    // with other modules' lines and lines of no module, no last line end.
    "\xEF\xBB\xBF// Panel of a light twin\r\n"
    "[Window Titles]\r\n"
    "Window00=Main Panel ; the main one\r\n"
    "\r\n"
    "[Window00]\r\n"
    "file=panel.bmp\r\n"
    "size_mm=600,1033 ; units\r\n"
    "gauge00=Korvane!RadioAudio,\t0,\t0,\t600\t// audio\r\n"
    "gauge01=Other!Clock, 10, 20, 100, 100 ; kept, with commas\r\n"
    "gauge02=Korvane!RadioAdf, 0, 623 ; width from the bitmap\r\n"
    "  gauge03 = Korvane!RadioDME , +0 , 750 , 600  \r\n"
    "ident=MAIN_PANEL\r\n"
    "\r\n"
    "[VCockpit01]\r\n"
    "size_mm=512,512\r\n"
    "pixel_size=512,512\r\n"
    "texture=$Radios\r\n"
    "background_color=0,0,0\r\n"
    "htmlgauge00=Folder/thing.html, 0, 400, 100, 100\r\n"
    "gauge00=Korvane!RadioTrans, 0, 0, 512 // the transponder\r\n"
    "gauge01=Other!Lamp, 5, 6,,,on",
    // LF, comments of `;` only, a section header with a comment, keys of
    // any case, gauge parameters after the height.
    "; written by a panel tool\n"
    "[WINDOW00] ; stack\n"
    "SIZE_MM=600,900\n"
    "GAUGE00=Korvane!RadioTrans, 0, 0, 600, 125, param;note\n"
    "Gauge01=Korvane!FuelFlow, 0, 300\n"
    "gauge02=Other!Switch, 5, 6,,,on ;\n"
    "\n",
    // Old editors: a CR alone ends each line.
    ("[Window00]\rsize_mm=600,900\rgauge00=Korvane!RadioAdf, 0, 0, 600\r"
     "gauge01=Korvane!RadioDME, 0, 200, 600 ; dme\r"),
};

// The line as a skeleton: every number one mark, so that two lines that
// differ only in their numbers have the same skeleton.
std::string skeleton(const std::string &line) {
  std::string out;
  for (size_t i = 0; i < line.size();) {
    const bool sign = (line[i] == '+' || line[i] == '-') && i + 1 < line.size() &&
                      std::isdigit(static_cast<unsigned char>(line[i + 1]));
    if (sign || std::isdigit(static_cast<unsigned char>(line[i]))) {
      i += sign ? 1 : 0;
      while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])))
        ++i;
      out += '#';
    } else {
      out += line[i++];
    }
  }
  return out;
}

// The lines of a text, each with its own ending (LF, CR LF or CR).
std::vector<std::string> rawLines(const std::string &text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find_first_of("\r\n", at);
    end = end == std::string::npos ? text.size() : end + (text.compare(end, 2, "\r\n") ? 1 : 2);
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

// Every gauge line of every panel moved and resized through the preview:
// the file as saved differs from the one read only in the numbers edited;
// undoing every edit gives back its bytes; a save after a hand edit is
// refused and keeps the hand edit.
TEST_F(PreviewLayoutTest, RealWorldPanelsRoundTrip) {
  for (const char *original : RealWorldPanels) {
    const std::string panel = original;
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << panel;
    open(file_, panel);
    const std::vector<GaugeLine> lines = gaugeLines(panel);
    ASSERT_GE(lines.size(), 2u) << panel;
    int edits = 0;
    for (const GaugeLine &g : lines) {
      if (!g.x || !g.y)
        continue;
      std::string body = R"({"window": ")" + g.section + R"(", "key": ")" + g.key + R"(", "x": )" +
                         std::to_string(*g.x + 3);
      if (g.width)
        body += R"(, "width": )" + std::to_string(*g.width - 1);
      json("POST", "/api/layout/move", body + "}");
      ++edits;
    }
    const std::string edited = request("GET", "/api/panel.cfg").body;
    const auto before = rawLines(panel), after = rawLines(edited);
    ASSERT_EQ(before.size(), after.size()) << edited;
    int changed = 0;
    for (size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(skeleton(after[i]), skeleton(before[i])) << "line " << i + 1 << " of\n" << edited;
      changed += after[i] != before[i] ? 1 : 0;
    }
    EXPECT_EQ(changed, edits) << edited;
    // The reader reads the numbers the edits gave.
    const std::vector<GaugeLine> read = gaugeLines(edited);
    ASSERT_EQ(read.size(), lines.size());
    for (size_t i = 0; i < read.size(); ++i)
      if (lines[i].x && lines[i].y) {
        EXPECT_EQ(read[i].x, *lines[i].x + 3) << read[i].key;
        EXPECT_EQ(read[i].y, lines[i].y) << read[i].key;
        if (lines[i].width) {
          EXPECT_EQ(read[i].width, *lines[i].width - 1) << read[i].key;
        }
      }

    for (int i = 0; i < edits; ++i)
      json("POST", "/api/layout/undo");
    EXPECT_EQ(request("GET", "/api/panel.cfg").body, panel);
    for (int i = 0; i < edits; ++i)
      json("POST", "/api/layout/redo");
    json("POST", "/api/layout/save");
    EXPECT_EQ(readFile(file_), edited);

    json("POST", "/api/layout/move",
         R"({"window": ")" + lines[0].section + R"(", "key": ")" + lines[0].key + R"(", "y": 1})");
    const std::string byHand = "; a hand edit\r\n" + edited;
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << byHand;
    json("POST", "/api/layout/save", "{}", 409);
    EXPECT_EQ(readFile(file_), byHand);
  }
}

// A panel file in UTF-16 is saved in UTF-16, its bytes as they were but for
// the numbers edited.
TEST_F(PreviewLayoutTest, AUtf16PanelIsSavedInUtf16) {
  const auto utf16 = [](const std::string &ascii) {
    std::string out = "\xFF\xFE";
    for (const char c : ascii)
      out += std::string{c, '\0'};
    return out;
  };
  const std::string panel = "[Window00]\r\nsize_mm=600,900\r\ngauge00=Korvane!RadioAdf, 0, 100\r\n";
  std::ofstream(file_, std::ios::binary | std::ios::trunc) << utf16(panel);
  auto file = readPanelFile(file_);
  ASSERT_TRUE(file) << file.error();
  open(file_, file->text);
  json("POST", "/api/layout/move", R"({"window": "Window00", "key": "gauge00", "y": 120})");
  json("POST", "/api/layout/save");
  EXPECT_EQ(readFile(file_),
            utf16("[Window00]\r\nsize_mm=600,900\r\ngauge00=Korvane!RadioAdf, 0, 120\r\n"));
}

TEST_F(PreviewLayoutTest, MalformedEditsAreRefusedAndChangeNothing) {
  struct Case {
    const char *path, *body;
    int status;
  };
  const Case cases[] = {
      {"/api/layout/move", R"({"window": "Window00", "key": "gauge09", "x": 1})", 404},
      {"/api/layout/move", R"({"window": "Window07", "key": "gauge01", "x": 1})", 404},
      {"/api/layout/move", R"({"window": "Window00", "key": "gauge01", "x": 1e9})", 400},
      {"/api/layout/move", R"({"window": "Window00", "key": "gauge01", "width": 0})", 400},
      {"/api/layout/move", R"({"window": "Window00", "key": "gauge01", "x": 1.5})", 400},
      {"/api/layout/move", R"({"window": "Window00", "key": "gauge01"})", 400},
      {"/api/layout/move", R"({"window": 1, "key": "gauge01", "x": 1})", 400},
      {"/api/layout/move", R"({"window": true, "key": "gauge01", "x": 1})", 400},
      {"/api/layout/move", R"({"window": "Window00\u0000", "key": "gauge01", "x": 1})", 400},
      {"/api/layout/add", R"({"window": "Window00", "gauge": "RadioFoo", "x": 0, "y": 0})", 404},
      {"/api/layout/add", R"({"window": "Window00", "gauge": "RadioDME", "x": 0})", 400},
      {"/api/layout/remove", R"({"window": "Window00"})", 400},
      {"/api/layout/duplicate", R"({"window": "Window00"})", 400},
      {"/api/layout/duplicate", R"({"window": "Window00", "key": 2})", 400},
      {"/api/layout/duplicate", R"({"window": "Window00", "key": "gauge\u0000"})", 400},
      {"/api/layout/duplicate", R"({"window": "Window00", "key": "gauge09"})", 404},
      {"/api/layout/duplicate", R"({"window": 7, "key": "gauge00"})", 400},
      {"/api/layout/duplicate", R"({"window": "Window07", "key": "gauge00"})", 404},
      {"/api/layout/duplicate", "[]", 400},
      {"/api/layout/front", R"({"window": "Window00", "key": "gauge09"})", 404},
      {"/api/layout/front", R"({"key": "gauge00"})", 400},
      {"/api/layout/back", R"({"window": "Window00", "key": ["gauge00"]})", 400},
      {"/api/layout/back", R"({"window": -1, "key": "gauge00"})", 400},
      {"/api/layout/move", R"({"moves": []})", 400},
      {"/api/layout/move", R"({"moves": [1]})", 400},
      // One bad move of several: none is made.
      {"/api/layout/move",
       R"({"moves": [{"window": "Window00", "key": "gauge01", "x": 5},
                     {"window": "Window00", "key": "gauge09", "x": 5}]})",
       404},
      {"/api/layout/undo", "{}", 409},
      {"/api/layout/rotate", "{}", 404},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const PreviewResponse answer = request("POST", cases[i].path, cases[i].body);
    EXPECT_EQ(answer.status, cases[i].status) << "case " << i << ": " << answer.body;
    EXPECT_NE(answer.body.find("\"error\""), std::string::npos) << "case " << i;
  }
  EXPECT_EQ(request("GET", "/api/panel.cfg").body, Panel);
  EXPECT_FALSE(json("GET", "/api/layout").member("canUndo")->boolean);
}

// A window without a Korvane gauge beside the radio and its click spot.
const std::string ClipboardPanel = std::string(SpotPanel) +
                                   "[Window02]\r\n"
                                   "size_mm=800,600\r\n"
                                   "gauge00=Other!Map,\t0,\t0,\t50,\t50 ; a map\r\n";

// The lines of the layout answer by window and key: their text and the key
// they serve ("-": none).
std::map<std::string, std::pair<std::string, std::string>> layoutLines(const JsonValue &layout) {
  std::map<std::string, std::pair<std::string, std::string>> lines;
  for (const JsonValue &g : layout.member("gauges")->items)
    lines[g.member("window")->string + " " + g.member("key")->string] = {
        g.member("text")->string,
        g.member("serves")->kind == JsonValue::Kind::String ? g.member("serves")->string : "-"};
  return lines;
}

// Moved to another window, a Korvane gauge takes its click spot along at
// the same offset: its lines leave their window and join the other as they
// stand, under that window's next keys; one undo gives the file back.
TEST_F(PreviewLayoutTest, AGaugeMovedToAnotherWindowTakesItsClickSpot) {
  std::ofstream(file_, std::ios::binary) << ClipboardPanel;
  open(file_, ClipboardPanel);
  const JsonValue moved = json("POST", "/api/layout/transfer",
                               R"({"window": "Window00", "key": "gauge00", "to": "Window02",
                                   "x": 10, "y": 20})");
  ASSERT_EQ(moved.member("keys")->items.size(), 2u);
  EXPECT_EQ(moved.member("keys")->items[0].string, "gauge01");
  EXPECT_EQ(moved.member("keys")->items[1].string, "gauge02");
  std::string expected = ClipboardPanel;
  for (const char *gone : {"gauge00=Korvane!RadioAdf,          0,  623, 600\r\n",
                           "gauge01=KorvaneControls!RadioAdf,  461,  700,  37,  37\r\n"})
    expected.erase(expected.find(gone), std::strlen(gone));
  expected += "gauge01=Korvane!RadioAdf,          10,  20, 600\r\n"
              "gauge02=KorvaneControls!RadioAdf,  471,  97,  37,  37\r\n";
  EXPECT_EQ(request("GET", "/api/panel.cfg").body, expected);
  // The spot serves the gauge in its new window, and the ADF is placed there.
  const auto lines = layoutLines(json("GET", "/api/layout"));
  EXPECT_EQ(lines.at("Window02 gauge02").second, "gauge01");
  EXPECT_FALSE(lines.contains("Window00 gauge00"));
  const JsonValue state = json("GET", "/api/state");
  ASSERT_NE(placed(state, "RadioAdf"), nullptr);
  json("POST", "/api/layout/save");
  EXPECT_EQ(readFile(file_), expected);
  json("POST", "/api/layout/undo");
  json("POST", "/api/layout/save");
  EXPECT_EQ(readFile(file_), ClipboardPanel);
  // Moved by number, as it stands, with a spot named: that spot only.
  json("POST", "/api/layout/transfer",
       R"({"to": "Window02", "moves": [{"window": "VCockpit01", "key": "gauge01"}]})");
  EXPECT_EQ(layoutLines(json("GET", "/api/layout")).at("Window02 gauge01").first,
            "gauge01=KorvaneControls!RadioTrans, 25, 38, 344, 45");
}

// Copied from the layout's texts and pasted into another window: the lines
// as they stand, at the places given, the spot serving the copy; a cut is
// one edit that removes them all.
TEST_F(PreviewLayoutTest, LinesPastedFromTheirTextAndCut) {
  std::ofstream(file_, std::ios::binary) << ClipboardPanel;
  open(file_, ClipboardPanel);
  const auto lines = layoutLines(json("GET", "/api/layout"));
  JsonWriter body;
  body.beginObject().field("window", "Window02").key("lines").beginArray();
  body.beginObject()
      .field("text", lines.at("Window00 gauge00").first)
      .field("x", 100)
      .field("y", 0);
  body.endObject();
  body.beginObject()
      .field("text", lines.at("Window00 gauge01").first)
      .field("x", 561)
      .field("y", 77);
  body.endObject();
  body.beginObject().field("text", lines.at("Window02 gauge00").first).endObject();
  body.endArray().endObject();
  const JsonValue pasted = json("POST", "/api/layout/paste", body.text());
  ASSERT_EQ(pasted.member("keys")->items.size(), 3u);
  const std::string added = "gauge01=Korvane!RadioAdf,          100,  0, 600\r\n"
                            "gauge02=KorvaneControls!RadioAdf,  561,  77,  37,  37\r\n"
                            "gauge03=Other!Map,\t0,\t0,\t50,\t50 ; a map\r\n";
  EXPECT_EQ(request("GET", "/api/panel.cfg").body, ClipboardPanel + added);
  EXPECT_EQ(layoutLines(json("GET", "/api/layout")).at("Window02 gauge02").second, "gauge01");
  json("POST", "/api/layout/save");
  EXPECT_EQ(readFile(file_), ClipboardPanel + added);

  // The originals cut: gone in one edit, back in one undo.
  json("POST", "/api/layout/remove",
       R"({"lines": [{"window": "Window00", "key": "gauge00"},
                     {"window": 0, "key": "gauge01"}]})");
  std::string cut = ClipboardPanel + added;
  for (const char *gone : {"gauge00=Korvane!RadioAdf,          0,  623, 600\r\n",
                           "gauge01=KorvaneControls!RadioAdf,  461,  700,  37,  37\r\n"})
    cut.erase(cut.find(gone), std::strlen(gone));
  EXPECT_EQ(request("GET", "/api/panel.cfg").body, cut);
  json("POST", "/api/layout/undo");
  json("POST", "/api/layout/undo");
  json("POST", "/api/layout/save");
  EXPECT_EQ(readFile(file_), ClipboardPanel);
}

// Pasted text is a stranger's: one printable line that reads as a gauge
// line, of a bounded length, a bounded number at once; anything else is
// refused with a sentence and changes nothing.
TEST_F(PreviewLayoutTest, HostilePastesAndMovesAreRefused) {
  const std::string many = [] {
    std::string list = R"({"window": "Window00", "lines": [)";
    for (int i = 0; i < 257; ++i)
      list += std::string(i ? "," : "") + R"({"text": "gauge00=Other!A, 0, 0"})";
    return list + "]}";
  }();
  const std::string longLine =
      R"({"window": "Window00", "lines": [{"text": "gauge00=Other!A, 0, 0 // )" +
      std::string(2000, 'x') + R"("}]})";
  const struct {
    std::string path, body;
    int status;
    const char *says;
  } cases[] = {
      {"paste", R"({"window": "Window00"})", 400, "missing \"lines\""},
      {"paste", R"({"window": "Window00", "lines": "gauge00=Other!A, 0, 0"})", 400,
       "\"lines\" must be a list"},
      {"paste", R"({"window": "Window00", "lines": []})", 400, "1 to 256 objects, not 0"},
      {"paste", many, 400, "not 257"},
      {"paste", R"({"window": "Window00", "lines": ["gauge00=Other!A, 0, 0"]})", 400,
       "must be an object"},
      {"paste", R"({"window": "Window00", "lines": [{"text": 5}]})", 400, "a gauge line's text"},
      {"paste",
       R"({"window": "Window00", "lines": [{"text": "gauge00=Other!A, 0, 0\r\n[Window05]"}]})", 400,
       "printable ASCII"},
      {"paste", R"({"window": "Window00", "lines": [{"text": "gauge00=Other!A\u0000, 0, 0"}]})",
       400, "0x00 at column 16"},
      {"paste", R"({"window": "Window00", "lines": [{"text": "[Window00]"}]})", 400,
       "KEY=MODULE!GAUGE"},
      {"paste", R"({"window": "Window00", "lines": [{"text": "visible=1"}]})", 400,
       "KEY=MODULE!GAUGE"},
      {"paste", longLine, 400, "1 to 1024 characters"},
      {"paste", R"({"window": "Window00", "lines": [{"text": "gauge00=Other!A, 0, 0", "x": 1e9}]})",
       400, "\"x\" must be a whole number"},
      {"paste", R"({"window": "Window00", "lines": [{"text": "gauge00=Korvane!RadioFoo, 0, 0"}]})",
       400, "the panel cannot be placed so"},
      {"paste", R"({"window": "Window09", "lines": [{"text": "gauge00=Other!A, 0, 0"}]})", 404,
       "no section [Window09]"},
      {"transfer", R"({"window": "Window00", "key": "gauge00"})", 400, "missing \"to\""},
      {"transfer", R"({"window": "Window00", "key": "gauge00", "to": "Window09"})", 404,
       "no section [Window09]"},
      {"transfer", R"({"window": "Window00", "key": "gauge00", "to": "Window00"})", 400,
       "is in [Window00] already"},
      {"transfer", R"({"window": "Window00", "key": "gauge09", "to": "Window00"})", 404,
       "no gauge line gauge09"},
      {"transfer", R"({"to": "Window00", "moves": []})", 400, "1 to 256 objects"},
      {"transfer", R"({"window": "Window00", "key": "gauge00", "to": "Window00", "y": "1"})", 400,
       "\"y\" must be a number"},
      {"remove", R"({"lines": [{"window": "Window00", "key": "gauge00"}, {"window": "Window00"}]})",
       400, "missing \"key\""},
      {"remove", R"({"lines": [{"window": "Window00", "key": "gauge00"},
                               {"window": "Window00", "key": "gauge09"}]})",
       404, "no gauge line gauge09"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const PreviewResponse answer = request("POST", "/api/layout/" + cases[i].path, cases[i].body);
    EXPECT_EQ(answer.status, cases[i].status) << "case " << i << ": " << answer.body;
    const auto error = parseJson(answer.text());
    ASSERT_TRUE(error && error->member("error")) << "case " << i << ": " << answer.body;
    EXPECT_NE(error->member("error")->string.find(cases[i].says), std::string::npos)
        << "case " << i << ": " << answer.body;
  }
  EXPECT_EQ(request("GET", "/api/panel.cfg").body, Panel);
  EXPECT_FALSE(json("GET", "/api/layout").member("canUndo")->boolean);
}

TEST_F(PreviewLayoutTest, AGaugeToAddThatTheModuleLacksGetsTheNearestName) {
  const PreviewResponse answer = request(
      "POST", "/api/layout/add", R"({"window": "Window00", "gauge": "RadioDMF", "x": 0, "y": 0})");
  EXPECT_EQ(answer.status, 404);
  EXPECT_NE(answer.body.find("the module has no gauge 'RadioDMF': did you mean 'RadioDME'?"),
            std::string::npos)
      << answer.body;
}

TEST_F(PreviewLayoutTest, TheInspectorShowsElementsLive) {
  json("POST", "/api/run", R"({"step": 1})");
  JsonValue adf = json("GET", "/api/inspect?gauge=RadioAdf");
  const auto &elements = adf.member("elements")->items;
  ASSERT_GE(elements.size(), 2u);
  const JsonValue *text = nullptr;
  for (const JsonValue &e : elements)
    if (e.member("kind")->string == "string")
      text = &e;
  ASSERT_NE(text, nullptr);
  EXPECT_NE(text->member("text")->string.find("350.0"), std::string::npos)
      << text->member("text")->string;
  EXPECT_FALSE(text->member("sources")->items.empty());
  EXPECT_EQ(text->member("sources")->items[0].member("id")->number, 16);
  EXPECT_FALSE(text->member("failures")->items.empty());
  EXPECT_FALSE(adf.member("mouse")->items.empty());
  const int number = static_cast<int>(text->member("number")->number);

  json("POST", "/api/control", R"({"id": "var:16", "value": 1234.5})");
  json("POST", "/api/control", R"({"id": "failure:20", "value": 1})");
  json("POST", "/api/run", R"({"step": 1})");
  adf = json("GET", "/api/inspect?gauge=RadioAdf");
  const JsonValue &now = adf.member("elements")->items[static_cast<size_t>(number - 1)];
  EXPECT_NE(now.member("text")->string.find("1234.5"), std::string::npos)
      << now.member("text")->string;
  bool active = false;
  for (const JsonValue &f : now.member("failures")->items)
    active |= f.member("key")->number == 20 && f.member("active")->boolean;
  EXPECT_TRUE(active);

  const JsonValue watch = json("GET", "/api/watch");
  bool counted = false;
  for (const JsonValue &c : watch.member("calculator")->items)
    counted |=
        c.member("code")->string == "(L:SW_ADF_ON, number)" && c.member("calls")->number >= 2;
  EXPECT_TRUE(counted);
  // Every A: variable, with its value as a scenario line gives it and as a person reads it.
  ASSERT_EQ(watch.member("a")->items.size(), aVariableInfos().size());
  bool found = false;
  for (const JsonValue &a : watch.member("a")->items)
    found |= a.member("name")->string == "NAV DME TIME:1" &&
             a.member("unit")->string == "minutes" && a.member("raw")->string == "-1" &&
             a.member("text")->string == "-1";
  EXPECT_TRUE(found);
  json("GET", "/api/inspect?gauge=RadioFoo", "", 404);
  json("GET", "/api/inspect", "", 400);
}

} // namespace
} // namespace korvane
