// The RadioAudio records as the host reads them from the loaded module: the
// header at table position 2 without a gauge callback, the marker-lamp icon
// over the face and the three lamp tooltip regions, right lamp first.
// Scenarios show the icon results and the tooltips; these are the values the
// host draws from, which no callback result shows.
#include "gauges/common/tests/declaration_checks.h"

namespace {

using namespace korvane::test;

class RadioAudioDeclarations : public GaugeDeclarations {
protected:
  RadioAudioDeclarations() : GaugeDeclarations("RadioAudio") {}
};

TEST_F(RadioAudioDeclarations, HeaderIsTableEntryTwoWithoutCallback) {
  expectHeader(2, 719, false);
}

TEST_F(RadioAudioDeclarations, FaceAndMarkerLamps) {
  const ElementRow rows[] = {
      {ElementStaticImage, 282, 0, 0, 0x1, -1, "face"},
      {ElementIcon, 283, 47, 17, 0x7, 0, "marker lamps"}, // 283, 284, 285
  };
  expectElements(rows);
  expectFailures(element<ElementHeader>(1).failures, {});
  // Action 2 on the lamps, not the 3 the ADF text has for the same keys.
  const FailureRow failures[] = {{20, 2}, {21, 2}};
  expectFailures(element<ElementHeader>(2).failures, failures);

  const auto &lamps = element<IconElement>(2);
  EXPECT_EQ(lamps.source.id, 354);
  EXPECT_EQ(lamps.switchType, 0);
  EXPECT_EQ(lamps.iconCount, 3);
  EXPECT_EQ(lamps.scale, 0);
  EXPECT_EQ(lamps.offset, 0);
  EXPECT_TRUE(lamps.callback != nullptr);
}

TEST_F(RadioAudioDeclarations, MouseListHasTheThreeLampTooltips) {
  const MouseRow rows[] = {
      {MouseRectParent, 0, 0, 0, 0, -1, 0, 0, 0, false},           // whole gauge
      {MouseRectParent, 138, 17, 34, 35, -1, 0xAB49, 0, 0, false}, // inner marker, right
      {MouseRectEndParent, 0, 0, 0, 0, -1, 0, 0, 0, false},
      {MouseRectParent, 47, 17, 34, 35, -1, 0xAB47, 0, 0, false}, // outer marker, left
      {MouseRectEndParent, 0, 0, 0, 0, -1, 0, 0, 0, false},
      {MouseRectParent, 92, 17, 34, 35, -1, 0xAB48, 0, 0, false}, // middle marker
      {MouseRectEndParent, 0, 0, 0, 0, -1, 0, 0, 0, false},
      {MouseRectEndParent, 0, 0, 0, 0, -1, 0, 0, 0, false}, // closes the gauge
      {MouseRectEnd, 0, 0, 0, 0, -1, 0, 0, 0, false},
  };
  expectMouseList(rows);
}

} // namespace
