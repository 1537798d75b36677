// The event stream's state event, straight from the Preview: the first
// carries every member of the state, later ones only the members that
// changed (with the clock), and none comes while nothing changed; streams
// that keep up share one text, a stream behind is sent all it missed.
#include "emulator/server/json.h"
#include "emulator/server/preview.h"
#include "tests/render/render_test_support.h"
#include "tests/server/preview_test_support.h"

#include <gtest/gtest.h>

#include <thread>

namespace korvane {
namespace {

// The data of the stream text's state event, if it has one.
std::optional<JsonValue> stateEvent(const EventPieces &pieces) {
  std::string events;
  for (const auto &piece : pieces)
    events += *piece;
  const std::string head = "event: state\ndata: ";
  const size_t at = events.find(head);
  if (at == std::string::npos)
    return std::nullopt;
  const size_t start = at + head.size();
  auto json = parseJson(events.substr(start, events.find('\n', start) - start));
  EXPECT_TRUE(json) << events;
  return json ? std::optional<JsonValue>(*json) : std::nullopt;
}

std::vector<std::string> names(const JsonValue &object) {
  std::vector<std::string> found;
  for (const JsonMember &member : object.members)
    found.push_back(member.name);
  return found;
}

TEST(PreviewEvents, TheStateEventCarriesOnlyWhatChanged) {
  KORVANE_NEEDS_RESOURCES();
  auto resources = test::openResources();
  ASSERT_TRUE(resources);
  auto paused = test::pausedPreview(*resources);
  ASSERT_TRUE(paused);
  Preview &preview = *paused;
  preview.listening("127.0.0.1", 8018);
  const PreviewRequest asked{.method = "GET", .path = "/api/events", .host = "127.0.0.1:8018"};
  auto cursor = preview.openEvents(asked);
  ASSERT_TRUE(cursor);

  auto first = stateEvent(preview.nextEvents(*cursor, std::chrono::milliseconds(0)));
  ASSERT_TRUE(first);
  for (const char *member : {"session", "panel", "cycle", "tick", "running", "rate", "windows"})
    EXPECT_NE(first->member(member), nullptr) << member;
  EXPECT_EQ(first->member("controls"), nullptr); // they have their own event

  // Nothing changed: no state.
  EXPECT_FALSE(stateEvent(preview.nextEvents(*cursor, std::chrono::milliseconds(0))));

  // The rate changed: the rate and the clock, nothing else.
  const PreviewRequest rate{
      .method = "POST", .path = "/api/run", .body = R"({"rate": 9})", .host = "127.0.0.1:8018"};
  ASSERT_EQ(preview.handle(rate).status, 200);
  auto changed = stateEvent(preview.nextEvents(*cursor, std::chrono::milliseconds(0)));
  ASSERT_TRUE(changed);
  EXPECT_EQ(names(*changed), (std::vector<std::string>{"cycle", "tick", "rate"}));
  EXPECT_EQ(changed->member("rate")->number, 9);

  // A second stream opened now starts from the whole state again.
  auto second = preview.openEvents(asked);
  ASSERT_TRUE(second);
  auto whole = stateEvent(preview.nextEvents(*second, std::chrono::milliseconds(0)));
  ASSERT_TRUE(whole);
  EXPECT_NE(whole->member("windows"), nullptr);
  EXPECT_EQ(whole->member("rate")->number, 9);
}

TEST(PreviewEvents, StreamsThatKeepUpShareOneTextAndOneBehindGetsAllItMissed) {
  KORVANE_NEEDS_RESOURCES();
  auto resources = test::openResources();
  ASSERT_TRUE(resources);
  auto paused = test::pausedPreview(*resources);
  ASSERT_TRUE(paused);
  Preview &preview = *paused;
  preview.listening("127.0.0.1", 8018);
  const PreviewRequest asked{.method = "GET", .path = "/api/events", .host = "127.0.0.1:8018"};
  const auto post = [&](std::string body) {
    return preview
        .handle({.method = "POST",
                 .path = "/api/run",
                 .body = std::move(body),
                 .host = "127.0.0.1:8018"})
        .status;
  };
  auto keeping = preview.openEvents(asked), other = preview.openEvents(asked),
       behind = preview.openEvents(asked);
  ASSERT_TRUE(keeping && other && behind);
  for (EventCursor *cursor : {&*keeping, &*other, &*behind})
    ASSERT_TRUE(stateEvent(preview.nextEvents(*cursor, std::chrono::milliseconds(0))));

  ASSERT_EQ(post(R"({"rate": 9})"), 200);
  // The piece of a stream's events that holds its state event.
  const auto statePiece = [&](EventCursor &cursor) {
    for (const auto &piece : preview.nextEvents(cursor, std::chrono::milliseconds(0)))
      if (piece->starts_with("event: state"))
        return piece;
    return std::shared_ptr<const std::string>();
  };
  const auto one = statePiece(*keeping);
  ASSERT_TRUE(one);
  EXPECT_EQ(one, statePiece(*other)); // the same text, made once

  ASSERT_EQ(post(R"({"running": true})"), 200);
  auto next = stateEvent(preview.nextEvents(*keeping, std::chrono::milliseconds(0)));
  ASSERT_TRUE(next);
  EXPECT_EQ(names(*next), (std::vector<std::string>{"cycle", "tick", "running"}));
  EXPECT_TRUE(stateEvent(preview.nextEvents(*other, std::chrono::milliseconds(0))));

  // The third stream missed both changes: it is sent both.
  auto missed = stateEvent(preview.nextEvents(*behind, std::chrono::milliseconds(0)));
  ASSERT_TRUE(missed);
  EXPECT_EQ(names(*missed), (std::vector<std::string>{"cycle", "tick", "running", "rate"}));
  EXPECT_EQ(missed->member("rate")->number, 9);
  EXPECT_TRUE(missed->member("running")->boolean);
  // And then, as the others, nothing more.
  for (EventCursor *cursor : {&*keeping, &*other, &*behind})
    EXPECT_FALSE(stateEvent(preview.nextEvents(*cursor, std::chrono::milliseconds(0))));
}

TEST(PreviewEvents, AStreamIsWokenOnlyForWhatItIsSent) {
  KORVANE_NEEDS_RESOURCES();
  auto resources = test::openResources();
  ASSERT_TRUE(resources);
  auto paused = test::pausedPreview(*resources);
  ASSERT_TRUE(paused);
  Preview &preview = *paused;
  preview.listening("127.0.0.1", 8018);
  ASSERT_EQ(preview
                .handle({.method = "POST",
                         .path = "/api/run",
                         .body = R"({"running": true, "rate": 200})",
                         .host = "127.0.0.1:8018"})
                .status,
            200);
  std::thread cycles([&] { preview.cycleLoop(); });
  auto cursor =
      preview.openEvents({.method = "GET", .path = "/api/events", .host = "127.0.0.1:8018"});
  ASSERT_TRUE(cursor);
  EXPECT_TRUE(stateEvent(preview.nextEvents(*cursor, std::chrono::milliseconds(0))));
  // 200 cycles a second, each moving the clock: the stream comes back
  // with something to send (a frame the module changed, or the beat),
  // not empty-handed at each cycle.
  size_t empty = 0;
  for (int look = 0; look < 3; ++look)
    empty += preview.nextEvents(*cursor, std::chrono::seconds(10)).empty();
  preview.stop();
  cycles.join();
  EXPECT_EQ(empty, 0u);
}

TEST(PreviewEvents, TheFramesKeptForStreamsGoWithTheLastStream) {
  KORVANE_NEEDS_RESOURCES();
  auto resources = test::openResources();
  ASSERT_TRUE(resources);
  auto paused = test::pausedPreview(*resources);
  ASSERT_TRUE(paused);
  Preview &preview = *paused;
  preview.listening("127.0.0.1", 8018);
  std::thread cycles([&] { preview.cycleLoop(); }); // paused: it looks at the files
  const auto live = test::liveHeapBytes;
  // Window 0 at scale 2: its whole frame's event text is 13 MB.
  constexpr int64_t Held = 10 << 20;
  int64_t peak = 0;
  {
    auto cursor = preview.openEvents({.method = "GET",
                                      .path = "/api/events",
                                      .query = {{"scales", "2,1"}},
                                      .host = "127.0.0.1:8018"});
    ASSERT_TRUE(cursor);
    const int64_t before = live();
    EXPECT_FALSE(preview.nextEvents(*cursor, std::chrono::milliseconds(0)).empty());
    peak = live();
    EXPECT_GT(peak - before, Held);
  }
  // The stream closed: the frames go at the next look, some 250 ms on.
  for (int look = 0; look < 100 && live() > peak - Held; ++look)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  preview.stop();
  cycles.join();
  EXPECT_LE(live(), peak - Held);
}

} // namespace
} // namespace korvane
