// What one more gauge instance costs a drawn panel: the heap bytes a picture
// session keeps after drawing its window, with N and with N + 1 instances of
// a gauge in a window of one size. The difference is the instance's share:
// its picture at its place's size and a little bookkeeping, not a second
// picture at its own size beside it. This program's operator new and delete
// count the bytes live on the heap.
#include "emulator/panel/panel_layout.h"
#include "emulator/panel/picture_session.h"

#include "../render_test_support.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {
std::atomic<long long> LiveBytes{0};

void *counted(void *p) {
  if (p)
    LiveBytes += static_cast<long long>(malloc_usable_size(p));
  return p;
}
} // namespace

void *operator new(std::size_t size) {
  if (void *p = counted(std::malloc(size ? size : 1)))
    return p;
  throw std::bad_alloc();
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  return counted(std::malloc(size ? size : 1));
}
// GCC takes free() inside a replaced operator delete for a mismatch; these
// are the allocation functions, so it is none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void *p) noexcept {
  if (p)
    LiveBytes -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void *p, std::size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

namespace korvane {
namespace {

constexpr int OwnWidth = 887, OwnHeight = 220; // RadioTrans's background bitmap

// `count` RadioTrans gauges `width` pixels wide, one under another, in a
// window of one size whatever the count.
std::string panelOf(int count, int width) {
  std::string text = "[Window00]\nsize_mm=1400,1400\nbackground_color=38,38,40\n";
  for (int i = 0; i < count; ++i)
    text += "gauge" + std::to_string(i) + "=Korvane!RadioTrans, 0, " + std::to_string(i * 37) +
            ", " + std::to_string(width) + "\n";
  return text;
}

// The bytes a picture session keeps once it has drawn the panel's window
// after a cycle (the host and the layout already live), and the size of
// the place and the element count of the panel's first gauge.
struct SessionBytes {
  long long bytes = 0;
  Size place;
  int elements = 0;
};
SessionBytes sessionBytes(ModuleResources &resources, int count, int width) {
  auto host = test::makeRenderHost();
  auto config = parsePanelConfig(panelOf(count, width), "p.cfg");
  if (!host || !config) {
    ADD_FAILURE() << "no host or no panel";
    return {};
  }
  auto layout = PanelLayout::place(std::move(*config), *host, resources, UnknownGauge::Error);
  if (!layout || !host->cycles(1)) {
    ADD_FAILURE() << "the panel could not be placed and run";
    return {};
  }
  const PlacedGauge &first = layout->gauges().front();
  const Size place{first.width, first.height};
  const int elements = host->instance(first.instance).elementCount();
  const long long before = LiveBytes;
  PictureSession session(*host, resources, std::move(*layout), {});
  session.afterCycle();
  if (auto drawn = session.drawWindow(0); !drawn)
    ADD_FAILURE() << drawn.error().text;
  // The layout moved into the session was live before it.
  return {LiveBytes - before, place, elements};
}

TEST(InstanceMemory, OneMoreInstanceCostsItsPictureAtItsPlace) {
  KORVANE_NEEDS_RESOURCES();
  auto resources = test::openResources();
  ASSERT_TRUE(resources);
  // A first drawing decodes the gauge's bitmaps into the resources' cache,
  // which every instance shares.
  (void)sessionBytes(*resources, 1, OwnWidth);

  // The window and its frame are the same for both counts; what differs is
  // what the session keeps for one instance:
  // - its picture, 4 bytes (RGBA) a pixel at its place's size;
  // - what its view remembers of each element to draw it again in part:
  //   its look (about 120 bytes) and the values shown (about 60), each with
  //   a text that may outgrow the string's inline 15 characters: under 512
  //   bytes an element;
  // - its entries in the session's tables and the growth of those tables
  //   and of the picture's allocations to the allocator's granule: under
  //   4 KiB.
  // Keeping the picture at the gauge's own size as well would add a whole
  // second picture (780,560 bytes for this gauge), far past these.
  constexpr int N = 4;
  const struct {
    const char *what;
    int width;
  } places[] = {{"shrunk", 600}, {"at its own size", OwnWidth}, {"enlarged", 1100}};
  for (const auto &p : places) {
    SCOPED_TRACE(p.what);
    const SessionBytes fewer = sessionBytes(*resources, N, p.width);
    const SessionBytes more = sessionBytes(*resources, N + 1, p.width);
    ASSERT_EQ(more.place, fewer.place);
    const long long picture = 4LL * more.place.width * more.place.height;
    const long long bound = picture + 512LL * more.elements + 4096;
    const long long instance = more.bytes - fewer.bytes;
    EXPECT_GE(instance, picture) << "one more instance without a picture of its own?";
    EXPECT_LE(instance, bound) << "one more instance at " << more.place.width << " x "
                               << more.place.height << " (" << picture
                               << " bytes of picture, own size " << OwnWidth << " x " << OwnHeight
                               << ") keeps " << instance << " bytes";
  }
}

} // namespace
} // namespace korvane
