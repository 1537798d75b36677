// The bridge against a stand-in FlightGear on loopback: values in, Korvane's
// changes out, properties the aircraft lacks, hostile answers, a FlightGear
// that stops answering and comes back.
#include "emulator/flightgear/bridge.h"
#include "tests/flightgear/fake_flightgear.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace korvane {
namespace {

using Clock = FlightGearBridge::Clock;
using namespace std::chrono_literals;

constexpr const char *Com1 = "/instrumentation/comm/frequencies/selected-mhz";
constexpr const char *Nav1 = "/instrumentation/nav/frequencies/selected-mhz";
constexpr const char *Heartbeat = "/sim/time/elapsed-sec";
constexpr const char *Aircraft = "/sim/aircraft";

struct BridgeTest : ::testing::Test {
  void SetUp() override {
    auto created = Host::create(KORVANE_TEST_MODULE_PATH);
    ASSERT_TRUE(created) << created.error().text;
    host = std::move(*created);
  }
  void connectTo(FakeFlightGear &fg) {
    auto created = FlightGearBridge::create("127.0.0.1:" + std::to_string(fg.port()));
    ASSERT_TRUE(created) << created.error();
    bridge = std::move(*created);
  }
  // Exchanges (applying the lines as a session does) until `done` holds,
  // for at most `limit`; the lines given.
  template <typename F>
  std::string exchangeUntil(F done, Clock::duration offset = {}, Clock::duration limit = 5s) {
    std::string all;
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      const std::string lines = talk(Clock::now() + offset);
      last = lines;
      apply(lines);
      all += lines;
      for (auto &line : bridge->takeLog())
        log.push_back(line);
      if (done())
        break;
      std::this_thread::sleep_for(2ms);
    }
    return all;
  }
  // One cycle's talk with FlightGear, as a session has it.
  std::string talk(Clock::time_point now) {
    bridge->poll(now);
    return bridge->exchange(*host, now);
  }
  void apply(const std::string &lines) {
    size_t at = 0;
    while (at < lines.size()) {
      const size_t end = lines.find('\n', at);
      const std::string line = lines.substr(at, end - at);
      at = end + 1;
      std::istringstream words(line);
      std::string kind, name;
      words >> kind >> name;
      std::string rest;
      std::getline(words, rest);
      rest = std::string(trimBlanks(rest));
      if (kind == "var")
        ASSERT_TRUE(host->variables().set(std::stoi(name), std::stod(rest, nullptr)));
      else if (kind == "lvar")
        host->variables().setNamed(name, std::stod(rest));
      else if (kind == "failure")
        host->setFailure(std::stoi(name), rest == "on");
    }
  }
  double var(int32_t id) const { return *host->variables().value(id); }
  bool logged(std::string_view text) const {
    for (const auto &line : log)
      if (line.find(text) != std::string::npos)
        return true;
    return false;
  }
  std::unique_ptr<Host> host;
  std::unique_ptr<FlightGearBridge> bridge;
  std::vector<std::string> log;
  std::string last; // what the last exchange gave
};

TEST_F(BridgeTest, FlightGearsValuesReachTheHostAndItsPushesFollow) {
  FakeFlightGear fg;
  fg.set(Com1, "118.3");
  fg.set(Heartbeat, "1");
  connectTo(fg);
  exchangeUntil([&] { return var(23) == 0x1830; });
  EXPECT_EQ(var(23), 0x1830);
  fg.set(Com1, "121.5");
  exchangeUntil([&] { return var(23) == 0x2150; });
  EXPECT_EQ(var(23), 0x2150);
  EXPECT_TRUE(logged("connected to 127.0.0.1:" + std::to_string(fg.port())));
  EXPECT_EQ(bridge->status(Clock::now()).connection, FlightGearStatus::Connection::Connected);
}

