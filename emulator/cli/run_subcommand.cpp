// korvane-panel run: runs a scenario file and checks its expectations.
#include "emulator/cli/cli.h"
#include "emulator/cli/subcommands.h"
#include "emulator/core/trace.h"
#include "emulator/scenario/scenario.h"
#include "emulator/scenario/scenario_runner.h"
#include "emulator/support/files.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <optional>

namespace korvane {
namespace {

struct RunOptions {
  std::string file;
  std::optional<std::string> trace;
  std::filesystem::path module;
};

CommandResult runScenarioFile(const RunOptions &options) {
  const auto text = readInput(options.file);
  if (!text)
    return Unexpected(text.error());
  auto host = loadHost(options.module);
  if (!host)
    return Unexpected(host.error());
  const auto commands = parseScenario(*text, GaugeCatalog::of((*host)->module()));
  if (!commands)
    return Unexpected(CommandError{ErrorKind::Malformed, commands.error().report(options.file)});

  std::optional<OutputFile> trace;
  std::string line;
  if (options.trace) {
    for (const std::filesystem::path &input : {std::filesystem::path(options.file), options.module})
      if (sameFile(*options.trace, input))
        return programError(ErrorKind::Usage, "the trace file " + *options.trace +
                                                  " is an input of this run: name another file");
    // Binary: the Windows build writes the same bytes, '\n' included.
    auto opened = OutputFile::create(*options.trace);
    if (!opened)
      return programError(ErrorKind::Usage, opened.error());
    trace.emplace(std::move(*opened));
    line.reserve(1024);
    (*host)->setObserver([&](const ElementCall &call) {
      line.clear();
      appendTraceLine(line, call);
      trace->write(line);
    });
  }
  const RunReport report = runScenario(**host, *commands, options.file, std::cout, std::cerr);
  if (trace) {
    (*host)->setObserver(nullptr);
    if (auto written = trace->commit(); !written)
      return programError(ErrorKind::Usage, written.error());
  }
  std::cout << runSummary(options.file, report, (*host)->cycleCount()) << "\n";
  return report.exitCode();
}

} // namespace

void addRunCommand(CLI::App &program, CommandResult &result) {
  auto options = std::make_shared<RunOptions>();
  CLI::App *run = program.add_subcommand("run", "run a scenario file and check its expectations");
  run->add_option("FILE", options->file, "the scenario file (docs/scenario.md)")
      ->required()
      ->type_name("");
  run->add_option("--trace", options->trace, "write a JSON line to OUT for every element callback")
      ->type_name("OUT")
      ->default_str("no trace");
  addModuleOption(*run, options->module);
  std::string footer = "Commands of a scenario file:\n";
  for (const std::string_view usage : scenarioCommandUsages())
    footer += "  " + std::string(usage) + "\n";
  footer += "\nExit codes: 0 every expectation held, 1 one failed or the run stopped on an\n"
            "error, 2 the file is malformed or unreadable, 3 the module cannot be loaded or\n"
            "the command line is wrong.\n\n";
  footer += examples({"build/native/korvane-panel run examples/adf.scenario"},
                     {"korvane-panel.exe run my-test.scenario"});
  run->footer(footer);
  run->callback([options, &result] { result = runScenarioFile(*options); });
}

} // namespace korvane
