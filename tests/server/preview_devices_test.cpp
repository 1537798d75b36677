// Devices of --input in the live preview: a COM knob on a serial board
// (its stand-in, a pseudo-terminal) tunes the radio through the panel's
// click spot while the cycles run, the state lists the device with the
// last control it moved, and the saved session replays the turns.
#include "emulator/server/preview.h"
#include "tests/inputs/stand_ins.h"
#include "tests/render/render_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace korvane {
namespace {

std::string readSource(const std::string &path) {
  std::ifstream in(std::string(KORVANE_TEST_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PreviewDevices, AKnobOnABoardTunesTheRadioThroughItsClickSpot) {
  KORVANE_NEEDS_RESOURCES();
  auto resources = test::openResources();
  ASSERT_TRUE(resources);
  test::DeviceFolder folder;
  const std::string path = folder / "ttyACM0";
  test::FakeSerialBoard board(path);
  auto map = parseInputMap("[Board]\nkind=serial\npath=" + path +
                               "\n[Board.E1]\nup=wheel-up \"COM1 MHz (outer knob)\"\n"
                               "down=wheel-down \"COM1 MHz (outer knob)\"\n",
                           "t.inputs");
  ASSERT_TRUE(map) << map.error().message();
  const std::filesystem::path panelFile =
      std::string(KORVANE_TEST_SOURCE_DIR) + "/examples/panel.cfg";
  Preview preview(
      {.panel = {panelFile.string(), readSource("examples/panel.cfg"), false, panelFile},
       .module = KORVANE_TEST_MODULE_PATH,
       .resources = resources.get(),
       .cyclesPerSecond = 200,
       .inputs = std::make_unique<InputDevices>(std::move(*map))});
  auto started = preview.start();
  ASSERT_TRUE(started) << started.error().text;
  preview.listening("127.0.0.1", 1);
  std::thread cycles([&] { preview.cycleLoop(); });
  const auto state = [&] {
    auto json = parseJson(
        preview.handle({.method = "GET", .path = "/api/state", .host = "127.0.0.1:1"}).body);
    return json ? *json : JsonValue{};
  };
  const auto com1 = [&] {
    const JsonValue s = state();
    for (const JsonValue &c : s.member("controls")->items)
      if (c.member("id")->string == "var:23")
        return c.member("text")->string;
    return std::string();
  };
  const auto waitFor = [&](auto done) {
    for (int i = 0; i < 400 && !done(); ++i) // at most 4 s
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
  };
  ASSERT_TRUE(waitFor([&] { return !com1().empty(); }));
  const std::string before = com1();
  board.send("E1 +2\n");
  // Two detents: two MHz up, as two wheel steps on the painted knob.
  EXPECT_TRUE(waitFor([&] { return std::stoi(com1()) == std::stoi(before) + 2; }))
      << before << " then " << com1();
  const JsonValue devices = *state().member("inputs");
  ASSERT_EQ(devices.items.size(), 1u);
  EXPECT_EQ(devices.items[0].member("name")->string, "Board");
  EXPECT_EQ(devices.items[0].member("state")->string, "open");
  EXPECT_EQ(devices.items[0].member("lastControl")->string,
            "E1 +2: wheel-up \"COM1 MHz (outer knob)\"");
  preview.stop();
  cycles.join();
  const std::string recording =
      preview.handle({.method = "GET", .path = "/api/session.scenario", .host = "127.0.0.1:1"})
          .body;
  EXPECT_NE(recording.find("wheel Window00 "), std::string::npos) << recording;
}

} // namespace
} // namespace korvane