TEST_F(BridgeTest, AKorvaneKnobTunesFlightGearAndIsHeldUntilFlightGearTakesIt) {
  FakeFlightGear fg;
  fg.set(Nav1, "115.8");
  connectTo(fg);
  exchangeUntil([&] { return var(24) == 0x1580; });
  ASSERT_EQ(var(24), 0x1580);
  fg.silence(true); // FlightGear slow to answer: Korvane's value holds meanwhile
  ASSERT_TRUE(host->variables().set(24, 0x1585));
  const std::string lines = exchangeUntil([] { return false; }, {}, 500ms);
  EXPECT_EQ(lines.find("var 24"), std::string::npos) << lines;
  EXPECT_EQ(var(24), 0x1585);
  fg.silence(false);
  ASSERT_TRUE(host->variables().set(24, 0x1590));
  exchangeUntil([&] {
    for (const auto &command : fg.commands())
      if (command.find(R"("node":"/instrumentation/nav/frequencies/selected-mhz","value":115.9)") !=
          std::string::npos)
        return true;
    return false;
  });
  const std::string after = exchangeUntil([] { return false; }, {}, 500ms);
  EXPECT_EQ(var(24), 0x1590) << after;
}

TEST_F(BridgeTest, ValuesFlightGearDoesNotPushAreReadAnyway) {
  FakeFlightGear fg;
  fg.stopPushing();
  fg.set(Com1, "118.3");
  connectTo(fg);
  exchangeUntil([&] { return var(23) == 0x1830; });
  EXPECT_EQ(var(23), 0x1830);
  fg.set(Com1, "119.1"); // a change FlightGear does not push
  exchangeUntil([&] { return var(23) == 0x1910; }, {}, 2s);
  EXPECT_EQ(var(23), 0x1910);
}

TEST_F(BridgeTest, An833ChannelShowsTheNearestAndIsNeverWrittenBack) {
  FakeFlightGear fg;
  fg.set("/instrumentation/comm[1]/frequencies/selected-mhz", "121.0166");
  connectTo(fg);
  exchangeUntil([&] { return var(870) == 0x2102; });
  EXPECT_EQ(var(870), 0x2102);
  exchangeUntil([] { return false; }, {}, 500ms);
  for (const auto &command : fg.commands())
    EXPECT_EQ(command.find("\"set\""), std::string::npos) << command;
}

TEST_F(BridgeTest, WhatEachAircraftLacksIsNamedOnceAndItsVariablesKept) {
  FakeFlightGear fg;
  fg.set(Heartbeat, "1");
  fg.set(Aircraft, "\"c172p\"");
  fg.set(Com1, "118.3");
  connectTo(fg);
  const double before = var(386);
  exchangeUntil([&] { return logged("does not publish"); });
  EXPECT_EQ(var(386), before);
  // Time runs on, FlightGear answering: nothing more is said of the c172p.
  for (int i = 0; i < 10; ++i) {
    fg.set(Heartbeat, std::to_string(2 + i));
    exchangeUntil([] { return false; }, {}, 30ms);
  }
  // FlightGear loads another aircraft, which has fuel but no COM1.
  fg.erase(Com1);
  fg.set("/consumables/fuel/total-fuel-gal_us", "20");
  fg.set(Aircraft, "\"ufo\"");
  exchangeUntil([&] { return logged("aircraft ufo does not publish"); });
  std::vector<std::string> named;
  for (const auto &line : log)
    if (line.find("does not publish") != std::string::npos)
      named.push_back(line);
  ASSERT_EQ(named.size(), 2u);
  EXPECT_NE(named[0].find("the aircraft c172p does not publish "), std::string::npos) << named[0];
  EXPECT_NE(named[0].find("/consumables/fuel/total-fuel-gal_us"), std::string::npos);
  EXPECT_NE(named[0].find("var 386"), std::string::npos);
  EXPECT_EQ(named[0].find(Com1), std::string::npos);
  EXPECT_EQ(named[1].find("/consumables/fuel/total-fuel-gal_us"), std::string::npos) << named[1];
  EXPECT_NE(named[1].find("keep the emulator's values"), std::string::npos);
  EXPECT_EQ(var(386), 20);
}

TEST_F(BridgeTest, AFlightStillLoadingIsWaitedFor) {
  // FlightGear answers while it loads, its tanks not yet filled: the
  // gauges wait for the loaded flight.
  FakeFlightGear fg;
  fg.set("/sim/fdm-initialized", "false");
  fg.set("/consumables/fuel/total-fuel-gal_us", "0");
  connectTo(fg);
  const std::string early = exchangeUntil([] { return false; }, {}, 600ms);
  EXPECT_EQ(early, "");
  EXPECT_FALSE(bridge->everHadValues());
  EXPECT_NE(bridge->status(Clock::now()).text.find("waiting for its flight to load"),
            std::string::npos);
  fg.set("/consumables/fuel/total-fuel-gal_us", "10.75");
  fg.set("/sim/fdm-initialized", "true");
  std::string first;
  exchangeUntil([&] {
    first = last;
    return bridge->newFlight();
  });
  EXPECT_NE(first.find("var 386 10.75\n"), std::string::npos) << first;
  EXPECT_EQ(first.find("var 386 0\n"), std::string::npos) << first;
}

