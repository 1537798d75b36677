// The names in calculator code that the emulator does not know, said as a
// person who mistyped one can mend it: a unit that is none, with the
// nearest unit; an A: variable the host does not have, or one read in a
// unit it is not read in; an A: variable set that cannot be; an unknown key
// event, with the nearest. A unit the emulator does not know but nothing is
// near (the host has units it does not convert) is left alone: it reads as
// a plain number.
//
//   for (const rpn::Reference &ref : codeReferences("(L:X, feets) 1 (>K:COM_RADIO_WHOLE_INK)"))
//     for (const std::string &note : unknownNames(ref))
//       warn(note);
//   // "unknown unit 'feets' in (L:X, feets): did you mean 'feet'?"
//   // "unknown key event 'COM_RADIO_WHOLE_INK': did you mean 'COM_RADIO_WHOLE_INC'?"
//
// Scenario lines, input maps and XML gauges say these in the same words.
#pragma once

#include "emulator/cockpit/calculator_parser.h"

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The references of the code ("(L:NAME, unit)" and its kin), in order; the
// strings it pushes are skipped.
std::vector<rpn::Reference> codeReferences(std::string_view code);
// What the emulator does not know of a reference: none, or a note or two.
std::vector<std::string> unknownNames(const rpn::Reference &ref);

// "unknown A: variable REF: ...": the unit to read it in, or the nearest
// name. `ref` is the reference as written, "(A:NAME, unit)".
std::string unknownAVariable(std::string_view ref, std::string_view name, std::string_view unit);
// "unknown key event 'NAME'" and the nearest name, or the names known.
std::string unknownKeyEvent(std::string_view name);

} // namespace korvane
