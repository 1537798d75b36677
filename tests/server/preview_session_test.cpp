// The preview's session: inputs recorded so that they replay to the same
// frames, in the session itself and in korvane-panel render; frame
// versions that follow what a window shows; frames at a screen's density.
#include "emulator/cli/render_subcommand.h"
#include "emulator/panel/default_panel.h"
#include "emulator/render/png.h"
#include "emulator/server/preview_session.h"
#include "tests/render/png_decode.h"
#include "tests/render/render_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace korvane {
namespace {

class PreviewSessionTest : public ::testing::Test {
protected:
  void SetUp() override {
    KORVANE_NEEDS_RESOURCES();
    resources_ = test::openResources();
    ASSERT_TRUE(resources_);
  }

  std::unique_ptr<PreviewSession> makeSession() {
    auto session = PreviewSession::create(
        {std::string(DefaultPanelName), std::string(defaultPanelText()), true},
        KORVANE_TEST_MODULE_PATH, *resources_);
    if (!session) {
      ADD_FAILURE() << session.error().text;
      return nullptr;
    }
    return std::move(*session);
  }

  // Both windows' current frames.
  static std::string frames(PreviewSession &session) {
    std::string all;
    for (size_t w = 0; w < session.windowCount(); ++w) {
      auto png = session.framePng(w, 1);
      EXPECT_TRUE(png) << png.error();
      if (png)
        all.append((*png)->begin(), (*png)->end());
    }
    return all;
  }

  static void input(PreviewSession &session, std::string_view line) {
    auto done = session.input(line);
    ASSERT_TRUE(done) << line << ": " << done.error();
  }

