#include "emulator/server/scenario_recorder.h"

#include "emulator/scenario/scenario.h"
#include "emulator/support/number_text.h"

#include <algorithm>

namespace korvane {

void ScenarioRecorder::input(std::string_view line) {
  entries_.push_back({.line = std::string(line)});
  ++inputs_;
}

void ScenarioRecorder::cycled(double ticksPerCycle) {
  if (!entries_.empty() && entries_.back().line.empty() &&
      entries_.back().ticksPerCycle == ticksPerCycle) {
    ++entries_.back().cycles;
    return;
  }
  entries_.push_back({.cycles = 1, .ticksPerCycle = ticksPerCycle});
}

std::string ScenarioRecorder::text(std::string_view header) const {
  std::string out = scenarioComment(header);
  for (const Entry &e : entries_) {
    if (!e.line.empty()) {
      out += e.line;
      out += '\n';
      continue;
    }
    // A cycle line takes at most MaxCycleCount cycles.
    for (uint64_t left = e.cycles; left > 0;) {
      const uint64_t count = std::min<uint64_t>(left, MaxCycleCount);
      out += "cycle";
      if (count != 1 || e.ticksPerCycle != 1)
        out += " " + std::to_string(count);
      if (e.ticksPerCycle != 1)
        out += " ticks " + formatNumber(e.ticksPerCycle);
      out += '\n';
      left -= count;
    }
  }
  return out;
}

} // namespace korvane