TEST_F(BridgeTest, TheGaugesStartFromFlightGearsWholeStateOnceForEachFlight) {
  // What arrives first comes in one piece, as a new flight; a reconnection
  // to the same flight is none, a FlightGear started again is another.
  auto fg = std::make_unique<FakeFlightGear>();
  const uint16_t port = fg->port();
  fg->set(Heartbeat, "100");
  fg->set(Aircraft, "\"c172p\"");
  fg->set(Com1, "118.3");
  fg->set("/consumables/fuel/total-fuel-gal_us", "10.75");
  connectTo(*fg);
  std::string first;
  bool firstIsNew = false;
  exchangeUntil([&] {
    first = last;
    firstIsNew = bridge->newFlight();
    return !last.empty();
  });
  EXPECT_TRUE(firstIsNew);
  EXPECT_NE(first.find("var 23 0x1830\n"), std::string::npos) << first;
  EXPECT_NE(first.find("var 386 10.75\n"), std::string::npos) << first;
  EXPECT_TRUE(bridge->everHadValues());

  const auto reconnect = [&](const char *seconds, const char *com1, double bcd) {
    fg.reset();
    exchangeUntil([&] { return logged("trying again"); });
    log.clear();
    fg = std::make_unique<FakeFlightGear>(port);
    fg->set(Heartbeat, seconds);
    fg->set(Aircraft, "\"c172p\"");
    fg->set(Com1, com1);
    bool isNew = false;
    exchangeUntil([&] {
      isNew = bridge->newFlight();
      return var(23) == bcd;
    });
    EXPECT_EQ(var(23), bcd);
    return isNew;
  };
  EXPECT_FALSE(reconnect("130", "121.5", 0x2150)) << "the same flight, on";
  EXPECT_FALSE(logged("another flight"));
  EXPECT_TRUE(reconnect("2", "124.75", 0x2475)) << "FlightGear started again";
  EXPECT_TRUE(logged("FlightGear started another flight (aircraft c172p)"));
}

TEST_F(BridgeTest, ADarkPanelSaysWhyAndTheKnownSwitchesTurnItOn) {
  struct Case {
    std::string aircraft, volts, switchOn;
    bool dark;
  };
  const Case cases[] = {
      {"c172p", "0", "battery, alternator and avionics", true},
      {"c172p", "24.6", "", false},
      {"ufo", "0", "", true}, // switches not known: FlightGear's own to turn
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.aircraft + " at " + c.volts + " V");
    FakeFlightGear fg;
    fg.set(Heartbeat, "1");
    fg.set(Aircraft, "\"" + c.aircraft + "\"");
    fg.set("/systems/electrical/outputs/nav", c.volts);
    connectTo(fg);
    exchangeUntil([&] { return bridge->everHadValues(); });
    const FlightGearStatus status = bridge->status(Clock::now());
    ASSERT_EQ(status.connection, FlightGearStatus::Connection::Connected);
    EXPECT_EQ(status.switchOn, c.switchOn);
    const bool dark = !status.notices.empty() &&
                      status.notices[0].starts_with("the panel is dark: FlightGear's avionics bus "
                                                    "has " +
                                                    c.volts + " V");
    EXPECT_EQ(dark, c.dark) << (status.notices.empty() ? "" : status.notices[0]);
    const auto problem = bridge->switchOn();
    EXPECT_EQ(problem.has_value(), c.aircraft == "ufo") << problem.value_or("");
    if (problem)
      continue;
    const auto sent = [&] { return fg.commands(); };
    exchangeUntil([&] { return sent().back().find("master-avionics") != std::string::npos; });
    for (const char *sw : {"master-bat", "master-alt", "master-avionics"}) {
      const std::string set = std::string(R"({"command":"set","node":"/controls/switches/)") + sw +
                              R"(","value":true})";
      const auto commands = sent();
      EXPECT_NE(std::ranges::find(commands, set), commands.end()) << set;
    }
  }
}

