// Running parsed scenario commands against a Host.
//
// runScenario executes the commands in order. Failed expectations are
// printed to `errors` as "FILE:LINE: expected ..., got ..." and the run goes
// on; a run error (a placement the Host refuses, a string callback that
// overruns its buffer) is printed as "FILE:LINE: problem" and ends the run.
// Hover and click lines report what they found on `out`.
//
//   auto commands = parseScenario(text, GaugeCatalog::of(host.module()));
//   RunReport report = runScenario(host, *commands, "t.scenario", std::cout, std::cerr);
//   return report.exitCode();   // 0 all held, 1 a failure or run error
#pragma once

#include "emulator/host.h"
#include "emulator/scenario.h"

#include <optional>
#include <ostream>
#include <span>
#include <string_view>

namespace korvane {

// The picture side of a run, which korvane-panel render provides: the
// gauges under points of its panel windows, for clicks and hovers that name
// a window, and snapshots. `run` has none and skips snapshot lines.
class ScenarioPictures {
public:
  struct GaugePoint {
    InstanceId instance;
    int32_t x, y; // gauge pixels
  };
  virtual ~ScenarioPictures() = default;
  // The topmost gauge under a window point; none when no gauge is there.
  virtual std::optional<GaugePoint> gaugeAt(std::string_view window, int32_t x,
                                            int32_t y) const = 0;
  // Writes a snapshot; the text of what went wrong ends the run.
  virtual std::optional<std::string> snapshot(const command::Snapshot &snapshot) = 0;
};

struct RunReport {
  int expectations = 0;
  int failed = 0;
  bool runError = false;
  int exitCode() const { return failed > 0 || runError ? 1 : 0; }
};

RunReport runScenario(Host &host, std::span<const Command> commands, std::string_view file,
                      std::ostream &out, std::ostream &errors,
                      ScenarioPictures *pictures = nullptr);

// Text as messages show it: quoted as trace lines quote it (appendQuotedText).
std::string quoteText(std::string_view text);

} // namespace korvane
