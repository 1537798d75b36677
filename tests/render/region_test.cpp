// Changing one input of a gauge changes the picture where that input is
// shown and nowhere else.
#include "emulator/render/gauge_view.h"

#include "render_test_support.h"

#include <functional>

namespace korvane {
namespace {

struct Box {
  int left, top, right, bottom; // inclusive, gauge pixels
};

struct Case {
  const char *what;
  const char *gauge;
  std::function<void(Host &)> before, change;
  Box region; // where the change must fall
};

Image drawAfterCycle(Host &host, GaugeView &view, InstanceId id, ModuleResources &resources) {
  EXPECT_TRUE(host.cycles(1));
  view.update(host.instance(id), host.activeFailures());
  auto image = view.draw(host.instance(id), resources, host.selection());
  EXPECT_TRUE(image) << (image ? "" : image.error().text);
  return image ? *image : Image();
}

TEST(Region, OneInputChangesOnlyItsPartOfThePicture) {
  KORVANE_NEEDS_RESOURCES();
  const Case cases[] = {
      {"outer marker",
       "RadioAudio",
       [](Host &h) { (void)h.variables().set(354, 0); },
       [](Host &h) { (void)h.variables().set(354, 1); },
       {47, 17, 80, 51}},
      {"middle marker",
       "RadioAudio",
       [](Host &h) { (void)h.variables().set(354, 0); },
       [](Host &h) { (void)h.variables().set(354, 2); },
       {92, 17, 126, 51}},
      {"inner marker",
       "RadioAudio",
       [](Host &h) { (void)h.variables().set(354, 0); },
       [](Host &h) { (void)h.variables().set(354, 3); },
       {137, 17, 171, 51}},
      {"reply lamp in TST",
       "RadioTrans",
       [](Host &h) { h.variables().setNamed("SW_TRANS_POS", 1); },
       [](Host &h) { h.variables().setNamed("SW_TRANS_POS", 4); },
       {200, 60, 263, 96}},
      {"last COM1 digit",
       "RadioCom1Nav1_1",
       [](Host &h) { (void)h.variables().set(23, 0x2345); },
       [](Host &h) { (void)h.variables().set(23, 0x2346); },
       {285, 52, 335, 126}},
      {"NAV2 power",
       "RadioCom2Nav2",
       [](Host &) {},
       [](Host &h) { h.variables().setNamed("SW_NAV2_ON", 0); },
       {482, 52, 777, 126}},
      {"ADF tens selected",
       "RadioAdf",
       [](Host &) {},
       [](Host &h) { h.select(20); },
       {120, 20, 239, 59}},
      {"DME distance",
       "RadioDME",
       [](Host &h) { (void)h.variables().set(31, 12.3); },
       [](Host &h) { (void)h.variables().set(31, 12.4); },
       {150, 25, 293, 59}},
  };
  auto resources = test::openResources();
  ASSERT_TRUE(resources);
  for (const Case &c : cases) {
    auto host = test::makeRenderHost();
    ASSERT_TRUE(host);
    auto id = host->place(c.gauge);
    ASSERT_TRUE(id) << id.error().text;
    GaugeView view(host->instance(*id));
    c.before(*host);
    const Image a = drawAfterCycle(*host, view, *id, *resources);
    c.change(*host);
    const Image b = drawAfterCycle(*host, view, *id, *resources);
    ASSERT_EQ(a.width, b.width) << c.what;
    int changed = 0, outside = 0;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x)
        if (a.at(x, y) != b.at(x, y)) {
          ++changed;
          const bool inside = x >= c.region.left && x <= c.region.right && y >= c.region.top &&
                              y <= c.region.bottom;
          outside += inside ? 0 : 1;
        }
    EXPECT_GT(changed, 50) << c.what;
    EXPECT_EQ(outside, 0) << c.what << ": " << outside << " of " << changed
                          << " changed pixels lie outside the region";
  }
}

} // namespace
} // namespace korvane
