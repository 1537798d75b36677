#include "emulator/flightgear/bridge.h"

#include "emulator/support/no_case.h"
#include "emulator/support/number_text.h"
#include "emulator/support/printable_text.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <ctime>

namespace korvane {

namespace {

using Seconds = std::chrono::duration<double>;

FlightGearBridge::Clock::time_point after(FlightGearBridge::Clock::time_point t, double seconds) {
  return t + std::chrono::duration_cast<FlightGearBridge::Clock::duration>(Seconds(seconds));
}

std::string clockText(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%H:%M:%S UTC", &parts);
  return text;
}

std::optional<uint32_t> parseIpv4(std::string_view text) {
  if (equalNoCase(text, "localhost")) // a host name has no case
    return 0x7f000001;
  uint32_t address = 0;
  int parts = 0;
  while (parts < 4) {
    size_t digits = 0;
    uint32_t part = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && digits < 3)
      part = part * 10 + static_cast<uint32_t>(text[digits++] - '0');
    if (digits == 0 || part > 255)
      return std::nullopt;
    address = address << 8 | part;
    text.remove_prefix(digits);
    ++parts;
    if (parts < 4) {
      if (text.empty() || text.front() != '.')
        return std::nullopt;
      text.remove_prefix(1);
    }
  }
  if (!text.empty())
    return std::nullopt;
  return address;
}

// Text as messages show it: printable ASCII, the rest as \xNN, cut short.
std::string shown(std::string_view text, size_t limit = 80) { return printableText(text, limit); }

} // namespace

std::string canonicalPath(std::string_view path) {
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path.substr(i, 3) == "[0]") {
      i += 2;
      continue;
    }
    out += path[i];
  }
  return out;
}

Expected<std::unique_ptr<FlightGearBridge>, std::string>
FlightGearBridge::create(std::string_view url) {
  const std::string given(url);
  for (const std::string_view scheme : {"ws://", "http://"})
    if (startsWithNoCase(url, scheme))
      url.remove_prefix(scheme.size());
  if (url.ends_with('/'))
    url.remove_suffix(1);
  std::string_view host = "127.0.0.1", port = url;
  if (const size_t colon = url.rfind(':'); colon != std::string_view::npos) {
    host = url.substr(0, colon);
    port = url.substr(colon + 1);
  }
  const auto number = parseNumber(port);
  if (port.empty() || !number || !exactInteger(*number, 1, 65535) ||
      port.find_first_not_of("0123456789") != std::string_view::npos)
    return Unexpected("--flightgear " + shown(given) +
                      ": give FlightGear's HTTP port, as in 127.0.0.1:5500 (fgfs --httpd=5500)");
  const auto address = parseIpv4(host);
  if (!address)
    return Unexpected("--flightgear " + shown(given) +
                      ": the address must be an IPv4 address such as 127.0.0.1, or localhost; "
                      "names are not looked up");
  return std::unique_ptr<FlightGearBridge>(
      new FlightGearBridge({*address, static_cast<uint16_t>(*number)}));
}

FlightGearBridge::FlightGearBridge(SocketAddress address)
    : address_(address), links_(propertyLinks().size()) {
  addressText_ = std::to_string(address.address >> 24) + "." +
                 std::to_string(address.address >> 16 & 0xFF) + "." +
                 std::to_string(address.address >> 8 & 0xFF) + "." +
                 std::to_string(address.address & 0xFF) + ":" + std::to_string(address.port);
  const auto ask = [this](std::string_view property) {
    if (!property.empty())
      asked_.insert(canonicalPath(property));
  };
  for (const PropertyLink &link : propertyLinks())
    for (const std::string_view property : link.properties)
      ask(property);
  for (const std::string_view property : {HeartbeatProperty, AircraftProperty, VersionProperty,
                                          ListenerIntervalProperty, LoadedProperty})
    ask(property);
  for (const std::string_view property : NavIdentProperties)
    ask(property);
}

