#include "emulator/scenario/scenario_values.h"

#include "emulator/support/nearest_name.h"
#include "emulator/support/no_case.h"
#include "emulator/support/number_text.h"

#include <algorithm>
#include <vector>

namespace korvane {
namespace {

std::string orList(std::span<const std::string_view> choices) {
  std::string text;
  for (size_t i = 0; i < choices.size(); ++i)
    text += std::string(i == 0                    ? ""
                        : i + 1 == choices.size() ? " or "
                                                  : ", ") +
            std::string(choices[i]);
  return text;
}

} // namespace

std::string quote(std::string_view text) { return "'" + std::string(text) + "'"; }

Parsed<double> ScenarioValues::number(const Word &word) const {
  if (!word.quoted)
    if (const auto value = parseNumber(word.text))
      return *value;
  return problem("bad number " + quote(word.text));
}

Parsed<double> ScenarioValues::namedValue(std::string_view name, const Word &word) const {
  auto value = number(word);
  const NamedVariableInfo *info = findNamedVariableInfo(name);
  if (value || !info || info->display.choices.empty())
    return value;
  std::vector<std::string> positions;
  for (size_t i = 0; i < info->display.choices.size(); ++i)
    positions.push_back(std::to_string(i) + " (" + std::string(info->display.choices[i]) + ")");
  std::vector<std::string_view> views(positions.begin(), positions.end());
  return problem("bad number " + quote(word.text) + ": " + std::string(name) +
                 " takes the number of its position, " + orList(views));
}

Parsed<int64_t> ScenarioValues::integer(const Word &word, int64_t min, int64_t max) const {
  const auto value = number(word);
  if (!value)
    return Unexpected(value.error());
  if (const auto exact = exactInteger(*value, min, max))
    return *exact;
  return problem("expected an integer from " + std::to_string(min) + " to " + std::to_string(max) +
                 ", got " + quote(word.text));
}

Parsed<int32_t> ScenarioValues::int32(const Word &word) const {
  const auto value = integer(word, INT32_MIN, INT32_MAX);
  if (!value)
    return Unexpected(value.error());
  return static_cast<int32_t>(*value);
}

Parsed<std::string_view> ScenarioValues::keyword(const Word &word,
                                                 std::span<const std::string_view> choices) const {
  if (!word.quoted)
    for (const std::string_view choice : choices)
      if (word.text == choice)
        return choice;
  if (word.quoted)
    return problem("expected " + orList(choices) + " without quotes, got " + quote(word.text));
  const auto nearest = nearestName(word.text, choices);
  return problem("expected " + orList(choices) + ", got " + quote(word.text) +
                 (nearest ? ": did you mean " + quote(*nearest) + "?" : ""));
}

std::string ScenarioValues::unknownGauge(std::string_view name, bool withWindows) const {
  std::vector<std::string_view> names;
  for (const auto &gauge : catalog_.gauges)
    names.push_back(gauge.name);
  if (withWindows)
    for (const std::string &window : panel_.windows)
      names.push_back(window);
  const bool windows = withWindows && !panel_.windows.empty();
  return (windows ? "unknown gauge or window " : "unknown gauge ") + quote(name) +
         choiceHint(name, names);
}

Parsed<const GaugeCatalog::Gauge *> ScenarioValues::gauge(const Word &word) const {
  if (word.quoted)
    return problem("gauge names take no quotes: " + quote(word.text));
  if (const auto *found = catalog_.find(word.text))
    return found;
  return problem(unknownGauge(word.text, false));
}

Parsed<InstanceRef> ScenarioValues::instance(const Word &word) const {
  if (word.quoted)
    return problem("gauge names take no quotes: " + quote(word.text));
  InstanceRef ref{word.text, 1};
  const size_t hash = word.text.find('#');
  if (hash != std::string::npos) {
    ref.gauge = word.text.substr(0, hash);
    const auto ordinal = parseNumber(std::string_view(word.text).substr(hash + 1));
    const auto exact = ordinal ? exactInteger(*ordinal, 1, 1000000) : std::nullopt;
    if (!exact)
      return problem("bad instance " + quote(word.text) +
                     ": expected GAUGE or GAUGE#N with N from 1");
    ref.ordinal = static_cast<int>(*exact);
  }
  const auto *gauge = catalog_.find(ref.gauge);
  if (!gauge)
    return problem(unknownGauge(ref.gauge, false));
  ref.gauge = gauge->name; // as the module spells it
  const auto it = placed_.find(ref.gauge);
  const int count = it == placed_.end() ? 0 : it->second;
  if (ref.ordinal > count)
    return problem(ref.label() + " has not been placed (" + std::to_string(count) +
                   (count == 1 ? " instance" : " instances") + " of " + ref.gauge + " so far)");
  return ref;
}

Parsed<std::pair<InstanceRef, std::string>>
ScenarioValues::instanceOrWindow(const Word &word) const {
  if (word.quoted)
    return problem("gauge and window names take no quotes: " + quote(word.text));
  for (const std::string &window : panel_.windows)
    if (equalNoCase(window, word.text))
      return std::pair{InstanceRef{}, window};
  const std::string gaugeName = word.text.substr(0, word.text.find('#'));
  if (!catalog_.find(gaugeName))
    return problem(unknownGauge(gaugeName, true));
  auto ref = instance(word);
  if (!ref)
    return Unexpected(ref.error());
  return std::pair{*ref, std::string()};
}

Parsed<int> ScenarioValues::element(const InstanceRef &ref, const Word &word) const {
  const auto count = static_cast<int64_t>(catalog_.find(ref.gauge)->kinds.size());
  const auto value = number(word);
  if (!value)
    return Unexpected(value.error());
  const auto exact = exactInteger(*value, 1, count);
  if (!exact)
    return problem(ref.gauge + " has no element " + word.text + " (its elements are 1 to " +
                   std::to_string(count) + "; korvane-panel describe " + ref.gauge +
                   " lists them)");
  return static_cast<int>(*exact);
}

int32_t ScenarioValues::elementKind(const InstanceRef &ref, int element) const {
  return catalog_.find(ref.gauge)->kinds[static_cast<size_t>(element - 1)];
}

Parsed<const HostVariableInfo *> ScenarioValues::hostVariable(const Word &word) const {
  const auto id = int32(word);
  if (!id)
    return Unexpected(id.error());
  if (const auto *info = findHostVariable(*id))
    return info;
  return problem("unknown host variable " + word.text + " (korvane-panel vars lists them)");
}

Parsed<double> ScenarioValues::hostValue(const HostVariableInfo &info, const Word &word) const {
  const auto value = number(word);
  if (!value)
    return Unexpected(value.error());
  if (auto complaint = checkHostValue(info, *value); !complaint.empty())
    return problem(std::move(complaint));
  return *value;
}

Parsed<std::string> ScenarioValues::name(const Word &word) const {
  if (word.quoted || word.text.starts_with('('))
    return problem("bad variable name " + quote(word.text));
  return word.text;
}

} // namespace korvane
