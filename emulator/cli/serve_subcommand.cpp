// korvane-panel serve: the live preview of a panel in the browser.
#include "emulator/cli/serve_subcommand.h"
#include "emulator/cli/resource_module.h"
#include "emulator/inputs/input_devices.h"
#include "emulator/panel/default_panel.h"
#include "emulator/panel/panel_file.h"
#include "emulator/render/module_resources.h"
#include "emulator/server/preview.h"
#include "emulator/support/files.h"
#include "emulator/support/number_text.h"
#include "emulator/transport/listen_address.h"
#include "emulator/transport/pairing_file.h"
#include "emulator/transport/preview_server.h"
#include "emulator/transport/qr_code.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace korvane {
namespace {

constexpr int DefaultPort = 8018;
// The exit code when a second Ctrl-C or SIGTERM cuts the stop short.
constexpr int SecondSignalExit = 1;

struct ServeOptions {
  std::optional<std::string> panel;
  int port = DefaultPort;
  std::optional<std::string> listen;
  std::optional<std::filesystem::path> tlsCert, tlsKey;
  std::optional<std::filesystem::path> pairings;
  double rate = DefaultCyclesPerSecond;
  std::filesystem::path module;
  std::optional<std::filesystem::path> resources;
  std::optional<std::filesystem::path> gauges;
  std::optional<std::string> flightgear;
  std::optional<std::filesystem::path> record;
  std::optional<std::filesystem::path> input;
};

// A name as one line of the terminal shows it: its line ends as \x0a, as
// the terminal's filter shows other control bytes (terminal.h).
std::string oneLine(std::string_view name) {
  std::string shown;
  for (const char c : name)
    shown += c == '\n' ? std::string_view("\\x0a") : std::string_view(&c, 1);
  return shown;
}

// The value of --pairings that keeps the paired devices in memory alone.
constexpr std::string_view NoPairingsFile = "none";

// Beyond loopback: the devices paired are kept in the file of --pairings,
// or the user's state folder's; none, in memory alone, with --pairings none.
// A file refused or warned about is told on stderr, and serve goes on.
std::optional<std::filesystem::path> keepPairings(PreviewServer &server,
                                                  const ServeOptions &options) {
  if (options.pairings == std::filesystem::path(NoPairingsFile))
    return std::nullopt;
  std::filesystem::path file;
  PairingsFolder folder = PairingsFolder::MustExist;
  if (options.pairings) {
    file = *options.pairings;
  } else {
    auto found = defaultPairingsFile(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
    if (!found) {
      std::cerr << "korvane-panel: the paired devices are not kept: " << found.error()
                << " (--pairings FILE keeps them there)" << std::endl;
      return std::nullopt;
    }
    file = *found;
    folder = PairingsFolder::Make;
  }
  const auto kept = server.keepPairingsIn(file, folder);
  if (!kept || *kept)
    std::cerr << "korvane-panel: " << oneLine(kept ? **kept : kept.error()) << std::endl;
  if (!kept)
    return std::nullopt;
  return file;
}

// Beyond loopback: where devices pair, as text and as a QR code.
void showPairing(PreviewServer &server, int port,
                 const std::optional<std::filesystem::path> &kept) {
  const std::string address = server.pairingAddress();
  std::cout << "korvane-panel: open to the network at port " << port
            << "; a device pairs once at\n  " << address
            << "\n(the code is good for one device and ten minutes; this machine's page shows "
               "the next one)\n";
  if (kept) {
    const size_t paired = server.pairedCount();
    std::cout << "korvane-panel: " << paired << (paired == 1 ? " device" : " devices")
              << " paired, kept in " << oneLine(kept->generic_string()) << "\n";
  }
  std::cout << std::flush;
  // Past the filter on std::cout, which would show the colours' escapes as
  // text: the drawing is ours, with nothing of any input in it.
  if (auto qr = QrCode::encode(address)) {
    std::fputs(qr->terminalText(::isatty(STDOUT_FILENO) == 1).c_str(), stdout);
    std::fflush(stdout);
  }
}

CommandResult servePreview(const ServeOptions &options) {
  useServerAllocator(); // before the first thread
  ListenAddress listen{.address = "127.0.0.1", .port = options.port};
  if (options.listen) {
    auto parsed = parseListenAddress(*options.listen, options.port);
    if (!parsed)
      return programError(ErrorKind::Usage, parsed.error());
    listen = *parsed;
  }
  if (options.pairings && options.pairings->empty())
    return programError(ErrorKind::Usage, "--pairings: give the file to keep the paired devices "
                                          "in, or none to keep them until serve stops");
  if (options.tlsCert.has_value() != options.tlsKey.has_value())
    return programError(ErrorKind::Usage, "--tls-cert and --tls-key go together: give both, the "
                                          "certificate and its private key (PEM files)");
  std::optional<PreviewServer::TlsFiles> tls;
  if (options.tlsCert)
    tls = PreviewServer::TlsFiles{*options.tlsCert, *options.tlsKey};
  PanelSource panel{
      std::string(DefaultPanelName), std::string(defaultPanelText()), true, {}, options.gauges};
  if (options.panel) {
    auto file = readPanelFile(*options.panel);
    if (!file)
      return Unexpected(CommandError{ErrorKind::Malformed, file.error()});
    panel = {*options.panel, std::move(file->text), false, *options.panel, options.gauges};
  }
  auto resources = openResources(options.resources, options.module);
  if (!resources)
    return Unexpected(resources.error());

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
  // Made sure of now, and written by the preview each second it changed.
  if (options.record) {
    const std::filesystem::path read[] = {options.module,
                                          std::filesystem::path(options.panel.value_or("")),
                                          options.input.value_or("")};
    if (auto record = openRecord(*options.record, read); !record)
      return Unexpected(record.error());
  }
  Preview preview({.panel = panel,
                   .module = options.module,
                   .resources = resources->get(),
                   .cyclesPerSecond = options.rate,
                   .flightgear = std::move(bridge),
                   .inputs = std::move(inputs),
                   .record = options.record});
  if (auto started = preview.start(); !started) {
    if (started.error().panel)
      return Unexpected(CommandError{ErrorKind::Malformed, started.error().text});
    return programError(ErrorKind::Usage, started.error().text);
  }

  // Ctrl-C and SIGTERM end the preview on this thread, after the server's
  // threads (which inherit the mask) have been told to stop.
  // A shell starts background programs with SIGINT ignored, and an ignored
  // signal never reaches sigwait: take both back to their default first.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  PreviewServer server(preview);
  std::optional<std::filesystem::path> kept;
  if (!listen.loopbackOnly())
    kept = keepPairings(server, options);
  const auto port = server.start(listen.address, listen.port, tls);
  if (!port)
    return programError(ErrorKind::Usage, port.error());
  // This machine's own page is on loopback, beside any network address.
  const std::string shownHost = listen.address == "::1" ? "[::1]" : "127.0.0.1";
  std::cout << "korvane-panel: preview of " << oneLine(panel.name) << " at "
            << (tls ? "https://" : "http://") << shownHost << ":" << *port << "/ (Ctrl-C stops it)"
            << std::endl;
  if (!listen.loopbackOnly())
    showPairing(server, *port, kept);

  int received = 0;
  sigwait(&stopSignals, &received);
  // Stopping waits for the requests under way and the cycle running; a
  // second signal meanwhile ends the program at once.
  std::atomic<bool> stopped = false;
  std::thread stopper([&] {
    server.stop();
    stopped = true;
  });
  const timespec poll{0, 50 * 1000 * 1000};
  while (!stopped) {
    if (sigtimedwait(&stopSignals, nullptr, &poll) > 0) {
      std::cout << "korvane-panel: preview ended at once, on a second signal" << std::endl;
      std::_Exit(SecondSignalExit);
    }
  }
  stopper.join();
  std::cout << "korvane-panel: preview stopped" << std::endl;
  if (const auto problem = preview.recordProblem())
    return programError(ErrorKind::Failed, "--record: " + *problem);
  return 0;
}

} // namespace

Expected<std::unique_ptr<InputDevices>, CommandError>
readInputDevices(const std::filesystem::path &file) {
  auto text = readInput(file);
  if (!text)
    return Unexpected(text.error());
  auto map = parseInputMap(*text, file.generic_string());
  if (!map)
    return Unexpected(CommandError{ErrorKind::Malformed, map.error().message()});
  return std::make_unique<InputDevices>(std::move(*map));
}

void addServeCommand(CLI::App &program, CommandResult &result) {
  auto options = std::make_shared<ServeOptions>();
  CLI::App *serve = program.add_subcommand(
      "serve", "show a panel live in the browser, at http://127.0.0.1:8018/ by default");
  serve->add_option("--panel", options->panel, "the panel.cfg layout to show")
      ->type_name("FILE")
      ->default_str("the built-in panel");
  serve->add_option("--port", options->port, "the TCP port to listen on; 0 takes a free one")
      ->type_name("N")
      ->capture_default_str()
      ->transform(numberIn("a port number", 0, 65535, Whole::Yes));
  serve
      ->add_option("--listen", options->listen,
                   "the address (and port) to listen on; beyond loopback, paired devices reach "
                   "the cockpit page (docs/cockpit.md)")
      ->type_name("ADDRESS[:PORT]")
      ->default_str("127.0.0.1");
  serve
      ->add_option("--tls-cert", options->tlsCert,
                   "serve https with this PEM certificate (and --tls-key): the pairing code, "
                   "device secrets and presses then cross the network encrypted")
      ->type_name("FILE")
      ->default_str("none: plain http");
  serve->add_option("--tls-key", options->tlsKey, "the PEM private key of --tls-cert")
      ->type_name("FILE")
      ->default_str("none");
  serve
      ->add_option("--pairings", options->pairings,
                   "with --listen, keep the paired devices in FILE so that they stay paired when "
                   "serve starts again; none keeps them until it stops")
      ->type_name("FILE")
      ->default_str("$XDG_STATE_HOME/korvane/pairings, or ~/.local/state/korvane/pairings");
  serve->add_option("--rate", options->rate, "the update cycles run per second")
      ->type_name("CYCLES")
      ->capture_default_str()
      ->transform(numberIn("a rate in cycles per second", MinCyclesPerSecond, MaxCyclesPerSecond,
                           Whole::No));
  addModuleOption(*serve, options->module);
  addResourcesOption(*serve, options->resources);
  addGaugesOption(*serve, options->gauges);
  serve
      ->add_option("--flightgear", options->flightgear,
                   "drive the panel from a running FlightGear (fgfs --httpd=5500) at HOST:PORT, "
                   "and tune it from the panel; a port alone means 127.0.0.1 (docs/flightgear.md)")
      ->type_name("HOST:PORT")
      ->default_str("none");
  serve->add_option("--input", options->input, std::string(InputOptionHelp))
      ->type_name("FILE")
      ->default_str("none");
  serve
      ->add_option("--record", options->record,
                   "keep the session, FlightGear's values, the devices and the clicks, as a "
                   "scenario in FILE")
      ->type_name("FILE")
      ->default_str("none");
  serve->footer("Runs until Ctrl-C. Exit codes: 0 stopped, 1 --record's file could not be "
                "brought up to date\nwhen it stopped, 2 the panel is malformed or unreadable, 3 "
                "the module, the bitmaps,\nthe port or --record's file cannot be used or the "
                "command line is wrong.\n\n" +
                examples({"build/native/korvane-panel serve --panel examples/panel.cfg --port "
                          "8020"}));
  serve->callback([options, &result] { result = servePreview(*options); });
}

} // namespace korvane
