// The calculator's parser: code text to a program of steps, and the check
// that makes malformed code fail before it does anything.
//
// Every step's stack is worked out along every path: its depth, which of
// its values are strings, and which are whole numbers written in the code
// (the count a case takes). Code that can underflow, holds more than
// MaxStack values, gives a string to an operator that takes numbers (or
// the reverse), or reaches a step along two paths with different stacks is
// malformed, and so is an unknown token, a } or els{ out of place, an
// unclosed string, a goto to no label, an unknown key event or A: variable,
// and a G: or M: name the host does not have.
//
//   VariableTable vars;
//   auto program = rpn::parse("(L:SW_ADF_ON, number) 1 +", vars);  // two steps and a +
//   rpn::parse("1 +", vars);                                         // nothing: an underflow
#pragma once

#include "emulator/cockpit/calculator_operators.h"
#include "emulator/cockpit/host_variables.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::rpn {

struct Step {
  Op op;
  double number = 0; // a number to push
  size_t index = 0;  // variable, register, key event, jump target, case count; a string's offset
  size_t length = 0; // a string's length in Program::texts; a unit (units.h); 1 for a case of strings
};

// How a program runs: its steps one by one (General), or numbers alone
// with no strings, registers or context (every step isNumberStep()), or
// one of the forms a module's code takes every cycle, done directly.
enum class Form : uint8_t {
  General,
  Numbers,
  ReadNamed,       // (L:NAME, number)
  ReadA,           // (A:NAME, unit)
  WriteNamedValue, // 1 (>L:NAME, number)
};

struct Program {
  std::vector<Step> steps;
  std::string texts; // the strings the steps push
  bool endsWithText = false;
  Form form = Form::General;
};

// "(L:NAME, unit)" and its kin, without the parentheses: its kind, name and
// unit, blanks trimmed; nothing for text that is none (no name, a comma
// without a unit, an L: or A: variable without one).
struct Reference {
  std::string_view kind; // "L:", ">L:", "A:", ">A:", ">K:", "M:", "G:", ">G:"
  std::string_view name, unit;
};
std::optional<Reference> splitReference(std::string_view inside);

// The program for the code, or nothing for malformed code. The named
// variables of sound code are created in `variables`; malformed code
// creates none.
std::optional<Program> parse(std::string_view code, VariableTable &variables);

} // namespace korvane::rpn
