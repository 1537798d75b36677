#include "emulator/cockpit/units.h"

#include "emulator/support/no_case.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <numeric>
#include <optional>

namespace korvane {

namespace {

using D = Dimension;
using R = UnitRatio;

// Each exactly as defined (the international foot and pound, the US
// gallon, standard gravity in the psi), the columns of mercury to the
// digits given.
constexpr R Foot{3048, 10000}, Inch{254, 10000}, Yard{9144, 10000};
constexpr R Mile{1609344, 1000}, NauticalMile{1852};
constexpr R KilometrePerHour{1000, 3600}, Knot{1852, 3600};
constexpr R MilePerHour{1609344, 3600000}, FootPerMinute{3048, 600000};
constexpr R Pound{45359237, 100000000}, Slug{1459390294, 100000000};
constexpr R UsGallon{3785411784, 1000000000000}, UsQuart{3785411784, 4000000000000};
constexpr R CubicFoot{28316846592, 1000000000000}, CubicInch{16387064, 1000000000000};
constexpr R Psi{int64_t{45359237} * 980665, int64_t{100000} * 64516};
constexpr R InchOfMercury{3386389, 1000}, MillimetreOfMercury{133322387415, 1000000000};
constexpr R Rankine{5, 9};
constexpr R Zero{0};
// A degree is pi/180 radians, a grad pi/200, a turn a minute 2 pi/60.
constexpr int Pi = 1;

// The host's units of measure that convert, with their other spellings.
constexpr UnitInfo Units[] = {
    {"meter", D::Length, {1}},
    {"meters", D::Length, {1}},
    {"m", D::Length, {1}},
    {"centimeter", D::Length, {1, 100}},
    {"centimeters", D::Length, {1, 100}},
    {"cm", D::Length, {1, 100}},
    {"millimeter", D::Length, {1, 1000}},
    {"millimeters", D::Length, {1, 1000}},
    {"mm", D::Length, {1, 1000}},
    {"kilometer", D::Length, {1000}},
    {"kilometers", D::Length, {1000}},
    {"km", D::Length, {1000}},
    {"foot", D::Length, Foot},
    {"feet", D::Length, Foot},
    {"ft", D::Length, Foot},
    {"inch", D::Length, Inch},
    {"inches", D::Length, Inch},
    {"in", D::Length, Inch},
    {"yard", D::Length, Yard},
    {"yards", D::Length, Yard},
    {"mile", D::Length, Mile},
    {"miles", D::Length, Mile},
    {"nautical mile", D::Length, NauticalMile},
    {"nautical miles", D::Length, NauticalMile},
    {"nmile", D::Length, NauticalMile},
    {"nmiles", D::Length, NauticalMile},

    {"meter per second", D::Speed, {1}},
    {"meters per second", D::Speed, {1}},
    {"m/s", D::Speed, {1}},
    {"kilometer per hour", D::Speed, KilometrePerHour},
    {"kilometers per hour", D::Speed, KilometrePerHour},
    {"km/h", D::Speed, KilometrePerHour},
    {"kph", D::Speed, KilometrePerHour},
    {"knot", D::Speed, Knot},
    {"knots", D::Speed, Knot},
    {"kt", D::Speed, Knot},
    {"kts", D::Speed, Knot},
    {"mile per hour", D::Speed, MilePerHour},
    {"miles per hour", D::Speed, MilePerHour},
    {"mph", D::Speed, MilePerHour},
    {"foot per second", D::Speed, Foot},
    {"feet per second", D::Speed, Foot},
    {"ft/s", D::Speed, Foot},
    {"foot per minute", D::Speed, FootPerMinute},
    {"feet per minute", D::Speed, FootPerMinute},
    {"feet/minute", D::Speed, FootPerMinute},
    {"ft/min", D::Speed, FootPerMinute},
    {"fpm", D::Speed, FootPerMinute},

    {"radian", D::Angle, {1}},
    {"radians", D::Angle, {1}},
    {"degree", D::Angle, {1, 180}, Zero, Pi},
    {"degrees", D::Angle, {1, 180}, Zero, Pi},
    {"deg", D::Angle, {1, 180}, Zero, Pi},
    {"grad", D::Angle, {1, 200}, Zero, Pi},
    {"grads", D::Angle, {1, 200}, Zero, Pi},

    {"radian per second", D::AngularSpeed, {1}},
    {"radians per second", D::AngularSpeed, {1}},
    {"degree per second", D::AngularSpeed, {1, 180}, Zero, Pi},
    {"degrees per second", D::AngularSpeed, {1, 180}, Zero, Pi},
    {"rpm", D::AngularSpeed, {2, 60}, Zero, Pi},
    {"revolutions per minute", D::AngularSpeed, {2, 60}, Zero, Pi},

    {"second", D::Time, {1}},
    {"seconds", D::Time, {1}},
    {"minute", D::Time, {60}},
    {"minutes", D::Time, {60}},
    {"hour", D::Time, {3600}},
    {"hours", D::Time, {3600}},
    {"day", D::Time, {86400}},
    {"days", D::Time, {86400}},

    {"kilogram", D::Mass, {1}},
    {"kilograms", D::Mass, {1}},
    {"kg", D::Mass, {1}},
    {"gram", D::Mass, {1, 1000}},
    {"grams", D::Mass, {1, 1000}},
    {"pound", D::Mass, Pound},
    {"pounds", D::Mass, Pound},
    {"lbs", D::Mass, Pound},
    {"slug", D::Mass, Slug},
    {"slugs", D::Mass, Slug},

    {"cubic meter", D::Volume, {1}},
    {"cubic meters", D::Volume, {1}},
    {"liter", D::Volume, {1, 1000}},
    {"liters", D::Volume, {1, 1000}},
    {"gallon", D::Volume, UsGallon},
    {"gallons", D::Volume, UsGallon},
    {"quart", D::Volume, UsQuart},
    {"quarts", D::Volume, UsQuart},
    {"cubic foot", D::Volume, CubicFoot},
    {"cubic feet", D::Volume, CubicFoot},
    {"cubic inch", D::Volume, CubicInch},
    {"cubic inches", D::Volume, CubicInch},

    {"pascal", D::Pressure, {1}},
    {"pascals", D::Pressure, {1}},
    {"hectopascal", D::Pressure, {100}},
    {"hectopascals", D::Pressure, {100}},
    {"kilopascal", D::Pressure, {1000}},
    {"kilopascals", D::Pressure, {1000}},
    {"millibar", D::Pressure, {100}},
    {"millibars", D::Pressure, {100}},
    {"mbar", D::Pressure, {100}},
    {"mbars", D::Pressure, {100}},
    {"bar", D::Pressure, {100000}},
    {"bars", D::Pressure, {100000}},
    {"psi", D::Pressure, Psi},
    {"inHg", D::Pressure, InchOfMercury},
    {"inches of mercury", D::Pressure, InchOfMercury},
    {"mmHg", D::Pressure, MillimetreOfMercury},
    {"millimeters of mercury", D::Pressure, MillimetreOfMercury},
    {"atmosphere", D::Pressure, {101325}},
    {"atmospheres", D::Pressure, {101325}},
    {"atm", D::Pressure, {101325}},

    {"kelvin", D::Temperature, {1}},
    {"celsius", D::Temperature, {1}, {27315, 100}},
    {"fahrenheit", D::Temperature, Rankine, {45967, 180}},
    {"rankine", D::Temperature, Rankine},

    {"hertz", D::Frequency, {1}},
    {"hz", D::Frequency, {1}},
    {"kilohertz", D::Frequency, {1000}},
    {"khz", D::Frequency, {1000}},
    {"megahertz", D::Frequency, {1000000}},
    {"mhz", D::Frequency, {1000000}},

    {"percent", D::Ratio, {1, 100}},
    {"percent over 100", D::Ratio, {1}},
};
static_assert(std::size(Units) < 256, "a unit is one byte");

// The host's units that do not convert, which a name read in them keeps as
// written.
constexpr std::string_view PlainUnits[] = {
    "number",
    "numbers",
    "bool",
    "boolean",
    "enum",
    "mask",
    "flags",
    "position",
    "position 16k",
    "position 32k",
    "position 128",
    "scalar",
    "part",
    "string",
    "keyframe",
    "gforce",
    "bco16",
    "frequency bcd16",
    "frequency bcd32",
    "frequency adf bcd16",
    "frequency adf bcd32",
};

double real(R r) { return static_cast<double>(r.numerator) / static_cast<double>(r.denominator); }

// a * b, or nothing when it would not fit.
std::optional<int64_t> product(int64_t a, int64_t b) {
  int64_t p = 0;
  if (__builtin_mul_overflow(a, b, &p))
    return std::nullopt;
  return p;
}

// n / d in lowest terms, the denominator above 0 (d is never 0).
R lowest(int64_t n, int64_t d) {
  const int64_t g = std::gcd(n, d);
  return d < 0 ? R{-n / g, -d / g} : R{n / g, d / g};
}

// Exact products and differences of ratios; nothing when one would not fit.
std::optional<R> times(R a, R b) {
  const int64_t g1 = std::gcd(a.numerator, b.denominator);
  const int64_t g2 = std::gcd(b.numerator, a.denominator);
  const auto n = product(a.numerator / g1, b.numerator / g2);
  const auto d = product(a.denominator / g2, b.denominator / g1);
  if (!n || !d)
    return std::nullopt;
  return lowest(*n, *d);
}

std::optional<R> minus(R a, R b) {
  const auto left = product(a.numerator, b.denominator);
  const auto right = product(b.numerator, a.denominator);
  const auto d = product(a.denominator, b.denominator);
  int64_t n = 0;
  if (!left || !right || !d || __builtin_sub_overflow(*left, *right, &n))
    return std::nullopt;
  return lowest(n, *d);
}

} // namespace

std::span<const UnitInfo> unitTable() { return Units; }

Unit findUnit(std::string_view name) {
  for (size_t i = 0; i < std::size(Units); ++i)
    if (equalNoCase(Units[i].name, name))
      return static_cast<Unit>(i + 1);
  return PlainNumber;
}

std::span<const std::string_view> plainUnitNames() { return PlainUnits; }

bool isUnitName(std::string_view name) {
  return findUnit(name) != PlainNumber ||
         std::ranges::any_of(PlainUnits, [&](std::string_view p) { return equalNoCase(p, name); });
}

double convertUnit(double value, Unit from, Unit to) {
  if (from == to || from == PlainNumber || to == PlainNumber)
    return value;
  const UnitInfo &a = Units[from - 1], &b = Units[to - 1];
  if (a.dimension != b.dimension)
    return value;
  // to = value * a.scale / b.scale + (a.offset - b.offset) / b.scale, as
  // (value * A + B) / C with whole A, B and C: one rounding.
  const R inverse{b.scale.denominator, b.scale.numerator};
  const auto factor = times(a.scale, inverse);
  const auto difference = minus(a.offset, b.offset);
  const auto shift = difference ? times(*difference, inverse) : std::nullopt;
  std::optional<int64_t> A, B, C;
  if (factor && shift) {
    A = product(factor->numerator, shift->denominator);
    B = product(shift->numerator, factor->denominator);
    C = product(factor->denominator, shift->denominator);
  }
  double converted =
      A && B && C
          ? (value * static_cast<double>(*A) + static_cast<double>(*B)) / static_cast<double>(*C)
          : (value * real(a.scale) + real(a.offset) - real(b.offset)) / real(b.scale);
  // Near the largest double the product overflows where the result need
  // not: then the ratio is taken first.
  if (!std::isfinite(converted) && std::isfinite(value))
    converted =
        value * (real(a.scale) / real(b.scale)) + (real(a.offset) - real(b.offset)) / real(b.scale);
  for (int power = a.piPower; power > b.piPower; --power)
    converted *= std::numbers::pi;
  for (int power = a.piPower; power < b.piPower; ++power)
    converted /= std::numbers::pi;
  return converted;
}

} // namespace korvane
