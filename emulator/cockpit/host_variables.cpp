#include "emulator/cockpit/host_variables.h"

#include "emulator/support/number_text.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace korvane {

namespace {

using enum VariableCoding;

// Digits of the BCD variables as a person reads them (DisplayCoding).
constexpr DisplayDigit AdfDigits[] = {
    // variable  shift  power
    {18, 8, 3},  // thousands of kHz
    {16, 8, 2},  // hundreds
    {16, 4, 1},  // tens
    {16, 0, 0},  // units
    {18, 0, -1}, // tenths
};
constexpr DisplayDigit AdfStandbyDigits[] = {{17, 8, 2}, {17, 4, 1}, {17, 0, 0}};
// MHz without the leading 1: tens, units, tenths, hundredths.
constexpr DisplayDigit Com1Digits[] = {{23, 12, 1}, {23, 8, 0}, {23, 4, -1}, {23, 0, -2}};
constexpr DisplayDigit Nav1Digits[] = {{24, 12, 1}, {24, 8, 0}, {24, 4, -1}, {24, 0, -2}};
constexpr DisplayDigit Nav2Digits[] = {{27, 12, 1}, {27, 8, 0}, {27, 4, -1}, {27, 0, -2}};
constexpr DisplayDigit Com2Digits[] = {{870, 12, 1}, {870, 8, 0}, {870, 4, -1}, {870, 0, -2}};
constexpr DisplayDigit TransponderDigits[] = {{38, 12, 3}, {38, 8, 2}, {38, 4, 1}, {38, 0, 0}};

constexpr std::string_view MarkerStates[] = {"none", "outer", "middle", "inner"};
constexpr std::string_view NoYes[] = {"no", "yes"};
constexpr std::string_view OffOn[] = {"off", "on"};
constexpr std::string_view DmeSources[] = {"NAV1", "NAV2"};
constexpr std::string_view TransponderModes[] = {"OFF", "SBY", "ON", "ALT", "TST"};
constexpr std::string_view TransponderStates[] = {"off", "standby", "test", "on", "alt"};
constexpr std::string_view ToFrom[] = {"off", "TO", "FROM"};

// Communication band 118.000-136.975 MHz in 25 kHz channels, navigation
// band 108.00-117.95 MHz in 50 kHz channels; the hundredths digit holds the
// channel's 10 kHz, so 118.025 is kept as 118.02.
constexpr DisplayCoding comDisplay(std::string_view label, std::span<const DisplayDigit> digits) {
  return {.label = label, .unit = "MHz", .min = 118, .max = 136.975, .step = 0.025,
          .digits = digits, .offset = 100, .width = 3};
}
constexpr DisplayCoding navDisplay(std::string_view label, std::span<const DisplayDigit> digits) {
  return {.label = label, .unit = "MHz", .min = 108, .max = 117.95, .step = 0.05,
          .digits = digits, .offset = 100, .width = 3};
}
constexpr DisplayCoding numberDisplay(std::string_view label, std::string_view unit, double min,
                                      double max, double step) {
  return {.label = label, .unit = unit, .min = min, .max = max, .step = step};
}

// The host variables the emulator knows, with the values of a parked
// aircraft: radios on common frequencies, no DME reading (-1), no marker,
// engines stopped with fuel on board.
constexpr HostVariableInfo HostVariables[] = {
    // id   name                               unit                                   coding  initial
    {1, "TICK COUNT", "ticks", Number, 0, numberDisplay("tick count", "ticks", 0, 1e9, 1)},
    {16, "ADF ACTIVE FREQUENCY", "BCD hundreds, tens, units of kHz", Bcd, 0x350,
     {.label = "ADF frequency", .unit = "kHz", .min = 100, .max = 1799.9, .step = 0.1,
      .digits = AdfDigits}},
    {17, "ADF STANDBY FREQUENCY", "BCD hundreds, tens, units of kHz", Bcd, 0x200,
     {.label = "ADF standby frequency", .unit = "kHz", .min = 0, .max = 999, .step = 1,
      .digits = AdfStandbyDigits}},
    {18, "ADF ACTIVE FREQUENCY EXTENDED", "BCD thousands (bits 8-11), tenths (bits 0-3)", Bcd, 0,
     {.shownWith = 16}},
    {23, "COM1 ACTIVE FREQUENCY", "BCD MHz without the leading 1", Bcd, 0x2230,
     comDisplay("COM1 frequency", Com1Digits)},
    {24, "NAV1 ACTIVE FREQUENCY", "BCD MHz without the leading 1", Bcd, 0x1080,
     navDisplay("NAV1 frequency", Nav1Digits)},
    {27, "NAV2 ACTIVE FREQUENCY", "BCD MHz without the leading 1", Bcd, 0x1130,
     navDisplay("NAV2 frequency", Nav2Digits)},
    {31, "NAV1 DME DISTANCE", "nmiles, -1 without a reading", Number, -1,
     numberDisplay("NAV1 DME distance (-1: no reading)", "NM", -1, 9999, 0.1)},
    {32, "NAV1 DME SPEED", "knots", Number, 0, numberDisplay("NAV1 DME speed", "kt", 0, 9999, 1)},
    {35, "NAV2 DME DISTANCE", "nmiles, -1 without a reading", Number, -1,
     numberDisplay("NAV2 DME distance (-1: no reading)", "NM", -1, 9999, 0.1)},
    {36, "NAV2 DME SPEED", "knots", Number, 0, numberDisplay("NAV2 DME speed", "kt", 0, 9999, 1)},
    {38, "TRANSPONDER CODE", "BCD four digits", Bcd, 0x1200,
     {.label = "transponder code", .min = 0, .max = 7777, .step = 1, .digits = TransponderDigits,
      .digitLimit = 7, .width = 4}},
    {137, "FUEL FLOW PER HOUR", "gallons per hour", Number, 0,
     numberDisplay("fuel flow per hour", "gal/h", 0, 10000, 0.1)},
    {138, "FUEL FLOW", "pounds per hour", Number, 0,
     numberDisplay("fuel flow", "lb/h", 0, 100000, 1)},
    {354, "MARKER BEACON STATE", "0 none, 1 outer, 2 middle, 3 inner", Number, 0,
     {.label = "marker beacon", .min = 0, .max = 3, .choices = MarkerStates}},
    {355, "NAV DME STATUS", "number", Number, 0, numberDisplay("NAV DME status", "", 0, 255, 1)},
    {386, "FUEL QUANTITY", "gallons", Number, 40,
     numberDisplay("fuel quantity", "gal", 0, 100000, 0.1)},
    {423, "FUEL TOTAL CAPACITY", "gallons", Number, 50,
     numberDisplay("fuel capacity", "gal", 0, 100000, 0.1)},
    {832, "FUEL SELECTED QUANTITY", "gallons", Number, 40,
     numberDisplay("fuel in the selected tanks", "gal", 0, 100000, 0.1)},
    {870, "COM2 ACTIVE FREQUENCY", "BCD MHz without the leading 1", Bcd, 0x2470,
     comDisplay("COM2 frequency", Com2Digits)},
};

constexpr AVariableInfo AVariables[] = {
    // name                      unit      initial
    {"GPS WP DISTANCE", "nmiles", 0, numberDisplay("GPS distance to waypoint", "NM", 0, 99999, 0.1)},
    {"GPS IS ACTIVE WAY POINT", "bool", 0,
     {.label = "GPS active waypoint", .min = 0, .max = 1, .choices = NoYes}},
    {"GPS GROUND SPEED", "knots", 0, numberDisplay("GPS ground speed", "kt", 0, 9999, 1)},
    // Seconds since the session began: the tick count, 18 a second, which
    // shows and sets it.
    {"ABSOLUTE TIME", "seconds", 0, {.shownWith = TickCountVariable}, false, TickCountVariable,
     1 / TicksPerSecond},
    // The receivers' course to the tuned station: the radial the aircraft
    // is on, while a station is received.
    {"NAV HAS NAV:1", "bool", 0, {.label = "NAV1 station received", .min = 0, .max = 1, .choices = NoYes}},
    {"NAV HAS NAV:2", "bool", 0, {.label = "NAV2 station received", .min = 0, .max = 1, .choices = NoYes}},
    {"NAV RADIAL:1", "degrees", 0, numberDisplay("NAV1 radial from the station", "deg", 0, 359.9, 0.1)},
    {"NAV RADIAL:2", "degrees", 0, numberDisplay("NAV2 radial from the station", "deg", 0, 359.9, 0.1)},
    // The host's failures of the panel's and the avionics' power (failure
    // keys 20 and 21) as calculator code reads them: 1 while the failure is
    // active, so that an XML gauge goes dark with the module's displays.
    {"PARTIAL PANEL ELECTRICAL", "enum", 0,
     {.label = "panel power failed (failure 20)", .min = 0, .max = 1, .choices = NoYes}, false, 0,
     1, FailureKeyPanelPower},
    {"PARTIAL PANEL AVIONICS", "enum", 0,
     {.label = "avionics power failed (failure 21)", .min = 0, .max = 1, .choices = NoYes}, false, 0,
     1, FailureKeyAvionicsPower},
    // The transponder's mode, which the aircraft's knob writes; ident is
    // taken only while it is not off.
    {"TRANSPONDER STATE", "enum", 3,
     {.label = "transponder state", .min = 0, .max = 4, .choices = TransponderStates}, true},
    // The radios' frequencies as calculator code reads them: the BCD words
    // of the host variables the gauges show.
    {"COM ACTIVE FREQUENCY:1", "Frequency BCD16", 0, {.shownWith = 23}, false, 23},
    {"COM ACTIVE FREQUENCY:2", "Frequency BCD16", 0, {.shownWith = 870}, false, 870},
    {"ADF STANDBY FREQUENCY:1", "Frequency ADF BCD32", 0, {.shownWith = 17}, false, 17},
    // The audio panel's and transponder's switches, which key events set.
    {"TRANSPONDER IDENT", "bool", 0, {.label = "transponder ident", .min = 0, .max = 1, .choices = NoYes}},
    {"COM TRANSMIT:1", "bool", 1, {.label = "COM1 transmits", .min = 0, .max = 1, .choices = NoYes}},
    {"COM TRANSMIT:2", "bool", 0, {.label = "COM2 transmits", .min = 0, .max = 1, .choices = NoYes}},
    {"COM RECEIVE:1", "bool", 1, {.label = "COM1 heard", .min = 0, .max = 1, .choices = NoYes}},
    {"COM RECEIVE:2", "bool", 0, {.label = "COM2 heard", .min = 0, .max = 1, .choices = NoYes}},
    {"NAV SOUND:1", "bool", 0, {.label = "NAV1 ident heard", .min = 0, .max = 1, .choices = NoYes}},
    {"NAV SOUND:2", "bool", 0, {.label = "NAV2 ident heard", .min = 0, .max = 1, .choices = NoYes}},
    {"ADF SOUND:1", "bool", 0, {.label = "ADF1 ident heard", .min = 0, .max = 1, .choices = NoYes}},
    {"ADF SOUND:2", "bool", 0, {.label = "ADF2 ident heard", .min = 0, .max = 1, .choices = NoYes}},
    {"MARKER SOUND", "bool", 0, {.label = "marker tones heard", .min = 0, .max = 1, .choices = NoYes}},
    {"MARKER BEACON SENSITIVITY HIGH", "bool", 1,
     {.label = "marker sensitivity high", .min = 0, .max = 1, .choices = NoYes}},
    {"MARKER BEACON TEST MUTE", "bool", 0,
     {.label = "marker test", .min = 0, .max = 1, .choices = NoYes}},
    // The NAV receivers' needles and flags, the DME's time to station, the
    // ADF's needle, the COM heads' volume and standby channel: what the
    // host's radios give XML gauges (FlightGear fills them, docs/flightgear.md).
    {"NAV OBS:1", "degrees", 0, numberDisplay("NAV1 selected course", "deg", 0, 360, 1)},
    {"NAV OBS:2", "degrees", 0, numberDisplay("NAV2 selected course", "deg", 0, 360, 1)},
    {"NAV TOFROM:1", "enum", 0,
     {.label = "NAV1 TO/FROM flag", .min = 0, .max = 2, .choices = ToFrom}},
    {"NAV TOFROM:2", "enum", 0,
     {.label = "NAV2 TO/FROM flag", .min = 0, .max = 2, .choices = ToFrom}},
    {"NAV CDI:1", "number", 0, numberDisplay("NAV1 course needle (+ right)", "", -127, 127, 1)},
    {"NAV CDI:2", "number", 0, numberDisplay("NAV2 course needle (+ right)", "", -127, 127, 1)},
    {"NAV GSI:1", "number", 0, numberDisplay("NAV1 glideslope needle (+ up)", "", -119, 119, 1)},
    {"NAV GSI:2", "number", 0, numberDisplay("NAV2 glideslope needle (+ up)", "", -119, 119, 1)},
    {"NAV DME TIME:1", "minutes", -1,
     numberDisplay("NAV1 DME time to station (-1: no reading)", "min", -1, 999, 0.1)},
    {"NAV DME TIME:2", "minutes", -1,
     numberDisplay("NAV2 DME time to station (-1: no reading)", "min", -1, 999, 0.1)},
    {"ADF RADIAL:1", "degrees", 0, numberDisplay("ADF needle, from the nose", "deg", 0, 360, 1)},
    {"COM VOLUME:1", "percent", 100, numberDisplay("COM1 volume", "%", 0, 100, 1)},
    {"COM VOLUME:2", "percent", 100, numberDisplay("COM2 volume", "%", 0, 100, 1)},
    {"COM STANDBY FREQUENCY:1", "MHz", 118,
     numberDisplay("COM1 standby frequency", "MHz", 118, 136.975, 0.025)},
    {"COM STANDBY FREQUENCY:2", "MHz", 118,
     numberDisplay("COM2 standby frequency", "MHz", 118, 136.975, 0.025)},
};

constexpr DisplayCoding powerSwitch(std::string_view label) {
  return {.label = label, .min = 0, .max = 1, .choices = OffOn};
}

// The switch variables of the radio stack, as aircraft panels name them.
constexpr NamedVariableInfo NamedVariables[] = {
    // name         display: what the switch is, its positions from 0
    {"SW_ADF_ON", powerSwitch("ADF power")},
    {"SW_COM1_ON", powerSwitch("COM1 power")},
    {"SW_COM2_ON", powerSwitch("COM2 power")},
    {"SW_DME_ON", powerSwitch("DME power")},
    {"SW_DME_SWAP", {.label = "DME source", .min = 0, .max = 1, .choices = DmeSources}},
    {"SW_NAV1_ON", powerSwitch("NAV1 power")},
    {"SW_NAV2_ON", powerSwitch("NAV2 power")},
    {"SW_TRANS_POS",
     {.label = "transponder mode knob", .min = 0, .max = 4, .choices = TransponderModes}},
};

// Variable numbers are small, so a table from number to index makes the
// lookups of every cycle (each source variable, each tick read) one load.
constexpr int32_t MaxHostVariableId = 1023;
constexpr uint8_t NoHostIndex = UINT8_MAX;
static_assert(std::size(HostVariables) < NoHostIndex);
constexpr auto HostIndexById = [] {
  std::array<uint8_t, MaxHostVariableId + 1> table{};
  table.fill(NoHostIndex);
  for (size_t i = 0; i < std::size(HostVariables); ++i) {
    if (HostVariables[i].id < 0 || HostVariables[i].id > MaxHostVariableId)
      throw "host variable numbers run from 0 to MaxHostVariableId";
    table[static_cast<size_t>(HostVariables[i].id)] = static_cast<uint8_t>(i);
  }
  return table;
}();

size_t hostIndex(int32_t id) {
  if (id < 0 || id > MaxHostVariableId || HostIndexById[static_cast<size_t>(id)] == NoHostIndex)
    return SIZE_MAX;
  return HostIndexById[static_cast<size_t>(id)];
}

} // namespace

