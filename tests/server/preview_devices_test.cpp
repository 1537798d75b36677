// Devices of --input in the live preview: a COM knob on a serial board
// (its stand-in, a pseudo-terminal) tunes the radio through the panel's
// click spot while the cycles run, the state lists the device with the
// last control it moved, the saved session replays the turns, and with
// FlightGear (its stand-in) the turn reaches FlightGear's frequency.
#include "emulator/server/preview.h"
#include "tests/flightgear/fake_flightgear.h"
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

// Waits up to 4 s for `done`; whether it came.
template <typename F> bool waitFor(F done) {
  for (int i = 0; i < 400 && !done(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

// The preview of examples/panel.cfg with a serial board whose E1 turns the
// COM1 MHz knob through its click spot, its cycles running at 200 a second.
struct PreviewDevices : ::testing::Test {
  void start(std::unique_ptr<FlightGearBridge> bridge = nullptr, bool running = true) {
    KORVANE_NEEDS_RESOURCES();
    resources = test::openResources();
    ASSERT_TRUE(resources);
    board = std::make_unique<test::FakeSerialBoard>(path);
    auto map = parseInputMap("[Board]\nkind=serial\npath=" + path +
                                 "\n[Board.E1]\nup=wheel-up \"COM1 MHz (outer knob)\"\n"
                                 "down=wheel-down \"COM1 MHz (outer knob)\"\n",
                             "t.inputs");
    ASSERT_TRUE(map) << map.error().message();
    const std::filesystem::path panel =
        std::string(KORVANE_TEST_SOURCE_DIR) + "/examples/panel.cfg";
    preview = std::make_unique<Preview>(
        PreviewOptions{.panel = {panel.string(), readSource("examples/panel.cfg"), false, panel},
                       .module = KORVANE_TEST_MODULE_PATH,
                       .resources = resources.get(),
                       .cyclesPerSecond = 200,
                       .running = running,
                       .flightgear = std::move(bridge),
                       .inputs = std::make_unique<InputDevices>(std::move(*map))});
    auto started = preview->start();
    ASSERT_TRUE(started) << started.error().text;
    preview->listening("127.0.0.1", 1);
    cycles = std::thread([this] { preview->cycleLoop(); });
  }
  void TearDown() override {
    if (preview)
      preview->stop();
    if (cycles.joinable())
      cycles.join();
  }
  std::string get(const std::string &where) {
    return preview->handle({.method = "GET", .path = where, .host = "127.0.0.1:1"}).body;
  }
  JsonValue state() {
    auto json = parseJson(get("/api/state"));
    return json ? *json : JsonValue{};
  }
  // COM1 as its control shows it ("118.00"), empty before the first cycle.
  std::string com1() {
    const JsonValue s = state();
    for (const JsonValue &c : s.member("controls")->items)
      if (c.member("id")->string == "var:23")
        return c.member("text")->string;
    return {};
  }

  test::DeviceFolder folder;
  const std::string path = folder / "ttyACM0";
  std::unique_ptr<test::FakeSerialBoard> board;
  std::unique_ptr<ModuleResources> resources;
  std::unique_ptr<Preview> preview;
  std::thread cycles;
};

TEST_F(PreviewDevices, AKnobOnABoardTunesTheRadioThroughItsClickSpot) {
  start();
  ASSERT_TRUE(waitFor([&] { return !com1().empty(); }));
  const std::string before = com1();
  board->send("E1 +2\n");
  // Two detents: two MHz up, as two wheel steps on the painted knob.
  EXPECT_TRUE(waitFor([&] { return std::stoi(com1()) == std::stoi(before) + 2; }))
      << before << " then " << com1();
  const JsonValue devices = *state().member("inputs");
  ASSERT_EQ(devices.items.size(), 1u);
  EXPECT_EQ(devices.items[0].member("name")->string, "Board");
  EXPECT_EQ(devices.items[0].member("state")->string, "open");
  EXPECT_EQ(devices.items[0].member("lastControl")->string,
            "E1 +2: wheel-up \"COM1 MHz (outer knob)\"");
  // The session saved replays the turns on a fresh one to the same frequency.
  const std::string after = com1();
  const std::string recording = get("/api/session.scenario");
  EXPECT_NE(recording.find("wheel Window00 "), std::string::npos) << recording;
  JsonWriter body;
  body.beginObject().key("name").value("saved.scenario").key("text").value(recording).endObject();
  const PreviewResponse played = preview->handle(
      {.method = "POST", .path = "/api/scenario", .body = body.text(), .host = "127.0.0.1:1"});
  ASSERT_EQ(played.status, 200) << played.body;
  EXPECT_TRUE(waitFor([&] { return state().member("playing")->kind == JsonValue::Kind::Null; }));
  EXPECT_EQ(state().member("session")->number, 1);
  EXPECT_EQ(com1(), after);
}

TEST_F(PreviewDevices, KnobsActWhileTheCyclesArePaused) {
  start(nullptr, false);
  preview->handle(
      {.method = "POST", .path = "/api/run", .body = R"({"step": 1})", .host = "127.0.0.1:1"});
  ASSERT_TRUE(waitFor([&] { return !com1().empty(); }));
  const std::string before = com1();
  board->send("E1 -1\n");
  EXPECT_TRUE(waitFor([&] { return std::stoi(com1()) == std::stoi(before) - 1; }))
      << before << " then " << com1();
  EXPECT_EQ(state().member("cycle")->number, 1);
}

TEST_F(PreviewDevices, TheTurnReachesFlightGearsFrequency) {
  FakeFlightGear fg;
  fg.set("/instrumentation/comm/frequencies/selected-mhz", "118.3");
  auto bridge = FlightGearBridge::create("127.0.0.1:" + std::to_string(fg.port()));
  ASSERT_TRUE(bridge) << bridge.error();
  start(std::move(*bridge));
  ASSERT_TRUE(waitFor([&] { return com1() == "118.30"; })) << com1();
  board->send("E1 +2\n");
  const auto told = [&] {
    for (const std::string &command : fg.commands())
      if (command.find(
              R"("node":"/instrumentation/comm/frequencies/selected-mhz","value":120.3)") !=
          std::string::npos)
        return true;
    return false;
  };
  EXPECT_TRUE(waitFor(told)) << com1();
  EXPECT_EQ(com1(), "120.30");
}

} // namespace
} // namespace korvane
