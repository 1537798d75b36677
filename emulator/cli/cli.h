// What every subcommand of korvane-panel shares: the exit codes and the kinds
// of failure that choose them, reading an input file, loading the module and
// the --module option.
//
// Each subcommand declares its options once, as CLI11 options with their help
// text and defaults (the same declarations give its --help), and a callback
// that returns a CommandResult: the exit code of a run that went its course
// (0, or 1 when an expectation failed; the run printed why), or a
// CommandError. finish() prints an error's text once and returns the code
// its kind maps to:
//
//   CommandResult result = 0;
//   CLI::App *run = program.add_subcommand("run", "run a scenario file");
//   addModuleOption(*run, options->module);
//   run->callback([&] { result = runScenarioFile(*options); });
//   ...
//   return finish(result);
#pragma once

#include "emulator/core/host.h"
#include "emulator/scenario/scenario_runner.h"
#include "emulator/support/expected.h"
#include "emulator/support/files.h"

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// CLI11's classes, named here so that only the files that declare options
// compile its headers (<CLI/CLI.hpp>), all of them as one translation unit
// (CMakeLists.txt).
namespace CLI {
class App;
class Validator;
} // namespace CLI

namespace korvane {

// The exit codes, one per kind of failure.
constexpr int ExitFailed = 1;    // an expectation failed, a run stopped, an output was not written
constexpr int ExitMalformed = 2; // an input file cannot be read or is malformed
constexpr int ExitUsage = 3; // the command line is wrong, or the module or an output is unusable

enum class ErrorKind { Failed, Malformed, Usage };

struct CommandError {
  ErrorKind kind;
  std::string text; // printed as it is: one or more lines
};

using CommandResult = Expected<int, CommandError>;

int exitCode(ErrorKind kind);

// An error in a named file ("t.scenario: cannot read the file") or, with no
// file, of the program ("korvane-panel: no Windows module ...").
Unexpected<CommandError> fileError(ErrorKind kind, std::string_view file, std::string_view text);
Unexpected<CommandError> programError(ErrorKind kind, std::string_view text);

// Prints the error, if any, to stderr and returns the exit code.
int finish(const CommandResult &result);

// An input file's whole text (files.h), or a Malformed error naming it.
Expected<std::string, CommandError> readInput(const std::filesystem::path &path);

// The --record file of render and serve, opened before anything runs, as
// --out and --trace are checked first: a regular file or none yet, in a
// folder that exists and takes a file, and none of `inputs` (the command's
// module, panel, scenario). A Usage error otherwise ("/dev/full: is a
// device, not a file"), so that no flight is lost to a recording that could
// never be written and nothing waits on a pipe. Committed, it replaces the
// file; dropped, it leaves the file as it was.
Expected<OutputFile, CommandError> openRecord(const std::filesystem::path &record,
                                              std::span<const std::filesystem::path> inputs);

// The folder of the running program.
std::filesystem::path programFolder();

// The module beside the running program: Korvane.so, or Korvane.dll in the
// Windows build (or in the Gauges folder beside it, as the release zip
// unpacks).
std::filesystem::path defaultModulePath();

// --module PATH, defaulting to defaultModulePath().
void addModuleOption(CLI::App &command, std::filesystem::path &module);

// An option's number, read as scenario files write numbers (parseNumber)
// and handed on as plain decimal text; anything else is refused with
// "expected WHAT from MIN to MAX, got TEXT". checkNumber rewrites `text`
// and returns "" when it is taken, else the reason; numberIn is the same
// check as a CLI11 option's transform.
enum class Whole { No, Yes };
std::string checkNumber(std::string &text, std::string_view what, double min, double max,
                        Whole whole);
CLI::Validator numberIn(std::string what, double min, double max, Whole whole);

// The host with the module loaded, or a Usage error naming the module.
Expected<std::unique_ptr<Host>, CommandError> loadHost(const std::filesystem::path &module);

// The line a scenario run ends with: "t.scenario: 42 expectations held in
// 1,200 cycles", "t.scenario: 2 of 42 expectations failed in 1,200 cycles",
// or, for a run that stopped on an error, "t.scenario: stopped after 3
// cycles, 2 of 5 expectations held".
std::string runSummary(std::string_view file, const RunReport &report, uint64_t cycles);

// Adds a subcommand to the program: its options, help, and the callback that
// sets `result` when it has run.
using AddCommand = void (*)(CLI::App &program, CommandResult &result);

// korvane-panel with these subcommands, run on the words after the program
// name: --help, -h and help (the program's or a command's) print to stdout
// and return 0, --version prints the version; a wrong command line prints
// why to stderr and returns ExitUsage; otherwise the command's exit code.
int runProgram(std::span<const AddCommand> commands, std::vector<std::string> args);

// Words that fill a subcommand's help: "example:" and the command lines.
// In the Windows build, `windows` when given, else `lines` with
// korvane-panel.exe for build/native/korvane-panel.
std::string examples(std::initializer_list<std::string_view> lines,
                     std::initializer_list<std::string_view> windows = {});

} // namespace korvane
