// The WebSocket client against hostile servers (the stand-in FlightGear
// flooding it or reading nothing): what one poll takes, what waits to be
// written and what waits to be taken stay bounded, and a server that does
// not read is disconnected.
#include "emulator/flightgear/websocket_client.h"
#include "tests/flightgear/fake_flightgear.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace korvane {
namespace {

using namespace std::chrono_literals;

// `count` copies of one frame, then a text frame "end" that tells the
// client it has read them all.
std::string burst(const std::string &frame, size_t count) {
  std::string bytes;
  bytes.reserve(frame.size() * count + 8);
  for (size_t i = 0; i < count; ++i)
    bytes += frame;
  return bytes + FakeFlightGear::frame("end");
}

// The client open on the stand-in's WebSocket.
void openOn(WebSocketClient &ws, const FakeFlightGear &fg) {
  ASSERT_FALSE(ws.open({.address = 0x7f000001, .port = fg.port()}, "/PropertyListener"));
  for (int i = 0; i < 5000 && ws.state() != WebSocketClient::State::Open; ++i) {
    ASSERT_FALSE(ws.poll());
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(ws.state(), WebSocketClient::State::Open);
}

TEST(WebSocketClientBounds, HostileServersAreReadAndWrittenWithinBounds) {
  const std::string emptyText("\x81\x00", 2);
  const std::string longPing = FakeFlightGear::frame(std::string(125, 'p'), 0x89);
  struct Case {
    const char *name;
    std::string sent;    // what the server sends at once
    std::string flood;   // frames it sends without pause
    bool deaf;           // the server reads nothing the client sends
    size_t writtenBytes; // what the client sends each poll
    bool takes;          // the caller takes the messages each poll
    size_t messages;     // taken in all, "end" included (with `takes`)
    std::string problem; // the client's, ending the connection; empty: none
  };
  const std::string flooding = "the server sends without pause: " + std::to_string(FloodPolls) +
                               " polls in a row read all they may";
  // The bursts take fewer polls than FloodPolls to read.
  const Case cases[] = {
      {"a burst of empty text frames", burst(emptyText, 20000), "", false, 0, true, 20001, ""},
      {"empty text frames without pause", "", emptyText, false, 0, true, 0, flooding},
      {"pings without pause", "", std::string("\x89\x00", 2), false, 0, true, 0, flooding},
      {"a burst of pings from a server that reads nothing", burst(longPing, 20000), "", true, 0,
       true, 1, ""},
      {"a server that reads nothing", "", "", true, 8192, true, 0,
       "the server does not read what is sent: more than 262144 bytes wait"},
      {"empty text frames the caller does not take", burst(emptyText, 10000), "", false, 0, false,
       0, "the server sent more than 4096 messages at once"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeFlightGear fg;
    WebSocketClient ws;
    openOn(ws, fg);
    if (c.deaf)
      fg.deafen();
    fg.sendRaw(c.sent);
    fg.flood(c.flood);
    size_t taken = 0, busiestPoll = 0, largestUnsent = 0;
    bool ended = false;
    std::optional<std::string> problem;
    for (int poll = 0; poll < 20000 && !ended && !problem; ++poll) {
      if (c.writtenBytes)
        ws.send(std::string(c.writtenBytes, 'x'));
      problem = ws.poll();
      largestUnsent = std::max(largestUnsent, ws.unsent());
      size_t thisPoll = 0;
      while (c.takes) {
        const auto message = ws.nextMessage();
        if (!message)
          break;
        ++thisPoll;
        ended = *message == "end";
      }
      busiestPoll = std::max(busiestPoll, thisPoll);
      taken += thisPoll;
      std::this_thread::sleep_for(1ms); // a cycle's pause, for the server to send on
    }
    EXPECT_LE(busiestPoll, MaxFramesPerPoll);
    EXPECT_LE(largestUnsent, MaxUnsentBytes);
    EXPECT_EQ(problem.value_or(""), c.problem);
    EXPECT_EQ(ws.state() == WebSocketClient::State::Open, c.problem.empty());
    if (c.takes && c.problem.empty()) {
      EXPECT_EQ(taken, c.messages);
    }
  }
}

TEST(WebSocketClientBounds, OfPingsNotYetAnsweredTheLatestGetsItsPong) {
  FakeFlightGear fg;
  WebSocketClient ws;
  openOn(ws, fg);
  std::string pings;
  for (int i = 0; i < 1000; ++i)
    pings += FakeFlightGear::frame("ping " + std::to_string(i), 0x89);
  fg.sendRaw(pings + FakeFlightGear::frame("end"));
  bool ended = false;
  for (int poll = 0; poll < 100000 && !ended; ++poll) {
    ASSERT_FALSE(ws.poll());
    while (auto message = ws.nextMessage())
      ended = *message == "end";
  }
  ASSERT_TRUE(ended);
  std::vector<std::string> pongs;
  for (int wait = 0; wait < 5000; ++wait) {
    ASSERT_FALSE(ws.poll());
    pongs = fg.pongs();
    if (!pongs.empty() && pongs.back() == "ping 999")
      break;
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_FALSE(pongs.empty());
  EXPECT_EQ(pongs.back(), "ping 999");
  EXPECT_LE(pongs.size(), 1000u);
}

// A message in fragments is taken whole, with control frames between its
// fragments as RFC 6455 allows; what breaks the rules of fragments ends
// the connection.
TEST(WebSocketClientFragments, AMessageInFragmentsIsTakenWholeOrRefused) {
  const auto frame = [](const std::string &text, uint8_t first) {
    return FakeFlightGear::frame(text, first);
  };
  const std::string half(MaxMessageBytes / 2, 'h'), allButOne(MaxMessageBytes - 1, 'a');
  const std::string ping = frame("p", 0x89);
  struct Case {
    const char *name;
    std::string sent;
    std::string message; // taken before "end"; empty: none
    std::string problem; // the client's; empty: none
  };
  const Case cases[] = {
      {"three fragments", frame("ab", 0x01) + frame("cd", 0x00) + frame("ef", 0x80), "abcdef", ""},
      {"a ping and an empty fragment between fragments",
       frame("ab", 0x01) + ping + frame("", 0x00) + ping + frame("cd", 0x80), "abcd", ""},
      {"a ping inside a message of the longest length",
       frame(allButOne, 0x01) + frame("pp", 0x89) + frame("z", 0x80), allButOne + "z", ""},
      {"one byte past the longest length", frame(half, 0x01) + frame(half + "x", 0x80), "",
       "the server sent a message longer than " + std::to_string(MaxMessageBytes) + " bytes"},
      {"a continuation outside a message", frame("ab", 0x80), "",
       "the server sent a continuation outside a message"},
      {"a message inside another", frame("ab", 0x01) + frame("cd", 0x81), "",
       "the server began a message inside another"},
      {"a ping in fragments", frame("p", 0x09) + frame("q", 0x80), "",
       "the server sent a malformed ping"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeFlightGear fg;
    WebSocketClient ws;
    openOn(ws, fg);
    fg.sendRaw(c.sent + FakeFlightGear::frame("end"));
    std::vector<std::string> taken;
    std::optional<std::string> problem;
    for (int poll = 0; poll < 5000 && !problem && (taken.empty() || taken.back() != "end");
         ++poll) {
      problem = ws.poll();
      while (auto message = ws.nextMessage())
        taken.push_back(std::move(*message));
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(problem.value_or(""), c.problem);
    const std::vector<std::string> expected =
        c.problem.empty() ? std::vector<std::string>{c.message, "end"} : std::vector<std::string>{};
    EXPECT_TRUE(taken == expected) << taken.size() << " messages taken";
  }
}

} // namespace
} // namespace korvane
