// Scenario commands: what a scenario file says, parsed and checked.
//
// parseScenario turns the text of a scenario file (docs/scenario.md) into
// commands, checking every line before anything runs: commands and their
// arguments, numbers, gauge names, instances (known from earlier `place`
// lines: "RadioTrans#2" is the second), `repeat`/`end` pairs (no `place`
// between them), element numbers against the gauge's
// tree, host variable identifiers and A: variables the emulator knows, and
// values that suit BCD variables. The gauges come from a GaugeCatalog, made
// from a loaded module or written out by hand (for fuzzing):
//
//   auto commands = parseScenario(text, GaugeCatalog::of(host.module()));
//   if (!commands) std::cerr << commands.error().report(file);
//
// Every line is checked, and a file with problems gives all of them (the first
// MaxParseErrors), each a ParseError with its line (from 1) and a sentence
// such as "unknown command 'cycles': did you mean 'cycle'?". A line in error
// is left out and the lines after it are read as if it were not there.
#pragma once

#include "emulator/cockpit/xml_gauge.h"
#include "emulator/core/module.h"
#include "emulator/support/expected.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvane {

struct GaugeCatalog {
  struct Gauge {
    std::string name;
    std::vector<int32_t> kinds; // element kinds in tree order
  };
  std::vector<Gauge> gauges;

  static GaugeCatalog of(const Module &module);
  // Compared without case, as the host and panel.cfg do; the exact
  // spelling first.
  const Gauge *find(std::string_view name) const;
};

// What a panel brings to a scenario run by korvane-panel render: the gauge
// instances it placed before the first line, in placement order, and the
// names of its windows ("Window00"), which click, hover and snapshot may
// name instead of a gauge. Plain scenarios have neither.
struct PanelContext {
  std::vector<std::string> placed;
  std::vector<std::string> windows;
};

struct InstanceRef {
  std::string gauge;
  int ordinal = 1; // 1 for "RadioTrans", 2 for "RadioTrans#2"
  std::string label() const;
};

namespace command {
struct Place { std::string gauge; };
struct Service { InstanceRef instance; int32_t service; };
struct SetVar { int32_t id; double value; };
struct SetAVar { std::string name, unit; double value; };
struct SetLVar { std::string name; double value; };
struct Tick { double value; };
struct Cycle { int64_t count = 1; double ticksPerCycle = 1; };
struct Fail {
  enum class What { Calculator, CalculatorCode, Lookup, Off } what;
  std::string code; // CalculatorCode only
};
// With a window, x and y are window pixels and instance is unused.
struct Click {
  InstanceRef instance;
  int32_t x, y;
  std::string window;
  MouseKind kind = MouseKind::LeftSingle;
};
struct Hover { InstanceRef instance; int32_t x, y; std::string window; };
// Writes the current frame of a window, or of an instance (window empty).
struct Snapshot { InstanceRef instance; std::string window; std::string file; };
struct Select { int32_t selection; };
struct Failure { int32_t key; bool active; };
// A key event sent by its host name, as a joystick button assigned to it.
struct Key { uint32_t event; std::string name; double argument = 0; };
// Calculator code run as an input runs it (code checked when parsed).
struct Calc { std::string code; };
struct ExpectValue { InstanceRef instance; int element; double value; };
struct ExpectHidden { InstanceRef instance; int element; bool hidden; };
struct ExpectText { InstanceRef instance; int element; std::string text; };
struct ExpectNamed { std::string name; double value; };
struct ExpectVar { int32_t id; double value; };
struct ExpectAVar { std::string name, unit; double value; };
struct ExpectTooltip { uint32_t id; }; // 0 for none
struct ExpectCalls { std::string code; uint64_t count; };
struct ExpectRegistrations { std::string name; int64_t count; };
// The commands between a Repeat and its End run `count` times (0: not at
// all). Each holds the index of the other in the command list.
struct Repeat { int64_t count; size_t end = 0; };
struct End { size_t repeat = 0; };
} // namespace command

using CommandBody =
    std::variant<command::Place, command::Service, command::SetVar, command::SetAVar,
                 command::SetLVar, command::Tick, command::Cycle, command::Fail, command::Click,
                 command::Hover, command::Select, command::Failure, command::Key,
                 command::Calc, command::ExpectValue,
                 command::ExpectHidden, command::ExpectText, command::ExpectNamed,
                 command::ExpectVar, command::ExpectAVar, command::ExpectTooltip, command::ExpectCalls,
                 command::ExpectRegistrations, command::Snapshot, command::Repeat,
                 command::End>;

struct Command {
  int line;
  CommandBody body;
};

struct ParseError {
  int line;
  std::string text;
};

// The problems of a file in line order: the first MaxParseErrors of them,
// and how many there were in all.
struct ParseErrors {
  std::vector<ParseError> list;
  size_t total = 0;

  // "FILE:LINE: text" a line each, then "FILE: N more errors not shown" when
  // some were left out.
  std::string report(std::string_view file) const;
};

constexpr size_t MaxParseErrors = 20;

Expected<std::vector<Command>, ParseErrors> parseScenario(std::string_view text,
                                                         const GaugeCatalog &catalog,
                                                         const PanelContext &panel = {});

// `text` as comment lines of a scenario: "# " before each of its lines, so
// that nothing in it (a path with a line end in it) is read as a command.
//   scenarioComment("Recorded\nReplay it") == "# Recorded\n# Replay it\n"
std::string scenarioComment(std::string_view text);

// The usage of every command, one form a line ("cycle [COUNT [ticks STEP]]"),
// in the order docs/scenario.md describes them.
std::vector<std::string_view> scenarioCommandUsages();

// The largest count a cycle or repeat command takes.
constexpr int64_t MaxCycleCount = 100000000;
// What one run may do, repeats multiplied out: at most this many cycles,
// and this many commands carried out (a repeat's end counted each round).
constexpr int64_t MaxRunCycles = 1000000000;
constexpr int64_t MaxRunSteps = 1000000000;

} // namespace korvane
