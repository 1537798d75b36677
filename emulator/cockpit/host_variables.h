// The host's variables: what the emulator knows and the values it holds.
//
// Three kinds of variable live here:
//  - host variables by number (the module looks them up or declares them as
//    element source variables). Each has a name, a unit, a coding (a double,
//    or BCD: an integer whose low 32 bits a module reads as four-bit digits)
//    and a default that describes a parked aircraft. hostVariableInfos()
//    lists them; `korvane-panel vars` prints that list.
//  - A: variables, read by calculator code by name and unit, such as
//    "(A:GPS WP DISTANCE, nmiles)". Name and unit are compared after their
//    surrounding blanks are trimmed.
//  - named variables (L:), created by registration or by the first
//    calculator code or scenario line that uses them, 0 until written.
//
// VariableTable holds the current values. Values are doubles throughout; a
// BCD variable holds an integer from 0 to 0xFFFFFFFF, which fill() puts into
// the low 32 bits of a module-variable record.
//
//   VariableTable vars;
//   vars.set(38, 0x7700);            // checked against the variable's coding
//   ModuleVar record{.id = 38};
//   vars.fill(record);               // record.value.bits == 0x7700
//   vars.setNamed("SW_COM1_ON", 0);
//   vars.setA("GPS WP DISTANCE", "nmiles", 30);
#pragma once

#include "emulator/support/expected.h"
#include "host/records.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

enum class VariableCoding { Number, Bcd };

// How a person reads and enters a variable, in the units of the cockpit
// (korvane-panel serve builds its controls from these).
//
// A number is shown as it is and entered within [min, max]; with `choices`
// its values 0, 1, ... carry those names. A BCD variable is shown as the
// decimal number its digits make, plus `offset`: each DisplayDigit takes the
// nibble at `shift` of host variable `variable` with the place value
// 10^power, so COM1's 0x1830 reads 100 + 18.30 = 118.30 MHz. Digits above
// `digitLimit` are no valid value (7 for octal codes). A variable whose
// digits another variable's display takes (`shownWith`) has no display of
// its own.
struct DisplayDigit {
  int32_t variable;
  int shift; // bit position of the nibble
  int power; // place value 10^power
};

struct DisplayCoding {
  std::string_view label;  // "COM1 frequency"
  std::string_view unit;   // "MHz"; empty for codes and named states
  double min = 0, max = 0; // what a person may enter
  double step = 1;         // the change one step of a control makes
  std::span<const DisplayDigit> digits = {}; // BCD variables only
  uint32_t digitLimit = 9;
  double offset = 0;
  int width = 1; // digits before the point at least, zero-padded: 4 for codes
  std::span<const std::string_view> choices = {};
  int32_t shownWith = 0;
};

struct HostVariableInfo {
  int32_t id;
  std::string_view name;
  std::string_view unit;
  VariableCoding coding;
  double initial;
  DisplayCoding display;
};

struct AVariableInfo {
  std::string_view name;
  std::string_view unit;
  double initial;
  DisplayCoding display;
  bool settable = false; // calculator code may write it: "(>A:TRANSPONDER STATE, enum)"
  int32_t hostVariable = 0; // nonzero: another name for this host variable, read as it holds it
  double perHostUnit = 1;   // ... times this: 1 / TicksPerSecond for seconds of ticks
  int32_t failureKey = 0;   // nonzero: 1 while the host's failure of this key is active, else 0
};

// A named variable that aircraft panels use as a cockpit switch, with its
// positions by name. Other named variables are plain numbers.
struct NamedVariableInfo {
  std::string_view name;
  DisplayCoding display;
};

constexpr int32_t TickCountVariable = 1;
// The host's cycles a second, by which the tick count advances.
constexpr double TicksPerSecond = 18;

std::span<const HostVariableInfo> hostVariableInfos();
const HostVariableInfo *findHostVariable(int32_t id);

