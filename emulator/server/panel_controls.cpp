#include "emulator/server/panel_controls.h"

#include "emulator/cockpit/key_events.h"
#include "emulator/core/display_values.h"
#include "emulator/core/host_names.h"
#include "emulator/render/gauge_view.h"
#include "emulator/support/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace korvane {

namespace {

constexpr std::string_view HostGroup = "Host variables";
constexpr std::string_view AGroup = "Calculator variables (A:)";
constexpr std::string_view NamedGroup = "Named variables (L:)";
constexpr std::string_view FailureGroup = "Failures";
constexpr std::string_view SelectionGroup = "Tuning selection";

const HighlightRecord *highlightsOf(const ElementHeader *element) {
  if (element->kind != ElementString)
    return nullptr;
  return reinterpret_cast<const StringElement *>(element)->highlights;
}

// The control of a variable with a display coding, without id and group.
Control codedControl(const DisplayCoding &coding, double raw, const VariableTable &variables) {
  Control c{.label = std::string(coding.label), .unit = std::string(coding.unit)};
  c.min = coding.min;
  c.max = coding.max;
  c.step = coding.step;
  if (!coding.choices.empty()) {
    c.kind = Control::Kind::Choice;
    for (size_t i = 0; i < coding.choices.size(); ++i)
      c.choices.push_back({static_cast<double>(i), std::string(coding.choices[i])});
  }
  const DisplayValue shown = displayValue(coding, raw, variables);
  c.value = shown.value;
  c.valid = shown.valid;
  c.text = shown.text;
  return c;
}

bool hostControlListed(const HostVariableInfo &info, const VariableTable &variables) {
  if (info.display.shownWith != 0)
    return false;
  if (variables.hostVariableRead(info.id))
    return true;
  // Variables whose digits this one's display takes count as this one.
  for (const HostVariableInfo &other : hostVariableInfos())
    if (other.display.shownWith == info.id && variables.hostVariableRead(other.id))
      return true;
  return false;
}

// A named variable's name as one word of a scenario line.
bool scenarioWord(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == ':' || c == '-';
  });
}

template <typename T> std::optional<T> parseWhole(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty())
    return std::nullopt;
  return value;
}

Unexpected<ControlError> noControl(std::string_view id) {
  return Unexpected(ControlError{404, "no control '" + std::string(id) + "'"});
}

Unexpected<ControlError> badValue(std::string text) {
  return Unexpected(ControlError{400, std::move(text)});
}

} // namespace

PanelDeclarations PanelDeclarations::of(const Host &host) {
  PanelDeclarations declared;
  for (InstanceId id = 0; id < host.instanceCount(); ++id) {
    const GaugeInstance &instance = host.instance(id);
    const std::string &gauge = instance.layout().name;
    for (int n = 1; n <= instance.elementCount(); ++n) {
      ElementHeader *element = instance.element(n);
      for (const ModuleVar *source : elementSources(element))
        if (source && source->id != 0)
          declared.shownVariables.push_back(source->id);
      for (const FailureRecord *f = element->failures;
           f && f - element->failures < MaxListRecords && f->key != 0; ++f) {
        auto key = std::ranges::find(declared.failureKeys, f->key, &FailureKey::key);
        if (key == declared.failureKeys.end()) {
          declared.failureKeys.push_back({f->key, {}});
          key = declared.failureKeys.end() - 1;
        }
        if (std::ranges::find(key->gauges, gauge) == key->gauges.end())
          key->gauges.push_back(gauge);
      }
      const HighlightRecord *first = highlightsOf(element);
      for (const HighlightRecord *h = first; h && h - first < MaxListRecords && h->selection != 0;
           ++h)
        if (std::ranges::find(declared.selections, h->selection, &Selection::id) ==
            declared.selections.end())
          declared.selections.push_back(
              {h->selection, instance.label() + " element " + std::to_string(n) + ", characters " +
                                 std::to_string(h->first) + " to " + std::to_string(h->last)});
    }
  }
  std::ranges::sort(declared.shownVariables);
  declared.shownVariables.erase(
      std::unique(declared.shownVariables.begin(), declared.shownVariables.end()),
      declared.shownVariables.end());
  std::ranges::sort(declared.failureKeys, {}, &FailureKey::key);
  std::ranges::sort(declared.selections, {}, &Selection::id);
  return declared;
}

