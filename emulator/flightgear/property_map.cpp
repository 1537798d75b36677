#include "emulator/flightgear/property_map.h"

#include "emulator/support/number_text.h"

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

using enum Rule;
using Kind = HostSide::Kind;

constexpr HostSide hostVar(int32_t id) { return {Kind::Host, id}; }
constexpr HostSide named(std::string_view name) { return {Kind::Named, 0, name}; }
constexpr HostSide aVar(std::string_view name, std::string_view unit) {
  return {Kind::A, 0, name, unit};
}

// Korvane <-> FlightGear, one row per cockpit value.
constexpr PropertyLink Links[] = {
    // host side                       rule      properties (the first is written)      receiver writes
    {hostVar(23), ComChannel, {"/instrumentation/comm[0]/frequencies/selected-mhz"}, 0, true},
    {hostVar(870), ComChannel, {"/instrumentation/comm[1]/frequencies/selected-mhz"}, 0, true},
    {hostVar(24), NavChannel, {"/instrumentation/nav[0]/frequencies/selected-mhz"}, 0, true},
    {hostVar(27), NavChannel, {"/instrumentation/nav[1]/frequencies/selected-mhz"}, 0, true},
    {hostVar(16), AdfKhz, {"/instrumentation/adf[0]/frequencies/selected-khz"}, 0, true},
    {hostVar(38), SquawkCode, {"/instrumentation/transponder/id-code"}, 0, true},
    {named("SW_TRANS_POS"), TransponderKnob, {"/instrumentation/transponder/inputs/knob-mode"}, 0,
     true},
    {named("SW_COM1_ON"), Switch, {"/instrumentation/comm[0]/power-btn"}, 0, true},
    {named("SW_COM2_ON"), Switch, {"/instrumentation/comm[1]/power-btn"}, 0, true},
    {named("SW_NAV1_ON"), Switch, {"/instrumentation/nav[0]/power-btn"}, 0, true},
    {named("SW_NAV2_ON"), Switch, {"/instrumentation/nav[1]/power-btn"}, 0, true},
    {named("SW_ADF_ON"), Switch, {"/instrumentation/adf[0]/power-btn"}, 0, true},
    {named("SW_DME_ON"), Switch, {"/instrumentation/dme/power-btn"}, 0, true},
    {named("SW_DME_SWAP"), DmeSource, {DmeSourceProperty}, 0, true},
    {hostVar(31), DmeDistance, {DmeDistanceProperty, DmeInRangeProperty}, 0},
    {hostVar(32), DmeSpeed, {"/instrumentation/dme/indicated-ground-speed-kt", DmeInRangeProperty},
     0},
    {hostVar(35), DmeDistance, {DmeDistanceProperty, DmeInRangeProperty}, 1},
    {hostVar(36), DmeSpeed, {"/instrumentation/dme/indicated-ground-speed-kt", DmeInRangeProperty},
     1},
    {hostVar(354), Marker,
     {"/instrumentation/marker-beacon/outer", "/instrumentation/marker-beacon/middle",
      "/instrumentation/marker-beacon/inner"}},
    {aVar("NAV DME TIME:1", "minutes"),
     DmeTime, {"/instrumentation/dme/indicated-time-min", DmeInRangeProperty}, 0},
    {aVar("NAV DME TIME:2", "minutes"),
     DmeTime, {"/instrumentation/dme/indicated-time-min", DmeInRangeProperty}, 1},
    // The NAV receivers: the course selected, the radial the aircraft is on
    // (its reciprocal, FlightGear's reciprocal-radial-deg, is the bearing
    // to the station), the flags and the needles.
    {aVar("NAV OBS:1", "degrees"),
     Number, {"/instrumentation/nav[0]/radials/selected-deg"}, 0, true},
    {aVar("NAV OBS:2", "degrees"),
     Number, {"/instrumentation/nav[1]/radials/selected-deg"}, 0, true},
    {aVar("NAV RADIAL:1", "degrees"), Number, {"/instrumentation/nav[0]/radials/actual-deg"}},
    {aVar("NAV RADIAL:2", "degrees"), Number, {"/instrumentation/nav[1]/radials/actual-deg"}},
    {aVar("NAV TOFROM:1", "enum"),
     ToFrom, {"/instrumentation/nav[0]/to-flag", "/instrumentation/nav[0]/from-flag"}},
    {aVar("NAV TOFROM:2", "enum"),
     ToFrom, {"/instrumentation/nav[1]/to-flag", "/instrumentation/nav[1]/from-flag"}},
    {aVar("NAV CDI:1", "number"),
     Number, {"/instrumentation/nav[0]/heading-needle-deflection-norm"}, 0, false, 127},
    {aVar("NAV CDI:2", "number"),
     Number, {"/instrumentation/nav[1]/heading-needle-deflection-norm"}, 0, false, 127},
    {aVar("NAV GSI:1", "number"),
     Number, {"/instrumentation/nav[0]/gs-needle-deflection-norm"}, 0, false, 119},
    {aVar("NAV GSI:2", "number"),
     Number, {"/instrumentation/nav[1]/gs-needle-deflection-norm"}, 0, false, 119},
    {aVar("NAV HAS NAV:1", "bool"), Switch, {"/instrumentation/nav[0]/in-range"}},
    {aVar("NAV HAS NAV:2", "bool"), Switch, {"/instrumentation/nav[1]/in-range"}},
    {aVar("ADF RADIAL:1", "degrees"), Number, {"/instrumentation/adf[0]/indicated-bearing-deg"}},
    {aVar("MARKER SOUND", "bool"), Switch, {"/instrumentation/marker-beacon/audio-btn"}, 0, true},
    {aVar("COM VOLUME:1", "percent"), Number, {"/instrumentation/comm[0]/volume"}, 0, true, 100},
    {aVar("COM VOLUME:2", "percent"), Number, {"/instrumentation/comm[1]/volume"}, 0, true, 100},
    {aVar("COM STANDBY FREQUENCY:1", "MHz"),
     Number, {"/instrumentation/comm[0]/frequencies/standby-mhz"}, 0, true},
    {aVar("COM STANDBY FREQUENCY:2", "MHz"),
     Number, {"/instrumentation/comm[1]/frequencies/standby-mhz"}, 0, true},
    {hostVar(386), Number, {"/consumables/fuel/total-fuel-gal_us"}},
    {hostVar(423), Sum,
     {"/consumables/fuel/tank[0]/capacity-gal_us", "/consumables/fuel/tank[1]/capacity-gal_us",
      "/consumables/fuel/tank[2]/capacity-gal_us", "/consumables/fuel/tank[3]/capacity-gal_us",
      "/consumables/fuel/tank[4]/capacity-gal_us", "/consumables/fuel/tank[5]/capacity-gal_us",
      "/consumables/fuel/tank[6]/capacity-gal_us", "/consumables/fuel/tank[7]/capacity-gal_us"}},
    {hostVar(832), SelectedSum,
     {"/consumables/fuel/tank[0]/level-gal_us", "/consumables/fuel/tank[0]/selected",
      "/consumables/fuel/tank[1]/level-gal_us", "/consumables/fuel/tank[1]/selected",
      "/consumables/fuel/tank[2]/level-gal_us", "/consumables/fuel/tank[2]/selected",
      "/consumables/fuel/tank[3]/level-gal_us", "/consumables/fuel/tank[3]/selected",
      "/consumables/fuel/tank[4]/level-gal_us", "/consumables/fuel/tank[4]/selected",
      "/consumables/fuel/tank[5]/level-gal_us", "/consumables/fuel/tank[5]/selected",
      "/consumables/fuel/tank[6]/level-gal_us", "/consumables/fuel/tank[6]/selected",
      "/consumables/fuel/tank[7]/level-gal_us", "/consumables/fuel/tank[7]/selected"}},
    {hostVar(137), Sum,
     {"/engines/engine[0]/fuel-flow-gph", "/engines/engine[1]/fuel-flow-gph",
      "/engines/engine[2]/fuel-flow-gph", "/engines/engine[3]/fuel-flow-gph"}},
    {hostVar(138), Sum,
     {"/engines/engine[0]/fuel-flow_pph", "/engines/engine[1]/fuel-flow_pph",
      "/engines/engine[2]/fuel-flow_pph", "/engines/engine[3]/fuel-flow_pph"}},
    {aVar("GPS GROUND SPEED", "knots"), Number, {"/instrumentation/gps/indicated-ground-speed-kt"}},
    {aVar("GPS WP DISTANCE", "nmiles"), Number, {"/instrumentation/gps/wp/wp[1]/distance-nm"}},
    {aVar("GPS IS ACTIVE WAY POINT", "bool"), NotEmpty, {"/instrumentation/gps/wp/wp[1]/ID"}},
    {{Kind::PanelPower}, Powered, {AvionicsBusProperty}},
};