  std::unique_ptr<ModuleResources> resources_;
};

TEST_F(PreviewSessionTest, TheRecordingReplaysToTheSameFrames) {
  auto live = makeSession();
  ASSERT_TRUE(live);
  std::vector<std::string> seen;
  const auto cycles = [&](int n) {
    for (int i = 0; i < n; ++i) {
      live->cycle();
      seen.push_back(frames(*live));
    }
  };
  // A person at the panel: switches, tunes, clicks, selects, fails a bus.
  cycles(3);
  input(*live, "lvar SW_COM1_ON 0\n");
  cycles(2);
  live->hover(0, 53, 28);                   // the outer-marker lamp: a tooltip, recorded
  input(*live, "click Window00 185 630\n"); // ADF units up
  cycles(1);
  input(*live, "select 19\n");
  cycles(2);
  input(*live, "failure 20 on\nvar 23 0x2150\n");
  cycles(2);
  input(*live, "failure 20 off\n");
  input(*live, "click Window01 65 172\n"); // the fuel computer's STEP
  cycles(4);
  input(*live, "lvar SW_TRANS_POS 3\nvar 1 500\n");
  cycles(30);
  ASSERT_FALSE(live->stopped());
  const std::string recording = live->recording();
  EXPECT_NE(recording.find("hover Window00 53 28\n"), std::string::npos) << recording;
  EXPECT_NE(recording.find("Replay it on the built-in panel, from the root of the source tree"),
            std::string::npos)
      << recording;

  // Played in a fresh session, cycle by cycle.
  auto replay = makeSession();
  ASSERT_TRUE(replay);
  auto commands = replay->parse(recording, "recording");
  ASSERT_TRUE(commands) << commands.error();
  replay->play(std::move(*commands), recording, "recording");
  std::vector<std::string> replayed;
  for (size_t i = 0; i < seen.size() + 5 && replay->playback(); ++i) {
    replay->cycle();
    replayed.push_back(frames(*replay));
  }
  EXPECT_FALSE(replay->playback());
  ASSERT_EQ(replayed.size(), seen.size());
  for (size_t i = 0; i < seen.size(); ++i)
    EXPECT_TRUE(replayed[i] == seen[i]) << "cycle " << i + 1 << " differs";
  EXPECT_EQ(replay->host().cycleCount(), live->host().cycleCount());

  // And in korvane-panel render, as the recording's header says.
  const auto dir =
      std::filesystem::temp_directory_path() /
      ("korvane-replay-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "session.scenario") << recording;
  const std::string panel =
      std::string(KORVANE_TEST_SOURCE_DIR) + "/" + std::string(DefaultPanelName);
  const std::string scenario = (dir / "session.scenario").string(), out = (dir / "out").string();
  const std::string resources = test::resourceModulePath();
  const AddCommand render[] = {addRenderCommand};
  ASSERT_EQ(runProgram(render, {"render", "--panel", panel, "--scenario", scenario, "--out", out,
                                "--module", KORVANE_TEST_MODULE_PATH, "--resources", resources}),
            0);
  for (size_t w = 0; w < live->windowCount(); ++w) {
    const std::string name = live->layout().config().windows[w].name;
    std::ifstream file(dir / "out" / (name + ".png"), std::ios::binary);
    const Bytes rendered((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto fromRender = decodePng(rendered);
    ASSERT_TRUE(fromRender) << fromRender.error().text;
    auto frame = live->frame(w, 1);
    ASSERT_TRUE(frame);
    const Bitmap current = frame->png ? *decodePng(*frame->png) : frame->picture;
    EXPECT_TRUE(*fromRender == current) << name << " differs from the live session's last frame";
  }
  std::filesystem::remove_all(dir);
}

TEST_F(PreviewSessionTest, FrameVersionsFollowWhatEachWindowShows) {
  auto session = makeSession();
  ASSERT_TRUE(session);
  session->cycle();
  const uint64_t radios = session->frameVersion(0), fuel = session->frameVersion(1);
  // A parked aircraft: nothing moves, nothing is sent again.
  for (int i = 0; i < 5; ++i)
    session->cycle();
  EXPECT_EQ(session->frameVersion(0), radios);
  EXPECT_EQ(session->frameVersion(1), fuel);

  // The switch changes what the radio stack shows from the next cycle on.
  input(*session, "lvar SW_COM1_ON 0\n");
  EXPECT_EQ(session->frameVersion(0), radios);
  session->cycle();
  EXPECT_GT(session->frameVersion(0), radios);
  EXPECT_EQ(session->frameVersion(1), fuel);

  // A selection highlights text as it is drawn: at once.
  const uint64_t before = session->frameVersion(0);
  input(*session, "select 19\n");
  EXPECT_GT(session->frameVersion(0), before);
}

TEST_F(PreviewSessionTest, FrameBoxesHoldOnlyWhatChanged) {
  auto session = makeSession();
  ASSERT_TRUE(session);
  session->cycle();
  auto whole = session->frameBox(0, 1, 0);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole->boxWidth, 600);
  EXPECT_EQ(whole->boxHeight, 1033);
  EXPECT_EQ(whole->rgba.size(), size_t{600} * 1033 * 4);

  auto same = session->frameBox(0, 1, whole->version);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->boxWidth, 0);
  EXPECT_TRUE(same->rgba.empty());

  // Switching COM1 off darkens its digits alone: the box lies within the
  // COM display of the first radio (y 135 to 379 in the window).
  input(*session, "lvar SW_COM1_ON 0\n");
  session->cycle();
  auto box = session->frameBox(0, 1, whole->version);
  ASSERT_TRUE(box);
  EXPECT_GT(box->version, whole->version);
  EXPECT_GT(box->boxWidth, 0);
  EXPECT_GE(box->y, 135);
  EXPECT_LE(box->y + box->boxHeight, 379);
  EXPECT_LT(box->x + box->boxWidth, 300);
  // The box's pixels are the new frame's.
  auto frame = session->frame(0, 1);
  ASSERT_TRUE(frame);
  const Bitmap current = frame->png ? *decodePng(*frame->png) : frame->picture;
  for (int y = 0; y < box->boxHeight; ++y)
    for (int x = 0; x < box->boxWidth; ++x) {
      const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(box->boxWidth) + x) * 4;
      const Rgb p = current.at(box->x + x, box->y + y);
      ASSERT_EQ(box->rgba[at], p.r);
      ASSERT_EQ(box->rgba[at + 1], p.g);
      ASSERT_EQ(box->rgba[at + 2], p.b);
      ASSERT_EQ(box->rgba[at + 3], 255);
    }
  // Another caller that holds the same frame (a second page) gets the same
  // box; one that holds none, or an older frame, gets it all.
  auto second = session->frameBox(0, 1, whole->version);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->version, box->version);
  EXPECT_EQ(std::tie(second->x, second->y, second->boxWidth, second->boxHeight),
            std::tie(box->x, box->y, box->boxWidth, box->boxHeight));
  EXPECT_EQ(second->rgba, box->rgba);
  for (const uint64_t older : {uint64_t{0}, whole->version - 1}) {
    auto stale = session->frameBox(0, 1, older);
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->boxWidth, 600) << "holding " << older;
    EXPECT_EQ(stale->boxHeight, 1033) << "holding " << older;
  }
}

TEST_F(PreviewSessionTest, DenserFramesAreDrawnFromTheBitmapsNotEnlarged) {
  auto session = makeSession();
  ASSERT_TRUE(session);
  session->cycle();
  auto one = session->framePng(1, 1), two = session->framePng(1, 2);
  ASSERT_TRUE(one && two);
  const auto small = decodePng(**one), large = decodePng(**two);
  ASSERT_TRUE(small && large);
  ASSERT_EQ(large->width, 2 * small->width);
  ASSERT_EQ(large->height, 2 * small->height);
  // Doubling each pixel of the small frame would give a blurred copy; the
  // large frame has detail of its own.
  int differing = 0;
  for (int y = 0; y < large->height; ++y)
    for (int x = 0; x < large->width; ++x)
      differing += large->at(x, y) == small->at(x / 2, y / 2) ? 0 : 1;
  EXPECT_GT(differing, large->width * large->height / 10);
}