std::span<const HostVariableInfo> hostVariableInfos() { return HostVariables; }

const HostVariableInfo *findHostVariable(int32_t id) {
  const size_t index = hostIndex(id);
  return index == SIZE_MAX ? nullptr : &HostVariables[index];
}

std::span<const AVariableInfo> aVariableInfos() { return AVariables; }

std::span<const NamedVariableInfo> namedVariableInfos() { return NamedVariables; }

const NamedVariableInfo *findNamedVariableInfo(std::string_view name) {
  for (const NamedVariableInfo &info : NamedVariables)
    if (info.name == name)
      return &info;
  return nullptr;
}

std::string_view trimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos)
    return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::optional<size_t> findAVariable(std::string_view name, std::string_view unit) {
  name = trimBlanks(name);
  unit = trimBlanks(unit);
  for (size_t i = 0; i < std::size(AVariables); ++i)
    if (AVariables[i].name == name && AVariables[i].unit == unit)
      return i;
  return std::nullopt;
}

std::string checkHostValue(const HostVariableInfo &info, double value) {
  if (info.coding == Bcd && !exactInteger(value, 0, 0xFFFFFFFF))
    return "host variable " + std::to_string(info.id) +
           " is BCD: it takes an integer from 0 to 0xFFFFFFFF, not " + formatNumber(value);
  return {};
}

