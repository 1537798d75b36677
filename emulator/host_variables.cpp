#include "emulator/host_variables.h"

#include "emulator/number_text.h"

#include <algorithm>
#include <stdexcept>

namespace korvane {

namespace {

using enum VariableCoding;

// The host variables the emulator knows, with the values of a parked
// aircraft: radios on common frequencies, no DME reading (-1), no marker,
// engines stopped with fuel on board.
constexpr HostVariableInfo HostVariables[] = {
    // id   name                               unit                                   coding  initial
    {1, "TICK COUNT", "ticks", Number, 0},
    {16, "ADF ACTIVE FREQUENCY", "BCD hundreds, tens, units of kHz", Bcd, 0x350},
    {17, "ADF STANDBY FREQUENCY", "BCD hundreds, tens, units of kHz", Bcd, 0x200},
    {18, "ADF ACTIVE FREQUENCY EXTENDED", "BCD thousands (bits 8-11), tenths (bits 0-3)", Bcd, 0},
    {23, "COM1 ACTIVE FREQUENCY", "BCD MHz without the leading 1", Bcd, 0x2230},
    {24, "NAV1 ACTIVE FREQUENCY", "BCD MHz without the leading 1", Bcd, 0x1080},
    {27, "NAV2 ACTIVE FREQUENCY", "BCD MHz without the leading 1", Bcd, 0x1130},
    {31, "NAV1 DME DISTANCE", "nmiles, -1 without a reading", Number, -1},
    {32, "NAV1 DME SPEED", "knots", Number, 0},
    {35, "NAV2 DME DISTANCE", "nmiles, -1 without a reading", Number, -1},
    {36, "NAV2 DME SPEED", "knots", Number, 0},
    {38, "TRANSPONDER CODE", "BCD four digits", Bcd, 0x1200},
    {137, "FUEL FLOW PER HOUR", "gallons per hour", Number, 0},
    {138, "FUEL FLOW", "pounds per hour", Number, 0},
    {354, "MARKER BEACON STATE", "0 none, 1 outer, 2 middle, 3 inner", Number, 0},
    {355, "NAV DME STATUS", "number", Number, 0},
    {386, "FUEL QUANTITY", "gallons", Number, 40},
    {423, "FUEL TOTAL CAPACITY", "gallons", Number, 50},
    {832, "FUEL SELECTED QUANTITY", "gallons", Number, 40},
    {870, "COM2 ACTIVE FREQUENCY", "BCD MHz without the leading 1", Bcd, 0x2470},
};

constexpr AVariableInfo AVariables[] = {
    // name                      unit      initial
    {"GPS WP DISTANCE", "nmiles", 0},
    {"GPS IS ACTIVE WAY POINT", "bool", 0},
    {"GPS GROUND SPEED", "knots", 0},
};

size_t hostIndex(int32_t id) {
  const auto *info = findHostVariable(id);
  return info ? static_cast<size_t>(info - HostVariables) : SIZE_MAX;
}

} // namespace

std::span<const HostVariableInfo> hostVariableInfos() { return HostVariables; }

const HostVariableInfo *findHostVariable(int32_t id) {
  const auto it = std::ranges::find(HostVariables, id, &HostVariableInfo::id);
  return it == std::end(HostVariables) ? nullptr : it;
}

std::span<const AVariableInfo> aVariableInfos() { return AVariables; }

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
