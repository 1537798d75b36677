// The mapping between FlightGear's properties and the host's variables,
// both ways, row by row.
#include "emulator/flightgear/property_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace korvane {
namespace {

const PropertyLink &linkFor(std::string_view hostSide) {
  for (const PropertyLink &link : propertyLinks())
    if (hostSideName(link.host) == hostSide)
      return link;
  throw std::runtime_error("no row for " + std::string(hostSide));
}

struct FromCase {
  std::string_view hostSide;
  std::map<std::string, PropertyValue> properties;
  double dmeSwap;
  std::optional<double> expected;
  std::string_view lines; // scenarioLines of the expected value
};

PropertyValue num(double value) { return {value, {}, false}; }
PropertyValue text(std::string value) { return {std::nan(""), std::move(value), true}; }

TEST(FlightGearMapping, FlightGearValuesBecomeTheHostsLines) {
  const std::string dme = "/instrumentation/dme/indicated-distance-nm";
  const std::string inRange = "/instrumentation/dme/in-range";
  const FromCase cases[] = {
      {"var 23", {{"/instrumentation/comm[0]/frequencies/selected-mhz", num(118.3)}}, 0, 0x1830,
       "var 23 0x1830\n"},
      // 8.33 kHz channels: the nearest 25 kHz channel shows.
      {"var 23", {{"/instrumentation/comm[0]/frequencies/selected-mhz", num(118.005)}}, 0, 0x1800,
       "var 23 0x1800\n"},
      {"var 870", {{"/instrumentation/comm[1]/frequencies/selected-mhz", num(121.0166)}}, 0,
       0x2102, "var 870 0x2102\n"},
      {"var 24", {{"/instrumentation/nav[0]/frequencies/selected-mhz", num(115.8)}}, 0, 0x1580,
       "var 24 0x1580\n"},
      {"var 27", {{"/instrumentation/nav[1]/frequencies/selected-mhz", num(250)}}, 0, std::nullopt,
       ""},
      {"var 16", {{"/instrumentation/adf[0]/frequencies/selected-khz", num(1350.5)}}, 0, 1350.5,
       "var 16 0x350\nvar 18 0x105\n"},
      // Rounded to the tenth before the band is checked: 1799.96 would be 1800.0.
      {"var 16", {{"/instrumentation/adf[0]/frequencies/selected-khz", num(1799.96)}}, 0,
       std::nullopt, ""},
      {"var 16", {{"/instrumentation/adf[0]/frequencies/selected-khz", num(1799.94)}}, 0, 1799.9,
       "var 16 0x799\nvar 18 0x109\n"},
      {"var 16", {{"/instrumentation/adf[0]/frequencies/selected-khz", num(99.96)}}, 0, 100,
       "var 16 0x100\nvar 18 0x0\n"},
      {"var 38", {{"/instrumentation/transponder/id-code", num(7700)}}, 0, 0x7700,
       "var 38 0x7700\n"},
      {"var 38", {{"/instrumentation/transponder/id-code", num(1280)}}, 0, std::nullopt, ""},
      {"lvar SW_TRANS_POS", {{"/instrumentation/transponder/inputs/knob-mode", num(5)}}, 0, 3,
       "lvar SW_TRANS_POS 3\n"},
      {"lvar SW_TRANS_POS", {{"/instrumentation/transponder/inputs/knob-mode", num(2)}}, 0, 4,
       "lvar SW_TRANS_POS 4\n"},
      {"lvar SW_COM1_ON", {{"/instrumentation/comm[0]/power-btn", num(0)}}, 0, 0,
       "lvar SW_COM1_ON 0\n"},
      {"lvar SW_DME_SWAP",
       {{"/instrumentation/dme/frequencies/source",
         text("/instrumentation/nav[1]/frequencies/selected-mhz")}},
       0, 1, "lvar SW_DME_SWAP 1\n"},
      // The DME reads for the receiver SW_DME_SWAP selects, in range only.
      {"var 31", {{dme, num(12.3456)}, {inRange, num(1)}}, 0, 12.346, "var 31 12.346\n"},
      {"var 35", {{dme, num(12.3456)}, {inRange, num(1)}}, 0, -1, "var 35 -1\n"},
      {"var 35", {{dme, num(12.3456)}, {inRange, num(1)}}, 1, 12.346, "var 35 12.346\n"},
      {"var 31", {{dme, num(12.3456)}, {inRange, num(0)}}, 0, -1, "var 31 -1\n"},
      {"var 31", {{dme, num(12.3456)}}, 0, std::nullopt, ""},
      // Time to station: none while searching, nor while FlightGear's grows without bound.
      {"avar (A:NAV DME TIME:1, minutes)",
       {{"/instrumentation/dme/indicated-time-min", num(7.25)}, {inRange, num(1)}}, 0, 7.25,
       "avar (A:NAV DME TIME:1, minutes) 7.25\n"},
      {"avar (A:NAV DME TIME:1, minutes)",
       {{"/instrumentation/dme/indicated-time-min", num(497777041)}, {inRange, num(1)}}, 0, -1,
       "avar (A:NAV DME TIME:1, minutes) -1\n"},
      {"avar (A:NAV DME TIME:2, minutes)",
       {{"/instrumentation/dme/indicated-time-min", num(7.25)}, {inRange, num(1)}}, 0, -1,
       "avar (A:NAV DME TIME:2, minutes) -1\n"},
      {"avar (A:NAV TOFROM:1, enum)",
       {{"/instrumentation/nav[0]/to-flag", num(0)}, {"/instrumentation/nav[0]/from-flag", num(1)}},
       0, 2, "avar (A:NAV TOFROM:1, enum) 2\n"},
      {"avar (A:NAV TOFROM:2, enum)",
       {{"/instrumentation/nav[1]/to-flag", num(1)}, {"/instrumentation/nav[1]/from-flag", num(0)}},
       0, 1, "avar (A:NAV TOFROM:2, enum) 1\n"},
      {"avar (A:NAV TOFROM:1, enum)",
       {{"/instrumentation/nav[0]/to-flag", num(0)}, {"/instrumentation/nav[0]/from-flag", num(0)}},
       0, 0, "avar (A:NAV TOFROM:1, enum) 0\n"},
      {"avar (A:NAV TOFROM:1, enum)", {{"/instrumentation/nav[0]/to-flag", num(1)}}, 0,
       std::nullopt, ""},
      // Needles: FlightGear's -1..1 in the host's range, a deflection past full kept at full.
      {"avar (A:NAV CDI:1, number)",
       {{"/instrumentation/nav[0]/heading-needle-deflection-norm", num(0.5)}}, 0, 63.5,
       "avar (A:NAV CDI:1, number) 63.5\n"},
      {"avar (A:NAV GSI:2, number)",
       {{"/instrumentation/nav[1]/gs-needle-deflection-norm", num(-3)}}, 0, -119,
       "avar (A:NAV GSI:2, number) -119\n"},
      {"avar (A:NAV RADIAL:1, degrees)",
       {{"/instrumentation/nav[0]/radials/actual-deg", num(221.201929)}}, 0, 221.202,
       "avar (A:NAV RADIAL:1, degrees) 221.202\n"},
      {"avar (A:NAV HAS NAV:2, bool)", {{"/instrumentation/nav[1]/in-range", num(1)}}, 0, 1,
       "avar (A:NAV HAS NAV:2, bool) 1\n"},
      {"avar (A:COM VOLUME:1, percent)", {{"/instrumentation/comm[0]/volume", num(0.7)}}, 0, 70,
       "avar (A:COM VOLUME:1, percent) 70\n"},
      // The c172p's tanks: two selected of five.
      {"var 832",
       {{"/consumables/fuel/tank[0]/level-gal_us", num(5.37)},
        {"/consumables/fuel/tank[0]/selected", num(1)},
        {"/consumables/fuel/tank[1]/level-gal_us", num(5.37)},
        {"/consumables/fuel/tank[1]/selected", num(1)},
        {"/consumables/fuel/tank[2]/level-gal_us", num(20)},
        {"/consumables/fuel/tank[2]/selected", num(0)},
        {"/consumables/fuel/tank[4]/level-gal_us", num(0.0086)}},
       0, 10.74, "var 832 10.74\n"},
      {"var 832", {{"/consumables/fuel/tank[0]/level-gal_us", num(5.37)}}, 0, std::nullopt, ""},
      {"var 423",
       {{"/consumables/fuel/tank[0]/capacity-gal_us", num(21.5)},
        {"/consumables/fuel/tank[1]/capacity-gal_us", num(21.5)},
        {"/consumables/fuel/tank[4]/capacity-gal_us", num(0.016611)}},
       0, 43.017, "var 423 43.017\n"},
      {"var 354", {{"/instrumentation/marker-beacon/outer", num(1)}}, 0, 1, "var 354 1\n"},
      {"var 354",
       {{"/instrumentation/marker-beacon/outer", num(1)},
        {"/instrumentation/marker-beacon/middle", num(1)}},
       0, 2, "var 354 2\n"},
      {"var 137",
       {{"/engines/engine[0]/fuel-flow-gph", num(8.5)},
        {"/engines/engine[1]/fuel-flow-gph", num(7.25)}},
       0, 15.75, "var 137 15.75\n"},
      {"var 386", {{"/consumables/fuel/total-fuel-gal_us", num(42.5)}}, 0, 42.5,
       "var 386 42.5\n"},
      {"avar (A:GPS GROUND SPEED, knots)",
       {{"/instrumentation/gps/indicated-ground-speed-kt", num(91.5)}}, 0, 91.5,
       "avar (A:GPS GROUND SPEED, knots) 91.5\n"},
      {"avar (A:GPS IS ACTIVE WAY POINT, bool)",
       {{"/instrumentation/gps/wp/wp[1]/ID", text("SFO")}}, 0, 1,
       "avar (A:GPS IS ACTIVE WAY POINT, bool) 1\n"},
      {"avar (A:GPS IS ACTIVE WAY POINT, bool)", {{"/instrumentation/gps/wp/wp[1]/ID", text("")}},
       0, 0, "avar (A:GPS IS ACTIVE WAY POINT, bool) 0\n"},
      {"failure 20", {{"/systems/electrical/outputs/nav[0]", num(27.5)}}, 0, 1,
       "failure 20 off\n"},
      {"failure 20", {{"/systems/electrical/outputs/nav[0]", num(3)}}, 0, 0, "failure 20 on\n"},
  };
  for (const FromCase &c : cases) {
    SCOPED_TRACE(std::string(c.hostSide));
    const PropertyLink &link = linkFor(c.hostSide);
    const PropertyLookup lookup = [&](std::string_view property) -> const PropertyValue * {
      const auto it = c.properties.find(std::string(property));
      return it == c.properties.end() ? nullptr : &it->second;
    };
    const auto value = fromFlightGear(link, lookup, c.dmeSwap);
    ASSERT_EQ(value.has_value(), c.expected.has_value());
    if (!value)
      continue;
    EXPECT_DOUBLE_EQ(*value, *c.expected);
    EXPECT_EQ(scenarioLines(link, *value), c.lines);
  }
}

struct ToCase {
  std::string_view hostSide;
  double value;
  std::string_view property, json; // empty: nothing written
};

TEST(FlightGearMapping, KorvanesValuesBecomeFlightGearsProperties) {
  const ToCase cases[] = {
      {"var 23", 0x1802, "/instrumentation/comm[0]/frequencies/selected-mhz", "118.025"},
      {"var 23", 0x1830, "/instrumentation/comm[0]/frequencies/selected-mhz", "118.3"},
      {"var 24", 0x1585, "/instrumentation/nav[0]/frequencies/selected-mhz", "115.85"},
      {"var 24", 0x1A00, "", ""}, // no valid digits
      {"var 16", 350.5, "/instrumentation/adf[0]/frequencies/selected-khz", "350.5"},
      {"var 38", 0x7700, "/instrumentation/transponder/id-code", "7700"},
      {"lvar SW_TRANS_POS", 3, "/instrumentation/transponder/inputs/knob-mode", "5"},
      {"lvar SW_TRANS_POS", 4, "/instrumentation/transponder/inputs/knob-mode", "2"},
      {"lvar SW_TRANS_POS", 7, "", ""},
      {"lvar SW_NAV2_ON", 1, "/instrumentation/nav[1]/power-btn", "true"},
      {"lvar SW_DME_SWAP", 1, "/instrumentation/dme/frequencies/source",
       R"("/instrumentation/nav[1]/frequencies/selected-mhz")"},
      {"var 31", 5, "", ""}, // FlightGear's DME alone reads distances
      {"avar (A:NAV OBS:2, degrees)", 284, "/instrumentation/nav[1]/radials/selected-deg", "284"},
      {"avar (A:COM VOLUME:2, percent)", 35, "/instrumentation/comm[1]/volume", "0.35"},
      {"avar (A:MARKER SOUND, bool)", 0, "/instrumentation/marker-beacon/audio-btn", "false"},
      {"avar (A:COM STANDBY FREQUENCY:1, MHz)", 119.3,
       "/instrumentation/comm[0]/frequencies/standby-mhz", "119.3"},
      {"avar (A:NAV RADIAL:1, degrees)", 90, "", ""},
      {"failure 20", 0, "", ""},
  };
  for (const ToCase &c : cases) {
    SCOPED_TRACE(std::string(c.hostSide) + " " + std::to_string(c.value));
    const auto writes = toFlightGear(linkFor(c.hostSide), c.value);
    if (c.property.empty()) {
      EXPECT_TRUE(writes.empty());
      continue;
    }
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].property, c.property);
    EXPECT_EQ(writes[0].json, c.json);
  }
}