VariableTable::VariableTable() {
  for (const auto &info : HostVariables)
    hostValues_.push_back(info.initial);
  for (const auto &info : AVariables)
    aValues_.push_back(info.initial);
  hostRead_.assign(hostValues_.size(), 0);
  aRead_.assign(aValues_.size(), 0);
}

double VariableTable::readA(size_t index) const {
  aRead_.at(index) = 1;
  return a(index);
}

double VariableTable::a(size_t index) const {
  if (const int32_t host = AVariables[index].hostVariable)
    return hostValues_[hostIndex(host)] * AVariables[index].perHostUnit;
  return aValues_.at(index);
}

void VariableTable::setA(size_t index, double value) {
  if (const int32_t host = AVariables[index].hostVariable)
    (void)set(host, value / AVariables[index].perHostUnit);
  else
    aValues_.at(index) = value;
}

bool VariableTable::hostVariableRead(int32_t id) const {
  const size_t index = hostIndex(id);
  return index != SIZE_MAX && hostRead_[index] != 0;
}

Expected<void, VariableError> VariableTable::set(int32_t id, double value) {
  const size_t index = hostIndex(id);
  if (index == SIZE_MAX)
    return Unexpected(VariableError{"unknown host variable " + std::to_string(id)});
  if (auto problem = checkHostValue(HostVariables[index], value); !problem.empty())
    return Unexpected(VariableError{std::move(problem)});
  hostValues_[index] = value;
  return {};
}

