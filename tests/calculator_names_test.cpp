// Names in calculator code the emulator does not know, said with the
// nearest name: units, A: variables and key events; strings and names it
// knows say nothing, nor does a unit of the host's that nothing is near.
#include "emulator/cockpit/calculator_names.h"
#include "emulator/cockpit/host_variables.h"
#include "emulator/cockpit/units.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

std::vector<std::string> notesOf(std::string_view code) {
  std::vector<std::string> notes;
  for (const rpn::Reference &ref : codeReferences(code))
    for (std::string &note : unknownNames(ref))
      notes.push_back(std::move(note));
  return notes;
}

TEST(CalculatorNames, EachUnknownNameIsSaidWithTheNearest) {
  const struct {
    std::string code;
    std::vector<std::string> notes;
  } cases[] = {
      {"(L:X, feets) 2 * (>L:Y, Knots)",
       {"unknown unit 'feets' in (L:X, feets): did you mean 'feet'?"}},
      {"(L:SW_COM1_ON, bool) (L:Y, position) (L:Z, Frequency BCD16) (L:W, xyzzy)", {}},
      {"(A:GPS GROUND SPEED, knot)",
       {"unknown A: variable (A:GPS GROUND SPEED, knot): GPS GROUND SPEED is read in knots, not "
        "knot"}},
      {"(A:GPS GROUND SPEED, knotts)",
       {"unknown unit 'knotts' in (A:GPS GROUND SPEED, knotts): did you mean 'knots'?"}},
      // As near to kts as to knots: no unit is named, but the variable's.
      {"(A:GPS GROUND SPEED, knts)",
       {"unknown A: variable (A:GPS GROUND SPEED, knts): 'knts' is no unit; GPS GROUND SPEED is "
        "read in knots"}},
      {"(L:F, Frequency BCD61)",
       {"unknown unit 'Frequency BCD61' in (L:F, Frequency BCD61): did you mean 'frequency "
        "bcd16'?"}},
      {"(A:AIRSPEED INDICATED, knot)",
       {"unknown A: variable (A:AIRSPEED INDICATED, knot) (korvane-panel vars lists them)"}},
      {"(A:AIRSPEED INDICATED, knto)",
       {"unknown unit 'knto' in (A:AIRSPEED INDICATED, knto): did you mean 'knot'?",
        "unknown A: variable (A:AIRSPEED INDICATED, knto) (korvane-panel vars lists them)"}},
      {"(A:GPS GROUND SPED, knots)",
       {"unknown A: variable (A:GPS GROUND SPED, knots): did you mean (A:GPS GROUND SPEED, ...)?"}},
      {"(A:gps ground speed, knots)",
       {"unknown A: variable (A:gps ground speed, knots): did you mean (A:GPS GROUND SPEED, "
        "knots)?"}},
      {"3 (>A:TRANSPONDER STATE, enum) 1 (>A:TRANSPONDER IDENT, bool)",
       {"(>A:TRANSPONDER IDENT, bool): the host does not let code set TRANSPONDER IDENT"}},
      {"(>K:COM_RADIO_WHOLE_INK) 4660 (>K:XPNDR_SET)",
       {"unknown key event 'COM_RADIO_WHOLE_INK': did you mean 'COM_RADIO_WHOLE_INC'?"}},
      // Strings hold no names; neither do G:, M: and what is no reference.
      {"'(L:X, feets)' (G:Var1) (M:Event) (L:X, ) (feets)", {}},
      // A name is quoted printable and cut short.
      {"(>K:A\x01" + std::string(100, 'B') + ")",
       {"unknown key event 'A\\x01" + std::string(78, 'B') + "...'"}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(notesOf(c.code), c.notes) << c.code;
  }
}

// Every unit an A: variable is read in is a unit the checks know.
TEST(CalculatorNames, EveryAVariableIsReadInAKnownUnit) {
  for (const AVariableInfo &info : aVariableInfos()) {
    const std::string code = "(A:" + std::string(info.name) + ", " + std::string(info.unit) + ")";
    EXPECT_TRUE(notesOf(code).empty()) << code;
    EXPECT_TRUE(isUnitName(info.unit)) << info.unit;
  }
}

} // namespace
} // namespace korvane