void FlightGearBridge::note(std::string line) { log_.push_back("FlightGear: " + std::move(line)); }

std::vector<std::string> FlightGearBridge::takeLog() {
  std::lock_guard lock(mutex_);
  return std::exchange(log_, {});
}

void FlightGearBridge::restart() {
  std::lock_guard lock(mutex_);
  forgetShown();
}

void FlightGearBridge::forgetShown() { links_.assign(links_.size(), LinkState{}); }

bool FlightGearBridge::newFlight() const {
  std::lock_guard lock(mutex_);
  return newFlight_;
}

bool FlightGearBridge::everHadValues() const {
  std::lock_guard lock(mutex_);
  return flights_ > 0;
}

std::string FlightGearBridge::stateLines() const {
  std::lock_guard lock(mutex_);
  if (flights_ == 0 || snapshotPending_ || socket_.state() != WebSocketClient::State::Open)
    return {};
  const PropertyLookup lookup = [this](std::string_view property) -> const PropertyValue * {
    const auto it = properties_.find(canonicalPath(property));
    return it == properties_.end() ? nullptr : &it->second;
  };
  // The DME follows the receiver FlightGear's source names.
  double dmeSwap = 0;
  std::string lines;
  for (const PropertyLink &link : propertyLinks())
    if (link.rule == Rule::DmeSource)
      dmeSwap = fromFlightGear(link, lookup, 0).value_or(0);
  for (const PropertyLink &link : propertyLinks())
    if (const auto value = fromFlightGear(link, lookup, dmeSwap))
      lines += scenarioLines(link, *value);
  return lines;
}

bool FlightGearBridge::enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

void FlightGearBridge::setEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  if (enabled == enabled_)
    return;
  enabled_ = enabled;
  if (!enabled) {
    socket_.close();
    subscribed_ = false;
    note("disconnected from " + addressText_);
  } else {
    retryAt_ = {};
    lastProblem_.clear();
  }
}

std::optional<std::string> FlightGearBridge::switchOn() {
  std::lock_guard lock(mutex_);
  if (socket_.state() != WebSocketClient::State::Open || flights_ == 0)
    return "FlightGear is not connected";
  const PowerSwitches *switches = powerSwitchesOf(flightAircraft_);
  if (!switches)
    return "the switches of the aircraft " + shown(flightAircraft_) +
           " are not known: switch its battery and avionics on in FlightGear";
  for (const std::string_view property : switches->properties)
    if (!property.empty())
      socket_.send(R"({"command":"set","node":")" + canonicalPath(property) + R"(","value":true})");
  if (auto problem = socket_.flush()) {
    disconnected(*problem, Clock::now());
    return *problem;
  }
  note("switched the " + std::string(switches->aircraft) + "'s " + std::string(switches->what) +
       " on");
  return std::nullopt;
}

void FlightGearBridge::connect(Clock::time_point now) {
  retryAt_ = after(now, RetrySeconds);
  openedAt_ = now;
  subscribed_ = false;
  // What the last connection left may be another flight's.
  properties_.clear();
  loadingSince_ = {};
  dmeLocked_ = dmeSeenUnlocked_ = false;
  dmeSearchUntil_ = {};
  refusals_ = 0;
  if (auto problem = socket_.open(address_, PropertyListenerResource))
    disconnected(*problem, now);
}

void FlightGearBridge::disconnected(const std::string &problem, Clock::time_point now) {
  socket_.close();
  subscribed_ = false;
  retryAt_ = after(now, RetrySeconds);
  // A FlightGear that is not there gives the same problem every second: say it once.
  if (problem != lastProblem_)
    note(addressText_ + ": " + problem + "; trying again every second");
  lastProblem_ = problem;
}

void FlightGearBridge::subscribe() {
  for (const std::string &property : asked_)
    if (property != VersionProperty)
      socket_.send(R"({"command":"addListener","node":")" + property + "\"}");
  subscribed_ = true;
}

