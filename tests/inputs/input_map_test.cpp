// The input file: what a sound file gives, and every kind of mistake
// reported with its line and the nearest valid name.
#include "emulator/inputs/input_map.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

namespace korvane {
namespace {

constexpr std::string_view Sound = R"x([Knobs]                       // a Raspberry Pi's encoders
kind = evdev
path = /dev/input/by-path/platform-rotary@4-event

[Knobs.REL_DIAL]
up = key COM_RADIO_WHOLE_INC
down = key COM_RADIO_WHOLE_DEC
acceleration = 4

[knobs.btn_0]                 ; names without case
press = click "COM1 power (OFF/VOL)"

[Pad]
kind = midi
path = /dev/snd/midiC1D0

[Pad.CC20]
up = wheel-up "COM1 kHz (inner knob)"
down = wheel-down "COM1 kHz (inner knob)"
encoding = offset-64
channel = 2

[Pad.CC7]
set = calc (>L:KORVANE_DIMMER, percent)
range = 0, 100

[Board]
kind = serial
path = /dev/ttyACM0
baud = 9600

[Board.B1]
press = calc 1 (>L:SW_DME_ON, number)
release = key XPNDR_SET 0x1200
)x";

TEST(InputMap, ReadsDevicesAndControls) {
  const auto map = parseInputMap(Sound, "cockpit.inputs");
  ASSERT_TRUE(map) << map.error().message();
  ASSERT_EQ(map->devices.size(), 3u);
  const DeviceMapping &knobs = map->devices[0];
  EXPECT_EQ(knobs.kind, DeviceKind::InputEvent);
  EXPECT_EQ(knobs.path, "/dev/input/by-path/platform-rotary@4-event");
  ASSERT_EQ(knobs.controls.size(), 2u);
  EXPECT_EQ(knobs.controls[0].code, controlCode(EV_REL, REL_DIAL));
  EXPECT_EQ(knobs.controls[0].role, ControlRole::Relative);
  EXPECT_EQ(knobs.controls[0].acceleration, 4);
  EXPECT_EQ(knobs.controls[0].up->key, "COM_RADIO_WHOLE_INC");
  EXPECT_EQ(knobs.controls[1].code, controlCode(EV_KEY, BTN_0));
  EXPECT_EQ(knobs.controls[1].press->kind, InputAction::Kind::Click);
  EXPECT_EQ(knobs.controls[1].press->spot, "COM1 power (OFF/VOL)");
  const DeviceMapping &pad = map->devices[1];
  EXPECT_EQ(pad.controls[0].encoding, MidiEncoding::Offset64);
  EXPECT_EQ(pad.controls[0].channel, 2);
  EXPECT_EQ(pad.controls[1].role, ControlRole::Absolute);
  EXPECT_EQ(pad.controls[1].high, 100);
  const DeviceMapping &board = map->devices[2];
  EXPECT_EQ(board.baud, 9600);
  EXPECT_EQ(board.controls[0].press->code, "1 (>L:SW_DME_ON, number)");
  EXPECT_EQ(board.controls[0].release->argument, 0x1200);
}

TEST(InputMap, ReportsEachMistakeWithItsLineAndTheNearestName) {
  struct Case {
    std::string text, error;
  };
  const std::string serial = "[B]\nkind=serial\npath=/dev/ttyACM0\n";
  const Case cases[] = {
      {"[B]\nkind=seriel\npath=/dev/ttyACM0\n[B.E1]\nup=key COM_RADIO_WHOLE_INC\n",
       "t.inputs:2: unknown kind 'seriel': did you mean 'serial'?"},
      {serial + "[B.E1]\nup=key COM_RADIO_WHOLE_INK\n",
       "t.inputs:5: unknown key event 'COM_RADIO_WHOLE_INK': did you mean 'COM_RADIO_WHOLE_INC'?"},
      {serial + "[B.E1]\nupp=key COM_RADIO_WHOLE_INC\n",
       "t.inputs:4: control 'B.E1' maps nothing: a control is turned (up=, down=), pressed "
       "(press=, release=) or set (set=)\nt.inputs:5: unknown key 'upp' in [B.E1]: did you mean "
       "'up'?"},
      {serial + "[B.E1]\nup=calc 1 +\n",
       "t.inputs:5: calculator code '1 +' is malformed (docs/calculator.md: an unknown token, key "
       "event or A: variable, a stack underflow, unbalanced braces)"},
      {serial + "[B.E1]\nup=klick \"COM1\"\n",
       "t.inputs:5: unknown action 'klick': did you mean 'click'? (key EVENT, calc CODE, "
       "click/right-click/wheel-up/wheel-down \"TOOLTIP\")"},
      {serial + "[B.E1]\nup=click COM1\n",
       "t.inputs:5: click names a click spot by its tooltip, in double quotes: click \"COM1 MHz "
       "(outer knob)\""},
      {serial + "[B.B1]\nup=key COM_RADIO_WHOLE_INC\n",
       "t.inputs:4: control 'B.B1' can only be pressed (press=, release=)"},
      {serial + "[B.X1]\npress=key COM_RADIO_WHOLE_INC\n",
       "t.inputs:4: device 'B' (serial) has no control 'X1': name an encoder E0 to E255, a button "
       "B0 to B255 or an analogue input A0 to A255"},
      {"[K]\nkind=evdev\npath=/dev/input/event0\n[K.REL_DAIL]\nup=key COM_RADIO_WHOLE_INC\n",
       "t.inputs:4: device 'K' (evdev) has no control 'REL_DAIL': did you mean 'REL_DIAL'?"},
      {"[K]\nkind=evdev\npath=/dev/input/event0\n[K.KEY_A]\nup=key COM_RADIO_WHOLE_INC\n",
       "t.inputs:4: control 'K.KEY_A' can only be pressed (press=, release=)"},
      {serial + "[C.E1]\nup=key COM_RADIO_WHOLE_INC\n",
       "t.inputs:1: device 'B' maps no control: add a section [B.CONTROL]\nt.inputs:4: no device "
       "'C' for control 'C.E1': did you mean 'B'?"},
      {"[M]\nkind=midi\npath=/dev/snd/midiC1D0\n[M.CC20]\nup=key COM_RADIO_WHOLE_INC\n",
       "t.inputs:4: a MIDI control change that is turned needs encoding=twos-complement, offset-64 "
       "or sign-bit (the controller's manual says which)"},
      {"[M]\nkind=midi\npath=/dev/snd/midiC1D0\n[M.CC20]\nup=key "
       "COM_RADIO_WHOLE_INC\nencoding=sign-bits\n",
       "t.inputs:6: unknown encoding 'sign-bits': did you mean 'sign-bit'?"},
      {"[B]\nkind=serial\npath=/dev/ttyACM0\nbaud=9601\n[B.E1]\nup=key COM_RADIO_WHOLE_INC\n",
       "t.inputs:4: baud '9601' is none of 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, "
       "230400, 460800, 500000, 1000000, 2000000"},
      {"[B]\nkind=serial\npath=ttyACM0\n[B.E1]\nup=key COM_RADIO_WHOLE_INC\n",
       "t.inputs:3: path 'ttyACM0' must be absolute, as /dev/ttyACM0 or /dev/input/by-id/..."},
      {serial + "[B.E1]\nup=key COM_RADIO_WHOLE_INC\nacceleration=11\n",
       "t.inputs:6: acceleration '11' must be a whole number from 1 (none) to 10"},
      {serial + "[B.A1]\nset=key COM_RADIO_WHOLE_INC\n",
       "t.inputs:5: set= takes calculator code that the value is given to: set=calc (>L:NAME, "
       "number)"},
      {serial + "[B.E1]\nup=key COM_RADIO_WHOLE_INC\n[B.e1]\nup=key COM_RADIO_WHOLE_DEC\n",
       "t.inputs:6: control 'B.e1' is given twice (line 4)"},
      {serial + "[B.E1]\nup=key COM_RADIO_WHOLE_INC\nup=key COM_RADIO_WHOLE_DEC\n",
       "t.inputs:6: 'up' is given twice in [B.E1] (line 5)"},
      {"kind=serial\n", "t.inputs:1: a key before the first section: start with a device's [NAME]"},
      {"[B\n", "t.inputs:1: a section name needs its closing ']'"},
      {"[A.B.C]\n",
       "t.inputs:1: section 'A.B.C': name a device (letters, digits, _ and -) or DEVICE.CONTROL"},
      {serial + "[B.E1]\nup key\n",
       "t.inputs:4: control 'B.E1' maps nothing: a control is turned (up=, down=), pressed "
       "(press=, release=) or set (set=)\nt.inputs:5: expected KEY=VALUE or a [section], got 'up "
       "key'"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto map = parseInputMap(cases[i].text, "t.inputs");
    ASSERT_FALSE(map) << "case " << i;
    EXPECT_EQ(map.error().message(), cases[i].error) << "case " << i;
  }
}

} // namespace
} // namespace korvane
