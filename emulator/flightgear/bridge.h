// The bridge to a running FlightGear: its properties become the host's
// variables each update cycle, and what Korvane changes goes back to it.
//
//   auto bridge = FlightGearBridge::create("127.0.0.1:5500");   // or ws://HOST:PORT, PORT
//   if (!bridge) fail(bridge.error());
//   for (;;) {                                   // before each update cycle
//     (*bridge)->poll(Clock::now());             // without the host's lock
//     std::string lines = (*bridge)->exchange(host, Clock::now());
//     runLines(lines);                           // "var 23 0x1830\nlvar SW_COM1_ON 1\n"
//     host.cycles(1);
//     for (const std::string &line : (*bridge)->takeLog()) log(line);
//   }
//
// It connects to FlightGear's property listener, a WebSocket that
// `fgfs --httpd=PORT` serves at /PropertyListener, listens to every
// property of the mapping (property_map.h) and turns what FlightGear
// pushes into scenario lines, so that a session records and replays a
// flight like any other input. A host value that differs from what the
// bridge last gave the host was set by Korvane (a knob, a switch, a
// scenario line): it is written to FlightGear and held until FlightGear
// reports it back (or HoldSeconds pass, FlightGear's value then winning).
//
// The connection goes to the one IPv4 address given (127.0.0.1 when only a
// port is given); names other than localhost are refused, as no name is
// looked up. Without an answer for NoAnswerSeconds the status says
// "FlightGear: no answer since HH:MM:SS"; after ReconnectSeconds more, or
// when the connection breaks, it connects again once a second. A message
// that is malformed, too long or names a property not asked for is refused
// with a line in the log and changes nothing.
//
// Gauges start from the aircraft's state, as the host places them once a
// flight has loaded: on connecting, and whenever FlightGear starts another
// flight (its simulated time goes back, or another aircraft is loaded), the
// bridge gives no lines until FlightGear has answered a read of every
// property, then gives them all at once, and newFlight() says whether they
// begin a flight the host has not had yet, so that the caller places fresh
// gauges after them. The properties of the mapping that the aircraft does
// not publish are named then, in one line, once per aircraft, and their
// variables keep the emulator's values.
//
// poll() alone talks to the socket, and reads a bounded amount each time
// (websocket_client.h): a caller that shares the host among threads calls
// it without holding the host's lock, so that nothing FlightGear sends
// holds up the host's other users. The other calls take what poll() has
// received; each call holds the bridge's own lock, so that any thread may
// make them.
#pragma once

#include "emulator/core/host.h"
#include "emulator/flightgear/property_map.h"
#include "emulator/flightgear/websocket_client.h"
#include "emulator/support/expected.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

constexpr double NoAnswerSeconds = 1.5;
constexpr double ReconnectSeconds = 5;
constexpr double RetrySeconds = 1;
constexpr double HoldSeconds = 2;
// How often every property is read, beside what FlightGear pushes.
constexpr double RefreshSeconds = 0.25;
// How long a full read may take to be answered: then what has come is
// taken as the aircraft's state.
constexpr double PublishSeconds = 3;
// A DME that has just found its station shows no reading for this long, as
// a real one searches: FlightGear's ground speed spikes to thousands of
// knots meanwhile.
constexpr double DmeSearchSeconds = 2;
constexpr size_t MaxPathBytes = 512;
constexpr size_t MaxTextBytes = 1024;
constexpr std::string_view PropertyListenerResource = "/PropertyListener";

struct FlightGearStatus {
  enum class Connection { Off, Connecting, Connected, NoAnswer };
  Connection connection = Connection::Off;
  std::string text;     // "FlightGear: connected to 127.0.0.1:5500"
  std::string aircraft; // "c172p", empty until known
  std::string navIdent; // of the receiver the DME follows, empty when none
  std::optional<double> dmeNm; // none out of range, or for a distance the DME refuses
  // What the user should know: why the panel is dark, what FlightGear's
  // listener drops. Each a sentence.
  std::vector<std::string> notices;
  // The switches switchOn() sets ("battery, alternator and avionics"),
  // while the panel is dark and the aircraft's switches are known.
  std::string switchOn;
};

class FlightGearBridge {
public:
  using Clock = std::chrono::steady_clock;