void FlightGearBridge::readAll() {
  // FlightGear answers a read of a property it lacks with nothing, and
  // answers reads in order: the version, which it always has, comes last.
  for (const std::string &property : asked_)
    if (property != VersionProperty)
      socket_.send(R"({"command":"get","node":")" + property + "\"}");
  socket_.send(R"({"command":"get","node":")" + std::string(VersionProperty) + "\"}");
}

void FlightGearBridge::snapshotTaken(Clock::time_point now) {
  snapshotPending_ = false;
  loadingSince_ = {};
  std::string aircraft;
  if (const auto it = properties_.find(AircraftProperty); it != properties_.end())
    aircraft = it->second.text;
  double seconds = 0;
  if (const auto it = properties_.find(HeartbeatProperty); it != properties_.end())
    seconds = it->second.number;
  // The same flight goes on after a reconnection: its aircraft, its clock
  // not gone back.
  const bool fresh = flights_ == 0 || aircraft != flightAircraft_ || seconds < flightSeconds_;
  // One the next exchange has not given yet stays new.
  flightTaken_ = flightTaken_ || fresh;
  if (fresh) {
    ++flights_;
    forgetShown();
    if (flights_ > 1)
      note("FlightGear started another flight" +
           (aircraft.empty() ? std::string() : " (aircraft " + aircraft + ")"));
  }
  flightAircraft_ = aircraft;
  flightSeconds_ = seconds;
  lastRead_ = now;
  nameUnpublished();
  // FlightGear has the setting only when its command line gave it.
  const auto interval = properties_.find(ListenerIntervalProperty);
  const bool drops = interval == properties_.end() || !(interval->second.number <= 0);
  if (drops && !listenerDrops_)
    note("FlightGear's property listener sends at most every 0.05 s and never sends a change "
         "made in the frames between: such a change shows here up to " +
         formatNumber(RefreshSeconds) + " s late, at the next full read. Start FlightGear with " +
         std::string(ListenerEveryFrameOption) + " (docs/flightgear.md)");
  listenerDrops_ = drops;
}

void FlightGearBridge::nameUnpublished() {
  if (!lacksNamedFor_.insert(flightAircraft_).second)
    return;
  const PropertyLookup lookup = [this](std::string_view property) -> const PropertyValue * {
    const auto it = properties_.find(canonicalPath(property));
    return it == properties_.end() ? nullptr : &it->second;
  };
  std::string properties, sides;
  for (const PropertyLink &link : propertyLinks()) {
    if (fromFlightGear(link, lookup, 0) || lookup(link.properties[0]))
      continue;
    properties += (properties.empty() ? "" : ", ") + canonicalPath(link.properties[0]);
    sides += (sides.empty() ? "" : ", ") + hostSideLabel(link.host);
  }
  if (properties.empty())
    return;
  note("the aircraft" + (flightAircraft_.empty() ? std::string() : " " + flightAircraft_) +
       " does not publish " + properties + ": " + sides + " keep the emulator's values");
}

void FlightGearBridge::refuse(std::string problem) {
  ++refusals_;
  constexpr int Shown = 5;
  if (refusals_ <= Shown)
    note("refused an answer: " + problem + "; it changes nothing");
  if (refusals_ == Shown)
    note("more refused answers from this connection are not shown");
}

