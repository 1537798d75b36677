// Reading one device without waiting: what its controls did, as raw inputs
// that the device's controls (control_state.h) turn into steps and presses.
//
//   auto reader = makeReader(device);                 // by the device's kind
//   if (auto problem = reader->open()) log(problem->text);
//   std::vector<RawInput> inputs;
//   if (auto gone = reader->read(inputs, now)) ...    // unplugged: close, open again later
//
// Every read is bounded: at most MaxReadBytes a call, so that a device that
// floods leaves the rest for the next cycle, and a reader keeps no more
// than a line (serial) or a message (MIDI) between calls. What it cannot
// read (a malformed line, a record of a kind no control has) is counted in
// refused() with a few of them kept for the log; it never ends the device.
//
// Stand-ins (docs/inputs.md), for machines without the hardware:
//  - evdev: a FIFO of `struct input_event` records (24 bytes each on 64-bit
//    Linux, times on CLOCK_MONOTONIC), read as records: libevdev needs a
//    real event node, on which it is used;
//  - MIDI: a FIFO or file of raw MIDI bytes, as /dev/snd/midiC*D* gives;
//  - serial: a pseudo-terminal, which takes a baud rate as a port does.
#pragma once

#include "emulator/inputs/control_state.h"
#include "emulator/inputs/input_map.h"
#include "emulator/support/printable_text.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvane {

constexpr size_t MaxReadBytes = 4096;
// A serial line longer than this is refused (the protocol's lines are some
// ten bytes).
constexpr size_t MaxSerialLineBytes = 64;
// A MIDI system-exclusive message is skipped, whatever its length; no other
// message is longer than 3 bytes.

struct RawInput {
  uint32_t code = 0; // controlCode() of the control
  int channel = 0;   // MIDI 1 to 16; 0 for other kinds
  int32_t value = 0; // detents (relative), 1 or 0 (a key; 2 a repeat), the position
  InputClock::time_point when{};
};

struct OpenProblem {
  bool missing = false; // not there (yet): the device is waited for
  std::string text;     // "no such file", "permission denied: ..."
};

class DeviceReader {
public:
  virtual ~DeviceReader() = default;
  virtual std::optional<OpenProblem> open() = 0;
  // Appends what the device has now; the problem when it is gone.
  virtual std::optional<std::string> read(std::vector<RawInput> &out,
                                          InputClock::time_point now) = 0;
  virtual void close() = 0;
  // Why the opened device is no longer the one its name gives (a by-id
  // link that now names nothing, or another device): an unplug; nothing
  // while it is.
  virtual std::optional<std::string> gone() const = 0;
  // What the device opened is: "input-event device", "FIFO stand-in", ...
  virtual std::string what() const = 0;

  uint64_t refused() const { return refused_; }
  // The refused pieces since the last call, a few at most.
  std::vector<std::string> takeRefusals() { return std::exchange(refusals_, {}); }

protected:
  void refuse(std::string what);

private:
  uint64_t refused_ = 0;
  std::vector<std::string> refusals_;
};

std::unique_ptr<DeviceReader> makeReader(const DeviceMapping &device);

// One line of a serial board (serial_reader.cpp): its input, or nothing for
// a comment, a blank line or a line refused (then with `refusal` set to it
// as the log shows it).
std::optional<RawInput> readSerialLine(std::string_view line, InputClock::time_point now,
                                       std::string &refusal);

} // namespace korvane
