// Mouse input: clicks routed through nested mouse rectangles, tooltips, and
// the ADF tuning events the emulator handles as a host does.
#include "emulator/cockpit/key_events.h"
#include "emulator/core/host.h"
#include "emulator/core/mouse_map.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// The fixture's Fine gauge: outer parent (whole gauge, tooltip 0x100); a
// child (10,10,20,20) with a mouse function; an inner parent at (50,50),
// 100 x 100, tooltip 0x200, holding children (0,0,10,10) with key event
// 0x10071 and (5,5,10,10) with 0x10072.
struct PointCase {
  int32_t x, y;
  uint32_t keyEvent; // 0: no key event
  bool function;
  uint32_t tooltip;
};

const PointCase Points[] = {
    {0, 0, 0, false, 0x100},
    {10, 10, 0, true, 0x100},       // the child's corner
    {29, 29, 0, true, 0x100},       // its last pixel
    {30, 30, 0, false, 0x100},      // just outside
    {50, 50, 0x10071, false, 0x200}, // inner parent's corner: its first child
    {54, 54, 0x10071, false, 0x200},
    {55, 55, 0x10072, false, 0x200}, // both children: the last wins
    {59, 59, 0x10072, false, 0x200},
    {64, 64, 0x10072, false, 0x200},
    {65, 65, 0, false, 0x200},
    {149, 149, 0, false, 0x200},
    {150, 150, 0, false, 0x100},
    {-5, 3000, 0, false, 0x100},     // the outer parent covers everything
};

TEST(Input, ClicksAndTooltipsFollowTheRectangles) {
  for (size_t i = 0; i < std::size(Points); ++i) {
    const PointCase &p = Points[i];
    auto host = test::makeHost(test::fixturePath("none"));
    ASSERT_TRUE(host);
    const InstanceId fine = test::place(*host, "Fine");
    const ClickResult click = host->click(fine, p.x, p.y);
    EXPECT_EQ(click.keyEvent, p.keyEvent) << "case " << i;
    EXPECT_EQ(click.functionCalled, p.function) << "case " << i;
    EXPECT_EQ(host->hover(fine, p.x, p.y), p.tooltip) << "case " << i;
    EXPECT_EQ(host->tooltip(), p.tooltip) << "case " << i;
    if (p.keyEvent) {
      EXPECT_EQ(host->keyEvents().back(), p.keyEvent) << "case " << i;
    }
  }
}

// A long session keeps the key events of the last click only: clicks do
// not make memory grow.
TEST(Input, KeyEventsAreKeptForTheLastClickOnly) {
  auto host = test::makeHost(test::fixturePath("none"));
  ASSERT_TRUE(host);
  const InstanceId fine = test::place(*host, "Fine");
  for (int i = 0; i < 10000; ++i)
    host->click(fine, 55 + i % 2 * 2, 55); // the two overlapping key-event children
  ASSERT_EQ(host->keyEvents().size(), 1u);
  EXPECT_EQ(host->keyEvents().back(), 0x10072u);
  for (int i = 0; i < 2 * static_cast<int>(MaxKeptKeyEvents); ++i)
    host->sendKeyEvent(0x10071);
  EXPECT_EQ(host->keyEvents().size(), MaxKeptKeyEvents);
}

TEST(Input, MouseFunctionsGetTheRectangleFlags) {
  auto host = test::makeHost(test::fixturePath("none"));
  ASSERT_TRUE(host);
  const InstanceId fine = test::place(*host, "Fine");
  host->click(fine, 15, 15);
  EXPECT_EQ(host->variables().named("CLICK_FLAGS"), double(0x20000000));
}

TEST(Input, MouseListsAreCheckedWhenBuilt) {
  const MouseRect childOutside[] = {{.kind = MouseRectChild}, {.kind = MouseRectEnd}};
  const MouseRect strayEnd[] = {{.kind = MouseRectEndParent}, {.kind = MouseRectEnd}};
  const MouseRect badKind[] = {{.kind = MouseRectParent}, {.kind = 9}, {.kind = MouseRectEnd}};
  struct {
    const MouseRect *list;
    const char *message;
  } cases[] = {
      {childOutside, "mouse rectangle 1 is a child outside every parent"},
      {strayEnd, "mouse rectangle 1 closes a parent that is not open"},
      {badKind, "mouse rectangle 2 has unknown kind 9"},
  };
  for (const auto &c : cases) {
    auto map = MouseMap::build(c.list);
    ASSERT_FALSE(map) << c.message;
    EXPECT_EQ(map.error().text, c.message);
  }
  EXPECT_TRUE(MouseMap::build(nullptr));
}

