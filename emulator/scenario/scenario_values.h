// The values in a scenario line's words, read and checked: numbers, integers
// in a range, gauges, instances, element numbers, host variables and their
// values, variable names, panel windows. Each reader returns the value or a
// sentence saying what is wrong and what would be right; the scenario parser
// (scenario_parser.cpp) adds the line.
//
//   ScenarioValues values(catalog, placed, panel);
//   auto count = values.integer(word, 0, MaxCycleCount);
//   if (!count) return Unexpected(count.error());
//
// Instances are checked against the counts of `place` lines read so far,
// which the parser keeps in the map it hands in.
#pragma once

#include "emulator/cockpit/host_variables.h"
#include "emulator/scenario/scenario.h"
#include "emulator/scenario/scenario_words.h"

#include <map>
#include <span>

namespace korvane {

// A problem on the current line; the line number is added by the parser.
struct LineError {
  std::string text;
};

template <typename T> using Parsed = Expected<T, LineError>;

inline Unexpected<LineError> problem(std::string text) {
  return Unexpected(LineError{std::move(text)});
}

// A word as messages show it: in single quotes.
std::string quote(std::string_view text);

using Words = std::span<const Word>;

class ScenarioValues {
public:
  ScenarioValues(const GaugeCatalog &catalog, std::map<std::string, int, std::less<>> &placed,
                 const PanelContext &panel)
      : catalog_(catalog), placed_(placed), panel_(panel) {}

  Parsed<double> number(const Word &word) const;
  // A named variable's value: a number; for a named switch, a word that is
  // no number is told the numbers of its positions ("0 (off) or 1 (on)").
  Parsed<double> namedValue(std::string_view name, const Word &word) const;
  Parsed<int64_t> integer(const Word &word, int64_t min, int64_t max) const;
  Parsed<int32_t> int32(const Word &word) const;
  // The word must be one of the choices: "expected on or off, got 'maybe'".
  Parsed<std::string_view> keyword(const Word &word,
                                   std::span<const std::string_view> choices) const;

  Parsed<const GaugeCatalog::Gauge *> gauge(const Word &word) const;
  Parsed<InstanceRef> instance(const Word &word) const;
  // A panel window (its name as the panel spells it, with no instance) or a
  // placed instance (with an empty window name).
  Parsed<std::pair<InstanceRef, std::string>> instanceOrWindow(const Word &word) const;
  Parsed<int> element(const InstanceRef &ref, const Word &word) const;
  int32_t elementKind(const InstanceRef &ref, int element) const;

  Parsed<const HostVariableInfo *> hostVariable(const Word &word) const;
  Parsed<double> hostValue(const HostVariableInfo &info, const Word &word) const;
  Parsed<std::string> name(const Word &word) const;

  // Counts a place line's instance.
  void placed(const std::string &gauge) { ++placed_[gauge]; }

private:
  std::string unknownGauge(std::string_view name, bool withWindows) const;

  const GaugeCatalog &catalog_;
  std::map<std::string, int, std::less<>> &placed_;
  const PanelContext &panel_;
};

} // namespace korvane
