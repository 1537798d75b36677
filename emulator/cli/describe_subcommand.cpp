// korvane-panel describe: the gauges, elements and mouse rectangles a module
// declares (describe.h).
#include "emulator/cli/cli.h"
#include "emulator/cli/describe.h"
#include "emulator/cli/subcommands.h"
#include "emulator/support/nearest_name.h"

#include <CLI/CLI.hpp>

#include <iostream>

namespace korvane {
namespace {

struct DescribeOptions {
  std::optional<std::string> gauge;
  bool json = false;
  std::filesystem::path module;
};

CommandResult describeModule(const DescribeOptions &options) {
  auto module = Module::load(options.module);
  if (!module)
    return programError(ErrorKind::Usage, module.error().text);
  if (!options.gauge) {
    std::cout << (options.json ? moduleJson(*module) + "\n" : gaugeTableText(*module));
    return 0;
  }
  const GaugeLayout *gauge = module->find(*options.gauge);
  if (!gauge) // exit 2, as for a scenario that names a gauge the module lacks
    return programError(ErrorKind::Malformed, "unknown gauge '" + *options.gauge + "'" +
                                                  choiceHint(*options.gauge, module->gaugeNames()));
  std::cout << (options.json ? moduleJson(*module, gauge) + "\n"
                             : gaugeText(describeGauge(*gauge)));
  return 0;
}

} // namespace

void addDescribeCommand(CLI::App &program, CommandResult &result) {
  auto options = std::make_shared<DescribeOptions>();
  CLI::App *describe = program.add_subcommand(
      "describe", "list the module's gauges, or a gauge's elements by number and its mouse areas");
  describe->add_option("GAUGE", options->gauge, "the gauge to describe")
      ->type_name("")
      ->default_str("every gauge, a line each");
  describe->add_flag("--json", options->json,
                     "print the same as JSON: the module and a list of gauges, either way");
  addModuleOption(*describe, options->module);
  describe->footer("Gauge names are compared without case. Exit codes: 0 described, 2 the\n"
                   "module has no such gauge, 3 the module cannot be loaded or the command line\n"
                   "is wrong.\n\n" +
                   examples({"build/native/korvane-panel describe",
                             "build/native/korvane-panel describe RadioAdf --json"}));
  describe->callback([options, &result] { result = describeModule(*options); });
}

} // namespace korvane