// The aircraft whose avionics switches are known. The c172p loads with
// its battery, alternator and avionics off.
constexpr PowerSwitches KnownSwitches[] = {
    {"c172p", "battery, alternator and avionics",
     {"/controls/switches/master-bat", "/controls/switches/master-alt",
      "/controls/switches/master-avionics"}},
};

// The host's knob: 0 OFF, 1 SBY, 2 ON, 3 ALT, 4 TST. FlightGear's: 0 OFF,
// 1 STANDBY, 2 TEST, 3 GROUND, 4 ON, 5 ALTITUDE; GROUND replies as ON does.
constexpr int KnobFromFlightGear[] = {0, 1, 4, 2, 2, 3};
constexpr int KnobToFlightGear[] = {0, 1, 4, 5, 2};

constexpr std::string_view DmeSources[] = {"/instrumentation/nav[0]/frequencies/selected-mhz",
                                           "/instrumentation/nav[1]/frequencies/selected-mhz"};

uint32_t toBcd(uint32_t value) { // 0 to 9999
  return (value / 1000 % 10) << 12 | (value / 100 % 10) << 8 | (value / 10 % 10) << 4 | value % 10;
}

// The BCD of a channel in kHz: 10 kHz digits of the MHz without its leading 1.
uint32_t channelBcd(int64_t khz) { return toBcd(static_cast<uint32_t>((khz - 100000) / 10)); }

