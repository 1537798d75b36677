// The mapping between FlightGear's property tree and the host's variables:
// one table, both ways (docs/flightgear.md shows the same table).
//
// Each row joins one cockpit value of the host (a host variable, a named
// switch, an A: variable or the panel's power) to the FlightGear properties
// it is made from, by a rule. fromFlightGear() turns the properties'
// values into the host's value; toFlightGear() turns a value that Korvane
// set (a knob, a switch, a scenario line) into the properties to write,
// for the rows that FlightGear lets us write.
//
//   for (const PropertyLink &link : propertyLinks())
//     if (auto value = fromFlightGear(link, props, dmeSwap)) ...   // the host's value
#pragma once

#include "emulator/core/host.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The host side of a row, as a scenario line names it.
struct HostSide {
  enum class Kind { Host, Named, A, PanelPower };
  Kind kind;
  int32_t id = 0;             // Host: the variable's number
  std::string_view name = {}; // Named: the switch; A: the variable's name
  std::string_view unit = {}; // A: its unit
};

enum class Rule {
  ComChannel,      // MHz, shown as the nearest 25 kHz channel in BCD; written as that channel
  NavChannel,      // MHz, nearest 50 kHz channel in BCD
  AdfKhz,          // kHz into 16 (hundreds, tens, units) and 18 (thousands, tenths)
  SquawkCode,      // the four octal digits as a decimal number, 7700 <-> 0x7700
  TransponderKnob, // FlightGear's knob positions <-> the host's mode knob
  Switch,          // a boolean <-> 0 off, 1 on
  DmeSource,       // the DME's frequency source property <-> 0 NAV1, 1 NAV2
  DmeDistance,     // nm when the DME in range reads the receiver `receiver`, else -1
  DmeSpeed,        // knots likewise, else 0
  DmeTime,         // minutes to the station likewise, else -1
  Marker,          // outer, middle, inner booleans -> 0 none .. 3 inner, held steady
  Sum,             // the sum of the properties FlightGear publishes
  SelectedSum,     // pairs of (quantity, selected): the sum of the quantities selected
  ToFrom,          // to-flag, from-flag -> 1 TO, 2 FROM, 0 neither
  Number,          // the value times `scale` (a needle's -1..1 to the host's range), within it
  NotEmpty,        // a text: 1 when it is not empty
  Powered,         // volts: powered from MinAvionicsVolts up
};

constexpr double MinAvionicsVolts = 8;
// A DME's time to station from this many minutes up is no reading: FlightGear's
// grows without bound as the ground speed nears 0, where a DME shows dashes.
constexpr double MaxDmeMinutes = 1000;
// A marker beacon FlightGear flashes stays lit this long after it was last seen lit.
constexpr double MarkerHoldSeconds = 1.5;

constexpr size_t MaxLinkProperties = 16;

struct PropertyLink {
  HostSide host;
  Rule rule;
  // FlightGear's, the first the one written and the one whose absence is named.
  std::array<std::string_view, MaxLinkProperties> properties;
  int receiver = 0;    // DmeDistance, DmeSpeed, DmeTime: 0 NAV1, 1 NAV2
  bool writes = false; // Korvane's changes go to FlightGear
  double scale = 1;    // Number: host value = FlightGear's x scale, kept within +-scale when not 1
};

std::span<const PropertyLink> propertyLinks();

// Properties the bridge reads for its own use: the heartbeat and what the
// page shows.
constexpr std::string_view HeartbeatProperty = "/sim/time/elapsed-sec";
// Read, never listened to, after every other property of a full read: its
// answer says that FlightGear has answered all the reads before it.
constexpr std::string_view VersionProperty = "/sim/version/flightgear";
// True once the flight has loaded: FlightGear answers while it loads, with
// an aircraft not yet fuelled and radios not yet tuned.
constexpr std::string_view LoadedProperty = "/sim/fdm-initialized";
constexpr std::string_view AircraftProperty = "/sim/aircraft";
constexpr std::string_view NavIdentProperties[] = {"/instrumentation/nav[0]/nav-id",
                                                   "/instrumentation/nav[1]/nav-id"};
constexpr std::string_view DmeDistanceProperty = "/instrumentation/dme/indicated-distance-nm";
constexpr std::string_view DmeInRangeProperty = "/instrumentation/dme/in-range";
constexpr std::string_view DmeSourceProperty = "/instrumentation/dme/frequencies/source";

// FlightGear's listener sends what changed every this many seconds of
// simulated time, 0.05 by default: a change made in the frames between is
// never sent. Set on FlightGear's command line only.
constexpr std::string_view ListenerIntervalProperty =
    "/sim/http/property-websocket/update-interval-secs";
constexpr std::string_view ListenerEveryFrameOption =
    "--prop:/sim/http/property-websocket/update-interval-secs=0";
constexpr std::string_view AvionicsBusProperty = "/systems/electrical/outputs/nav[0]";

// The switches that power an aircraft's avionics, for the aircraft whose
// switches are known: each property is set to true.
struct PowerSwitches {
  std::string_view aircraft; // as /sim/aircraft names it
  std::string_view what;     // "master and avionics", as the page offers it
  std::array<std::string_view, 4> properties;
};
// The aircraft's switches; null for an aircraft whose switches are not known.
const PowerSwitches *powerSwitchesOf(std::string_view aircraft);

// A property's last value: a number (booleans 0 and 1), or a text and the
// number it reads as (NaN for none).
struct PropertyValue {
  double number = 0;
  std::string text;
  bool isText = false;
};
// The values known, by property; null for one FlightGear has not sent.
using PropertyLookup = std::function<const PropertyValue *(std::string_view property)>;

// The row's value as the host holds it now: the variable's value, the ADF's
// kHz from its two variables, 1 for a panel with power (no failure 20).
double hostValue(const PropertyLink &link, const Host &host);

// The host's value from FlightGear's (Marker: the state lit now, before
// holding); none while a property it needs has not arrived. `dmeSwap` is
// the host's SW_DME_SWAP.
std::optional<double> fromFlightGear(const PropertyLink &link, const PropertyLookup &props,
                                     double dmeSwap);

// Whether the properties the row's value needs first have arrived: then a
// value of none is one that no host value can take.
bool inputsArrived(const PropertyLink &link, const PropertyLookup &props);

struct PropertyWrite {
  std::string_view property;
  std::string json; // the value as JSON: 118.025, true, "/instrumentation/nav[1]/..."
};
// What to write to FlightGear for a host value Korvane set; empty for a
// row FlightGear does not take, or a value no property can hold.
std::vector<PropertyWrite> toFlightGear(const PropertyLink &link, double value);

// The scenario lines that give the host a row's value ("var 23 0x1830",
// "lvar SW_COM1_ON 1", "avar (A:GPS GROUND SPEED, knots) 92", "failure 20 on"
// for a panel without power); the ADF's kHz set both of its variables.
std::string scenarioLines(const PropertyLink &link, double value);
// The row's host side as a person reads it: "var 23", "lvar SW_COM1_ON".
std::string hostSideName(const HostSide &host);
// The row's host side as the log names it: "fuel quantity (var 386)".
std::string hostSideLabel(const HostSide &host);

} // namespace korvane
