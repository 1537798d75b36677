// The FuelFlow records as the host reads them from the loaded module: the
// header at the last table position, the element tree with the bitmaps,
// positions and fields the host draws from, the failure list the lamps and
// read-outs share and the mouse list of the two push-buttons. Scenarios show
// what the callbacks do; these are the values the artwork and the host's
// placement rely on, which no callback result shows.
#include "gauges/common/tests/declaration_checks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using korvane::test::ElementRow;
using korvane::test::FailureRow;
using korvane::test::MouseRow;

class FuelFlowDeclarations : public korvane::test::GaugeDeclarations {
protected:
  FuelFlowDeclarations() : GaugeDeclarations("FuelFlow") {}
};

TEST_F(FuelFlowDeclarations, HeaderIsTheLastTableEntry) {
  expectHeader(6, 205, true);
  EXPECT_EQ(module_->linkage().gauges[7], nullptr);
}

TEST_F(FuelFlowDeclarations, ElementTree) {
  const ElementRow rows[] = {
      {ElementStaticImage, 309, 0, 0, 0x1, -1, "faceplate"},
      {ElementIcon, 320, 94, 261, 0x3, 0, "function lamps"},
      {ElementIcon, 326, 100, 328, 0x3, 0, "left push-button"},
      {ElementIcon, 326, 245, 328, 0x3, 0, "right push-button"},
      {ElementString, -1, 140, 90, 0x7, 0, "upper read-out"},
      {ElementString, -1, 100, 170, 0x7, 0, "lower read-out"},
  };
  expectElements(rows);
}

// One list, keys 20 and 21 with action 3, on the lamps and both read-outs;
// the faceplate and the push-buttons have none.
TEST_F(FuelFlowDeclarations, FailureLists) {
  const FailureRow shared[] = {{20, 3}, {21, 3}};
  // Pointers in the 4-byte packed records are compared by value, never bound
  // to a reference.
  const FailureRecord *lamps = element<IconElement>(2).header.failures;
  korvane::test::expectFailures(lamps, shared);
  EXPECT_TRUE(element<StringElement>(5).header.failures == lamps);
  EXPECT_TRUE(element<StringElement>(6).header.failures == lamps);
  for (int n : {1, 3, 4})
    EXPECT_TRUE(element<StaticImageElement>(n).header.failures == nullptr) << "element " << n;
}

TEST_F(FuelFlowDeclarations, IconsHaveNoSourceAndConsecutiveBitmaps) {
  const int32_t counts[] = {5, 2, 2}; // lamps 320-324; buttons 326-327
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("element " + std::to_string(i + 2));
    const IconElement &icon = element<IconElement>(i + 2);
    EXPECT_EQ(icon.iconCount, counts[i]);
    EXPECT_EQ(icon.source.id, 0);
    EXPECT_EQ(icon.switchType, 0);
    EXPECT_EQ(icon.scale, 0);
    EXPECT_EQ(icon.offset, 0);
    EXPECT_TRUE(icon.callback != nullptr);
  }
}

TEST_F(FuelFlowDeclarations, ReadoutStrings) {
  struct Row {
    int32_t width;
    int32_t maxLength;
    int32_t sources[3];
  };
  const Row rows[] = {
      {160, 4, {138, 0, 0}},     // upper read-out: flow per hour
      {200, 5, {386, 423, 832}}, // lower read-out: selected function
  };
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("element " + std::to_string(i + 5));
    const StringElement &s = element<StringElement>(i + 5);
    korvane::test::expectModuleTextStyle(s);
    EXPECT_EQ(s.width, rows[i].width);
    EXPECT_EQ(s.height, 60);
    EXPECT_EQ(s.maxLength, rows[i].maxLength);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(s.sources[k].id, rows[i].sources[k]) << "source " << k + 1;
    EXPECT_EQ(s.foreground, 0x3000FFu);
    EXPECT_TRUE(s.highlights == nullptr);
  }
}

TEST_F(FuelFlowDeclarations, MouseListHasTheTwoPushButtons) {
  const MouseRow rows[] = {
      {MouseRectParent, 0, 0, 0, 0, -1, 0, 0, 0, false},
      {MouseRectChild, 100, 328, 60, 30, 5, 0, 0x20000000, 0, true}, // left push-button
      {MouseRectChild, 245, 328, 60, 30, 5, 0, 0x20000000, 0, true}, // right push-button
      {MouseRectEndParent, 0, 0, 0, 0, -1, 0, 0, 0, false},
      {MouseRectEnd, 0, 0, 0, 0, -1, 0, 0, 0, false},
  };
  expectMouseList(rows);
  const MouseRect *list = gauge_->header->mouse;
  EXPECT_TRUE(list[1].function != list[2].function);
}

} // namespace