// The kHz that BCD digits name: x2 and x7 of 25 kHz spacing are x25 and x75.
std::optional<int64_t> bcdKhz(double bcd, int spacing) {
  const auto bits = static_cast<uint32_t>(bcd);
  int64_t tens = 0;
  for (int shift = 12; shift >= 0; shift -= 4) {
    const uint32_t digit = bits >> shift & 0xF;
    if (digit > 9)
      return std::nullopt;
    tens = tens * 10 + digit;
  }
  int64_t khz = 100000 + tens * 10;
  if (spacing == 25 && (tens % 10 == 2 || tens % 10 == 7))
    khz += 5;
  return khz;
}

std::optional<double> channel(double mhz, int spacing, double low, double high) {
  if (!std::isfinite(mhz) || mhz < low - 1 || mhz > high + 1)
    return std::nullopt;
  const int64_t khz = std::llround(std::clamp(mhz, low, high) * 1000 / spacing) * spacing;
  return channelBcd(khz);
}

std::string mhzText(int64_t khz) { return formatNumber(static_cast<double>(khz) / 1000); }

// Readings that FlightGear changes every frame, to the thousandth.
double reading(double value) { return std::round(value * 1000) / 1000; }

const PropertyValue *number(const PropertyLookup &props, std::string_view property) {
  const PropertyValue *value = props(property);
  return value && std::isfinite(value->number) ? value : nullptr;
}

} // namespace

std::span<const PropertyLink> propertyLinks() { return Links; }

const PowerSwitches *powerSwitchesOf(std::string_view aircraft) {
  for (const PowerSwitches &switches : KnownSwitches)
    if (switches.aircraft == aircraft)
      return &switches;
  return nullptr;
}

