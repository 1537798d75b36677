// The RadioDME records as the host reads them from the loaded module: the
// header at table position 1, the element tree with its bitmaps and
// positions, the two text fields and their failure list, and the mouse list
// without tooltip or click areas. Scenarios show what the callbacks do; these
// are the values the artwork and the host rely on, which no callback result
// shows.
#include "gauges/common/tests/declaration_checks.h"

namespace {

using namespace korvane::test;

class RadioDMEDeclarations : public GaugeDeclarations {
protected:
  RadioDMEDeclarations() : GaugeDeclarations("RadioDME") {}
};

TEST_F(RadioDMEDeclarations, HeaderIsTableEntryOne) { expectHeader(1, 200, true); }

TEST_F(RadioDMEDeclarations, ElementTree) {
  const ElementRow rows[] = {
      {ElementStaticImage, 312, 0, 0, 0x1, -1, "faceplate"},
      {ElementIcon, 316, 365, 77, 0x1, 0, "power icon"},
      {ElementIcon, 314, 376, 33, 0x1, 0, "selector icon"},
      {ElementString, -1, 150, 25, 0x7, 2, "distance text"},
      {ElementString, -1, 20, 25, 0x7, 3, "ground-speed text"},
  };
  expectElements(rows);
  for (int number : {1, 2, 3})
    expectFailures(element<ElementHeader>(number).failures, {});
  const FailureRow texts[] = {{20, 3}, {21, 3}};
  expectFailures(element<ElementHeader>(4).failures, texts);
  EXPECT_EQ(element<ElementHeader>(5).failures, element<ElementHeader>(4).failures);
}

TEST_F(RadioDMEDeclarations, IconsHaveTwoBitmapsAndNoSource) {
  for (int number : {2, 3}) {
    SCOPED_TRACE("element " + std::to_string(number));
    const auto &icon = element<IconElement>(number);
    EXPECT_EQ(icon.iconCount, 2);
    EXPECT_EQ(icon.source.id, 0);
    EXPECT_EQ(icon.switchType, 0);
    EXPECT_TRUE(icon.callback != nullptr);
  }
}

TEST_F(RadioDMEDeclarations, TextFields) {
  struct Row {
    int number;
    int32_t width;
    int32_t maxLength;
    int32_t sources[3];
  };
  const Row rows[] = {
      {4, 144, 8, {31, 35, 355}}, // distance: NAV1, NAV2
      {5, 126, 7, {32, 36, 355}}, // ground speed: NAV1, NAV2
  };
  for (const Row &row : rows) {
    SCOPED_TRACE("element " + std::to_string(row.number));
    const auto &s = element<StringElement>(row.number);
    expectModuleTextStyle(s);
    EXPECT_EQ(s.width, row.width);
    EXPECT_EQ(s.height, 35);
    EXPECT_EQ(s.maxLength, row.maxLength);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(s.sources[k].id, row.sources[k]) << "source " << k + 1;
    EXPECT_EQ(s.foreground, 0x0060D0u);
    EXPECT_EQ(s.highlights, nullptr);
  }
  EXPECT_NE(element<StringElement>(4).callback, element<StringElement>(5).callback);
}

TEST_F(RadioDMEDeclarations, MouseListIsTheOuterParentAlone) {
  const MouseRow rows[] = {
      {MouseRectParent, 0, 0, 0, 0, -1, 0, 0, 0, false},
      {MouseRectEndParent, 0, 0, 0, 0, -1, 0, 0, 0, false},
      {MouseRectEnd, 0, 0, 0, 0, -1, 0, 0, 0, false},
  };
  expectMouseList(rows);
}

} // namespace