  // The bridge to FlightGear at `url` (ws://HOST:PORT, http://HOST:PORT,
  // HOST:PORT or PORT), connecting at the first exchange; the problem with
  // the address.
  static Expected<std::unique_ptr<FlightGearBridge>, std::string> create(std::string_view url);

  // Talks to FlightGear without waiting: connects, writes what waits,
  // reads a bounded part of what FlightGear sent and takes its values.
  void poll(Clock::time_point now);
  // The lines that bring the host to the values poll() took; what Korvane
  // changed in the host goes to FlightGear (written now, as far as the
  // connection takes it without waiting, and read nothing).
  std::string exchange(const Host &host, Clock::time_point now);

  // A fresh host: every value FlightGear has is given to it again, and
  // nothing it holds counts as Korvane's change.
  void restart();
  // Whether the lines the last exchange gave are the whole state of a
  // flight the host has not had: its gauges are to be placed after them.
  bool newFlight() const;
  // Whether FlightGear has ever answered a full read.
  bool everHadValues() const;
  // The lines that give a fresh host the state of FlightGear's flight, as
  // FlightGear has it now; none while it has no flight loaded.
  std::string stateLines() const;

  // The page's control: disconnect, or connect again.
  void setEnabled(bool enabled);
  // Sets the aircraft's switches that power its avionics (powerSwitchesOf);
  // the problem when there are none known or FlightGear is not connected.
  std::optional<std::string> switchOn();
  bool enabled() const;
  FlightGearStatus status(Clock::time_point now) const;
  // What happened since the last call, each line once: "FlightGear: ...".
  std::vector<std::string> takeLog();
  const std::string &address() const { return addressText_; }

private:
  explicit FlightGearBridge(SocketAddress address);
  void connect(Clock::time_point now);
  void disconnected(const std::string &problem, Clock::time_point now);
  void subscribe();
  // Reads every property, the version last; a snapshot waits for that answer.
  void readAll();
  void snapshotTaken(Clock::time_point now);
  // Nothing the host holds counts as given by the bridge (restart() locked).
  void forgetShown();
  void nameUnpublished();
  // Whether the DME is still searching: it found its station (in range
  // after out of range) within DmeSearchSeconds.
  bool dmeSearching(const PropertyLookup &lookup, Clock::time_point now);
  void receive(std::string_view message, Clock::time_point now);
  void refuse(std::string problem);
  std::string syncLinks(const Host &host, Clock::time_point now);
  void note(std::string line);

  struct LinkState {
    std::optional<double> shown; // what the host was last given or held
    std::optional<double> pending;
    Clock::time_point pendingUntil{};
    Clock::time_point markerLit[4]{};
    std::string refused; // the value last refused, said once
  };

  mutable std::mutex mutex_; // guards all below but address_ and addressText_
  SocketAddress address_;
  std::string addressText_;
  WebSocketClient socket_;
  bool enabled_ = true;
  bool subscribed_ = false;
  Clock::time_point retryAt_{}, openedAt_{}, lastMessage_{}, lastRead_{};
  std::chrono::system_clock::time_point lastMessageWall_{};
  bool everAnswered_ = false;
  // A full read asked for and not yet answered: no lines meanwhile.
  bool snapshotPending_ = false;
  Clock::time_point snapshotAskedAt_{};
  bool flightTaken_ = false;         // a full read of a new flight answered, for the next exchange
  Clock::time_point loadingSince_{}; // a full read found the flight loading
  bool newFlight_ = false;
  bool listenerDrops_ = false; // FlightGear's listener skips frames
  bool dmeLocked_ = false, dmeSeenUnlocked_ = false;
  Clock::time_point dmeSearchUntil_{};
  int flights_ = 0;
  // The flight the host has: its aircraft, and the simulated time last heard.
  std::string flightAircraft_;
  double flightSeconds_ = 0;
  std::map<std::string, PropertyValue, std::less<>> properties_;
  std::set<std::string, std::less<>> asked_; // the properties listened to, as FlightGear names them
  std::vector<LinkState> links_;
  std::set<std::string> lacksNamedFor_; // the aircraft whose missing properties were named
  std::string lastProblem_;
  int refusals_ = 0; // this connection's
  std::vector<std::string> log_;
};

// A property path as FlightGear names it in answers: "[0]" left out.
std::string canonicalPath(std::string_view path);

} // namespace korvane