TEST_F(BridgeTest, AListenerThatDropsChangesIsNamedOnConnecting) {
  for (const char *interval : {"", "0.05", "0"}) {
    SCOPED_TRACE(interval);
    FakeFlightGear fg;
    fg.set(Heartbeat, "1");
    if (*interval)
      fg.set("/sim/http/property-websocket/update-interval-secs", interval);
    connectTo(fg);
    log.clear();
    exchangeUntil([&] { return bridge->everHadValues(); });
    const bool drops = std::string_view(interval) != "0";
    EXPECT_EQ(logged("Start FlightGear with "
                     "--prop:/sim/http/property-websocket/update-interval-secs=0"),
              drops);
    const auto notices = bridge->status(Clock::now()).notices;
    EXPECT_EQ(notices.size(), drops ? 1u : 0u);
  }
}

TEST_F(BridgeTest, ADmeThatFindsItsStationShowsNoReadingWhileItSearches) {
  // FlightGear's speed spikes as its DME locks on; a real DME shows dashes.
  FakeFlightGear fg;
  const char *dme = "/instrumentation/dme/indicated-distance-nm";
  const char *speed = "/instrumentation/dme/indicated-ground-speed-kt";
  const char *inRange = "/instrumentation/dme/in-range";
  fg.set(dme, "0");
  fg.set(speed, "0");
  fg.set(inRange, "false");
  connectTo(fg);
  exchangeUntil([&] { return bridge->everHadValues(); });
  EXPECT_EQ(var(31), -1);
  fg.set(dme, "12.5");
  fg.set(speed, "3000");
  fg.set(inRange, "true");
  const auto start = Clock::now();
  exchangeUntil([] { return false; }, {}, 300ms);
  EXPECT_EQ(var(31), -1) << "searching";
  EXPECT_EQ(var(32), 0) << "searching";
  EXPECT_FALSE(bridge->status(Clock::now()).dmeNm.has_value());
  fg.set(speed, "120");
  const auto searched =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(DmeSearchSeconds)) -
      (Clock::now() - start) + 100ms;
  exchangeUntil([&] { return var(32) == 120; }, searched, 2s);
  EXPECT_EQ(var(31), 12.5);
  EXPECT_EQ(var(32), 120);
}

TEST_F(BridgeTest, NothingOnThePortSaysHowToStartFlightGear) {
  uint16_t port;
  {
    FakeFlightGear gone; // a port that was free, and is again
    port = gone.port();
  }
  auto created = FlightGearBridge::create(std::to_string(port));
  ASSERT_TRUE(created) << created.error();
  bridge = std::move(*created);
  exchangeUntil([] { return false; }, {}, 300ms);
  EXPECT_FALSE(bridge->everHadValues());
  const FlightGearStatus status = bridge->status(Clock::now());
  EXPECT_EQ(status.connection, FlightGearStatus::Connection::Connecting);
  EXPECT_NE(status.text.find(
                "is it running? Start it with /usr/games/fgfs --httpd=" + std::to_string(port) +
                " --prop:/sim/http/property-websocket/update-interval-secs=0"),
            std::string::npos)
      << status.text;
}

TEST_F(BridgeTest, HostileAnswersAreRefusedAndChangeNothing) {
  struct Case {
    std::string name, bytes;
    bool disconnects;
  };
  const Case cases[] = {
      {"not JSON", FakeFlightGear::frame("{\"path\":"), false},
      {"no path", FakeFlightGear::frame(R"({"value":121.5})"), false},
      {"not asked for", FakeFlightGear::frame(R"({"path":"/sim/evil","value":1})"), false},
      {"no finite number", FakeFlightGear::frame(std::string(R"({"path":")") + Com1 +
                                                 R"(","value":1e999})"),
       false},
      {"out of the band", "", false}, // COM1 on 9000 MHz, pushed and read

      {"huge", FakeFlightGear::frame(std::string(70000, 'x')), true},
      {"masked", std::string("\x81\x81\x01\x02\x03\x04x", 7), true},
      {"unknown kind", std::string("\x83\x00", 2), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeFlightGear fg;
    fg.set(Com1, "118.3");
    connectTo(fg);
    log.clear();
    ASSERT_TRUE(host->variables().set(23, 0x2000));
    exchangeUntil([&] { return var(23) == 0x1830; });
    if (c.bytes.empty())
      fg.set(Com1, "9000");
    else
      fg.sendRaw(c.bytes);
    exchangeUntil([&] { return logged(c.disconnects ? "trying again" : "refused"); });
    EXPECT_TRUE(logged(c.disconnects ? "trying again" : "refused")) << c.name;
    EXPECT_EQ(var(23), 0x1830);
  }
}