std::span<const AVariableInfo> aVariableInfos();
// The index of the A: variable with this name and unit (blanks around each
// ignored), if the emulator knows it.
std::optional<size_t> findAVariable(std::string_view name, std::string_view unit);

std::span<const NamedVariableInfo> namedVariableInfos();
const NamedVariableInfo *findNamedVariableInfo(std::string_view name);

std::string_view trimBlanks(std::string_view text);

// Why a value does not suit a host variable, as a sentence; empty when it
// does (BCD variables take integers from 0 to 0xFFFFFFFF only).
std::string checkHostValue(const HostVariableInfo &info, double value);

struct VariableError {
  std::string text;
};

class VariableTable {
public:
  VariableTable();

  Expected<void, VariableError> set(int32_t id, double value);
  std::optional<double> value(int32_t id) const;
  // Writes the current value of record.id into record.value (BCD into the
  // low 32 bits, the high bits zero); false, leaving the record as it is,
  // for a variable the emulator does not know.
  bool fill(ModuleVar &record) const;
  // The host variables' values and read marks, in hostVariableInfos()
  // order, for a loop that fills many records: fill() for a record whose
  // variable is hostVariableInfos()[index], its coding given (an element's
  // source, its index found once at placement). Valid while the table is.
  struct Cells {
    const double *values;
    char *read;
    void fill(ModuleVar &record, size_t index, bool bcd) const {
      read[index] = 1;
      const double value = values[index];
      if (bcd)
        record.value.bits = static_cast<uint32_t>(value); // set() keeps it in 0..0xFFFFFFFF
      else
        record.value.number = value;
    }
  };
  Cells cells() const { return {hostValues_.data(), hostRead_.data()}; }

  Expected<void, VariableError> setA(std::string_view name, std::string_view unit, double value);
  // An A: variable that names a host variable sets and reads that one; a
  // value it does not take (a BCD variable's non-integer) changes nothing.
  void setA(size_t index, double value);
  double a(size_t index) const;
  // An A: variable's value as calculator code reads it: counted as read.
  double readA(size_t index) const;

  // Named variables by name: setting creates the variable.
  void setNamed(std::string_view name, double value) { setNamed(nameIndex(name), value); }
  std::optional<double> named(std::string_view name) const;

  // Named variables. nameIndex creates the variable (value 0) when needed;
  // indices stay valid for the table's lifetime.
  size_t nameIndex(std::string_view name);
  std::optional<size_t> findName(std::string_view name) const;
  double named(size_t index) const { return named_[index].value; }
  // A write in a unit of units.h (calculator code's "(>L:NAME, feet)")
  // keeps the unit, so that a read in another unit converts; any other
  // write is a plain number.
  void setNamed(size_t index, double value, uint8_t unit = 0) {
    named_[index].value = value;
    named_[index].unit = unit;
  }
  uint8_t namedUnit(size_t index) const { return named_[index].unit; }
  // Registration creates the variable if needed and counts the call;
  // returns the variable's identifier (index + 1).
  int32_t registerName(std::string_view name);
  int registrations(std::string_view name) const;
  size_t namedCount() const { return named_.size(); }
  std::string_view namedName(size_t index) const { return named_.at(index).name; }

  // Whether the module has read the variable since the table was made:
  // through fill() (a lookup or an element's source variable) or readA()
  // (calculator code). These are the inputs that the placed gauges follow.
  bool hostVariableRead(int32_t id) const;
  bool aVariableRead(size_t index) const { return aRead_.at(index) != 0; }

private:
  struct Named {
    std::string name;
    double value = 0;
    int registrations = 0;
    uint8_t unit = 0; // the unit of the last write, units.h; 0 for a plain number
  };
  std::vector<double> hostValues_; // parallel to hostVariableInfos()
  std::vector<double> aValues_;    // parallel to aVariableInfos()
  mutable std::vector<char> hostRead_, aRead_; // parallel to the two above
  std::vector<Named> named_;
  std::map<std::string, size_t, std::less<>> namedIndex_;
};

} // namespace korvane