void FlightGearBridge::receive(std::string_view message, Clock::time_point now) {
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(message);
  } catch (const nlohmann::json::out_of_range &) { // a number no double holds, as 1e999
    return refuse("a number out of range: " + shown(message));
  } catch (const nlohmann::json::exception &) {
    return refuse("not JSON: " + shown(message));
  }
  if (!json.is_object())
    return refuse("not a JSON object: " + shown(message));
  const auto path = json.find("path");
  if (path == json.end() || !path->is_string() || path->get_ref<const std::string &>().size() >
                                                       MaxPathBytes)
    return refuse("no property path: " + shown(message));
  const std::string name = canonicalPath(path->get_ref<const std::string &>());
  if (!asked_.contains(name))
    return refuse("a property not asked for: " + shown(name));
  lastMessage_ = now;
  lastMessageWall_ = std::chrono::system_clock::now();
  everAnswered_ = true;
  lastProblem_.clear();
  if (name == VersionProperty) {
    if (!snapshotPending_)
      return;
    // A flight still loading is read again until it has loaded.
    if (const auto loaded = properties_.find(LoadedProperty);
        loaded != properties_.end() && loaded->second.number != 0)
      snapshotTaken(now);
    else
      loadingSince_ = loadingSince_ == Clock::time_point{} ? now : loadingSince_;
    return;
  }
  const auto value = json.find("value");
  if (value == json.end())
    return; // a node without a value: the aircraft does not have it
  PropertyValue property;
  if (value->is_boolean())
    property.number = value->get<bool>() ? 1 : 0;
  else if (value->is_number()) {
    property.number = value->get<double>();
    if (!std::isfinite(property.number))
      return refuse(name + " is no finite number");
  } else if (value->is_string()) {
    const auto &text = value->get_ref<const std::string &>();
    if (text.size() > MaxTextBytes)
      return refuse(name + " holds a text longer than " + std::to_string(MaxTextBytes) +
                    " bytes");
    property.text = text;
    property.isText = true;
    // FlightGear sends the values of untyped nodes as text.
    const auto parsed = parseNumber(text);
    property.number = parsed ? *parsed : std::nan("");
  } else
    return refuse(name + " holds neither a number, a truth value nor a text");
  // Another flight within the connection: its simulated time starts again,
  // or another aircraft loads. Its whole state is read before any line.
  const bool restarted =
      (name == HeartbeatProperty && flights_ > 0 && property.number < flightSeconds_) ||
      (name == AircraftProperty && flights_ > 0 && property.text != flightAircraft_);
  if (name == HeartbeatProperty && !snapshotPending_ && !restarted)
    flightSeconds_ = property.number;
  properties_.insert_or_assign(name, std::move(property));
  if (restarted && !snapshotPending_) {
    const PropertyValue heartbeat = properties_[std::string(HeartbeatProperty)];
    const PropertyValue aircraft = properties_[std::string(AircraftProperty)];
    properties_.clear();
    properties_.emplace(HeartbeatProperty, heartbeat);
    properties_.emplace(AircraftProperty, aircraft);
    snapshotPending_ = true;
    snapshotAskedAt_ = now;
    readAll();
  }
}

void FlightGearBridge::poll(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (!enabled_)
    return;
  if (socket_.state() == WebSocketClient::State::Closed && now >= retryAt_)
    connect(now);
  if (socket_.state() == WebSocketClient::State::Closed)
    return;
  if (auto problem = socket_.poll())
    return disconnected(*problem, now);
  if (socket_.state() != WebSocketClient::State::Open) {
    if (now - openedAt_ > Seconds(ReconnectSeconds))
      disconnected("no WebSocket answer within " + formatNumber(ReconnectSeconds) + " s", now);
    return;
  }
  if (!subscribed_) {
    subscribe();
    lastMessage_ = now;
    lastMessageWall_ = std::chrono::system_clock::now();
    note("connected to " + addressText_);
    snapshotPending_ = true;
    snapshotAskedAt_ = now;
    readAll();
    lastRead_ = now;
  }
  // FlightGear pushes a listened property when it changes, but not a
  // change made between two of its pushes and undone before the next, nor
  // a first value to a listener added after another client's: every
  // property is read afresh as well, each RefreshSeconds.
  if (!snapshotPending_ && now - lastRead_ >= Seconds(RefreshSeconds)) {
    readAll();
    lastRead_ = now;
  }
  while (auto message = socket_.nextMessage())
    receive(*message, now);
  if (now - lastMessage_ > Seconds(NoAnswerSeconds + ReconnectSeconds))
    return disconnected("no answer for " + formatNumber(NoAnswerSeconds + ReconnectSeconds) + " s",
                        now);
  if (snapshotPending_ && loadingSince_ != Clock::time_point{} &&
      now - lastRead_ >= Seconds(RefreshSeconds)) {
    readAll();
    lastRead_ = now;
    snapshotAskedAt_ = now;
  }
  // A server that answers reads but never the version is taken as it is.
  if (snapshotPending_ && loadingSince_ == Clock::time_point{} &&
      now - snapshotAskedAt_ > Seconds(PublishSeconds) && everAnswered_)
    snapshotTaken(now);
  if (auto problem = socket_.flush())
    disconnected(*problem, now);
}