// A scenario played in the preview runs as `render` runs it: each repeat's
// body as many times as it says, nested or not, a cycle per call of
// cycle(); the final frames are those render draws, and the recording
// holds the rounds written out.
TEST_F(PreviewSessionTest, PlayedRepeatsRunAsInRender) {
  const std::string text = "repeat 3\n"
                           "  repeat 2\n"
                           "    cycle 2\n"
                           "    click Window00 185 630\n" // ADF units up
                           "  end\n"
                           "  repeat 0\n"
                           "    cycle 100\n"
                           "  end\n"
                           "  lvar SW_COM1_ON 0\n"
                           "  cycle\n"
                           "  lvar SW_COM1_ON 1\n"
                           "end\n"
                           "expect lvar SW_COM1_ON 1\n";
  auto session = makeSession();
  ASSERT_TRUE(session);
  auto commands = session->parse(text, "t.scenario");
  ASSERT_TRUE(commands) << commands.error();
  session->play(std::move(*commands), text, "t.scenario");
  for (int i = 0; i < 40 && session->playback(); ++i)
    session->cycle();
  ASSERT_FALSE(session->stopped()) << *session->stopped();
  EXPECT_FALSE(session->playback());
  // 15 cycles of the scenario, and the preview's own once it had ended.
  EXPECT_EQ(session->host().cycleCount(), 16u);
  const std::string recording = session->recording();
  EXPECT_EQ(recording.find("repeat"), std::string::npos) << recording;
  size_t clicks = 0;
  for (size_t at = recording.find("click Window00"); at != std::string::npos;
       at = recording.find("click Window00", at + 1))
    ++clicks;
  EXPECT_EQ(clicks, 6u) << recording;

  const auto dir =
      std::filesystem::temp_directory_path() /
      ("korvane-repeat-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "t.scenario") << text << "cycle\n";
  const std::string panel =
      std::string(KORVANE_TEST_SOURCE_DIR) + "/" + std::string(DefaultPanelName);
  const std::string scenario = (dir / "t.scenario").string(), out = (dir / "out").string();
  const std::string resources = test::resourceModulePath();
  const AddCommand render[] = {addRenderCommand};
  ASSERT_EQ(runProgram(render, {"render", "--panel", panel, "--scenario", scenario, "--out", out,
                                "--module", KORVANE_TEST_MODULE_PATH, "--resources", resources}),
            0);
  for (size_t w = 0; w < session->windowCount(); ++w) {
    const std::string name = session->layout().config().windows[w].name;
    std::ifstream file(dir / "out" / (name + ".png"), std::ios::binary);
    const Bytes rendered((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto fromRender = decodePng(rendered);
    ASSERT_TRUE(fromRender) << fromRender.error().text;
    auto png = session->framePng(w, 1);
    ASSERT_TRUE(png) << png.error();
    EXPECT_TRUE(*fromRender == *decodePng(**png)) << name << " differs from render's";
  }
  std::filesystem::remove_all(dir);
}

TEST_F(PreviewSessionTest, AMalformedInputRunsNothing) {
  auto session = makeSession();
  ASSERT_TRUE(session);
  session->cycle();
  const std::string recording = session->recording();
  const auto done = session->input("lvar SW_COM1_ON 0\nvar 23 0x12345678901\n");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().substr(0, 10), "session:2:");
  EXPECT_EQ(session->host().variables().named("SW_COM1_ON"), 1); // line 1 did not run
  EXPECT_EQ(session->recording(), recording);
}

TEST_F(PreviewSessionTest, PlayedSnapshotsWriteNoFiles) {
  auto session = makeSession();
  ASSERT_TRUE(session);
  const std::filesystem::path target = "korvane-preview-snapshot.png";
  std::filesystem::remove(target);
  const std::string text = "cycle\nsnapshot Window00 " + target.string() + "\ncycle\n";
  auto commands = session->parse(text, "t.scenario");
  ASSERT_TRUE(commands) << commands.error();
  session->play(std::move(*commands), text, "t.scenario");
  session->cycle();
  session->cycle();
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path("out") / target));
  bool noted = false;
  for (const LogLine &line : session->log())
    noted = noted || line.text.find("skipped, the preview writes no files") != std::string::npos;
  EXPECT_TRUE(noted);
  EXPECT_FALSE(session->playback()); // played to its end with its last cycle
}

} // namespace
} // namespace korvane
