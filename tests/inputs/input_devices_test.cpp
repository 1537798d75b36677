// The devices through their stand-ins (stand_ins.h): a COM knob turned
// through each kind tunes the radio; devices unplugged and plugged in again
// while the cycles run; malformed and flooding input bounded.
#include "emulator/inputs/input_devices.h"
#include "emulator/scenario/scenario.h"
#include "emulator/scenario/scenario_runner.h"
#include "stand_ins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include <sys/wait.h>

namespace korvane {
namespace {

using test::DeviceFolder;
using test::eventRecord;
using test::FakeFifoDevice;
using test::FakeSerialBoard;

constexpr int64_t BaseMicros = int64_t{5000} * 1000000;
InputClock::time_point at(int64_t millis) {
  return InputClock::time_point(std::chrono::microseconds(BaseMicros + millis * 1000));
}

InputDevices devicesFrom(const std::string &text) {
  auto map = parseInputMap(text, "t.inputs");
  EXPECT_TRUE(map) << map.error().message();
  return InputDevices(map ? std::move(*map) : InputMap{});
}

std::string mapping(std::string_view kind, const std::string &path, std::string_view control,
                    std::string_view extra = "") {
  return "[Radio]\nkind=" + std::string(kind) + "\npath=" + path + "\n[Radio." +
         std::string(control) + "]\nup=key COM_RADIO_WHOLE_INC\ndown=key COM_RADIO_WHOLE_DEC\n" +
         std::string(extra);
}

size_t count(const std::string &text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

std::string joined(const std::vector<std::string> &lines) {
  std::string out;
  for (const std::string &line : lines)
    out += line + "\n";
  return out;
}

// A stand-in of each kind, the bytes a turn of one detent up or down is,
// and what unplugs and plugs it.
struct Kind {
  std::string_view name, control, extra;
  std::string (*detent)(int direction, int64_t millis);
};

std::string serialDetent(int direction, int64_t) { return direction > 0 ? "E1 +1\n" : "E1 -1\n"; }
std::string evdevDetent(int direction, int64_t millis) {
  return eventRecord(BaseMicros + millis * 1000, EV_REL, REL_DIAL, direction);
}
std::string midiDetent(int direction, int64_t) {
  // Control change 20 on channel 1, two's complement.
  return std::string{'\xB0', '\x14', direction > 0 ? '\x01' : '\x7F'};
}

const Kind Kinds[] = {
    {"serial", "E1", "", serialDetent},
    {"evdev", "REL_DIAL", "", evdevDetent},
    {"midi", "CC20", "encoding=twos-complement\n", midiDetent},
};

// The stand-in of a kind: a pseudo-terminal for serial, else a FIFO.
struct StandIn {
  std::unique_ptr<FakeSerialBoard> serial;
  std::unique_ptr<FakeFifoDevice> fifo;
  StandIn(std::string_view kind, const std::string &path) {
    if (kind == "serial")
      serial = std::make_unique<FakeSerialBoard>(path);
    else
      fifo = std::make_unique<FakeFifoDevice>(path);
  }
  size_t send(std::string_view bytes) { return serial ? serial->send(bytes) : fifo->send(bytes); }
  void unplug() { serial ? serial->unplug() : fifo->unplug(); }
  void plugIn() { serial ? serial->plugIn() : fifo->plugIn(); }
};

TEST(InputDevices, AComKnobOfEachKindTunesTheRadio) {
  for (const Kind &kind : Kinds) {
    SCOPED_TRACE(kind.name);
    DeviceFolder folder;
    const std::string path = folder / "device";
    StandIn device(kind.name, path);
    InputDevices devices = devicesFrom(mapping(kind.name, path, kind.control, kind.extra));
    EXPECT_EQ(devices.poll(at(0)), "");
    const std::string log = joined(devices.takeLog());
    EXPECT_NE(log.find("inputs: Radio (" + path + "): open, "), std::string::npos) << log;

    std::string bytes;
    for (int i = 0; i < 3; ++i)
      bytes += kind.detent(1, 10);
    ASSERT_EQ(device.send(bytes), bytes.size());
    EXPECT_EQ(devices.poll(at(55)), "key COM_RADIO_WHOLE_INC\nkey COM_RADIO_WHOLE_INC\n"
                                    "key COM_RADIO_WHOLE_INC\n");
    // One back: it waits out the bounce window, given at the next cycle at
    // the latest.
    const std::string down = kind.detent(-1, 60);
    ASSERT_EQ(device.send(down), down.size());
    std::string back = devices.poll(at(110));
    back += devices.poll(at(165));
    EXPECT_EQ(back, "key COM_RADIO_WHOLE_DEC\n");
    // The lines tune COM1 as a scenario does: 118.000 up 3 MHz and back 1.
    auto host = Host::create(KORVANE_TEST_MODULE_PATH);
    ASSERT_TRUE(host) << host.error().text;
    const std::string lines = "var 23 0x1800\nkey COM_RADIO_WHOLE_INC\nkey COM_RADIO_WHOLE_INC\n"
                              "key COM_RADIO_WHOLE_INC\n" +
                              back;
    auto commands = parseScenario(lines, GaugeCatalog::of((*host)->module()));
    ASSERT_TRUE(commands) << commands.error().report("lines");
    std::ostringstream out, errors;
    runScenario(**host, *commands, "lines", out, errors);
    EXPECT_EQ((*host)->variables().value(23).value_or(0), 0x2000) << out.str() << errors.str();
  }
}

TEST(InputDevices, UnpluggedAndPluggedInAgainWhileTheCyclesRun) {
  for (const Kind &kind : Kinds) {
    SCOPED_TRACE(kind.name);
    DeviceFolder folder;
    const std::string path = folder / "device";
    StandIn device(kind.name, path);
    InputDevices devices = devicesFrom(mapping(kind.name, path, kind.control, kind.extra));
    int64_t now = 0;
    const auto cycles = [&](int64_t millis) {
      std::string lines;
      for (const int64_t end = now + millis; now < end; now += 55)
        lines += devices.poll(at(now));
      return lines;
    };
    cycles(550); // its name is looked at again in the next cycle
    devices.takeLog();
    // What a FIFO held when it went still counts (a pseudo-terminal drops
    // it, as a serial port unplugged does).
    const std::string last = kind.detent(1, now - 20);
    ASSERT_EQ(device.send(last), last.size());
    device.unplug();
    EXPECT_EQ(cycles(55), device.fifo ? "key COM_RADIO_WHOLE_INC\n" : "");
    cycles(1100);
    std::string log = joined(devices.takeLog());
    EXPECT_EQ(count(log, "unplugged"), 1u) << log;
    EXPECT_EQ(devices.status()[0].state, InputDeviceStatus::State::Waiting);
    cycles(3000); // said once, however long it is away
    EXPECT_EQ(joined(devices.takeLog()), "");
    device.plugIn();
    cycles(1000); // open again within a second
    log = joined(devices.takeLog());
    EXPECT_EQ(count(log, ": open, "), 1u) << log;
    ASSERT_EQ(devices.status()[0].state, InputDeviceStatus::State::Open);
    const std::string detent = kind.detent(1, now);
    ASSERT_EQ(device.send(detent), detent.size());
    EXPECT_EQ(cycles(55), "key COM_RADIO_WHOLE_INC\n");
  }
}

TEST(InputDevices, AMissingDeviceIsNamedOnceAndOpenedWhenItComes) {
  DeviceFolder folder;
  const std::string path = folder / "ttyACM0";
  InputDevices devices = devicesFrom(mapping("serial", path, "E1"));
  for (int64_t t = 0; t < 3000; t += 55)
    devices.poll(at(t));
  EXPECT_EQ(joined(devices.takeLog()), "inputs: Radio (" + path + "): not there; waiting for it\n");
  EXPECT_EQ(devices.status()[0].text, "not there");
  FakeSerialBoard board(path);
  for (int64_t t = 3000; t < 3600; t += 55)
    devices.poll(at(t));
  EXPECT_EQ(devices.status()[0].state, InputDeviceStatus::State::Open);
}

// What the log says of a device this user may not open, for each kind: the
// group to join. Root opens every file, so as root the devices are opened
// by a child that has become nobody.
// A MIDI port named: the sequencer (none on a machine without sound) or the
// port is not there, said once and waited for.
TEST(InputDevices, AMidiPortThatIsNotThereIsWaitedFor) {
  InputDevices devices = devicesFrom("[Pad]\nkind=midi\nport=No Such Controller\n[Pad.CC20]\n"
                                     "up=key COM_RADIO_WHOLE_INC\nencoding=offset-64\n");
  for (int64_t t = 0; t < 2000; t += 55)
    EXPECT_EQ(devices.poll(at(t)), "");
  const std::string log = joined(devices.takeLog());
  EXPECT_TRUE(log == "inputs: Pad (port No Such Controller): the ALSA sequencer is not there (no "
                     "sound driver, or no /dev/snd/seq: join the group 'audio' if it is); waiting "
                     "for it\n" ||
              log == "inputs: Pad (port No Such Controller): no MIDI port named like 'No Such "
                     "Controller'; waiting for it\n")
      << log;
  EXPECT_EQ(devices.status()[0].state, InputDeviceStatus::State::Waiting);
}

TEST(InputDevices, APermissionRefusalNamesTheGroup) {
  struct Case {
    std::string_view kind, control, extra, group;
  };
  const Case cases[] = {{"evdev", "REL_DIAL", "", "input"},
                        {"serial", "E1", "", "dialout"},
                        {"midi", "CC20", "encoding=twos-complement\n", "audio"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    DeviceFolder folder;
    chmod((folder / "").c_str(), 0755); // nobody may look in, not open the device
    const std::string path = folder / "device";
    FakeFifoDevice fifo(path);
    chmod(path.c_str(), 0);
    const std::string text = mapping(c.kind, path, c.control, c.extra);
    const auto logOfOpening = [&] {
      auto map = parseInputMap(text, "t.inputs");
      if (!map)
        return std::string("no map");
      InputDevices devices(std::move(*map));
      devices.poll(at(0));
      return joined(devices.takeLog());
    };
    std::string log;
    if (geteuid() != 0)
      log = logOfOpening();
    else {
      int ends[2];
      ASSERT_EQ(pipe(ends), 0);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        close(ends[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0)
          _exit(3);
        const std::string said = logOfOpening();
        (void)!write(ends[1], said.data(), said.size());
        _exit(0);
      }
      close(ends[1]);
      char buffer[512];
      for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
        log.append(buffer, static_cast<size_t>(n));
      close(ends[0]);
      waitpid(child, nullptr, 0);
    }
    EXPECT_NE(log.find("permission denied: join the group '" + std::string(c.group) + "'"),
              std::string::npos)
        << log;
  }
}

TEST(InputDevices, MalformedInputChangesNothingAndIsSaidAFewTimes) {
  struct Case {
    std::string_view kind, control, extra;
    std::string garbage;
    std::string_view refusal; // the first said, empty when it is only skipped
  };
  const Case cases[] = {
      {"serial", "E1", "",
       std::string("hello\nE1 ++1\nE1 +0\nE999 +1\nB1 7\nE1 1\n\x01\x02\xff\n") +
           std::string(500, 'x') + "\nE1 +100\nA1 -4\n",
       "refused 'hello'"},
      {"evdev", "REL_DIAL", "",
       eventRecord(BaseMicros, EV_KEY, BTN_0, 7) + eventRecord(BaseMicros, EV_ABS, 0, 5) +
           eventRecord(BaseMicros, EV_REL, REL_X, 3),
       "refused EV_KEY value 7"},
      {"midi", "CC20", "encoding=twos-complement\n",
       // data bytes without a status, a system-exclusive message, clock,
       // pitch bend, a control change no control maps
       std::string("\x14\x01\x7f\xf0") + std::string(300, '\x11') +
           "\xf7\xf8\xe0\x10\x20\xb0\x15\x01",
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    DeviceFolder folder;
    const std::string path = folder / "device";
    StandIn device(c.kind, path);
    InputDevices devices = devicesFrom(mapping(c.kind, path, c.control, c.extra));
    devices.poll(at(0));
    devices.takeLog();
    ASSERT_EQ(device.send(c.garbage), c.garbage.size());
    std::string lines = devices.poll(at(55));
    lines += devices.poll(at(110));
    EXPECT_EQ(lines, "");
    const std::string log = joined(devices.takeLog());
    if (!c.refusal.empty()) {
      EXPECT_NE(log.find(std::string(c.refusal)), std::string::npos) << log;
      EXPECT_LE(count(log, "refused"), ShownRefusals) << log;
    }
    // The device goes on: a sound detent after the garbage counts.
    const Kind &kind = *std::find_if(std::begin(Kinds), std::end(Kinds),
                                     [&](const Kind &k) { return k.name == c.kind; });
    const std::string detent = kind.detent(1, 200);
    ASSERT_EQ(device.send(detent), detent.size());
    EXPECT_EQ(devices.poll(at(220)), "key COM_RADIO_WHOLE_INC\n");
    EXPECT_EQ(devices.status()[0].state, InputDeviceStatus::State::Open);
  }
}

TEST(InputDevices, AFloodIsBoundedEachCycle) {
  for (const Kind &kind : Kinds) {
    SCOPED_TRACE(kind.name);
    DeviceFolder folder;
    const std::string path = folder / "device";
    StandIn device(kind.name, path);
    InputDevices devices = devicesFrom(mapping(kind.name, path, kind.control, kind.extra));
    devices.poll(at(0));
    devices.takeLog();
    std::string flood;
    while (flood.size() < 60000)
      flood += kind.detent(1, 10);
    size_t sent = 0;
    int64_t now = 55;
    std::string lines;
    for (int cycle = 0; cycle < 400 && (sent < flood.size() || !lines.empty());
         ++cycle, now += 55) {
      sent += device.send(std::string_view(flood).substr(sent));
      lines = devices.poll(at(now));
      EXPECT_LE(count(lines, "\n"), static_cast<size_t>(MaxStepsPerPoll));
    }
    EXPECT_EQ(sent, flood.size()); // each cycle took its share and the device drained
    const std::string log = joined(devices.takeLog());
    EXPECT_NE(log.find("steps past the most a cycle takes dropped"), std::string::npos) << log;
  }
}

TEST(InputDevices, ButtonsPressOnceAndAbsoluteControlsSet) {
  DeviceFolder folder;
  const std::string path = folder / "ttyACM0";
  FakeSerialBoard board(path);
  InputDevices devices =
      devicesFrom("[Board]\nkind=serial\npath=" + path +
                  "\n[Board.B1]\npress=key COM1_TRANSMIT_SELECT\n"
                  "release=calc 0 (>L:KORVANE_PTT, number)\n"
                  "[Board.A2]\nset=calc (>L:KORVANE_DIMMER, percent)\nrange=0,100\n");
  devices.poll(at(0));
  // A press that bounces, then a release; a knob at a quarter, then at its top.
  board.send("B1 1\nB1 0\nB1 1\nA2 256\nA2 1023\n");
  EXPECT_EQ(devices.poll(at(55)),
            "key COM1_TRANSMIT_SELECT\ncalc \"100 (>L:KORVANE_DIMMER, percent)\"\n");
  board.send("B1 0\n");
  EXPECT_EQ(devices.poll(at(110)), "calc \"0 (>L:KORVANE_PTT, number)\"\n");
  EXPECT_EQ(devices.poll(at(165)), "");
}

// A high-resolution wheel counts 120ths of a detent: a detent is 120 of
// them, however they come.
TEST(InputDevices, AHighResolutionWheelStepsOncePerDetent) {
  DeviceFolder folder;
  const std::string path = folder / "event0";
  FakeFifoDevice fifo(path);
  InputDevices devices = devicesFrom(mapping("evdev", path, "REL_WHEEL_HI_RES"));
  devices.poll(at(0));
  std::string bytes = eventRecord(BaseMicros + 10000, EV_REL, REL_WHEEL_HI_RES, 120);
  for (int i = 0; i < 4; ++i) // a smooth wheel: a detent in four parts
    bytes += eventRecord(BaseMicros + 20000 + i * 1000, EV_REL, REL_WHEEL_HI_RES, 30);
  bytes += eventRecord(BaseMicros + 30000, EV_REL, REL_WHEEL_HI_RES, 60); // half a detent
  ASSERT_EQ(fifo.send(bytes), bytes.size());
  EXPECT_EQ(devices.poll(at(55)), "key COM_RADIO_WHOLE_INC\nkey COM_RADIO_WHOLE_INC\n");
  const std::string more = eventRecord(BaseMicros + 60000, EV_REL, REL_WHEEL_HI_RES, 60);
  ASSERT_EQ(fifo.send(more), more.size());
  EXPECT_EQ(devices.poll(at(110)), "key COM_RADIO_WHOLE_INC\n");
}

// A button held when its board goes is let go: its release action runs,
// and a transmit button does not stay pressed.
TEST(InputDevices, AButtonHeldWhenItsDeviceGoesIsLetGo) {
  DeviceFolder folder;
  const std::string path = folder / "ttyACM0";
  FakeSerialBoard board(path);
  InputDevices devices = devicesFrom("[Board]\nkind=serial\npath=" + path +
                                     "\n[Board.B2]\npress=key COM1_TRANSMIT_SELECT\n"
                                     "release=key COM2_TRANSMIT_SELECT\n");
  devices.poll(at(0));
  board.send("B2 1\n");
  EXPECT_EQ(devices.poll(at(55)), "key COM1_TRANSMIT_SELECT\n");
  board.unplug();
  EXPECT_EQ(devices.poll(at(110)), "key COM2_TRANSMIT_SELECT\n");
  EXPECT_EQ(devices.poll(at(165)), "");
}

TEST(InputDevices, MidiEncodingsAndChannels) {
  struct Case {
    std::string_view encoding;
    uint8_t value;
    int steps; // positive up
  };
  const Case cases[] = {
      {"twos-complement", 0x01, 1},  {"twos-complement", 0x03, 3}, {"twos-complement", 0x7F, -1},
      {"twos-complement", 0x7D, -3}, {"offset-64", 0x41, 1},       {"offset-64", 0x3F, -1},
      {"offset-64", 0x44, 4},        {"sign-bit", 0x02, 2},        {"sign-bit", 0x41, -1},
      {"sign-bit", 0x43, -3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.encoding) + " " + std::to_string(c.value));
    DeviceFolder folder;
    const std::string path = folder / "midi";
    FakeFifoDevice fifo(path);
    InputDevices devices = devicesFrom(
        mapping("midi", path, "CC20", "encoding=" + std::string(c.encoding) + "\nchannel=3\n"));
    devices.poll(at(0));
    // Channel 3 (status 0xB2), and the same on channel 1, which it ignores.
    const std::string bytes{'\xB2', '\x14', static_cast<char>(c.value),
                            '\xB0', '\x14', static_cast<char>(c.value)};
    ASSERT_EQ(fifo.send(bytes), bytes.size());
    std::string lines = devices.poll(at(55));
    lines += devices.poll(at(110));
    EXPECT_EQ(count(lines, c.steps > 0 ? "WHOLE_INC" : "WHOLE_DEC"),
              static_cast<size_t>(std::abs(c.steps)));
    EXPECT_EQ(count(lines, "\n"), static_cast<size_t>(std::abs(c.steps)));
  }
}

} // namespace
} // namespace korvane
