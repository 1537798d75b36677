// A gauge drawn again in part (GaugeView::redraw) must be what a fresh
// drawing shows, pixel for pixel, whatever changed: values, hide bits,
// failures, highlights, texts of another length, and element records the
// module moves or points at other bitmaps. Every pixel that changed must lie
// in one of the boxes redraw() returns, which the window is drawn again from,
// and each box must be no larger than the pixels that changed need. A
// picture scaled to a place must be the fresh drawing scaled, with the same
// boxes, in its own pixels.
#include "emulator/render/gauge_view.h"

#include "emulator/render/scale.h"

#include "render_test_support.h"

#include <functional>
#include <vector>

namespace korvane {
namespace {

// The `ordinal`-th element (from 1) of `instance` with bitmap `resource`.
ElementHeader *elementWith(const GaugeInstance &instance, int resource, int ordinal = 1) {
  for (int n = 1; n <= instance.elementCount(); ++n)
    if (instance.element(n)->resource == resource && --ordinal == 0)
      return instance.element(n);
  ADD_FAILURE() << instance.label() << " has no element with bitmap " << resource;
  static ElementHeader none{};
  return &none;
}

// The string element of `instance` at gauge x.
ElementHeader *stringAt(const GaugeInstance &instance, int x) {
  for (int n = 1; n <= instance.elementCount(); ++n)
    if (instance.element(n)->kind == ElementString && instance.element(n)->x == x)
      return instance.element(n);
  ADD_FAILURE() << instance.label() << " has no string at x " << x;
  static ElementHeader none{};
  return &none;
}

bool inside(const std::vector<Box> &boxes, int x, int y) {
  for (const Box &b : boxes)
    if (x >= b.x && y >= b.y && x < b.x + b.width && y < b.y + b.height)
      return true;
  return false;
}

// The boxes redraw() returned for a picture that was `before` and is `after`:
// disjoint, holding every changed pixel, each tight around its changes;
// some change when `mustChange`.
void checkBoxes(const Image &before, const Image &after, const std::vector<Box> &boxes,
                bool mustChange) {
  for (size_t a = 0; a < boxes.size(); ++a)
    for (size_t b = a + 1; b < boxes.size(); ++b)
      EXPECT_TRUE(intersect(boxes[a], boxes[b]).empty()) << "boxes " << a << ", " << b;
  if (before.width != after.width) {
    EXPECT_EQ(boxes, (std::vector<Box>{{0, 0, after.width, after.height}}));
    return;
  }
  int changed = 0, outside = 0;
  for (int y = 0; y < after.height; ++y)
    for (int x = 0; x < after.width; ++x)
      if (before.at(x, y) != after.at(x, y)) {
        ++changed;
        outside += inside(boxes, x, y) ? 0 : 1;
      }
  EXPECT_EQ(outside, 0) << outside << " of " << changed << " changed pixels outside the boxes";
  // The boxes are tight: a changed pixel on each of their four edges.
  const auto differs = [&](int x, int y) { return before.at(x, y) != after.at(x, y); };
  for (const Box &b : boxes) {
    bool top = false, bottom = false, left = false, right = false;
    for (int x = b.x; x < b.x + b.width; ++x) {
      top = top || differs(x, b.y);
      bottom = bottom || differs(x, b.y + b.height - 1);
    }
    for (int y = b.y; y < b.y + b.height; ++y) {
      left = left || differs(b.x, y);
      right = right || differs(b.x + b.width - 1, y);
    }
    EXPECT_TRUE(top && bottom && left && right)
        << "box " << b.x << "," << b.y << " " << b.width << "x" << b.height
        << " has an edge where nothing changed";
  }
  if (mustChange) {
    EXPECT_GT(changed, 0) << "the step changed nothing in the gauge it is about";
  }
}

TEST(GaugePicture, DrawnAgainInPartIsWhatAFreshDrawingShows) {
  KORVANE_NEEDS_RESOURCES();
  auto resources = test::openResources();
  auto host = test::makeRenderHost();
  ASSERT_TRUE(resources && host);
  const char *gauges[] = {"RadioTrans",    "RadioDME", "RadioAudio", "RadioCom1Nav1_1",
                          "RadioCom2Nav2", "RadioAdf", "FuelFlow"};
  std::vector<InstanceId> ids;
  for (const char *g : gauges) {
    auto id = host->place(g);
    ASSERT_TRUE(id) << id.error().text;
    ids.push_back(*id);
  }
  const auto instance = [&](const char *gauge) -> const GaugeInstance & {
    return host->instance(*host->findInstance(gauge, 1));
  };
  std::vector<GaugeView> views;
  for (InstanceId id : ids)
    views.emplace_back(host->instance(id));
  // Each gauge kept at its own size, shrunk and enlarged (odd ratios, so
  // that output pixels straddle source pixels).
  const struct {
    const char *what;
    int width, height; // of the own size, in percent; 0 for the own size itself
  } places[] = {{"own size", 0, 0}, {"shrunk", 67, 71}, {"enlarged", 133, 152}};
  std::vector<std::vector<GaugePicture>> kept(std::size(places));
  for (size_t p = 0; p < std::size(places); ++p)
    for (InstanceId id : ids) {
      auto own = GaugeView::size(host->instance(id), *resources);
      ASSERT_TRUE(own);
      kept[p].push_back(places[p].width == 0
                            ? GaugePicture()
                            : GaugePicture(Size{own->width * places[p].width / 100,
                                                own->height * places[p].height / 100}));
    }

  ElementHeader *digit1 = elementWith(instance("RadioTrans"), 273, 1);
  ElementHeader *digit2 = elementWith(instance("RadioTrans"), 273, 2);
  ElementHeader *knob = elementWith(instance("RadioTrans"), 277);
  ElementHeader *distance = stringAt(instance("RadioDME"), 150);
  const int digit1X = digit1->x;

  // Each step is one cycle after a change that must alter the picture of
  // `gauge` (if named); the pictures of the others must stay right too.
  const struct {
    const char *what;
    const char *gauge;
    std::function<void()> change;
  } steps[] = {
      {"the first drawing", "RadioTrans", [] {}},
      {"new code digits: other strip cells", "RadioTrans",
       [&] { (void)host->variables().set(38, 0x7351); }},
      {"a digit moves right", "RadioTrans", [&] { digit1->x += 7; }},
      {"the digit moves onto its neighbour, drawn after it", "RadioTrans",
       [&] { digit1->x = digit2->x - 10; }},
      {"and back", "RadioTrans", [&] { digit1->x = digit1X; }},
      {"the knob icon points at a bitmap of another size", "RadioTrans",
       [&] {
         knob->resource = 280; // position 2 now shows 282, the audio panel's face
         host->variables().setNamed("SW_TRANS_POS", 2);
       }},
      {"the knob turns: the small all-black bitmap again", "RadioTrans",
       [&] { host->variables().setNamed("SW_TRANS_POS", 0); }},
      {"another all-black bitmap: nothing to show again", nullptr,
       [&] {
         knob->resource = 277;
         host->variables().setNamed("SW_TRANS_POS", 1);
       }},
      {"a COM head's power off: its digits hidden", "RadioCom1Nav1_1",
       [&] { host->variables().setNamed("SW_COM1_ON", 0); }},
      {"and on, at a new frequency", "RadioCom1Nav1_1",
       [&] {
         host->variables().setNamed("SW_COM1_ON", 1);
         (void)host->variables().set(23, 0x2895);
       }},
      {"a marker lamp lit", "RadioAudio", [&] { (void)host->variables().set(354, 2); }},
      {"failure 20: texts, digits and lamps not drawn, the code frozen", "RadioDME",
       [&] { host->setFailure(20, true); }},
      {"a new code under the freeze, a fuel step under no-draw", nullptr,
       [&] {
         (void)host->variables().set(38, 0x1200);
         host->click(*host->findInstance("FuelFlow", 1), 130, 340);
       }},
      {"the failure ends: the code shows at last", "RadioTrans",
       [&] { host->setFailure(20, false); }},
      {"failure 21 zeroes the marker lamp", "RadioAudio", [&] { host->setFailure(21, true); }},
      {"it ends", "RadioAudio", [&] { host->setFailure(21, false); }},
      {"an ADF digit selected: highlighted", "RadioAdf", [&] { host->select(20); }},
      {"another selection: the highlight moves", "RadioAdf", [&] { host->select(19); }},
      {"no selection", "RadioAdf", [&] { host->select(0); }},
      {"the distance text on grey: its whole box drawn", "RadioDME",
       [&] { reinterpret_cast<StringElement *>(distance)->background = 0x303030; }},
      {"a longer DME distance text", "RadioDME", [&] { (void)host->variables().set(31, 123.4); }},
      {"a shorter one", "RadioDME", [&] { (void)host->variables().set(31, 5.5); }},
      {"the distance box partly off the gauge", "RadioDME", [&] { distance->x = -40; }},
      {"the distance box wider than the gauge", "RadioDME",
       [&] {
         distance->x = -10;
         reinterpret_cast<StringElement *>(distance)->width = 700;
       }},
      {"moved: its visible part the same, its text not", "RadioDME", [&] { distance->x = -30; }},
      {"a fuel computer step: function lamp and texts", "FuelFlow",
       [&] { host->click(*host->findInstance("FuelFlow", 1), 130, 340); }},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    ASSERT_TRUE(host->cycles(1));
    for (size_t i = 0; i < ids.size(); ++i) {
      SCOPED_TRACE(gauges[i]);
      const GaugeInstance &gauge = host->instance(ids[i]);
      views[i].update(gauge, host->activeFailures());
      auto fresh = views[i].draw(gauge, *resources, host->selection());
      ASSERT_TRUE(fresh);
      for (size_t p = 0; p < std::size(places); ++p) {
        SCOPED_TRACE(places[p].what);
        GaugePicture &picture = kept[p][i];
        const Image before = picture.image();
        auto boxes = views[i].redraw(gauge, *resources, host->selection(), picture);
        ASSERT_TRUE(boxes);
        const Image &after = picture.image();
        ASSERT_TRUE(
            after ==
            (places[p].width == 0 ? *fresh : scaleImage(*fresh, after.width, after.height)));
        checkBoxes(before, after, *boxes, step.gauge && std::string_view(step.gauge) == gauges[i]);
      }
    }
  }
}
} // namespace
} // namespace korvane