std::optional<double> fromFlightGear(const PropertyLink &link, const PropertyLookup &props,
                                     double dmeSwap) {
  const auto first = [&] { return number(props, link.properties[0]); };
  switch (link.rule) {
  case ComChannel:
    if (const auto *value = first())
      return channel(value->number, 25, 118, 136.975);
    return std::nullopt;
  case NavChannel:
    if (const auto *value = first())
      return channel(value->number, 50, 108, 117.95);
    return std::nullopt;
  case AdfKhz:
    // Rounded to the tenth the host shows before the band is checked:
    // 1799.96 would show as 1800.0.
    if (const auto *value = first()) {
      const double khz = std::round(value->number * 10) / 10;
      if (khz >= 100 && khz < 1800)
        return khz;
    }
    return std::nullopt;
  case SquawkCode:
    if (const auto *value = first(); value && value->number >= 0 && value->number <= 7777) {
      const auto code = static_cast<uint32_t>(value->number);
      if (code != value->number || code % 10 > 7 || code / 10 % 10 > 7 || code / 100 % 10 > 7 ||
          code / 1000 > 7)
        return std::nullopt;
      return toBcd(code);
    }
    return std::nullopt;
  case TransponderKnob:
    if (const auto *value = first(); value && value->number >= 0 && value->number <= 5 &&
                                     value->number == std::floor(value->number))
      return KnobFromFlightGear[static_cast<int>(value->number)];
    return std::nullopt;
  case Switch:
    if (const auto *value = first())
      return value->number != 0 ? 1 : 0;
    return std::nullopt;
  case DmeSource:
    if (const PropertyValue *value = props(link.properties[0]); value && value->isText) {
      for (size_t i = 0; i < std::size(DmeSources); ++i)
        if (value->text == DmeSources[i] || value->text == DmeSources[i].substr(1))
          return static_cast<double>(i);
    }
    return std::nullopt;
  case DmeDistance:
  case DmeSpeed:
  case DmeTime: {
    const auto *dme = first();
    const auto *inRange = number(props, link.properties[1]);
    if (!dme || !inRange || dme->number < 0 || (dme->number > 9999 && link.rule != DmeTime))
      return std::nullopt;
    const bool reads = inRange->number != 0 && (dmeSwap != 0 ? 1 : 0) == link.receiver;
    if (link.rule == DmeTime)
      return reads && dme->number < MaxDmeMinutes ? reading(dme->number) : -1;
    if (link.rule == DmeDistance)
      return reads ? reading(dme->number) : -1;
    return reads ? reading(dme->number) : 0;
  }
  case Marker: {
    double state = 0;
    bool any = false;
    for (size_t i = 0; i < 3; ++i)
      if (const auto *lit = number(props, link.properties[i])) {
        any = true;
        if (lit->number != 0)
          state = static_cast<double>(i + 1); // the innermost lit wins
      }
    return any ? std::optional<double>(state) : std::nullopt;
  }
  case Sum: {
    double sum = 0;
    bool any = false;
    for (const std::string_view property : link.properties)
      if (const auto *value = property.empty() ? nullptr : number(props, property);
          value && value->number >= 0 && value->number < 1e6) {
        sum += value->number;
        any = true;
      }
    return any ? std::optional<double>(reading(sum)) : std::nullopt;
  }
  case SelectedSum: {
    double sum = 0;
    bool any = false;
    for (size_t i = 0; i + 1 < link.properties.size() && !link.properties[i].empty(); i += 2) {
      const auto *quantity = number(props, link.properties[i]);
      const auto *selected = number(props, link.properties[i + 1]);
      if (!quantity || !selected || quantity->number < 0 || quantity->number >= 1e6)
        continue;
      any = true;
      if (selected->number != 0)
        sum += quantity->number;
    }
    return any ? std::optional<double>(reading(sum)) : std::nullopt;
  }
  case ToFrom: {
    const auto *to = first();
    const auto *from = number(props, link.properties[1]);
    if (!to || !from)
      return std::nullopt;
    return to->number != 0 ? 1 : from->number != 0 ? 2 : 0;
  }
  case Number:
    if (const auto *value = first(); value && std::fabs(value->number) < 1e7) {
      const double scaled = value->number * link.scale;
      return reading(link.scale != 1 ? std::clamp(scaled, -link.scale, link.scale) : scaled);
    }
    return std::nullopt;
  case NotEmpty:
    if (const PropertyValue *value = props(link.properties[0]))
      return value->isText && !value->text.empty() ? 1 : 0;
    return std::nullopt;
  case Powered:
    if (const auto *value = first())
      return value->number >= MinAvionicsVolts ? 1 : 0;
    return std::nullopt;
  }
  return std::nullopt;
}

bool inputsArrived(const PropertyLink &link, const PropertyLookup &props) {
  switch (link.rule) {
  case DmeDistance:
  case DmeSpeed:
  case DmeTime:
  case SelectedSum:
  case ToFrom:
    return props(link.properties[0]) && props(link.properties[1]);
  default:
    return props(link.properties[0]) != nullptr;
  }
}