std::string FlightGearBridge::exchange(const Host &host, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  newFlight_ = false;
  if (!enabled_ || socket_.state() != WebSocketClient::State::Open || !subscribed_ ||
      snapshotPending_)
    return {};
  newFlight_ = std::exchange(flightTaken_, false);
  std::string lines = syncLinks(host, now);
  // Korvane's changes go out now, not at the next poll.
  if (auto problem = socket_.flush())
    disconnected(*problem, now);
  return lines;
}

std::string FlightGearBridge::syncLinks(const Host &host, Clock::time_point now) {
  const PropertyLookup lookup = [this](std::string_view property) -> const PropertyValue * {
    const auto it = properties_.find(canonicalPath(property));
    return it == properties_.end() ? nullptr : &it->second;
  };
  const double dmeSwap = host.variables().named("SW_DME_SWAP").value_or(0);
  std::string lines;
  const bool searching = dmeSearching(lookup, now);
  const auto links = propertyLinks();
  for (size_t i = 0; i < links.size(); ++i) {
    const PropertyLink &link = links[i];
    LinkState &state = links_[i];
    const double current = hostValue(link, host);
    if (state.shown && current != *state.shown) {
      // Korvane set it: FlightGear takes it, or the row is FlightGear's alone.
      const auto writes = toFlightGear(link, current);
      for (const PropertyWrite &write : writes)
        socket_.send(R"({"command":"set","node":")" + canonicalPath(write.property) +
                     R"(","value":)" + write.json + "}");
      if (!writes.empty()) {
        state.pending = current;
        state.pendingUntil = after(now, HoldSeconds);
        state.shown = current;
      } else
        state.shown.reset();
    }
    auto value = fromFlightGear(link, lookup, dmeSwap);
    const bool dme =
        link.rule == Rule::DmeDistance || link.rule == Rule::DmeSpeed || link.rule == Rule::DmeTime;
    if (dme && value && searching)
      value = link.rule == Rule::DmeSpeed ? 0 : -1; // no reading yet: dashes
    if (link.rule == Rule::Marker && value) {
      // FlightGear flashes the lamp: a marker stays lit while seen lit lately.
      state.markerLit[static_cast<size_t>(*value)] = now;
      double held = 0;
      for (size_t marker = 1; marker < 4; ++marker)
        if (state.markerLit[marker] != Clock::time_point{} &&
            now - state.markerLit[marker] <= Seconds(MarkerHoldSeconds))
          held = static_cast<double>(marker);
      value = held;
    }
    if (!value) {
      if (const PropertyValue *given = lookup(link.properties[0]);
          given && inputsArrived(link, lookup)) {
        // FlightGear sent a value no host variable of the row can hold.
        const std::string text = given->isText ? given->text : formatNumber(given->number);
        if (text != state.refused) {
          state.refused = text;
          refuse(canonicalPath(link.properties[0]) + " = " + shown(text) + " is no value " +
                 hostSideLabel(link.host) + " can take");
        }
        continue;
      }
      continue;
    }
    if (state.pending) {
      if (*value != *state.pending && now < state.pendingUntil)
        continue; // FlightGear has not taken Korvane's value yet
      state.pending.reset();
    }
    if (!state.shown || *value != *state.shown) {
      lines += scenarioLines(link, *value);
      state.shown = value;
    }
  }
  return lines;
}