TEST(FlightGearMapping, EveryWrittenRowReadsBackWhatItWrites) {
  // A knob turned in Korvane comes back from FlightGear as the same value,
  // so the bridge never fights FlightGear over it.
  const std::map<std::string_view, double> values = {
      {"var 23", 0x3697}, {"var 870", 0x1802},          {"var 24", 0x1795},
      {"var 27", 0x0800}, {"var 16", 1799.9},           {"var 38", 0x0777},
      {"lvar SW_TRANS_POS", 2}, {"lvar SW_COM1_ON", 1}, {"lvar SW_DME_SWAP", 1},
      {"avar (A:NAV OBS:1, degrees)", 284}, {"avar (A:COM VOLUME:1, percent)", 70},
      {"avar (A:COM STANDBY FREQUENCY:2, MHz)", 121.925}};
  for (const PropertyLink &link : propertyLinks()) {
    if (!link.writes)
      continue;
    const std::string side = hostSideName(link.host);
    SCOPED_TRACE(side);
    const auto it = values.find(side);
    const double value = it == values.end() ? 0 : it->second;
    const auto writes = toFlightGear(link, value);
    ASSERT_EQ(writes.size(), 1u);
    const auto json = writes[0].json;
    const PropertyValue written = json.front() == '"'
                                      ? text(json.substr(1, json.size() - 2))
                                      : num(json == "true" ? 1 : json == "false" ? 0 : std::stod(json));
    const PropertyLookup lookup = [&](std::string_view property) -> const PropertyValue * {
      return property == writes[0].property ? &written : nullptr;
    };
    EXPECT_EQ(fromFlightGear(link, lookup, 0), value);
  }
}

TEST(FlightGearMapping, EveryRowNamesAVariableTheHostKnows) {
  // A row's host side is read every cycle: one the emulator lacks would
  // read nothing, and no scenario line could give it.
  for (const PropertyLink &link : propertyLinks()) {
    SCOPED_TRACE(hostSideName(link.host));
    const HostSide &side = link.host;
    using enum HostSide::Kind;
    if (side.kind == A) {
      EXPECT_TRUE(findAVariable(side.name, side.unit).has_value());
    } else if (side.kind == Host) {
      EXPECT_NE(findHostVariable(side.id), nullptr);
    } else if (side.kind == Named) {
      EXPECT_NE(findNamedVariableInfo(side.name), nullptr);
    }
  }
}

} // namespace
} // namespace korvane
