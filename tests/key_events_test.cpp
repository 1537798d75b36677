// The host's radio and transponder key events: bands, channel spacing,
// wrap and carry, the exact frequency behind the BCD digits, and the names
// calculator code uses.
#include "emulator/cockpit/key_events.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace korvane {
namespace {

struct EventCase {
  const char *event;
  int32_t variable;
  double before, after; // BCD
  double argument = 0;
};

const EventCase EventCases[] = {
    // COM1 (23): 118.000 to 136.975 MHz, 25 kHz channels
    {"COM_RADIO_WHOLE_INC", 23, 0x2230, 0x2330},
    {"COM_RADIO_WHOLE_INC", 23, 0x3697, 0x1897}, // 136.975 -> 118.975
    {"COM_RADIO_WHOLE_DEC", 23, 0x1800, 0x3600}, // 118 -> 136
    {"COM_RADIO_FRACT_INC", 23, 0x2230, 0x2232}, // 122.300 -> 122.325
    {"COM_RADIO_FRACT_INC", 23, 0x2297, 0x2200}, // no carry
    {"COM_RADIO_FRACT_DEC", 23, 0x2200, 0x2297},
    {"COM_RADIO_FRACT_INC_CARRY", 23, 0x2297, 0x2300},
    {"COM_RADIO_FRACT_INC_CARRY", 23, 0x3697, 0x1800}, // the band's top to its bottom
    {"COM_RADIO_FRACT_DEC_CARRY", 23, 0x1800, 0x3697},
    {"COM_RADIO_FRACT_DEC_CARRY", 23, 0x2300, 0x2297},
    {"COM_RADIO_SET", 23, 0x2230, 0x2575, 0x2575},
    // COM2 (870), the same band
    {"COM2_RADIO_WHOLE_INC", 870, 0x2470, 0x2570},
    {"COM2_RADIO_WHOLE_DEC", 870, 0x2470, 0x2370},
    {"COM2_RADIO_FRACT_INC", 870, 0x2470, 0x2472},
    {"COM2_RADIO_FRACT_DEC", 870, 0x2470, 0x2467},
    {"COM2_RADIO_FRACT_INC_CARRY", 870, 0x2497, 0x2500},
    {"COM2_RADIO_FRACT_DEC_CARRY", 870, 0x2500, 0x2497},
    {"COM2_RADIO_SET", 870, 0x2470, 0x1805, 0x1805},
    // NAV1 (24): 108.00 to 117.95 MHz, 50 kHz channels
    {"NAV1_RADIO_WHOLE_INC", 24, 0x1080, 0x1180},
    {"NAV1_RADIO_WHOLE_INC", 24, 0x1795, 0x0895}, // 117 -> 108
    {"NAV1_RADIO_WHOLE_DEC", 24, 0x0800, 0x1700},
    {"NAV1_RADIO_FRACT_INC", 24, 0x1080, 0x1085},
    {"NAV1_RADIO_FRACT_INC", 24, 0x1095, 0x1000}, // no carry
    {"NAV1_RADIO_FRACT_DEC", 24, 0x1000, 0x1095},
    {"NAV1_RADIO_FRACT_INC_CARRY", 24, 0x1095, 0x1100},
    {"NAV1_RADIO_FRACT_INC_CARRY", 24, 0x1795, 0x0800},
    {"NAV1_RADIO_FRACT_DEC_CARRY", 24, 0x0800, 0x1795},
    {"NAV1_RADIO_SET", 24, 0x1080, 0x1130, 0x1130},
    // NAV2 (27)
    {"NAV2_RADIO_WHOLE_INC", 27, 0x1130, 0x1230},
    {"NAV2_RADIO_WHOLE_DEC", 27, 0x1130, 0x1030},
    {"NAV2_RADIO_FRACT_INC", 27, 0x1130, 0x1135},
    {"NAV2_RADIO_FRACT_DEC", 27, 0x1130, 0x1125},
    {"NAV2_RADIO_FRACT_INC_CARRY", 27, 0x1195, 0x1200},
    {"NAV2_RADIO_FRACT_DEC_CARRY", 27, 0x1200, 0x1195},
    {"NAV2_RADIO_SET", 27, 0x1130, 0x0995, 0x0995},
    // A value off the channels or off the band steps from the channel
    // below it, or from the band's end.
    {"COM_RADIO_FRACT_INC", 23, 0x2231, 0x2232},
    {"NAV1_RADIO_FRACT_INC", 24, 0x1083, 0x1085},
    {"COM_RADIO_WHOLE_INC", 23, 0x0000, 0x1900},
    {"NAV1_RADIO_FRACT_INC", 24, 0x10F0, 0x0805}, // no valid digits: the bottom
    // Transponder (38): octal digits with wrap, no carry
    {"XPNDR_1000_INC", 38, 0x1200, 0x2200},
    {"XPNDR_1000_INC", 38, 0x7200, 0x0200},
    {"XPNDR_1000_DEC", 38, 0x0200, 0x7200},
    {"XPNDR_100_INC", 38, 0x1700, 0x1000},
    {"XPNDR_100_DEC", 38, 0x1200, 0x1100},
    {"XPNDR_10_INC", 38, 0x1270, 0x1200},
    {"XPNDR_10_DEC", 38, 0x1200, 0x1270},
    {"XPNDR_1_INC", 38, 0x1207, 0x1200},
    {"XPNDR_1_DEC", 38, 0x1200, 0x1207},
    {"XPNDR_1_INC", 38, 0x1209, 0x1200}, // a digit beyond 7 steps into the range
    {"XPNDR_SET", 38, 0x1200, 0x7700, 0x7700},
    // ADF by name (16), the module's numbers behind them
    {"ADF_100_INC", 16, 0x350, 0x450},
    {"ADF_10_DEC", 16, 0x350, 0x340},
    {"ADF1_WHOLE_INC", 16, 0x359, 0x360}, // 1 kHz with carry
    {"ADF1_WHOLE_DEC", 16, 0x360, 0x359},
};

TEST(KeyEvents, EventTable) {
  for (size_t i = 0; i < std::size(EventCases); ++i) {
    const EventCase &c = EventCases[i];
    VariableTable vars;
    ASSERT_TRUE(vars.set(c.variable, c.before));
    const auto id = findKeyEvent(c.event);
    ASSERT_TRUE(id) << c.event;
    KeyEvents events;
    EXPECT_TRUE(events.handle(*id, c.argument, vars)) << "case " << i << ": " << c.event;
    EXPECT_EQ(*vars.value(c.variable), c.after)
        << "case " << i << ": " << c.event << " from 0x" << std::hex
        << static_cast<uint32_t>(c.before) << " gave 0x"
        << static_cast<uint32_t>(*vars.value(c.variable));
  }
}

// 118.025 is shown 118.02; the next channel is 118.050, not 118.045.
TEST(KeyEvents, TheExactFrequencyOutlivesTheDroppedDigit) {
  VariableTable vars;
  ASSERT_TRUE(vars.set(23, 0x1800));
  KeyEvents events;
  const uint32_t up = *findKeyEvent("COM_RADIO_FRACT_INC"),
                 down = *findKeyEvent("COM_RADIO_FRACT_DEC");
  const double expect[] = {0x1802, 0x1805, 0x1807, 0x1810};
  for (double want : expect) {
    ASSERT_TRUE(events.handle(up, 0, vars));
    EXPECT_EQ(*vars.value(23), want);
  }
  ASSERT_TRUE(events.handle(down, 0, vars)); // 118.075
  EXPECT_EQ(*vars.value(23), 0x1807);
  ASSERT_TRUE(events.handle(down, 0, vars)); // 118.050
  EXPECT_EQ(*vars.value(23), 0x1805);
  // A value set from outside starts afresh from its digits: x7 is x75.
  ASSERT_TRUE(vars.set(23, 0x2027));
  ASSERT_TRUE(events.handle(up, 0, vars)); // 120.275 -> 120.300
  EXPECT_EQ(*vars.value(23), 0x2030);
}

TEST(KeyEvents, SetArgumentsMustBeValues) {
  struct Bad {
    const char *event;
    double argument;
  } bad[] = {
      {"XPNDR_SET", 0x7800}, // 8 is no octal digit
      {"XPNDR_SET", -1},          {"XPNDR_SET", 0.5},        {"XPNDR_SET", 0x10000},
      {"COM_RADIO_SET", 0x1A00},  {"COM_RADIO_SET", 0x3700}, // 137.00 is beyond the band
      {"NAV1_RADIO_SET", 0x1800},
  };
  for (const auto &b : bad) {
    VariableTable vars;
    const auto before = *vars.value(38) + *vars.value(23) + *vars.value(24);
    EXPECT_FALSE(KeyEvents().handle(*findKeyEvent(b.event), b.argument, vars)) << b.event;
    EXPECT_EQ(*vars.value(38) + *vars.value(23) + *vars.value(24), before) << b.event;
  }
}

// The audio panel's and transponder's switch events on the A: switches.
TEST(KeyEvents, SwitchEventsSetTheirSwitches) {
  const struct {
    const char *event;
    const char *variable;
    double before, after;
  } cases[] = {
      {"XPNDR_IDENT_ON", "TRANSPONDER IDENT", 0, 1},
      {"XPNDR_IDENT_ON", "TRANSPONDER IDENT", 1, 1},
      {"XPNDR_IDENT_OFF", "TRANSPONDER IDENT", 1, 0},
      {"COM1_RECEIVE_SELECT", "COM RECEIVE:1", 1, 0},
      {"COM2_RECEIVE_SELECT", "COM RECEIVE:2", 0, 1},
      {"RADIO_VOR1_IDENT_TOGGLE", "NAV SOUND:1", 0, 1},
      {"RADIO_VOR2_IDENT_TOGGLE", "NAV SOUND:2", 1, 0},
      {"RADIO_ADF_IDENT_TOGGLE", "ADF SOUND:1", 0, 1},
      {"RADIO_ADF2_IDENT_TOGGLE", "ADF SOUND:2", 0, 1},
      {"MARKER_SOUND_TOGGLE", "MARKER SOUND", 0, 1},
      {"MARKER_BEACON_SENSITIVITY_HIGH", "MARKER BEACON SENSITIVITY HIGH", 1, 0},
      {"MARKER_BEACON_TEST_MUTE", "MARKER BEACON TEST MUTE", 0, 1},
  };
  for (const auto &c : cases) {
    VariableTable vars;
    KeyEvents events;
    const size_t index = *findAVariable(c.variable, "bool");
    vars.setA(index, c.before);
    ASSERT_TRUE(events.handle(*findKeyEvent(c.event), 0, vars)) << c.event;
    EXPECT_EQ(vars.a(index), c.after) << c.event;
  }
  // One COM radio transmits at a time.
  VariableTable vars;
  KeyEvents events;
  const size_t com1 = *findAVariable("COM TRANSMIT:1", "bool");
  const size_t com2 = *findAVariable("COM TRANSMIT:2", "bool");
  EXPECT_EQ(std::pair(vars.a(com1), vars.a(com2)), std::pair(1.0, 0.0));
  ASSERT_TRUE(events.handle(*findKeyEvent("COM2_TRANSMIT_SELECT"), 0, vars));
  EXPECT_EQ(std::pair(vars.a(com1), vars.a(com2)), std::pair(0.0, 1.0));
  ASSERT_TRUE(events.handle(*findKeyEvent("COM1_TRANSMIT_SELECT"), 0, vars));
  EXPECT_EQ(std::pair(vars.a(com1), vars.a(com2)), std::pair(1.0, 0.0));
}

// The microphone selector's host event names the radio that transmits, or
// none (HF, EXT): then neither COM does.
TEST(KeyEvents, PilotTransmitterPicksOneRadioOrNone) {
  const struct {
    double argument, com1, com2;
  } cases[] = {{0, 1, 0}, {1, 0, 1}, {2, 0, 0}, {4, 0, 0}, {-1, 0, 0}, {0.5, 0, 0}};
  const size_t com1 = *findAVariable("COM TRANSMIT:1", "bool");
  const size_t com2 = *findAVariable("COM TRANSMIT:2", "bool");
  for (const auto &c : cases) {
    VariableTable vars;
    KeyEvents events;
    ASSERT_TRUE(events.handle(*findKeyEvent("COM2_TRANSMIT_SELECT"), 0, vars));
    ASSERT_TRUE(events.handle(*findKeyEvent("PILOT_TRANSMITTER_SET"), c.argument, vars));
    EXPECT_EQ(std::pair(vars.a(com1), vars.a(com2)), std::pair(c.com1, c.com2)) << c.argument;
  }
}

// An ident lasts IdentSeconds of ticks from its start, wherever it began,
// and a transponder that is off takes none.
TEST(KeyEvents, IdentEndsByItselfAndNeedsTheTransponderOn) {
  const size_t ident = *findAVariable("TRANSPONDER IDENT", "bool");
  const size_t state = *findAVariable("TRANSPONDER STATE", "enum");
  const double last = IdentSeconds * TicksPerSecond - 1; // the last tick it is on
  VariableTable vars;
  KeyEvents events;
  auto at = [&](double tick) {
    (void)vars.set(TickCountVariable, tick);
    events.cycle(vars);
    return vars.a(ident);
  };
  auto press = [&](double tick) {
    (void)vars.set(TickCountVariable, tick);
    return events.handle(*findKeyEvent("XPNDR_IDENT_ON"), 0, vars);
  };
  ASSERT_TRUE(press(100));
  EXPECT_EQ(at(100), 1);
  EXPECT_EQ(at(100 + last), 1);
  EXPECT_EQ(at(100 + last + 1), 0);
  // Pressed again while on, it starts over.
  ASSERT_TRUE(press(1000));
  EXPECT_EQ(at(1000 + last), 1);
  ASSERT_TRUE(press(1000 + last));
  EXPECT_EQ(at(1000 + last + 1), 1);
  EXPECT_EQ(at(1000 + 2 * last + 1), 0);
  // Set from outside, it counts from the first cycle that sees it.
  vars.setA(ident, 1);
  EXPECT_EQ(at(5000), 1);
  EXPECT_EQ(at(5000 + last), 1);
  EXPECT_EQ(at(5000 + last + 1), 0);
  // Off: the event changes nothing; in standby it is taken.
  vars.setA(state, 0);
  ASSERT_TRUE(press(9000));
  EXPECT_EQ(vars.a(ident), 0);
  vars.setA(state, 1);
  ASSERT_TRUE(press(9000));
  EXPECT_EQ(vars.a(ident), 1);
}

// FRQ: the active and standby frequencies change places, the standby kept
// whole although 17 shows its low digits only.
TEST(KeyEvents, TheAdfStandbyFrequencyIsKeptWhole) {
  VariableTable vars;
  KeyEvents events;
  const uint32_t swap = *findKeyEvent("ADF1_RADIO_SWAP");
  const auto swapped = [&] { // 16, 18 and 17 after a swap
    EXPECT_TRUE(events.handle(swap, 0, vars));
    return std::array{*vars.value(16), *vars.value(18), *vars.value(17)};
  };
  ASSERT_TRUE(vars.set(16, 0x350) && vars.set(18, 0x103)); // 1350.3 kHz
  EXPECT_EQ(swapped(), (std::array<double, 3>{0x200, 0, 0x350})) << "the initial standby, 200 kHz";
  EXPECT_EQ(swapped(), (std::array<double, 3>{0x350, 0x103, 0x200}))
      << "1350.3 again, thousands and tenths";
  ASSERT_TRUE(vars.set(17, 0x415)); // set from outside: taken as it shows
  EXPECT_EQ(swapped(), (std::array<double, 3>{0x415, 0, 0x350}));
}

TEST(KeyEvents, NamesAndNumbersAreUnique) {
  std::set<std::string_view> names;
  std::set<uint32_t> ids;
  for (const auto &info : keyEventInfos()) {
    EXPECT_TRUE(names.insert(info.name).second) << info.name;
    EXPECT_TRUE(ids.insert(info.id).second) << info.name;
    EXPECT_EQ(findKeyEventInfo(info.id), &info);
  }
  // The eight events the module declares keep the host's numbers.
  EXPECT_EQ(findKeyEvent("ADF_100_INC"), AdfHundredsUp);
  EXPECT_EQ(findKeyEvent("ADF_100_DEC"), AdfHundredsDown);
  EXPECT_EQ(findKeyEvent("ADF_10_INC"), AdfTensUp);
  EXPECT_EQ(findKeyEvent("ADF_10_DEC"), AdfTensDown);
  EXPECT_EQ(findKeyEvent("ADF_1_INC"), AdfUnitsUp);
  EXPECT_EQ(findKeyEvent("ADF_1_DEC"), AdfUnitsDown);
  EXPECT_EQ(findKeyEvent("ADF1_RADIO_TENTHS_INC"), AdfTenthsUp);
  EXPECT_EQ(findKeyEvent("ADF1_RADIO_TENTHS_DEC"), AdfTenthsDown);
  EXPECT_FALSE(findKeyEvent("adf_100_inc"));
}

} // namespace
} // namespace korvane