bool FlightGearBridge::dmeSearching(const PropertyLookup &lookup, Clock::time_point now) {
  if (const PropertyValue *inRange = lookup(DmeInRangeProperty)) {
    const bool locked = inRange->number != 0;
    if (locked && dmeSeenUnlocked_ && !dmeLocked_)
      dmeSearchUntil_ = after(now, DmeSearchSeconds);
    dmeSeenUnlocked_ |= !locked;
    dmeLocked_ = locked;
  }
  return now < dmeSearchUntil_;
}

FlightGearStatus FlightGearBridge::status(Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  FlightGearStatus status;
  using enum FlightGearStatus::Connection;
  const PropertyLookup find = [this](std::string_view property) -> const PropertyValue * {
    const auto it = properties_.find(canonicalPath(property));
    return it == properties_.end() ? nullptr : &it->second;
  };
  if (const PropertyValue *aircraft = find(AircraftProperty))
    status.aircraft = aircraft->text;
  const PropertyValue *swap = find(DmeSourceProperty);
  const size_t receiver = swap && swap->text.find("nav[1]") != std::string::npos ? 1 : 0;
  if (const PropertyValue *ident = find(NavIdentProperties[receiver]))
    status.navIdent = ident->text;
  // The distance as the DME's row takes it: none out of range, nor one it refuses.
  for (const PropertyLink &link : propertyLinks())
    if (link.rule == Rule::DmeDistance && link.receiver == static_cast<int>(receiver))
      if (const auto nm = fromFlightGear(link, find, static_cast<double>(receiver));
          nm && *nm >= 0 && now >= dmeSearchUntil_)
        status.dmeNm = *nm;
  if (!enabled_) {
    status.connection = Off;
    status.text = "FlightGear: disconnected from " + addressText_;
  } else if (socket_.state() == WebSocketClient::State::Open &&
             now - lastMessage_ <= Seconds(NoAnswerSeconds)) {
    status.connection = Connected;
    status.text = "FlightGear: connected to " + addressText_;
  } else if (everAnswered_) {
    status.connection = NoAnswer;
    status.text = "FlightGear: no answer since " + clockText(lastMessageWall_);
  } else {
    status.connection = Connecting;
    status.text =
        "FlightGear: no answer yet from " + addressText_ +
        "; is it running? Start it with /usr/games/fgfs --httpd=" + std::to_string(address_.port) +
        " " + std::string(ListenerEveryFrameOption) + " (docs/flightgear.md)";
  }
  if (status.connection == Connected && snapshotPending_ && loadingSince_ != Clock::time_point{})
    status.text += ", waiting for its flight to load";
  if (status.connection != Connected || snapshotPending_ || flights_ == 0)
    return status;
  if (const PropertyValue *bus = find(AvionicsBusProperty);
      bus && std::isfinite(bus->number) && bus->number < MinAvionicsVolts) {
    const PowerSwitches *switches = powerSwitchesOf(status.aircraft);
    status.notices.push_back(
        "the panel is dark: FlightGear's avionics bus has " +
        formatNumber(std::round(bus->number * 10) / 10) + " V" +
        (switches ? "; the " + status.aircraft + " loads with its " + std::string(switches->what) +
                        " off"
                  : "; switch the aircraft's battery and avionics on in FlightGear"));
    if (switches)
      status.switchOn = switches->what;
  }
  if (listenerDrops_)
    status.notices.push_back("FlightGear's listener drops changes, which show here up to " +
                             formatNumber(RefreshSeconds) + " s late: start it with " +
                             std::string(ListenerEveryFrameOption));
  return status;
}

} // namespace korvane