// A FlightGear that floods the bridge or reads nothing it sends: the cycles
// go on (each poll reads a bounded part), the connection ends for what the
// peer does, and once the peer is sound its values come again.
TEST_F(BridgeTest, HostilePeersHoldUpNoCycleAndTheBridgeRecovers) {
  struct Case {
    const char *name;
    std::string flood;  // frames sent without pause
    bool deaf;          // reads nothing the bridge sends
    std::string reason; // logged as the connection ends
  };
  const std::string flooding = "the server sends without pause";
  const Case cases[] = {
      {"empty text frames", std::string("\x81\x00", 2), false, flooding},
      {"pings", std::string("\x89\x00", 2), false, flooding},
      {"pings, reading nothing", std::string("\x89\x00", 2), true, flooding},
      {"reading nothing", "", true, "the server does not read what is sent"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeFlightGear fg;
    fg.set(Com1, "118.3");
    fg.set(Heartbeat, "1");
    connectTo(fg);
    log.clear();
    ASSERT_TRUE(host->variables().set(23, 0x2000));
    exchangeUntil([&] { return var(23) == 0x1830; });
    ASSERT_EQ(var(23), 0x1830);
    fg.flood(c.flood);
    fg.deafen(c.deaf);
    // Rounds of a cycle's simulated time (a re-read every fifth), the
    // heartbeat pushed each: what ends the connection is the peer's flood
    // or deafness, not silence (a flood fills FloodPolls rounds before
    // silence would count). Where no flood holds it up, each round waits
    // for the heartbeat, however busy the machine.
    auto now = Clock::now();
    int round = 0;
    for (; round < 10000 && !logged(c.reason); ++round) {
      fg.set(Heartbeat, std::to_string(2 + round));
      now += 50ms;
      apply(talk(now));
      std::this_thread::sleep_for(1ms); // for the peer to send on
      for (int wait = 0; wait < 1000 && c.flood.empty() &&
                         bridge->status(now).connection != FlightGearStatus::Connection::Connected;
           ++wait) {
        std::this_thread::sleep_for(1ms);
        bridge->poll(now);
      }
      for (auto &line : bridge->takeLog())
        log.push_back(line);
    }
    EXPECT_TRUE(logged(c.reason)) << "after " << round << " rounds";
    fg.flood("");
    fg.deafen(false);
    fg.set(Com1, "121.5");
    exchangeUntil([&] { return var(23) == 0x2150; }, now - Clock::now() + 2s);
    EXPECT_EQ(var(23), 0x2150);
  }
}

TEST_F(BridgeTest, AFlightGearThatStopsShowsNoAnswerAndReconnectsWhenBack) {
  auto fg = std::make_unique<FakeFlightGear>();
  const uint16_t port = fg->port();
  fg->set(Com1, "118.3");
  connectTo(*fg);
  exchangeUntil([&] { return var(23) == 0x1830; });
  fg->silence(true);
  // What FlightGear sent before it fell silent is read first, at the time it came.
  exchangeUntil([] { return false; }, {}, 500ms);
  const auto later = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(NoAnswerSeconds + 0.1));
  talk(Clock::now() + later);
  const FlightGearStatus silent = bridge->status(Clock::now() + later);
  EXPECT_EQ(silent.connection, FlightGearStatus::Connection::NoAnswer);
  EXPECT_TRUE(silent.text.starts_with("FlightGear: no answer since ")) << silent.text;

  fg.reset(); // FlightGear ends
  exchangeUntil([&] { return logged("trying again"); });
  EXPECT_NE(bridge->status(Clock::now()).connection, FlightGearStatus::Connection::Connected);
  FakeFlightGear back(port);
  back.set(Com1, "124.75");
  exchangeUntil([&] { return var(23) == 0x2475; });
  EXPECT_EQ(var(23), 0x2475);
  EXPECT_EQ(bridge->status(Clock::now()).connection, FlightGearStatus::Connection::Connected);
}

