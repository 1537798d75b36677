// Every control of a placed panel pressed once, and what each press did:
// whether the knobs and switches work on a user's own panel.
//
// Each area of an XML gauge (the click spots) that takes a left or right
// click or the wheel is pressed at its centre with each kind it takes, and
// each rectangle of the module's gauges that sends a key event or calls a
// function is clicked at its centre; one update cycle follows each press.
// What changed is read from the host's variables (in the units a person
// reads: "COM1 frequency 122.30 -> 123.30 MHz") and its named variables
// ("L:SW_COM1_ON 1 -> 0"), or else from what the gauges draw ("FuelFlow
// draws 2 elements anew"); the tick count, which every cycle changes, is
// left out. A press that changes nothing is said to do nothing, with the
// key event it sent, if any: a switch already at its end, or a control that
// is dead. deadControls() names the gauges none of whose presses changed
// anything.
//
//   for (const ControlPress &p : pressEveryControl(host, layout))
//     print(p.where + ": " + p.did);
#pragma once

#include "emulator/core/host.h"
#include "emulator/panel/panel_layout.h"

#include <string>
#include <vector>

namespace korvane {

struct ControlPress {
  std::string where;   // "Window09 (380, 428), KorvaneControls!RadioCom1Nav1_1 'COM1 MHz', left"
  std::string did;     // "COM1 frequency 122.30 -> 123.30 MHz", or "nothing"
  std::string control; // the gauge whose control it is: "KorvaneControls!RadioAdf", "FuelFlow"
  bool changed = false;
};

// The layout's gauges placed on `host` already.
std::vector<ControlPress> pressEveryControl(Host &host, const PanelLayout &layout);
std::vector<std::string> deadControls(const std::vector<ControlPress> &presses);

} // namespace korvane
