// The input file of --input: the devices of a home cockpit and what each
// of their controls does on the panel, in panel.cfg's form
// (docs/inputs.md):
//
//   [Knobs]                           // a device: its name, then its kind and where it is
//   kind=evdev                        // evdev, midi or serial
//   path=/dev/input/by-path/platform-rotary@4-event
//
//   [Knobs.REL_DIAL]                  // one of its controls: DEVICE.CONTROL
//   up=key COM_RADIO_WHOLE_INC        // a key event, by its host name
//   down=key COM_RADIO_WHOLE_DEC
//   acceleration=4                    // steps a detent when spun fast (1 to 10)
//
//   [Knobs.BTN_0]
//   press=click "COM1 power (OFF/VOL)"   // a click spot's action: click, right-click,
//                                        // wheel-up, wheel-down, on the area of that tooltip
//   [Board.A1]
//   set=calc (>L:KORVANE_DIMMER, percent)  // the value, within range=, then the code
//   range=0,100
//
//   auto map = parseInputMap(text, "cockpit.inputs");
//   if (!map) print(map.error().message());  // "cockpit.inputs:12: ...", a line each
//
// Section and key names are compared without case or blanks; `//` and `;`
// start comments anywhere on a line. Every problem is reported with its
// line and, for a name, the nearest valid one: an unknown key, kind,
// control, key event or action; calculator code the calculator refuses; a
// control whose keys do not suit it (a key turned, an encoder pressed).
// Click spots are named by their tooltip and found on the panel when the
// devices are bound to it (input_devices.h).
#pragma once

#include "emulator/panel/panel_config.h"
#include "emulator/support/expected.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

constexpr size_t MaxInputMapBytes = 1 << 20;
constexpr size_t MaxInputDevices = 32;
constexpr size_t MaxControlsPerDevice = 512;
constexpr size_t MaxActionCodeBytes = 1024;

enum class DeviceKind { InputEvent, Midi, Serial };
std::string_view deviceKindName(DeviceKind kind); // "evdev", "midi", "serial"

// What a control is: turned (detents), pressed, or set to a position.
enum class ControlRole { Relative, Button, Absolute };

// How a MIDI controller's endless encoder writes a relative change in a
// control change's value.
enum class MidiEncoding {
  None,           // an absolute control, or no MIDI
  TwosComplement, // 1 to 63 up, 127 down to 65 down (-1 to -63)
  Offset64,       // 65 up 1, 63 down 1: the value less 64
  SignBit,        // 1 to 63 up, 65 to 127 down (bit 6 the sign)
};

struct InputAction {
  enum class Kind { Key, Calc, Click, RightClick, WheelUp, WheelDown };
  Kind kind = Kind::Key;
  std::string key;     // Key: the event's host name
  double argument = 0; // Key
  std::string code;    // Calc
  std::string spot;    // Click ...: the tooltip of the area
  int line = 0;
};

// A control's identity on its device: evdev EV_REL/EV_KEY and code, MIDI
// status (0xB0 control change, 0x90 note) and number, serial letter and
// number.
constexpr uint32_t controlCode(uint32_t group, uint32_t number) { return group << 16 | number; }

struct ControlMapping {
  std::string name; // as written: "REL_DIAL", "CC20", "E1"
  uint32_t code = 0;
  ControlRole role = ControlRole::Relative;
  int line = 0; // of its section
  std::optional<InputAction> up, down, press, release, set;
  int acceleration = 1;
  MidiEncoding encoding = MidiEncoding::None;
  int channel = 0;          // MIDI 1 to 16; 0 for any
  double low = 0, high = 1; // set: what the ends of the control's travel give
};

struct DeviceMapping {
  std::string name;
  DeviceKind kind = DeviceKind::Serial;
  std::string path; // evdev, serial, MIDI raw device or stand-in
  std::string port; // MIDI: an ALSA sequencer port by name, instead of a path
  int baud = 115200;
  int line = 0;
  std::vector<ControlMapping> controls;
};

struct InputMap {
  std::string file;
  std::vector<DeviceMapping> devices;
};

Expected<InputMap, PanelErrors> parseInputMap(std::string_view text, std::string_view file);

// The baud rates a serial device may be given.
constexpr int SerialBaudRates[] = {1200,   2400,   4800,   9600,   19200,   38400,  57600,
                                   115200, 230400, 460800, 500000, 1000000, 2000000};

} // namespace korvane