struct TuningCase {
  uint32_t event;
  uint32_t active16, extended18;     // before
  uint32_t wantActive, wantExtended; // after
};

const TuningCase Tunings[] = {
    // thousands and hundreds: 1..17 with wrap (100 to 1799.9 kHz)
    {AdfHundredsUp, 0x350, 0x000, 0x450, 0x000},
    {AdfHundredsUp, 0x950, 0x005, 0x050, 0x105}, // 09 -> 10
    {AdfHundredsUp, 0x799, 0x109, 0x199, 0x009}, // 17 -> 01
    {AdfHundredsDown, 0x150, 0x000, 0x750, 0x100}, // 01 -> 17
    {AdfHundredsDown, 0x050, 0x103, 0x950, 0x003}, // 10 -> 09
    {AdfHundredsUp, 0x050, 0x000, 0x150, 0x000},   // 00 is below the range
    {AdfHundredsDown, 0x850, 0x100, 0x750, 0x100}, // 18 is above the range
    // tens, units, tenths: 0..9 with wrap, no carry
    {AdfTensUp, 0x390, 0x000, 0x300, 0x000},
    {AdfTensDown, 0x305, 0x000, 0x395, 0x000},
    {AdfUnitsUp, 0x359, 0x000, 0x350, 0x000},
    {AdfUnitsDown, 0x350, 0x000, 0x359, 0x000},
    {AdfTenthsUp, 0x350, 0x109, 0x350, 0x100},
    {AdfTenthsDown, 0x350, 0x100, 0x350, 0x109},
    // digits above 9 step into the range; other bits are left alone
    {AdfTensUp, 0x3F0, 0x000, 0x300, 0x000},
    {AdfTensDown, 0x3F0, 0x000, 0x390, 0x000},
    {AdfUnitsUp, 0xF350, 0xF0F0, 0xF351, 0xF0F0},
};

TEST(Input, AdfTuningEventsStepOneDigitGroup) {
  for (size_t i = 0; i < std::size(Tunings); ++i) {
    const TuningCase &t = Tunings[i];
    VariableTable vars;
    ASSERT_TRUE(vars.set(16, t.active16));
    ASSERT_TRUE(vars.set(18, t.extended18));
    EXPECT_TRUE(KeyEvents().handle(t.event, 0, vars)) << "case " << i;
    EXPECT_EQ(*vars.value(16), t.wantActive) << "case " << i;
    EXPECT_EQ(*vars.value(18), t.wantExtended) << "case " << i;
  }
}

TEST(Input, UnknownKeyEventsChangeNothing) {
  VariableTable vars;
  const auto before = vars.value(16);
  EXPECT_FALSE(KeyEvents().handle(0x12345, 0, vars));
  EXPECT_EQ(vars.value(16), before);
}

TEST(Input, SelectionAndFailuresAreKept) {
  auto host = test::makeHost(test::fixturePath("none"));
  ASSERT_TRUE(host);
  host->select(19);
  EXPECT_EQ(host->selection(), 19);
  host->setFailure(20, true);
  host->setFailure(21, true);
  host->setFailure(20, false);
  EXPECT_EQ(host->activeFailures(), std::set<int32_t>{21});
}

// Calculator code reads the panel's and the avionics' power failures as
// partial-panel states; other keys change neither.
TEST(Input, PowerFailuresAreReadAsPartialPanelStates) {
  auto host = test::makeHost(test::fixturePath("none"));
  ASSERT_TRUE(host);
  const auto states = [&] {
    const auto read = [&](std::string_view name) {
      return host->variables().a(*findAVariable(name, "enum"));
    };
    return std::pair{read("PARTIAL PANEL ELECTRICAL"), read("PARTIAL PANEL AVIONICS")};
  };
  EXPECT_EQ(states(), (std::pair{0.0, 0.0}));
  host->setFailure(5, true);
  host->setFailure(17, true);
  EXPECT_EQ(states(), (std::pair{0.0, 0.0}));
  host->setFailure(20, true);
  EXPECT_EQ(states(), (std::pair{1.0, 0.0}));
  host->setFailure(21, true);
  host->setFailure(20, true); // again: still 1
  EXPECT_EQ(states(), (std::pair{1.0, 1.0}));
  host->setFailure(20, false);
  EXPECT_EQ(states(), (std::pair{0.0, 1.0}));
  host->setFailure(21, false);
  EXPECT_EQ(states(), (std::pair{0.0, 0.0}));
}

} // namespace
} // namespace korvane
