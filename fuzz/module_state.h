// The module's state variables and the values each may hold, read straight
// from the linked module (korvane_visible_module, see module_image.h).
//
//   if (auto problem = checkModuleState(); !problem.empty()) report(problem);
//
// Flags, on bytes, the selected function, the lamp value and the DME digits
// have declared values; the doubles (knob position, baseline, result
// doubles, GPS values) hold whatever the host hands over, and a timer's
// start tick is -1 or any tick truncated to 32 bits, so those have none.
#pragma once

#include <string>

namespace korvane::fuzz {

// Empty when every state variable holds one of its values; otherwise a
// sentence naming the first that does not.
std::string checkModuleState();

} // namespace korvane::fuzz
