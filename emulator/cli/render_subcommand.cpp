// korvane-panel render: runs a scenario on a panel (or on gauges alone) and
// writes the pictures.
#include "emulator/cli/render_subcommand.h"
#include "emulator/cli/resource_module.h"
#include "emulator/core/host.h"
#include "emulator/panel/control_check.h"
#include "emulator/panel/default_panel.h"
#include "emulator/panel/panel_advice.h"
#include "emulator/panel/panel_config.h"
#include "emulator/panel/panel_file.h"
#include "emulator/panel/panel_layout.h"
#include "emulator/panel/picture_session.h"
#include "emulator/render/module_resources.h"
#include "emulator/scenario/scenario.h"
#include "emulator/scenario/scenario_runner.h"
#include "emulator/support/files.h"
#include "emulator/support/shown_path.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <optional>
#if defined(KORVANE_FLIGHTGEAR)
#include "emulator/cli/serve_subcommand.h"
#include "emulator/flightgear/bridge.h"
#include "emulator/inputs/input_devices.h"

#include <thread>
#endif

namespace korvane {
namespace {

struct RenderOptions {
  std::optional<std::string> panel, scenario;
  std::filesystem::path out = "out";
  bool frames = false;
  std::filesystem::path module;
  std::optional<std::filesystem::path> resources;
  std::optional<std::filesystem::path> gauges; // XML gauges: DIR/FOLDER/GAUGE.xml
  std::optional<std::string> flightgear;        // HOST:PORT
  double seconds = 10;                          // of live cycles
  std::optional<std::filesystem::path> record;
  std::optional<std::filesystem::path> input;
  bool verbose = false; // every line of other modules, one by one
};

#if defined(KORVANE_FLIGHTGEAR)
constexpr double LiveCyclesPerSecond = 18; // the host's update rate
// How long render waits for FlightGear's first values before it gives up.
constexpr double FirstValuesSeconds = 10;

using LiveClock = FlightGearBridge::Clock;
const auto LivePeriod = std::chrono::duration_cast<LiveClock::duration>(
    std::chrono::duration<double>(1 / LiveCyclesPerSecond));

void logBridge(FlightGearBridge &bridge) {
  for (const std::string &line : bridge.takeLog())
    std::cerr << "korvane-panel: " << line << "\n";
}

// FlightGear's whole state, as the lines that give it to the host, once
// FlightGear has answered a read of every property: the gauges are placed
// after them, as the host places them once the aircraft is loaded.
Expected<std::string, CommandError> awaitFirstValues(const Host &host, FlightGearBridge &bridge,
                                                     std::string_view given) {
  const auto until = LiveClock::now() + std::chrono::duration_cast<LiveClock::duration>(
                                            std::chrono::duration<double>(FirstValuesSeconds));
  while (LiveClock::now() < until) {
    const auto now = LiveClock::now();
    bridge.poll(now);
    std::string lines = bridge.exchange(host, now);
    logBridge(bridge);
    if (bridge.newFlight())
      return lines;
    std::this_thread::sleep_for(LivePeriod);
  }
  return Unexpected(CommandError{
      ErrorKind::Failed,
      "korvane-panel: --flightgear " + std::string(given) + ": no values came from FlightGear at " +
          bridge.address() + " within " + formatNumber(FirstValuesSeconds) +
          " s, so nothing was drawn. Is FlightGear running with its HTTP server on that port? "
          "Start it as docs/flightgear.md shows: /usr/games/fgfs --httpd=" +
          bridge.address().substr(bridge.address().rfind(':') + 1) + " ..."});
}

// What a live flight gave: the scenario lines FlightGear's values and the
// input devices made, a "cycle N" for each run of cycles between them, as
// far as it went; the error it stopped on, if any.
struct LiveFlight {
  std::string recorded;
  int64_t cycles = 0;
  std::optional<CommandError> stopped;
};

// `seconds` of update cycles at the host's rate, FlightGear's values and
// what the input devices did given before each.
LiveFlight flyLive(Host &host, FlightGearBridge *bridge, InputDevices *inputs, double seconds,
                   const PanelContext &context, PictureSession &session) {
  const auto cycles = static_cast<int64_t>(seconds * LiveCyclesPerSecond);
  const GaugeCatalog catalog = GaugeCatalog::of(host.module());
  LiveFlight flight;
  int64_t quiet = 0; // cycles since the last line
  const auto flushCycles = [&] {
    if (quiet > 0)
      flight.recorded += quiet == 1 ? "cycle\n" : "cycle " + std::to_string(quiet) + "\n";
    quiet = 0;
  };
  auto next = LiveClock::now();
  for (; flight.cycles < cycles; ++flight.cycles) {
    std::string lines;
    if (bridge) {
      const auto now = LiveClock::now();
      bridge->poll(now);
      lines += bridge->exchange(host, now);
      logBridge(*bridge);
      if (bridge->newFlight())
        std::cerr << "korvane-panel: the gauges go on from the first flight's start: a recording "
                     "replays one flight (serve starts them afresh)\n";
    }
    if (inputs) {
      lines += inputs->poll(LiveClock::now());
      for (const std::string &line : inputs->takeLog())
        std::cerr << "korvane-panel: " << line << "\n";
    }
    auto commands = parseScenario(lines + "cycle\n", catalog, context);
    if (!commands) {
      flight.stopped = CommandError{ErrorKind::Failed, commands.error().report("live")};
      break;
    }
    if (!lines.empty()) {
      flushCycles();
      flight.recorded += lines;
    }
    const RunReport report = runScenario(host, *commands, "live", std::cout, std::cerr, &session);
    if (report.runError) {
      flight.stopped = CommandError{ErrorKind::Failed, "the live cycles stopped on an error"};
      break;
    }
    ++quiet;
    next += LivePeriod;
    std::this_thread::sleep_until(next);
  }
  flushCycles();
  return flight;
}

// The recording of live cycles: a header of comment lines (whatever the
// paths in it hold), FlightGear's state the gauges were placed on, the
// cycles, and the scenario after them.
std::string recordingOf(const RenderOptions &options, const std::string &firstValues,
                        const LiveFlight &flight, const std::string &scenarioName,
                        const std::string &scenarioText, bool withScenario) {
  std::string what = options.flightgear ? "FlightGear's values" : "";
  if (options.input)
    what += std::string(options.flightgear ? " and " : "") + "the input devices' lines";
  std::string header =
      "Live cycles recorded by korvane-panel render: " + what + " before each cycle";
  if (flight.stopped)
    header += ", up to the cycle they stopped on";
  else if (withScenario)
    header += ", then " + scenarioName;
  header += ".\nReplay it: korvane-panel render --panel " +
            (options.panel ? *options.panel : std::string("examples/panel.cfg")) +
            " --scenario FILE";
  std::string text = scenarioComment(header) + firstValues + flight.recorded;
  if (withScenario && !flight.stopped)
    text += scenarioText;
  return text;
}
#endif

// Aliases followed from one panel.cfg to another's.
constexpr int MaxPanelAliases = 4;

// A panel or scenario: its name in messages and its text.
struct Source {
  std::string name, text;
};

// A panel file is read as one (panel_file.h), a scenario as any input.
enum class SourceKind { Panel, Scenario };

Expected<Source, CommandError> load(SourceKind kind, const std::optional<std::string> &path,
                                    std::string_view embeddedName, std::string_view embedded,
                                    bool useEmbedded) {
  if (!path) {
    if (!useEmbedded)
      return Source{};
    return Source{std::string(embeddedName), std::string(embedded)};
  }
  if (kind == SourceKind::Panel) {
    // An aircraft that takes another's panel is checked with that one, a
    // few aliases deep at most.
    std::string name = *path;
    for (int aliases = 0;; ++aliases) {
      auto panel = readPanelFile(name);
      if (!panel)
        return Unexpected(CommandError{ErrorKind::Malformed, panel.error()});
      const auto alias = panelAlias(panel->text, name);
      if (!alias)
        return Source{name, std::move(panel->text)};
      if (!*alias)
        return Unexpected(CommandError{ErrorKind::Malformed, alias->error()});
      if (aliases == MaxPanelAliases)
        return Unexpected(
            CommandError{ErrorKind::Malformed, name + ": an alias of an alias, " +
                                                   std::to_string(MaxPanelAliases) +
                                                   " deep: no panel found at their end"});
      // The panel it names is named as the user named this one.
      const std::string named = PathStyle::of(*path).show(**alias);
      std::cerr << "korvane-panel: " << name << " is an [fltsim] alias of " << named
                << ": that panel is checked\n";
      name = named;
    }
  }
  auto text = readInput(*path);
  if (!text)
    return Unexpected(text.error());
  return Source{*path, std::move(*text)};
}

// The folder the pictures go to, made now, so that a name that cannot be a
// folder or a folder that cannot be written ends the command before
// anything runs; the problem, if any.
std::optional<std::string> prepareOutDir(const std::filesystem::path &out, const PathStyle &style) {
  if (out.empty())
    return "--out needs the name of a folder";
  // A name the system refuses (a loop of links, a part too long) is its
  // reason, never an exception.
  std::error_code error, statusError;
  std::filesystem::create_directories(out, error);
  const auto status = std::filesystem::status(out, statusError);
  if (!std::filesystem::is_directory(status))
    return style.show(out) + ": cannot be the output folder: " +
           (std::filesystem::exists(status) ? std::string("a file of that name exists")
                                            : (error ? error : statusError).message());
  const std::filesystem::path probe = out / ".korvane-write-check";
  auto file = OutputFile::create(probe);
  if (!file)
    return style.show(out) + ": cannot write in the output folder";
  file->write(std::string_view("-"));
  if (auto done = file->commit(); !done)
    return style.show(out) + ": cannot write in the output folder: " + done.error();
  std::filesystem::remove(probe, error);
  return std::nullopt;
}

CommandResult renderPanel(const RenderOptions &options) {
  // Neither file given: the embedded default panel, with its scenario
  // unless FlightGear or the input devices fly it. They fly the embedded
  // panel when no panel is given, a scenario or not.
  const bool live = options.flightgear.has_value() || options.input.has_value();
  const bool useDefault = !options.panel && (!options.scenario || live);
  const auto panelSource =
      load(SourceKind::Panel, options.panel, DefaultPanelName, defaultPanelText(), useDefault);
  const auto scenarioSource = load(SourceKind::Scenario, options.scenario, DefaultScenarioName,
                                   defaultScenarioText(), useDefault && !live);
  if (!panelSource)
    return Unexpected(panelSource.error());
  if (!scenarioSource)
    return Unexpected(scenarioSource.error());
  const bool panel = !panelSource->name.empty();
  // The module is loaded before its resources are read, so that the
  // loader, which knows most, names what is wrong with it.
  auto host = loadHost(options.module);
  auto resources =
      host ? openResources(options.resources, options.module) : Unexpected(host.error());
  if (!resources) {
    // A malformed panel is reported before a module that does not load.
    if (panel)
      if (auto parsed = parsePanelConfig(panelSource->text, panelSource->name); !parsed)
        return Unexpected(CommandError{ErrorKind::Malformed, parsed.error().message()});
    return Unexpected(resources.error());
  }

  std::optional<PanelLayout> layout;
  std::optional<PanelReport> panelReport;
  size_t missing = 0; // lines left out: gauges the module lacks, lines in error
  PanelContext context;
  if (panel) {
    // Background bitmaps lie beside the panel file; the embedded panel has none.
    std::optional<std::filesystem::path> folder;
    if (options.panel)
      folder = std::filesystem::path(panelSource->name).parent_path();
    const auto xmlFolders = xmlGaugeFolders(panelSource->name, options.gauges, options.module);
    // A gauge the module lacks and a line in error are reported with the
    // rest, and the panel drawn without them.
    auto planned = PanelLayout::read(panelSource->text, panelSource->name, (*host)->module(),
                                     **resources, UnknownGauge::Skip, folder, xmlFolders);
    if (!planned)
      return Unexpected(CommandError{ErrorKind::Malformed, planned.error().message()});
    // Every window, the lines in error aside.
    const PanelConfig whole = readPanelConfig(panelSource->text, panelSource->name).config;
    panelReport = reportPanel(*planned, whole, (*host)->module().file().stem().string(), xmlFolders,
                              options.verbose);
    for (const std::string &line : panelReport->lines)
      std::cerr << line << "\n";
    missing = planned->leftOut();
    context = planned->scenarioContext();
    layout = std::move(*planned);
  }

  // A panel without a scenario is drawn after one update cycle, as a host
  // shows it once it has loaded.
  const std::string scenarioName =
      !scenarioSource->name.empty() ? scenarioSource->name
      : live                        ? "(live cycles)"
                                    : "(one cycle)";
  // A live flight without a scenario draws its last cycle.
  const std::string scenarioText = !scenarioSource->name.empty() ? scenarioSource->text
                                   : live                        ? ""
                                                                 : "cycle\n";
  auto commands = parseScenario(scenarioText, GaugeCatalog::of((*host)->module()), context);
  if (!commands)
    return Unexpected(CommandError{ErrorKind::Malformed, commands.error().report(scenarioName)});

#if defined(KORVANE_FLIGHTGEAR)
  std::unique_ptr<FlightGearBridge> bridge;
  if (options.flightgear) {
    auto created = FlightGearBridge::create(*options.flightgear);
    if (!created)
      return programError(ErrorKind::Usage, created.error());
    bridge = std::move(*created);
  }
  std::unique_ptr<InputDevices> inputs;
  if (options.input) {
    auto read = readInputDevices(*options.input);
    if (!read)
      return Unexpected(read.error());
    inputs = std::move(*read);
  }
#endif
  // The pictures are named as the user named their folder.
  const PathStyle style = PathStyle::of(options.out.string());
  if (const auto problem = prepareOutDir(options.out, style))
    return programError(ErrorKind::Usage, *problem);
  std::vector<std::filesystem::path> inputFiles = {options.module,
                                                   resourcePath(options.resources, options.module)};
  for (const auto &path : {options.panel, options.scenario})
    if (path)
      inputFiles.emplace_back(*path);
  if (options.input)
    inputFiles.push_back(*options.input);
#if defined(KORVANE_FLIGHTGEAR)
  std::optional<OutputFile> record;
  if (options.record) {
    auto opened = openRecord(*options.record, inputFiles);
    if (!opened)
      return Unexpected(opened.error());
    record.emplace(std::move(*opened));
  }
#endif
  // The state the scenario sets before its first cycle is there before the
  // panel's gauges are placed. A live flight's state is FlightGear's: its
  // scenario runs after the flight.
  ScenarioParts parts{{}, std::move(*commands)};
#if defined(KORVANE_FLIGHTGEAR)
  std::string firstValues;
  if (bridge) {
    auto first = awaitFirstValues(**host, *bridge, *options.flightgear);
    if (!first)
      return Unexpected(first.error());
    firstValues = std::move(*first);
    auto state = parseScenario(firstValues, GaugeCatalog::of((*host)->module()), context);
    if (!state)
      return Unexpected(CommandError{ErrorKind::Failed, state.error().report("FlightGear")});
    parts.beforePlacement = std::move(*state);
  }
#endif
  if (layout) {
    if (!live)
      parts = splitBeforePlacement(std::move(parts.afterPlacement));
    runScenario(**host, parts.beforePlacement, live ? "FlightGear" : scenarioName, std::cout,
                std::cerr);
    if (auto placed = layout->placeGauges(**host); !placed)
      return Unexpected(CommandError{ErrorKind::Failed, placed.error().message()});
  }
  PictureSession session(**host, **resources, std::move(layout),
                         {.outDir = options.out, .frames = options.frames, .inputs = inputFiles});
  (*host)->setCycleObserver([&] { session.afterCycle(); });
#if defined(KORVANE_FLIGHTGEAR)
  if (inputs && session.layout())
    if (auto bound = inputs->bind(*session.layout(), **host); !bound)
      return Unexpected(CommandError{ErrorKind::Malformed, bound.error().message()});
  // A recording that cannot be written (the disk filled during the flight)
  // is said at once and fails the command, but loses none of the pictures.
  bool recordFailed = false;
  if (live) {
    const LiveFlight flight =
        flyLive(**host, bridge.get(), inputs.get(), options.seconds, context, session);
    if (record) {
      record->write(recordingOf(options, firstValues, flight, scenarioName, scenarioText,
                                !scenarioSource->name.empty()));
      if (auto written = record->commit(); !written) {
        std::cerr << "korvane-panel: --record: " << written.error()
                  << ": the recording is not kept\n";
        recordFailed = true;
      } else if (flight.stopped) {
        std::cerr << "korvane-panel: "
                  << PathStyle::of(options.record->string()).show(*options.record)
                  << ": the recording keeps the " << flight.cycles
                  << " live cycles before they stopped\n";
      }
    }
    if (flight.stopped)
      return Unexpected(*flight.stopped);
  }
#endif
  const RunReport report =
      runScenario(**host, parts.afterPlacement, scenarioName, std::cout, std::cerr, &session);
  (*host)->setCycleObserver(nullptr);

  const auto finished = session.finish();
  for (const WrittenPicture &picture : session.written())
    std::cout << "korvane-panel: wrote " << style.show(picture.file) << ": " << picture.what
              << "\n";
  if (!finished)
    return programError(ErrorKind::Failed, finished.error().text);
  if (session.written().empty())
    std::cout << "korvane-panel: nothing to draw: no pictures written\n";
  else
    std::cout << "korvane-panel: the pictures are in " << style.show(options.out / "") << "\n";
  // A panel checked without a scenario: what the check found. A panel
  // drawn without a gauge it names has failed, once it is drawn.
  if (panelReport && !panelReport->others.empty())
    std::cout << panelReport->others << "\n";
  if (panelReport && scenarioSource->name.empty() && !live)
    std::cout << "korvane-panel: " << panelReport->closing << "\n";
  else
    std::cout << runSummary(scenarioName, report, (*host)->cycleCount()) << "\n";
#if defined(KORVANE_FLIGHTGEAR)
  if (recordFailed)
    return std::max(report.exitCode(), ExitFailed);
#endif
  if (missing > 0 && report.exitCode() == 0)
    return exitCode(ErrorKind::Malformed);
  return report.exitCode();
}

struct CheckOptions {
  std::string panel;
  std::filesystem::path module;
  std::optional<std::filesystem::path> resources, gauges;
};

// korvane-panel check: the panel placed as render places it, and every
// control of its gauges pressed (control_check.h).
CommandResult checkControls(const CheckOptions &options) {
  const auto source = load(SourceKind::Panel, options.panel, "", "", false);
  if (!source)
    return Unexpected(source.error());
  auto host = loadHost(options.module);
  if (!host)
    return Unexpected(host.error());
  auto resources = openResources(options.resources, options.module);
  if (!resources)
    return Unexpected(resources.error());
  const auto xmlFolders = xmlGaugeFolders(source->name, options.gauges, options.module);
  auto layout = PanelLayout::read(source->text, source->name, (*host)->module(), **resources,
                                  UnknownGauge::Skip,
                                  std::filesystem::path(source->name).parent_path(), xmlFolders);
  if (!layout)
    return Unexpected(CommandError{ErrorKind::Malformed, layout.error().message()});
  const PanelReport report =
      reportPanel(*layout, readPanelConfig(source->text, source->name).config,
                  (*host)->module().file().stem().string(), xmlFolders, false);
  for (const std::string &line : report.lines)
    std::cerr << line << "\n";
  if (auto placed = layout->placeGauges(**host); !placed)
    return Unexpected(CommandError{ErrorKind::Failed, placed.error().message()});
  const std::vector<ControlPress> presses = pressEveryControl(**host, *layout);
  for (const ControlPress &p : presses)
    std::cout << p.where << ": " << p.did << "\n";
  const std::vector<std::string> dead = deadControls(presses);
  for (const std::string &gauge : dead)
    std::cerr << source->name << ": no control of " << gauge
              << " changed anything: its knobs and switches are dead on this panel\n";
  const size_t changed = static_cast<size_t>(
      std::ranges::count_if(presses, [](const ControlPress &p) { return p.changed; }));
  // The lines left out (said above) have no controls pressed.
  const size_t left = layout->leftOut();
  const std::string leftOut = left == 0
                                  ? ""
                                  : "; " + std::to_string(left) + (left == 1 ? " line" : " lines") +
                                        " of the panel left out, as said above";
  if (presses.empty())
    std::cout << "korvane-panel: checked " << source->name
              << ": no knob, switch or button found to press (are the click-spot lines there?)"
              << leftOut << "\n";
  else
    std::cout << "korvane-panel: checked " << source->name << ": pressed " << presses.size()
              << " controls, " << changed << " of them changed the panel"
              << (dead.empty()
                      ? ", and every gauge's controls work"
                      : ", but " + std::to_string(dead.size()) +
                            (dead.size() == 1 ? " gauge's" : " gauges'") + " controls did nothing")
              << (presses.size() > changed
                      ? " (a press that changed nothing may find its switch at its end already)"
                      : "")
              << leftOut << "\n";
  return presses.empty() || !dead.empty() || report.problems > 0 ? ExitFailed : 0;
}

} // namespace

void addCheckCommand(CLI::App &program, CommandResult &result) {
  auto options = std::make_shared<CheckOptions>();
  CLI::App *check = program.add_subcommand(
      "check", "press every knob, switch and button of a panel's gauges and say what each did");
  check->add_option("--panel", options->panel, "the aircraft's panel.cfg")
      ->type_name("FILE")
      ->required();
  addModuleOption(*check, options->module);
  addResourcesOption(*check, options->resources);
  addGaugesOption(*check, options->gauges);
  check->footer(
      "Exit codes: 0 every gauge's controls changed what the panel shows and nothing is to "
      "mend; 1 a gauge's controls all did nothing, none were found, or a warning above is to "
      "mend (a gauge or a line in error left out, a click spot missing); 2 the panel does not "
      "read at all; 3 usage.\n\n" +
      examples({"build/native/korvane-panel check --panel examples/panel.cfg"},
               {"korvane-panel.exe check --panel \"...\\panel.cfg\""}));
  check->callback([options, &result] { result = checkControls(*options); });
}

void addRenderCommand(CLI::App &program, CommandResult &result) {
  auto options = std::make_shared<RenderOptions>();
  CLI::App *render = program.add_subcommand(
      "render", "run a scenario on a panel layout and draw its windows to PNG files");
  render->add_option("--panel", options->panel, "the panel.cfg layout to draw")
      ->type_name("FILE")
      ->default_str("the built-in panel when --scenario is not given either, else none");
  render->add_option("--scenario", options->scenario, "the scenario to run on it")
      ->type_name("FILE")
      ->default_str("the built-in scenario with the built-in panel, else one cycle");
  render->add_option("--out", options->out, "the directory the pictures go to")
      ->type_name("DIR")
      ->capture_default_str();
  render->add_flag("--frames", options->frames,
                   "also write every cycle's frame of each window as an animated PNG");
  render->add_flag(
      "--verbose", options->verbose,
      "list each line of other modules that the simulator draws, not one line for all");
  addModuleOption(*render, options->module);
  addResourcesOption(*render, options->resources);
  addGaugesOption(*render, options->gauges);
#if defined(KORVANE_FLIGHTGEAR)
  render
      ->add_option("--flightgear", options->flightgear,
                   "first fly --seconds of live cycles with the values of a running FlightGear "
                   "(fgfs --httpd=5500) at HOST:PORT; a port alone means 127.0.0.1")
      ->type_name("HOST:PORT")
      ->default_str("none");
  render
      ->add_option("--input", options->input,
                   std::string(InputOptionHelp) + ", during --seconds of live cycles first")
      ->type_name("FILE")
      ->default_str("none");
  render->add_option("--seconds", options->seconds, "how long --flightgear or --input fly")
      ->type_name("N")
      ->capture_default_str()
      ->transform(numberIn("a number of seconds", 0, 86400, Whole::No));
  render
      ->add_option("--record", options->record,
                   "write the live cycles (and the scenario after them) as a scenario to FILE")
      ->type_name("FILE")
      ->default_str("none");
#endif
  render->footer("Exit codes as for run.\n\n" +
                 examples({"build/native/korvane-panel render --out out",
                           "build/native/korvane-panel render --panel examples/panel.cfg "
                           "--scenario examples/dme.scenario --out out/dme"},
                          {"korvane-panel.exe render --panel \"...\\panel.cfg\" --out check",
                           "korvane-panel.exe render --module \"...\\Gauges\\Korvane.dll\" "
                           "--panel \"...\\panel.cfg\" --out check"}));
  render->callback([options, &result] { result = renderPanel(*options); });
}

} // namespace korvane