TEST_F(BridgeTest, AFlashingMarkerIsSteadyAndGoesOutWhenPassed) {
  FakeFlightGear fg;
  const char *outer = "/instrumentation/marker-beacon/outer";
  fg.set(outer, "true");
  connectTo(fg);
  const auto start = Clock::now();
  exchangeUntil([&] { return var(354) == 1; });
  ASSERT_EQ(var(354), 1);
  for (int flash = 0; flash < 6; ++flash) {
    fg.set(outer, flash % 2 ? "true" : "false");
    std::this_thread::sleep_for(20ms);
    apply(talk(start + flash * 250ms));
    EXPECT_EQ(var(354), 1) << flash;
  }
  fg.set(outer, "false");
  std::this_thread::sleep_for(20ms);
  exchangeUntil([&] { return var(354) == 0; }, std::chrono::seconds(3));
  EXPECT_EQ(var(354), 0);
}

TEST_F(BridgeTest, ARefusedAnswerSaysWhatIsWrongWithIt) {
  const struct {
    std::string message, reason;
  } cases[] = {
      {"{\"path\":", "not JSON: {\"path\":"},
      {"[1]", "not a JSON object: [1]"},
      {std::string(R"({"path":")") + Com1 + R"(","value":1e999})",
       "a number out of range: {\"path\""},
      {std::string(R"({"path":")") + Com1 + R"(","value":-1e400})", "a number out of range"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    FakeFlightGear fg;
    fg.set(Com1, "118.3");
    connectTo(fg);
    log.clear();
    ASSERT_TRUE(host->variables().set(23, 0x2000));
    exchangeUntil([&] { return var(23) == 0x1830; }); // connected and pushed to
    fg.sendRaw(FakeFlightGear::frame(c.message));
    exchangeUntil([&] { return logged("refused"); });
    std::string all;
    for (const auto &line : log)
      all += line + "\n";
    EXPECT_TRUE(logged("refused an answer: " + c.reason)) << all;
  }
}

// The page's DME distance is the one the host's DME takes: none out of
// range, and none for a distance the bridge refuses (never NaN).
TEST_F(BridgeTest, TheStatusGivesTheDistanceTheDmeTakesOrNone) {
  struct Case {
    const char *distance, *inRange; // as JSON
    std::optional<double> nm;
  };
  const Case cases[] = {
      {"12.3456", "true", 12.346},     {"\"7.5\"", "true", 7.5},
      {"12.5", "false", std::nullopt}, {"\"far\"", "true", std::nullopt},
      {"-3", "true", std::nullopt},    {"1e6", "true", std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.distance);
    FakeFlightGear fg;
    fg.set(std::string(DmeDistanceProperty), c.distance);
    fg.set(std::string(DmeInRangeProperty), c.inRange);
    connectTo(fg);
    log.clear();
    ASSERT_TRUE(host->variables().set(31, 5555));
    exchangeUntil([&] { return var(31) != 5555 || logged("dme/indicated-distance-nm = "); });
    EXPECT_EQ(bridge->status(Clock::now()).dmeNm, c.nm);
  }
}

TEST(FlightGearAddress, OnlyAnAddressGivenIsTaken) {
  struct Case {
    std::string_view url, address; // empty: refused
  };
  const Case cases[] = {
      {"5500", "127.0.0.1:5500"},
      {"ws://127.0.0.1:5500/", "127.0.0.1:5500"},
      {"http://localhost:5401", "127.0.0.1:5401"},
      {"LOCALHOST:5500", "127.0.0.1:5500"}, // a host name and a scheme have no case
      {"WS://LocalHost:5500", "127.0.0.1:5500"},
      {"192.168.1.20:8080", "192.168.1.20:8080"},
      {"flightgear.example:5500", ""},
      {"127.0.0.1:99999", ""},
      {"127.0.0.1:0", ""},
      {"127.0.0.1:55x", ""},
      {"1.2.3.4.5:1", ""},
      {"256.0.0.1:1", ""},
      {"", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.url));
    const auto bridge = FlightGearBridge::create(c.url);
    ASSERT_EQ(bridge.has_value(), !c.address.empty());
    if (bridge)
      EXPECT_EQ((*bridge)->address(), c.address);
    else
      EXPECT_NE(bridge.error().find("--flightgear"), std::string::npos);
  }
}

} // namespace
} // namespace korvane
