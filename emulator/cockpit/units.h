// Units of measure, as calculator code names them in "(L:NAME, unit)".
//
// A named variable keeps the unit it was last written in; a read in another
// unit of the same kind (length, speed, angle, ...) converts, as the host
// does. Names are compared without case: "Feet" is "feet". A unit of no
// kind ("number", "bool", "enum", ...) or a name not listed here is a plain
// number: it is neither converted nor converts. A read in a unit of another
// kind (feet read as seconds) gives the number as written, unconverted.
//
// Each unit's size and zero are ratios of whole numbers (a foot is
// 3048/10000 metres, 0 degrees Fahrenheit 45967/180 kelvin), so that a
// conversion is one ratio and one offset worked out exactly, then applied
// with one rounding: 100 celsius read as fahrenheit is 212, not
// 211.99999999999997. Angles carry pi as a power of their own.
//
//   const Unit feet = findUnit("feet"), meters = findUnit("meters");
//   convertUnit(1000, feet, meters);   // 304.8
//   convertUnit(5, feet, findUnit("number")); // 5: a plain number is not converted
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace korvane {

// A row of unitTable() plus one; 0 for a plain number.
using Unit = uint8_t;
constexpr Unit PlainNumber = 0;

enum class Dimension : uint8_t {
  Length,
  Speed,
  Angle,
  AngularSpeed,
  Time,
  Mass,
  Volume,
  Pressure,
  Temperature,
  Frequency,
  Ratio,
};

// A ratio of whole numbers, its denominator above 0.
struct UnitRatio {
  int64_t numerator, denominator = 1;
};

struct UnitInfo {
  std::string_view name;
  Dimension dimension;
  // A value in this unit is value * scale * pi^piPower + offset in the
  // dimension's base unit (metres, kelvin, radians, ...).
  UnitRatio scale;
  UnitRatio offset = {0};
  int piPower = 0;
};

std::span<const UnitInfo> unitTable();
Unit findUnit(std::string_view name);
// The host's units of no kind, read as plain numbers ("number", "bool",
// "enum", "Frequency BCD16", ...).
std::span<const std::string_view> plainUnitNames();
// Whether the name is a unit of either list, without regard to case.
bool isUnitName(std::string_view name);
// `value` written in `from`, as read in `to`: converted when both are of
// one kind, else as it is.
double convertUnit(double value, Unit from, Unit to);

} // namespace korvane