std::vector<Control> panelControls(const Host &host, const PanelDeclarations &declared) {
  const VariableTable &variables = host.variables();
  std::vector<Control> controls;
  for (const HostVariableInfo &info : hostVariableInfos()) {
    if (!hostControlListed(info, variables))
      continue;
    Control c = codedControl(info.display, *variables.value(info.id), variables);
    c.id = "var:" + std::to_string(info.id);
    c.group = HostGroup;
    c.detail = "host variable " + std::to_string(info.id) + ", " + std::string(info.name);
    if (!std::ranges::binary_search(declared.shownVariables, info.id))
      c.note = "no element of a placed gauge shows this variable; the module reads it in its "
               "own code, and the display may not change";
    controls.push_back(std::move(c));
  }
  const auto aInfos = aVariableInfos();
  for (size_t i = 0; i < aInfos.size(); ++i) {
    if (!variables.aVariableRead(i) || aInfos[i].display.shownWith != 0 || aInfos[i].failureKey)
      continue; // unread, or shown by a host variable's control (the tick count, a frequency)
                // or a failure's
    Control c = codedControl(aInfos[i].display, variables.a(i), variables);
    c.id = "avar:" + std::to_string(i);
    c.group = AGroup;
    c.detail = "(A:" + std::string(aInfos[i].name) + ", " + std::string(aInfos[i].unit) + ")";
    controls.push_back(std::move(c));
  }
  for (size_t i = 0; i < variables.namedCount(); ++i) {
    const std::string name(variables.namedName(i));
    const double value = variables.named(i);
    const std::string detail = "(L:" + name + ", number)";
    if (const NamedVariableInfo *info = findNamedVariableInfo(name)) {
      Control c = codedControl(info->display, value, variables);
      c.id = "lvar:" + name;
      c.group = NamedGroup;
      c.detail = detail;
      // Two positions, off and on: a switch.
      if (c.choices.size() == 2 && info->display.choices[1] == "on") {
        c.kind = Control::Kind::Switch;
        c.choices.clear();
      }
      controls.push_back(std::move(c));
      continue;
    }
    controls.push_back({.id = "lvar:" + name,
                        .group = std::string(NamedGroup),
                        .kind = Control::Kind::Number,
                        .label = name,
                        .detail = detail,
                        .min = -NamedVariableLimit,
                        .max = NamedVariableLimit,
                        .value = value,
                        .valid = std::isfinite(value),
                        .text = formatNumber(value)});
  }
  for (const auto &failure : declared.failureKeys) {
    const bool active = host.activeFailures().contains(failure.key);
    std::string gauges;
    for (const std::string &g : failure.gauges)
      gauges += (gauges.empty() ? "" : ", ") + g;
    const std::string_view name = failureName(failure.key);
    controls.push_back(
        {.id = "failure:" + std::to_string(failure.key),
         .group = std::string(FailureGroup),
         .kind = Control::Kind::Switch,
         .label = name.empty() ? "failure " + std::to_string(failure.key) : std::string(name),
         .detail = "failure key " + std::to_string(failure.key) + ", declared by " + gauges,
         .min = 0,
         .max = 1,
         .value = active ? 1.0 : 0.0,
         .text = active ? "active" : "off"});
  }
  if (!declared.selections.empty()) {
    Control c{.id = "selection",
              .group = std::string(SelectionGroup),
              .kind = Control::Kind::Choice,
              .label = "digits selected for tuning",
              .detail = "the host's tuning selection; the arrow keys over the panel step it, "
                        "ArrowUp and ArrowDown tune what it selects"};
    c.choices.push_back({0, "none"});
    for (const auto &s : declared.selections) {
      const SelectionInfo *info = findSelection(s.id);
      c.choices.push_back({static_cast<double>(s.id),
                           info ? std::string(info->name) : std::to_string(s.id) + ": " + s.where});
    }
    c.min = 0;
    c.max = declared.selections.back().id;
    c.value = host.selection();
    c.text = std::to_string(host.selection());
    for (const auto &choice : c.choices)
      if (choice.value == c.value)
        c.text = choice.label;
    controls.push_back(std::move(c));
  }
  return controls;
}

