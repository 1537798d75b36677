#include "emulator/cli/cli.h"

#include "emulator/support/files.h"
#include "emulator/support/nearest_name.h"
#include "emulator/support/no_case.h"
#include "emulator/support/number_text.h"
#include "korvane_version.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>

namespace korvane {

int exitCode(ErrorKind kind) {
  switch (kind) {
  case ErrorKind::Failed:
    return ExitFailed;
  case ErrorKind::Malformed:
    return ExitMalformed;
  case ErrorKind::Usage:
    break;
  }
  return ExitUsage;
}

Unexpected<CommandError> fileError(ErrorKind kind, std::string_view file, std::string_view text) {
  return Unexpected(CommandError{kind, std::string(file) + ": " + std::string(text)});
}

Unexpected<CommandError> programError(ErrorKind kind, std::string_view text) {
  return fileError(kind, "korvane-panel", text);
}

int finish(const CommandResult &result) {
  if (result)
    return *result;
  const std::string &text = result.error().text;
  std::cerr << text << (text.ends_with('\n') ? "" : "\n");
  return exitCode(result.error().kind);
}

Expected<std::string, CommandError> readInput(const std::filesystem::path &path) {
  auto text = readInputFile(path);
  if (!text)
    return Unexpected(CommandError{ErrorKind::Malformed, text.error()});
  return std::move(*text);
}

Expected<OutputFile, CommandError> openRecord(const std::filesystem::path &record,
                                              std::span<const std::filesystem::path> inputs) {
  for (const std::filesystem::path &input : inputs)
    if (!input.empty() && sameFile(record, input))
      return programError(ErrorKind::Usage, "the --record file " + record.generic_string() +
                                                " is an input of this command: name another file");
  auto file = OutputFile::create(record, OutputKind::RegularFile);
  if (!file)
    return programError(ErrorKind::Usage, "--record: " + file.error());
  return std::move(*file);
}

void addModuleOption(CLI::App &command, std::filesystem::path &module) {
  module = defaultModulePath();
  command.add_option("--module", module, "the gauge module to load")
      ->type_name("PATH")
      ->default_str(module.string());
}

std::string checkNumber(std::string &text, std::string_view what, double min, double max,
                        Whole whole) {
  const std::string expected =
      "expected " + std::string(what) + " from " + formatNumber(min) + " to " + formatNumber(max);
  const auto value = parseNumber(text);
  if (value && whole == Whole::Yes) {
    // Whole numbers (ports, counts) are written in decimal: 0x10 taken for
    // 16 would be a surprise.
    if (text.find_first_not_of("0123456789.-") != std::string::npos)
      return expected + " in decimal, got " + text;
    if (const auto exact =
            exactInteger(*value, static_cast<int64_t>(min), static_cast<int64_t>(max))) {
      text = std::to_string(*exact);
      return "";
    }
  } else if (value && *value >= min && *value <= max) {
    text = formatNumber(*value);
    return "";
  }
  return expected + ", got " + text;
}

CLI::Validator numberIn(std::string what, double min, double max, Whole whole) {
  return CLI::Validator(
      [=](std::string &text) { return checkNumber(text, what, min, max, whole); }, "");
}

Expected<std::unique_ptr<Host>, CommandError> loadHost(const std::filesystem::path &module) {
  auto host = Host::create(module);
  if (!host)
    return programError(ErrorKind::Usage, host.error().text);
  return std::move(*host);
}

namespace {

// 1200 as "1,200".
std::string grouped(uint64_t n) {
  std::string digits = std::to_string(n);
  for (size_t at = digits.size(); at > 3; at -= 3)
    digits.insert(at - 3, ",");
  return digits;
}

std::string counted(uint64_t n, std::string_view one, std::string_view many) {
  return grouped(n) + " " + std::string(n == 1 ? one : many);
}

} // namespace

std::string runSummary(std::string_view file, const RunReport &report, uint64_t cycles) {
  const auto expectations = static_cast<uint64_t>(report.expectations);
  const auto failed = static_cast<uint64_t>(report.failed);
  std::string text = std::string(file) + ": ";
  if (report.runError)
    return text + "stopped after " + counted(cycles, "cycle", "cycles") + ", " +
           grouped(expectations - failed) + " of " +
           counted(expectations, "expectation", "expectations") + " held";
  if (failed > 0)
    return text + grouped(failed) + " of " + counted(expectations, "expectation", "expectations") +
           " failed in " + counted(cycles, "cycle", "cycles");
  return text + counted(expectations, "expectation", "expectations") + " held in " +
         counted(cycles, "cycle", "cycles");
}

namespace {

// Help in korvane-panel's words: "--out DIR   the directory ... (default: out)".
class HelpFormatter : public CLI::Formatter {
public:
  std::string make_option_opts(const CLI::Option *option) const override {
    return option->get_type_size() != 0 && !option->get_type_name().empty()
               ? " " + option->get_type_name()
               : "";
  }
  std::string make_option_desc(const CLI::Option *option) const override {
    const std::string &shown = option->get_default_str();
    return option->get_description() + (shown.empty() ? "" : " (default: " + shown + ")");
  }
};

// The names of a command's options: "--trace", "-h", ...
std::vector<std::string> optionNames(const CLI::App &command) {
  std::vector<std::string> names;
  for (const CLI::Option *option : command.get_options()) {
    for (const std::string &name : option->get_lnames())
      names.push_back("--" + name);
    for (const std::string &name : option->get_snames())
      names.push_back("-" + name);
  }
  return names;
}

// "unknown option '--trac': did you mean '--trace'?" for a word that names
// none of a command's options. A single letter is taken for the first
// letter of a long option (-V for --version), since most such options have
// no letter of their own; a longer word is compared with every name.
std::string unknownOption(std::string_view word, const std::vector<std::string> &names) {
  const std::string_view name = word.substr(0, word.find('='));
  std::vector<std::string_view> all, longNames;
  for (const std::string &each : names) {
    all.push_back(each);
    if (each.starts_with("--"))
      longNames.push_back(each);
  }
  std::string hint;
  if (name.size() == 2 && name[1] != '-') {
    std::vector<std::string_view> begun;
    for (const std::string_view each : longNames)
      if (lowerAscii(each[2]) == lowerAscii(name[1]))
        begun.push_back(each);
    hint = begun.size() == 1 ? ": did you mean '" + std::string(begun.front()) + "'?"
                             : choiceHint(name, longNames);
  } else {
    hint = choiceHint(name, all);
  }
  return "unknown option '" + std::string(name) + "'" + hint;
}

std::vector<std::string_view> subcommandNames(const CLI::App &program) {
  std::vector<std::string_view> names;
  for (const CLI::App *command : program.get_subcommands([](const CLI::App *) { return true; }))
    names.push_back(command->get_name());
  return names;
}

} // namespace

int runProgram(std::span<const AddCommand> commands, std::vector<std::string> args) {
  CLI::App program("The host emulator of the Korvane gauge module: runs scenarios, draws panels "
                   "and shows them live.",
                   "korvane-panel");
  program.formatter(std::make_shared<HelpFormatter>());
  // A word that starts with '/' is a path, also in the Windows build (an
  // absolute path under Wine, a drive-relative one on Windows); the
  // subcommands take this from the program.
  program.allow_windows_style_options(false);
  program.set_help_flag("-h,--help", "print this help and exit");
  program.set_version_flag("--version", "korvane-panel " KORVANE_VERSION,
                           "print the version and exit");
  program.require_subcommand(1);
  CommandResult result = 0;
  for (const AddCommand add : commands)
    add(program, result);
  program.footer("Run korvane-panel COMMAND --help for a command's options.\n\n" +
                 examples({"build/native/korvane-panel run examples/adf.scenario",
                           "build/native/korvane-panel render --out out"},
                          {"korvane-panel.exe render --panel \"...\\panel.cfg\" --out check",
                           "korvane-panel.exe check --panel \"...\\panel.cfg\"",
                           "korvane-panel.exe describe RadioAdf"}));

  if (args.empty()) {
    std::cerr << "korvane-panel: a command is missing\n\n"
              << program.help();
    return ExitUsage;
  }
  // "help" and "help COMMAND" are --help of the program or the command.
  if (args.front() == "help") {
    args.erase(args.begin());
    args.push_back("--help");
  }
  // A first word the program does not know: the nearest command or option.
  const std::string &first = args.front();
  const std::vector<std::string> options = optionNames(program);
  const std::vector<std::string_view> commandNames = subcommandNames(program);
  if (first.starts_with('-') && std::find(options.begin(), options.end(), first) == options.end())
    return finish(programError(ErrorKind::Usage, unknownOption(first, options) +
                                                     "\nRun korvane-panel --help for the commands."));
  if (!first.starts_with('-') &&
      std::find(commandNames.begin(), commandNames.end(), first) == commandNames.end())
    return finish(programError(ErrorKind::Usage, "unknown command '" + first + "'" +
                                                     choiceHint(first, commandNames) +
                                                     "\nRun korvane-panel --help for the commands."));
  std::reverse(args.begin(), args.end());
  try {
    program.parse(args);
  } catch (const CLI::ParseError &error) {
    // Help and version go to stdout and succeed.
    if (error.get_exit_code() == 0)
      return program.exit(error);
    const auto selected = program.get_subcommands();
    const std::string command =
        "korvane-panel" + (selected.empty() ? "" : " " + selected.front()->get_name());
    // A word left over that looks like an option is a mistyped one: say
    // which, rather than blame the words after it.
    std::string problem = error.what();
    if (dynamic_cast<const CLI::ExtrasError *>(&error) && !selected.empty())
      for (const std::string &word : program.remaining(true))
        if (word.size() > 1 && word.starts_with('-')) {
          problem = unknownOption(word, optionNames(*selected.front()));
          break;
        }
    std::cerr << command << ": " << problem << "\nRun " << command << " --help for the options.\n";
    return ExitUsage;
  }
  return finish(result);
}

std::string examples(std::initializer_list<std::string_view> lines,
                     std::initializer_list<std::string_view> windows) {
#if defined(_WIN32)
  // The Windows program is korvane-panel.exe in the release's folder, with
  // the user's own files.
  if (windows.size() > 0)
    lines = windows;
  constexpr std::string_view Native = "build/native/korvane-panel";
#else
  (void)windows;
#endif
  std::string text = lines.size() == 1 ? "Example:\n" : "Examples:\n";
  for (const std::string_view line : lines) {
    std::string example(line);
#if defined(_WIN32)
    if (example.starts_with(Native))
      example.replace(0, Native.size(), "korvane-panel.exe");
#endif
    text += "  " + example + "\n";
  }
  return text;
}

} // namespace korvane
