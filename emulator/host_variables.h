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

#include "emulator/expected.h"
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

struct HostVariableInfo {
  int32_t id;
  std::string_view name;
  std::string_view unit;
  VariableCoding coding;
  double initial;
};

struct AVariableInfo {
  std::string_view name;
  std::string_view unit;
  double initial;
};

constexpr int32_t TickCountVariable = 1;

std::span<const HostVariableInfo> hostVariableInfos();
const HostVariableInfo *findHostVariable(int32_t id);

std::span<const AVariableInfo> aVariableInfos();
// The index of the A: variable with this name and unit (blanks around each
// ignored), if the emulator knows it.
std::optional<size_t> findAVariable(std::string_view name, std::string_view unit);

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

  Expected<void, VariableError> setA(std::string_view name, std::string_view unit, double value);
  void setA(size_t index, double value) { aValues_.at(index) = value; }
  double a(size_t index) const { return aValues_.at(index); }

  // Named variables by name: setting creates the variable.
  void setNamed(std::string_view name, double value) { setNamed(nameIndex(name), value); }
  std::optional<double> named(std::string_view name) const;

  // Named variables. nameIndex creates the variable (value 0) when needed;
  // indices stay valid for the table's lifetime.
  size_t nameIndex(std::string_view name);
  std::optional<size_t> findName(std::string_view name) const;
  double named(size_t index) const { return named_[index].value; }
  void setNamed(size_t index, double value) { named_[index].value = value; }
  // Registration creates the variable if needed and counts the call;
  // returns the variable's identifier (index + 1).
  int32_t registerName(std::string_view name);
  int registrations(std::string_view name) const;

private:
  struct Named {
    std::string name;
    double value = 0;
    int registrations = 0;
  };
  std::vector<double> hostValues_; // parallel to hostVariableInfos()
  std::vector<double> aValues_;    // parallel to aVariableInfos()
  std::vector<Named> named_;
  std::map<std::string, size_t, std::less<>> namedIndex_;
};

} // namespace korvane
