#include "emulator/cockpit/key_events.h"

#include "host/conversions.h"

#include <algorithm>

namespace korvane {

namespace {

constexpr int32_t AdfActive = 16;   // hundreds, tens, units
constexpr int32_t AdfExtended = 18; // thousands, tenths
constexpr int32_t Transponder = 38;

enum class Action : uint8_t {
  AdfHundreds,
  AdfTens,
  AdfUnits,
  AdfTenths,
  AdfWhole, // ADF digit groups, 1 kHz with carry
  Whole,
  Fract,
  FractCarry,
  Set, // COM and NAV radios
  XpndrDigit,
  XpndrSet, // transponder
  SetSwitch,
  ToggleSwitch, // an A: switch (Switches)
  ComTransmit,  // COM1 or COM2 transmits, the other not
  Transmitter,  // the argument picks the radio that transmits: 0 COM1, 1 COM2, else none
  IdentOn,      // the transponder's ident starts, unless it is off
  AdfSwap,      // active and standby ADF frequencies change places
};

// The A: switches (unit bool) that events set, by Event::target.
constexpr std::string_view Switches[] = {
    "TRANSPONDER IDENT", "COM RECEIVE:1", "COM RECEIVE:2", "NAV SOUND:1",
    "NAV SOUND:2",       "ADF SOUND:1",   "ADF SOUND:2",   "MARKER SOUND",
    "MARKER BEACON SENSITIVITY HIGH", "MARKER BEACON TEST MUTE"};
constexpr int32_t AdfStandby = 17;

struct Radio {
  int32_t variable;
  int32_t lowKhz, highKhz; // the band, both ends channels
  int32_t spacingKhz;
};
// In the order of KeyEvents::radios_.
constexpr Radio Radios[] = {
    {23, 118000, 136975, 25},  // COM1
    {870, 118000, 136975, 25}, // COM2
    {24, 108000, 117950, 50},  // NAV1
    {27, 108000, 117950, 50},  // NAV2
};
constexpr size_t Com1 = 0, Com2 = 1, Nav1 = 2, Nav2 = 3;

struct Event {
  KeyEventInfo info;
  Action action;
  size_t target; // a radio (Radios), or the transponder digit's shift
  int step;      // +1 up, -1 down
};

constexpr uint32_t Own = 0x20000; // the emulator's numbers for named events

// Every key event the emulator acts on, one row each.
constexpr Event Events[] = {
    // number  host name  what it does                action  target  step
    {{AdfHundredsUp, "ADF_100_INC", "ADF thousands and hundreds up"}, Action::AdfHundreds, 0, 1},
    {{AdfHundredsDown, "ADF_100_DEC", "ADF thousands and hundreds down"},
     Action::AdfHundreds,
     0,
     -1},
    {{AdfTensUp, "ADF_10_INC", "ADF tens up"}, Action::AdfTens, 0, 1},
    {{AdfTensDown, "ADF_10_DEC", "ADF tens down"}, Action::AdfTens, 0, -1},
    {{AdfUnitsUp, "ADF_1_INC", "ADF units up"}, Action::AdfUnits, 0, 1},
    {{AdfUnitsDown, "ADF_1_DEC", "ADF units down"}, Action::AdfUnits, 0, -1},
    {{AdfTenthsUp, "ADF1_RADIO_TENTHS_INC", "ADF tenths up"}, Action::AdfTenths, 0, 1},
    {{AdfTenthsDown, "ADF1_RADIO_TENTHS_DEC", "ADF tenths down"}, Action::AdfTenths, 0, -1},
    {{Own + 0x01, "ADF1_WHOLE_INC", "ADF 1 kHz up with carry"}, Action::AdfWhole, 0, 1},
    {{Own + 0x02, "ADF1_WHOLE_DEC", "ADF 1 kHz down with carry"}, Action::AdfWhole, 0, -1},

    {{Own + 0x10, "COM_RADIO_WHOLE_INC", "COM1 MHz up"}, Action::Whole, Com1, 1},
    {{Own + 0x11, "COM_RADIO_WHOLE_DEC", "COM1 MHz down"}, Action::Whole, Com1, -1},
    {{Own + 0x12, "COM_RADIO_FRACT_INC", "COM1 channel up"}, Action::Fract, Com1, 1},
    {{Own + 0x13, "COM_RADIO_FRACT_DEC", "COM1 channel down"}, Action::Fract, Com1, -1},
    {{Own + 0x14, "COM_RADIO_FRACT_INC_CARRY", "COM1 channel up with carry"},
     Action::FractCarry,
     Com1,
     1},
    {{Own + 0x15, "COM_RADIO_FRACT_DEC_CARRY", "COM1 channel down with carry"},
     Action::FractCarry,
     Com1,
     -1},
    {{Own + 0x16, "COM_RADIO_SET", "COM1 frequency set (BCD)"}, Action::Set, Com1, 0},
    {{Own + 0x20, "COM2_RADIO_WHOLE_INC", "COM2 MHz up"}, Action::Whole, Com2, 1},
    {{Own + 0x21, "COM2_RADIO_WHOLE_DEC", "COM2 MHz down"}, Action::Whole, Com2, -1},
    {{Own + 0x22, "COM2_RADIO_FRACT_INC", "COM2 channel up"}, Action::Fract, Com2, 1},
    {{Own + 0x23, "COM2_RADIO_FRACT_DEC", "COM2 channel down"}, Action::Fract, Com2, -1},
    {{Own + 0x24, "COM2_RADIO_FRACT_INC_CARRY", "COM2 channel up with carry"},
     Action::FractCarry,
     Com2,
     1},
    {{Own + 0x25, "COM2_RADIO_FRACT_DEC_CARRY", "COM2 channel down with carry"},
     Action::FractCarry,
     Com2,
     -1},
    {{Own + 0x26, "COM2_RADIO_SET", "COM2 frequency set (BCD)"}, Action::Set, Com2, 0},
    {{Own + 0x30, "NAV1_RADIO_WHOLE_INC", "NAV1 MHz up"}, Action::Whole, Nav1, 1},
    {{Own + 0x31, "NAV1_RADIO_WHOLE_DEC", "NAV1 MHz down"}, Action::Whole, Nav1, -1},
    {{Own + 0x32, "NAV1_RADIO_FRACT_INC", "NAV1 channel up"}, Action::Fract, Nav1, 1},
    {{Own + 0x33, "NAV1_RADIO_FRACT_DEC", "NAV1 channel down"}, Action::Fract, Nav1, -1},
    {{Own + 0x34, "NAV1_RADIO_FRACT_INC_CARRY", "NAV1 channel up with carry"},
     Action::FractCarry,
     Nav1,
     1},
    {{Own + 0x35, "NAV1_RADIO_FRACT_DEC_CARRY", "NAV1 channel down with carry"},
     Action::FractCarry,
     Nav1,
     -1},
    {{Own + 0x36, "NAV1_RADIO_SET", "NAV1 frequency set (BCD)"}, Action::Set, Nav1, 0},
    {{Own + 0x40, "NAV2_RADIO_WHOLE_INC", "NAV2 MHz up"}, Action::Whole, Nav2, 1},
    {{Own + 0x41, "NAV2_RADIO_WHOLE_DEC", "NAV2 MHz down"}, Action::Whole, Nav2, -1},
    {{Own + 0x42, "NAV2_RADIO_FRACT_INC", "NAV2 channel up"}, Action::Fract, Nav2, 1},
    {{Own + 0x43, "NAV2_RADIO_FRACT_DEC", "NAV2 channel down"}, Action::Fract, Nav2, -1},
    {{Own + 0x44, "NAV2_RADIO_FRACT_INC_CARRY", "NAV2 channel up with carry"},
     Action::FractCarry,
     Nav2,
     1},
    {{Own + 0x45, "NAV2_RADIO_FRACT_DEC_CARRY", "NAV2 channel down with carry"},
     Action::FractCarry,
     Nav2,
     -1},
    {{Own + 0x46, "NAV2_RADIO_SET", "NAV2 frequency set (BCD)"}, Action::Set, Nav2, 0},

    {{Own + 0x50, "XPNDR_1000_INC", "transponder thousands up"}, Action::XpndrDigit, 12, 1},
    {{Own + 0x51, "XPNDR_1000_DEC", "transponder thousands down"}, Action::XpndrDigit, 12, -1},
    {{Own + 0x52, "XPNDR_100_INC", "transponder hundreds up"}, Action::XpndrDigit, 8, 1},
    {{Own + 0x53, "XPNDR_100_DEC", "transponder hundreds down"}, Action::XpndrDigit, 8, -1},
    {{Own + 0x54, "XPNDR_10_INC", "transponder tens up"}, Action::XpndrDigit, 4, 1},
    {{Own + 0x55, "XPNDR_10_DEC", "transponder tens down"}, Action::XpndrDigit, 4, -1},
    {{Own + 0x56, "XPNDR_1_INC", "transponder units up"}, Action::XpndrDigit, 0, 1},
    {{Own + 0x57, "XPNDR_1_DEC", "transponder units down"}, Action::XpndrDigit, 0, -1},
    {{Own + 0x58, "XPNDR_SET", "transponder code set (BCD)"}, Action::XpndrSet, 0, 0},
    {{Own + 0x59, "XPNDR_IDENT_ON", "transponder ident on"}, Action::IdentOn, 0, 1},
    {{Own + 0x5a, "XPNDR_IDENT_OFF", "transponder ident off"}, Action::SetSwitch, 0, 0},

    {{Own + 0x60, "COM1_TRANSMIT_SELECT", "COM1 transmits"}, Action::ComTransmit, 1, 0},
    {{Own + 0x61, "COM2_TRANSMIT_SELECT", "COM2 transmits"}, Action::ComTransmit, 2, 0},
    {{Own + 0x6b, "PILOT_TRANSMITTER_SET", "the radio that transmits set (0 COM1, 1 COM2, else none)"},
     Action::Transmitter,
     0,
     0},
    {{Own + 0x62, "COM1_RECEIVE_SELECT", "COM1 heard on and off"}, Action::ToggleSwitch, 1, 0},
    {{Own + 0x63, "COM2_RECEIVE_SELECT", "COM2 heard on and off"}, Action::ToggleSwitch, 2, 0},
    {{Own + 0x64, "RADIO_VOR1_IDENT_TOGGLE", "NAV1 ident heard on and off"},
     Action::ToggleSwitch,
     3,
     0},
    {{Own + 0x65, "RADIO_VOR2_IDENT_TOGGLE", "NAV2 ident heard on and off"},
     Action::ToggleSwitch,
     4,
     0},
    {{Own + 0x66, "RADIO_ADF_IDENT_TOGGLE", "ADF1 ident heard on and off"},
     Action::ToggleSwitch,
     5,
     0},
    {{Own + 0x67, "RADIO_ADF2_IDENT_TOGGLE", "ADF2 ident heard on and off"},
     Action::ToggleSwitch,
     6,
     0},
    {{Own + 0x68, "MARKER_SOUND_TOGGLE", "marker tones heard on and off"},
     Action::ToggleSwitch,
     7,
     0},
    {{Own + 0x69, "MARKER_BEACON_SENSITIVITY_HIGH", "marker sensitivity high and low"},
     Action::ToggleSwitch,
     8,
     0},
    {{Own + 0x6a, "MARKER_BEACON_TEST_MUTE", "marker test on and off"}, Action::ToggleSwitch, 9, 0},
    {{Own + 0x70, "ADF1_RADIO_SWAP", "ADF active and standby frequencies swapped"},
     Action::AdfSwap,
     0,
     0},
};

constexpr auto EventInfos = [] {
  std::array<KeyEventInfo, std::size(Events)> infos{};
  for (size_t i = 0; i < infos.size(); ++i)
    infos[i] = Events[i].info;
  return infos;
}();

// One digit 0..top with wrap; a digit above top steps into the range.
uint32_t stepDigit(uint32_t d, int step, uint32_t top = 9) {
  if (step > 0)
    return d >= top ? 0 : d + 1;
  return d == 0 || d > top ? top : d - 1;
}

uint32_t stepHundreds(uint32_t thousands, uint32_t hundreds, int step) {
  const bool valid = thousands <= 9 && hundreds <= 9;
  const uint32_t v = thousands * 10 + hundreds;
  if (step > 0)
    return !valid || v < 1 || v >= 17 ? 1 : v + 1;
  return !valid || v <= 1 || v > 17 ? 17 : v - 1;
}

uint32_t word(const VariableTable &variables, int32_t id) {
  return static_cast<uint32_t>(*variables.value(id)); // BCD: 0 to 0xFFFFFFFF
}

// A BCD word whose four low digits are all at most `top`, as a number.
std::optional<uint32_t> bcdValue(uint32_t bcd, uint32_t top = 9) {
  uint32_t value = 0;
  for (int shift = 12; shift >= 0; shift -= 4) {
    if (BcdNibble(bcd, shift) > top)
      return std::nullopt;
    value = value * 10 + BcdNibble(bcd, shift);
  }
  return value;
}

uint32_t toBcd(uint32_t value) { // 0 to 9999
  return (value / 1000 % 10) << 12 | (value / 100 % 10) << 8 | (value / 10 % 10) << 4 | value % 10;
}

// The channel a radio's digits show: 10 kHz digits, x2 and x7 of a 25 kHz
// band being x25 and x75; no valid digits give the band's bottom, and a
// value beyond the band its nearest end.
int32_t channelOf(const Radio &radio, uint32_t bcd) {
  const auto shown = bcdValue(bcd);
  if (!shown)
    return radio.lowKhz;
  int32_t khz = 100000 + static_cast<int32_t>(*shown) * 10;
  if (radio.spacingKhz == 25 && (*shown % 10 == 2 || *shown % 10 == 7))
    khz += 5;
  return std::clamp(khz, radio.lowKhz, radio.highKhz);
}

int32_t wrap(int32_t value, int32_t low, int32_t high) { // both ends included
  const int32_t span = high - low + 1;
  return low + ((value - low) % span + span) % span;
}

int32_t stepRadio(const Radio &radio, Action action, int step, int32_t khz) {
  const int32_t mhz = khz / 1000;
  int32_t fraction = khz % 1000;
  fraction -= fraction % radio.spacingKhz; // onto a channel
  switch (action) {
  case Action::Whole:
    return wrap(mhz + step, radio.lowKhz / 1000, radio.highKhz / 1000) * 1000 + fraction;
  case Action::Fract:
    return mhz * 1000 +
           wrap(fraction + step * radio.spacingKhz, 0, 999) / radio.spacingKhz * radio.spacingKhz;
  default: { // FractCarry: the band's channels in a ring
    const int32_t channels = (radio.highKhz - radio.lowKhz) / radio.spacingKhz + 1;
    const int32_t channel = (mhz * 1000 + fraction - radio.lowKhz) / radio.spacingKhz;
    return radio.lowKhz + wrap(channel + step, 0, channels - 1) * radio.spacingKhz;
  }
  }
}

bool handleAdf(Action action, int step, VariableTable &variables) {
  uint32_t active = word(variables, AdfActive);
  uint32_t extended = word(variables, AdfExtended);
  switch (action) {
  case Action::AdfHundreds: {
    const uint32_t v = stepHundreds(BcdNibble(extended, 8), BcdNibble(active, 8), step);
    extended = BcdWithNibble(extended, 8, v / 10);
    active = BcdWithNibble(active, 8, v % 10);
    break;
  }
  case Action::AdfTens:
    active = BcdWithNibble(active, 4, stepDigit(BcdNibble(active, 4), step));
    break;
  case Action::AdfUnits:
    active = BcdWithNibble(active, 0, stepDigit(BcdNibble(active, 0), step));
    break;
  case Action::AdfTenths:
    extended = BcdWithNibble(extended, 0, stepDigit(BcdNibble(extended, 0), step));
    break;
  default: { // AdfWhole: whole kHz 100 to 1799 in a ring, the tenths kept
    const uint32_t t = BcdNibble(extended, 8), h = BcdNibble(active, 8), te = BcdNibble(active, 4),
                   u = BcdNibble(active, 0);
    const bool valid = t <= 9 && h <= 9 && te <= 9 && u <= 9;
    const int32_t khz = valid ? static_cast<int32_t>(t * 1000 + h * 100 + te * 10 + u) : 100;
    const auto next = static_cast<uint32_t>(wrap(std::clamp(khz, 100, 1799) + step, 100, 1799));
    extended = BcdWithNibble(extended, 8, next / 1000);
    active = BcdWithNibble(
        BcdWithNibble(BcdWithNibble(active, 8, next / 100 % 10), 4, next / 10 % 10), 0, next % 10);
    break;
  }
  }
  // Both values are BCD words, which set() always accepts.
  (void)variables.set(AdfActive, active);
  (void)variables.set(AdfExtended, extended);
  return true;
}

// A _SET argument: a BCD word of four digits, each at most `top`.
std::optional<uint32_t> bcdArgument(double argument, uint32_t top) {
  if (!(argument >= 0 && argument <= 0xFFFF) || argument != static_cast<uint32_t>(argument))
    return std::nullopt;
  const auto bcd = static_cast<uint32_t>(argument);
  if (!bcdValue(bcd, top))
    return std::nullopt;
  return bcd;
}

} // namespace

void KeyEvents::swapAdf(VariableTable &variables) {
  // The standby frequency read anew when it changed from outside: its
  // hundreds, tens and units, no thousands or tenths.
  const uint32_t shown = word(variables, AdfStandby);
  if (static_cast<double>(shown) != adfStandby_.written)
    adfStandby_ = {shown & 0xFFF, 0, static_cast<double>(shown)};
  const AdfFrequency active{word(variables, AdfActive), word(variables, AdfExtended), 0};
  (void)variables.set(AdfActive, adfStandby_.active);
  (void)variables.set(AdfExtended, adfStandby_.extended);
  adfStandby_ = {active.active, active.extended, static_cast<double>(active.active & 0xFFF)};
  (void)variables.set(AdfStandby, adfStandby_.written);
}

void KeyEvents::cycle(VariableTable &variables) {
  const double tick = *variables.value(TickCountVariable);
  const size_t ident = *findAVariable("TRANSPONDER IDENT", "bool");
  if (variables.a(ident) == 0) {
    identStart_.reset();
    return;
  }
  if (!identStart_ || tick < *identStart_) // set from outside, or the tick went back
    identStart_ = tick;
  if (tick - *identStart_ >= IdentSeconds * TicksPerSecond) {
    variables.setA(ident, 0);
    identStart_.reset();
  }
}

std::span<const KeyEventInfo> keyEventInfos() { return EventInfos; }

const KeyEventInfo *findKeyEventInfo(uint32_t id) {
  for (const auto &info : EventInfos)
    if (info.id == id)
      return &info;
  return nullptr;
}

std::optional<uint32_t> findKeyEvent(std::string_view name) {
  for (const auto &e : Events)
    if (e.info.name == name)
      return e.info.id;
  return std::nullopt;
}

bool KeyEvents::handle(uint32_t event, double argument, VariableTable &variables) {
  const auto row = std::find_if(std::begin(Events), std::end(Events),
                                [&](const Event &e) { return e.info.id == event; });
  if (row == std::end(Events))
    return false;
  switch (row->action) {
  case Action::AdfHundreds:
  case Action::AdfTens:
  case Action::AdfUnits:
  case Action::AdfTenths:
  case Action::AdfWhole:
    return handleAdf(row->action, row->step, variables);
  case Action::XpndrDigit: {
    const uint32_t code = word(variables, Transponder);
    const auto shift = static_cast<int>(row->target);
    (void)variables.set(
        Transponder, BcdWithNibble(code, shift, stepDigit(BcdNibble(code, shift), row->step, 7)));
    return true;
  }
  case Action::XpndrSet: {
    const auto code = bcdArgument(argument, 7);
    if (!code)
      return false;
    (void)variables.set(Transponder, *code);
    return true;
  }
  case Action::SetSwitch:
  case Action::ToggleSwitch: {
    const size_t index = *findAVariable(Switches[row->target], "bool");
    variables.setA(index, row->action == Action::SetSwitch ? row->step
                                                           : (variables.a(index) != 0 ? 0 : 1));
    return true;
  }
  case Action::ComTransmit:
  case Action::Transmitter: {
    // COM1_TRANSMIT_SELECT is radio 1; PILOT_TRANSMITTER_SET counts from 0.
    const double radio = row->action == Action::ComTransmit ? row->target : argument + 1;
    variables.setA(*findAVariable("COM TRANSMIT:1", "bool"), radio == 1 ? 1 : 0);
    variables.setA(*findAVariable("COM TRANSMIT:2", "bool"), radio == 2 ? 1 : 0);
    return true;
  }
  case Action::IdentOn:
    if (variables.a(*findAVariable("TRANSPONDER STATE", "enum")) == 0)
      return true; // a transponder that is off sends no ident
    variables.setA(*findAVariable("TRANSPONDER IDENT", "bool"), 1);
    identStart_ = *variables.value(TickCountVariable);
    return true;
  case Action::AdfSwap:
    swapAdf(variables);
    return true;
  default:
    break;
  }
  const Radio &radio = Radios[row->target];
  Exact &exact = radios_[row->target];
  const double now = *variables.value(radio.variable);
  if (row->action == Action::Set) {
    const auto bcd = bcdArgument(argument, 9);
    if (!bcd || 100000 + static_cast<int32_t>(*bcdValue(*bcd)) * 10 < radio.lowKhz ||
        100000 + static_cast<int32_t>(*bcdValue(*bcd)) * 10 > radio.highKhz)
      return false; // no value of the band
    exact = {channelOf(radio, *bcd), static_cast<double>(*bcd)};
    (void)variables.set(radio.variable, *bcd);
    return true;
  }
  if (now != exact.written) // changed from outside: start from its digits
    exact.khz = channelOf(radio, word(variables, radio.variable));
  exact.khz = stepRadio(radio, row->action, row->step, exact.khz);
  exact.written = toBcd(static_cast<uint32_t>((exact.khz - 100000) / 10));
  (void)variables.set(radio.variable, exact.written);
  return true;
}

} // namespace korvane
