// The pictures of a window at scale 4 (some 100 MB for the radio stack)
// are given back once no page has asked for that scale, nor held an event
// stream at it, for PictureGrace; not before, so that a page reloading
// finds them; and the frame drawn again afterwards is the same.
#include "emulator/server/preview.h"
#include "tests/render/render_test_support.h"
#include "tests/server/preview_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;

TEST(PreviewPictures, AScaleNoPageWantsIsGivenBackAfterItsGrace) {
  KORVANE_NEEDS_RESOURCES();
  auto resources = test::openResources();
  ASSERT_TRUE(resources);
  auto paused = test::pausedPreview(*resources);
  ASSERT_TRUE(paused);
  Preview &preview = *paused;
  preview.listening("127.0.0.1", 8018);
  const auto get = [&](std::string path, decltype(PreviewRequest::query) query) {
    return preview.handle({.method = "GET",
                           .path = std::move(path),
                           .query = std::move(query),
                           .host = "127.0.0.1:8018"});
  };
  const auto firstPng = get("/api/window/0.png", {{"scale", "4"}});
  ASSERT_EQ(firstPng.status, 200);
  ASSERT_TRUE(firstPng.bytes);
  preview.letGoOfUnaskedPictures(Clock::now() + PictureGrace);

  // The radio stack at scale 4 is 2400 x 4132 pixels: its frame alone is
  // 30 MB, the gauges' pictures under it 40 MB more.
  constexpr int64_t Held = 48 << 20;
  const struct {
    const char *how;
    std::function<void()> draw; // at scale 4, as a page does
  } cases[] = {
      {"a PNG",
       [&] {
         EXPECT_EQ(get("/api/window/0.png", {{"scale", "4"}}).status, 200);
       }},
      {"a box of pixels",
       [&] {
         EXPECT_EQ(get("/api/window/0.rgba", {{"scale", "4"}}).status, 200);
       }},
      {"an event stream",
       [&] {
         auto cursor = preview.openEvents({.method = "GET",
                                           .path = "/api/events",
                                           .query = {{"scales", "4,4"}},
                                           .host = "127.0.0.1:8018"});
         ASSERT_TRUE(cursor);
         EXPECT_FALSE(preview.nextEvents(*cursor, std::chrono::milliseconds(0)).empty());
       }},
  };
  for (const auto &c : cases) {
    const int64_t before = test::liveHeapBytes();
    c.draw();
    const int64_t drawn = test::liveHeapBytes();
    EXPECT_GT(drawn - before, Held) << c.how;
    // Asked for just now: kept, for a page that reloads.
    const auto asked = Clock::now();
    preview.letGoOfUnaskedPictures(asked);
    EXPECT_GT(test::liveHeapBytes(), drawn - Held) << c.how;
    // No page has wanted scale 4 for the grace: given back.
    preview.letGoOfUnaskedPictures(asked + PictureGrace);
    EXPECT_LT(test::liveHeapBytes(), drawn - Held) << c.how;
  }
  // Drawn whole again, the same frame.
  const auto again = get("/api/window/0.png", {{"scale", "4"}});
  ASSERT_EQ(again.status, 200);
  ASSERT_TRUE(again.bytes);
  EXPECT_EQ(*again.bytes, *firstPng.bytes);
}

} // namespace
} // namespace korvane