std::optional<double> VariableTable::value(int32_t id) const {
  const size_t index = hostIndex(id);
  if (index == SIZE_MAX)
    return std::nullopt;
  return hostValues_[index];
}

bool VariableTable::fill(ModuleVar &record) const {
  const size_t index = hostIndex(record.id);
  if (index == SIZE_MAX)
    return false;
  hostRead_[index] = 1;
  const double value = hostValues_[index];
  if (HostVariables[index].coding == Bcd)
    record.value.bits = static_cast<uint32_t>(value); // set() keeps it in 0..0xFFFFFFFF
  else
    record.value.number = value;
  return true;
}

Expected<void, VariableError> VariableTable::setA(std::string_view name, std::string_view unit,
                                                  double value) {
  const auto index = findAVariable(name, unit);
  if (!index)
    return Unexpected(VariableError{"unknown A: variable (A:" + std::string(trimBlanks(name)) +
                                    ", " + std::string(trimBlanks(unit)) + ")"});
  setA(*index, value);
  return {};
}

std::optional<double> VariableTable::named(std::string_view name) const {
  const auto index = findName(name);
  if (!index)
    return std::nullopt;
  return named_[*index].value;
}

size_t VariableTable::nameIndex(std::string_view name) {
  if (const auto found = findName(name))
    return *found;
  named_.push_back(Named{.name = std::string(name)});
  namedIndex_.emplace(std::string(name), named_.size() - 1);
  return named_.size() - 1;
}

std::optional<size_t> VariableTable::findName(std::string_view name) const {
  const auto it = namedIndex_.find(name);
  if (it == namedIndex_.end())
    return std::nullopt;
  return it->second;
}

int32_t VariableTable::registerName(std::string_view name) {
  const size_t index = nameIndex(name);
  ++named_[index].registrations;
  return static_cast<int32_t>(index + 1);
}

int VariableTable::registrations(std::string_view name) const {
  const auto index = findName(name);
  return index ? named_[*index].registrations : 0;
}

} // namespace korvane