Expected<std::vector<std::string>, ControlError> controlLines(const Host &host,
                                                              const PanelDeclarations &declared,
                                                              std::string_view id, double value) {
  const VariableTable &variables = host.variables();
  if (id.starts_with("var:")) {
    const auto number = parseWhole<int32_t>(id.substr(4));
    const HostVariableInfo *info = number ? findHostVariable(*number) : nullptr;
    if (!info || info->display.shownWith != 0)
      return noControl(id);
    if (auto problem = checkDisplayValue(info->display, value); !problem.empty())
      return badValue(std::move(problem));
    if (info->display.digits.empty())
      return std::vector<std::string>{"var " + std::to_string(info->id) + " " +
                                      formatNumber(value)};
    std::vector<std::string> lines;
    for (const VariableWrite &w : bcdWrites(info->display, value, variables))
      lines.push_back("var " + std::to_string(w.id) + " " +
                      formatHex(static_cast<uint32_t>(w.value))); // a BCD word
    return lines;
  }
  if (id.starts_with("avar:")) {
    const auto index = parseWhole<size_t>(id.substr(5));
    const auto infos = aVariableInfos();
    if (!index || *index >= infos.size())
      return noControl(id);
    const AVariableInfo &info = infos[*index];
    if (auto problem = checkDisplayValue(info.display, value); !problem.empty())
      return badValue(std::move(problem));
    return std::vector<std::string>{"avar (A:" + std::string(info.name) + ", " +
                                    std::string(info.unit) + ") " + formatNumber(value)};
  }
  if (id.starts_with("lvar:")) {
    const std::string_view name = id.substr(5);
    if (!variables.findName(name))
      return noControl(id);
    if (!scenarioWord(name))
      return badValue("the named variable '" + std::string(name) +
                      "' cannot be written as one word of a scenario line");
    if (const NamedVariableInfo *info = findNamedVariableInfo(name)) {
      if (auto problem = checkDisplayValue(info->display, value); !problem.empty())
        return badValue(std::move(problem));
    } else if (!(std::abs(value) <= NamedVariableLimit)) {
      return badValue(std::string(name) + " takes a number from -1e9 to 1e9, not " +
                      formatNumber(value));
    }
    return std::vector<std::string>{"lvar " + std::string(name) + " " + formatNumber(value)};
  }
  if (id.starts_with("failure:")) {
    const auto key = parseWhole<int32_t>(id.substr(8));
    if (!key ||
        std::ranges::find(declared.failureKeys, *key, &PanelDeclarations::FailureKey::key) ==
            declared.failureKeys.end())
      return noControl(id);
    if (value != 0 && value != 1)
      return badValue("a failure is 1 (active) or 0 (off), not " + formatNumber(value));
    return std::vector<std::string>{"failure " + std::to_string(*key) +
                                    (value == 1 ? " on" : " off")};
  }
  if (id == "selection" && !declared.selections.empty()) {
    const auto selection = exactInteger(value, INT32_MIN, INT32_MAX);
    const bool declaredId =
        selection &&
        std::ranges::find(declared.selections, static_cast<int32_t>(*selection),
                          &PanelDeclarations::Selection::id) != declared.selections.end();
    if (!selection || (*selection != 0 && !declaredId))
      return badValue("the selection is 0 or an id a highlight list declares, not " +
                      formatNumber(value));
    return std::vector<std::string>{"select " + std::to_string(*selection)};
  }
  if (id == "tune" && !declared.selections.empty()) {
    if (value != 1 && value != -1)
      return badValue("tune takes 1 (up) or -1 (down), not " + formatNumber(value));
    const SelectionInfo *info = findSelection(host.selection());
    if (!info)
      return badValue("no digits are selected for tuning: select some first");
    // What the tuning key does, as the variable writes a scenario replays.
    VariableTable tuned = variables;
    KeyEvents().handle(value == 1 ? info->up : info->down, 0, tuned);
    std::vector<std::string> lines;
    for (const HostVariableInfo &v : hostVariableInfos()) {
      const double after = *tuned.value(v.id);
      if (after != *variables.value(v.id))
        lines.push_back("var " + std::to_string(v.id) + " " +
                        (v.coding == VariableCoding::Bcd ? formatHex(static_cast<uint32_t>(after))
                                                         : formatNumber(after)));
    }
    return lines;
  }
  return noControl(id);
}

} // namespace korvane
