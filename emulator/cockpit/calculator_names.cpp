#include "emulator/cockpit/calculator_names.h"

#include "emulator/cockpit/host_variables.h"
#include "emulator/cockpit/key_events.h"
#include "emulator/cockpit/units.h"
#include "emulator/support/nearest_name.h"
#include "emulator/support/no_case.h"
#include "emulator/support/printable_text.h"

#include <algorithm>

namespace korvane {

namespace {

// The longest name a message quotes whole.
constexpr size_t MaxQuoted = 80;

std::string quoted(std::string_view text) { return "'" + printableText(text, MaxQuoted) + "'"; }

// The nearest unit to a word that is none, if one is near. The units the
// A: variables are read in are among them (a test holds it), each once.
std::optional<std::string_view> nearestUnit(std::string_view word) {
  std::vector<std::string_view> names;
  for (const UnitInfo &info : unitTable())
    names.push_back(info.name);
  for (const std::string_view name : plainUnitNames())
    names.push_back(name);
  return nearestName(word, names);
}

} // namespace

std::string unknownAVariable(std::string_view ref, std::string_view name, std::string_view unit) {
  std::vector<std::string_view> names;
  const AVariableInfo *same = nullptr; // the variable of that name, without regard to case
  for (const AVariableInfo &info : aVariableInfos()) {
    if (std::ranges::find(names, info.name) == names.end())
      names.push_back(info.name);
    if (!same && equalNoCase(info.name, name))
      same = &info;
  }
  const std::string text = "unknown A: variable " + printableText(ref, 2 * MaxQuoted);
  if (same && (same->name != name || same->unit != unit) && equalNoCase(same->unit, unit))
    return text + ": did you mean (A:" + std::string(same->name) + ", " + std::string(same->unit) +
           ")?";
  if (same) {
    const bool isUnit = isUnitName(unit);
    return text + ": " + (isUnit ? "" : quoted(unit) + " is no unit; ") + std::string(same->name) +
           " is read in " + std::string(same->unit) +
           (isUnit ? ", not " + printableText(unit, MaxQuoted) : "");
  }
  if (const auto near = nearestName(name, names))
    return text + ": did you mean (A:" + std::string(*near) + ", ...)?";
  return text + " (korvane-panel vars lists them)";
}

std::string unknownKeyEvent(std::string_view name) {
  std::vector<std::string_view> names;
  for (const KeyEventInfo &info : keyEventInfos())
    names.push_back(info.name);
  return "unknown key event " + quoted(name) + choiceHint(name, names);
}

std::vector<rpn::Reference> codeReferences(std::string_view code) {
  std::vector<rpn::Reference> refs;
  for (size_t at = 0; at < code.size(); ++at) {
    if (code[at] == '\'') { // a string: no names in it
      const size_t close = code.find('\'', at + 1);
      if (close == std::string_view::npos)
        break;
      at = close;
      continue;
    }
    if (code[at] != '(')
      continue;
    const size_t close = code.find(')', at);
    if (close == std::string_view::npos)
      break;
    if (const auto ref = rpn::splitReference(code.substr(at + 1, close - at - 1)))
      refs.push_back(*ref);
    at = close;
  }
  return refs;
}

std::vector<std::string> unknownNames(const rpn::Reference &ref) {
  std::vector<std::string> notes;
  const std::string written =
      printableText("(" + std::string(ref.kind) + std::string(ref.name) +
                        (ref.unit.empty() ? "" : ", " + std::string(ref.unit)) + ")",
                    2 * MaxQuoted);
  const bool variable = ref.kind.ends_with("L:") || ref.kind.ends_with("A:");
  bool unitSaid = false;
  if (variable && !isUnitName(ref.unit))
    if (const auto near = nearestUnit(ref.unit)) {
      notes.push_back("unknown unit " + quoted(ref.unit) + " in " + written + ": did you mean '" +
                      std::string(*near) + "'?");
      unitSaid = true;
    }
  if (ref.kind.ends_with("A:")) {
    const bool named = std::ranges::any_of(aVariableInfos(), [&](const AVariableInfo &info) {
      return equalNoCase(info.name, ref.name);
    });
    const auto index = findAVariable(ref.name, ref.unit);
    if (!index && !(unitSaid && named))
      notes.push_back(unknownAVariable(written, ref.name, ref.unit));
    else if (index && ref.kind == ">A:" && !aVariableInfos()[*index].settable)
      notes.push_back(written + ": the host does not let code set " + std::string(ref.name));
  } else if (ref.kind == ">K:" && !findKeyEvent(ref.name)) {
    notes.push_back(unknownKeyEvent(ref.name));
  }
  return notes;
}

} // namespace korvane
