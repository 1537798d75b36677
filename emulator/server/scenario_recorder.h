// A session's inputs as a scenario: every input line in the order it ran,
// with `cycle` lines for the cycles between them, so that the file replays
// to the same frames (docs/scenario.md).
//
//   ScenarioRecorder recorder;
//   recorder.cycled(1);                   // one cycle ran, the tick + 1 after it
//   recorder.cycled(1);
//   recorder.input("var 23 0x1830");      // an input after two cycles
//   recorder.cycled(1);
//   recorder.text("header comment\n");   // "# header comment\ncycle 2\nvar 23 0x1830\ncycle\n"
//
// Consecutive cycles with the same tick step share one line ("cycle 3",
// "cycle 4 ticks 0").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class ScenarioRecorder {
public:
  void input(std::string_view line);
  void cycled(double ticksPerCycle);
  // The scenario: `header` as comment lines, then the recorded lines.
  std::string text(std::string_view header) const;
  size_t inputCount() const { return inputs_; }

private:
  struct Entry {
    std::string line; // an input; empty for a run of cycles
    uint64_t cycles = 0;
    double ticksPerCycle = 1;
  };
  std::vector<Entry> entries_;
  size_t inputs_ = 0;
};

} // namespace korvane
