// The devices of an input file, read before each update cycle: what their
// controls did becomes scenario lines, the one door by which clicks,
// scenario files and FlightGear reach the host, so that a recorded session
// replays a flight flown with real knobs.
//
//   auto map = parseInputMap(text, "cockpit.inputs");      // input_map.h
//   InputDevices devices(std::move(*map));
//   if (auto bound = devices.bind(layout, host); !bound) fail(bound.error().message());
//   for (;;) {                                              // before each update cycle
//     runLines(devices.poll(InputClock::now()));            // "key COM_RADIO_WHOLE_INC\n"
//     for (const std::string &line : devices.takeLog()) log(line);
//     host.cycles(1);
//   }
//
// A device that is not there, or goes, is said once in the log
// ("inputs: Radio (/dev/ttyACM0): not there; waiting for it") and looked
// for every RetryInterval, so that it is open again within a second of its
// return; the panel runs on meanwhile. A device whose name comes to give
// another file (a by-id link to a new node) counts as unplugged too. Each
// poll reads at most MaxReadBytes of each device and makes at most
// MaxStepsPerPoll steps of a control: a flood waits in the device, steps
// past that are dropped and said in the log. Refused input is said, a few
// lines a connection.
#pragma once

#include "emulator/core/host.h"
#include "emulator/inputs/control_state.h"
#include "emulator/inputs/device_reader.h"
#include "emulator/inputs/input_map.h"
#include "emulator/panel/panel_layout.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace korvane {

constexpr std::chrono::milliseconds RetryInterval{500};
constexpr int64_t MaxStepsPerPoll = 64;
// Refused pieces of input said in the log each time a device is opened.
constexpr uint64_t ShownRefusals = 5;

struct InputDeviceStatus {
  enum class State { Waiting, Open, Failed };
  std::string name, kind, where; // "Radio", "serial", "/dev/ttyACM0"
  State state = State::Waiting;
  std::string text; // "open: serial port, 115200 baud", "not there", "permission denied: ..."
  std::string lastControl; // "E1 +1: key COM_RADIO_WHOLE_INC"; empty until one moved
};

// A point of a window that an action on a click spot goes to.
struct SpotPoint {
  std::string window;
  int32_t x = 0, y = 0;
};

// Every tooltip of the panel's XML gauges' areas and the window point
// nearest its area's centre that reaches that area and no area inside it
// with a tooltip of its own; a tooltip of two areas is left out.
std::map<std::string, SpotPoint, std::less<>> findSpotPoints(const PanelLayout &layout,
                                                             const Host &host);

class InputDevices {
public:
  explicit InputDevices(InputMap map);
  ~InputDevices();
  InputDevices(const InputDevices &) = delete;
  InputDevices &operator=(const InputDevices &) = delete;

  // Finds the click spots the file's actions name on this panel; every
  // action naming no spot of it is an error of the file's line. The
  // actions that found none do nothing until bound again.
  Expected<void, PanelErrors> bind(const PanelLayout &layout, const Host &host);

  // Reads every device and gives the lines its controls make now.
  std::string poll(InputClock::time_point now);
  // What happened since the last call, each line once: "inputs: ...".
  std::vector<std::string> takeLog();
  std::vector<InputDeviceStatus> status() const;
  const InputMap &map() const { return map_; }

private:
  struct Control;
  struct Device;
  void visit(Device &device, InputClock::time_point now);
  void feed(Device &device, const RawInput &input);
  void lines(Device &device, InputClock::time_point now, std::string &out);
  std::string actionLine(const InputAction &action, double value) const;
  void note(std::string line) { log_.push_back("inputs: " + std::move(line)); }

  InputMap map_;
  std::vector<std::unique_ptr<Device>> devices_;
  std::map<std::string, SpotPoint, std::less<>> spots_;
  std::vector<std::string> log_;
};

} // namespace korvane