std::vector<PropertyWrite> toFlightGear(const PropertyLink &link, double value) {
  const std::string_view property = link.properties[0];
  if (!link.writes || !std::isfinite(value))
    return {};
  switch (link.rule) {
  case ComChannel:
  case NavChannel:
    if (const auto khz = bcdKhz(value, link.rule == ComChannel ? 25 : 50))
      return {{property, mhzText(*khz)}};
    return {};
  case AdfKhz:
    return {{property, formatNumber(value)}};
  case SquawkCode: {
    const auto bits = static_cast<uint32_t>(value);
    const uint32_t code = (bits >> 12 & 0xF) * 1000 + (bits >> 8 & 0xF) * 100 +
                          (bits >> 4 & 0xF) * 10 + (bits & 0xF);
    return {{property, std::to_string(code)}};
  }
  case TransponderKnob:
    if (value >= 0 && value <= 4 && value == std::floor(value))
      return {{property, std::to_string(KnobToFlightGear[static_cast<int>(value)])}};
    return {};
  case Switch:
    return {{property, value != 0 ? "true" : "false"}};
  case DmeSource:
    return {{property, "\"" + std::string(DmeSources[value != 0 ? 1 : 0]) + "\""}};
  case Number:
    return {{property, formatNumber(value / link.scale)}};
  default:
    return {};
  }
}

double hostValue(const PropertyLink &link, const Host &host) {
  const VariableTable &vars = host.variables();
  if (link.rule == AdfKhz) {
    const auto active = static_cast<uint32_t>(*vars.value(16));
    const auto extended = static_cast<uint32_t>(*vars.value(18));
    const auto digit = [](uint32_t bits, int shift) { return double(bits >> shift & 0xF); };
    return digit(extended, 8) * 1000 + digit(active, 8) * 100 + digit(active, 4) * 10 +
           digit(active, 0) + digit(extended, 0) / 10;
  }
  switch (link.host.kind) {
  case Kind::Host:
    return *vars.value(link.host.id);
  case Kind::Named:
    return vars.named(link.host.name).value_or(0);
  case Kind::A:
    return vars.a(*findAVariable(link.host.name, link.host.unit));
  case Kind::PanelPower:
    return host.activeFailures().contains(FailureKeyPanelPower) ? 0 : 1;
  }
  return 0;
}

std::string hostSideName(const HostSide &host) {
  switch (host.kind) {
  case Kind::Host:
    return "var " + std::to_string(host.id);
  case Kind::Named:
    return "lvar " + std::string(host.name);
  case Kind::A:
    return "avar (A:" + std::string(host.name) + ", " + std::string(host.unit) + ")";
  case Kind::PanelPower:
    return "failure 20";
  }
  return {};
}

std::string hostSideLabel(const HostSide &host) {
  std::string_view label;
  switch (host.kind) {
  case Kind::Host:
    if (const HostVariableInfo *info = findHostVariable(host.id))
      label = info->display.label;
    break;
  case Kind::Named:
    if (const NamedVariableInfo *info = findNamedVariableInfo(host.name))
      label = info->display.label;
    break;
  case Kind::A:
    if (const auto index = findAVariable(host.name, host.unit))
      label = aVariableInfos()[*index].display.label;
    break;
  case Kind::PanelPower:
    label = "panel power";
    break;
  }
  return label.empty() ? hostSideName(host) : std::string(label) + " (" + hostSideName(host) + ")";
}

std::string scenarioLines(const PropertyLink &link, double value) {
  if (link.host.kind == Kind::PanelPower)
    return std::string("failure 20 ") + (value != 0 ? "off" : "on") + "\n";
  if (link.rule == AdfKhz) {
    const auto tenths = static_cast<uint32_t>(std::llround(value * 10));
    const uint32_t khz = tenths / 10;
    const uint32_t active = (khz / 100 % 10) << 8 | (khz / 10 % 10) << 4 | khz % 10;
    const uint32_t extended = (khz / 1000 % 10) << 8 | tenths % 10;
    return "var 16 " + formatHex(active) + "\nvar 18 " + formatHex(extended) + "\n";
  }
  const HostSide::Kind kind = link.host.kind;
  const bool bcd = link.rule == ComChannel || link.rule == NavChannel || link.rule == SquawkCode;
  const std::string text =
      bcd && kind == Kind::Host ? formatHex(static_cast<uint64_t>(value)) : formatNumber(value);
  return hostSideName(link.host) + " " + text + "\n";
}

} // namespace korvane
