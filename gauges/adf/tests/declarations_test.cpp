// The RadioAdf records as the host reads them from the loaded module: the
// header at table position 5, the frequency string with its failure list and
// highlight records, and the nested mouse list with the eight tuning
// rectangles. Scenarios show the text and the clicks; these are the values
// the host draws and highlights from, which no callback result shows.
#include "gauges/common/tests/declaration_checks.h"

namespace {

using namespace korvane::test;

class RadioAdfDeclarations : public GaugeDeclarations {
protected:
  RadioAdfDeclarations() : GaugeDeclarations("RadioAdf") {}
};

TEST_F(RadioAdfDeclarations, HeaderIsTableEntryFive) { expectHeader(5, 400, true); }

TEST_F(RadioAdfDeclarations, PanelAndFrequencyText) {
  const ElementRow rows[] = {
      {ElementStaticImage, 330, 0, 0, 0x1, -1, "front panel"},
      {ElementString, -1, 120, 20, 0x7, 0, "frequency text"},
  };
  expectElements(rows);
  expectFailures(element<ElementHeader>(1).failures, {});
  const FailureRow failures[] = {{20, 3}, {21, 3}, {5, 0}};
  expectFailures(element<ElementHeader>(2).failures, failures);

  const auto &s = element<StringElement>(2);
  expectModuleTextStyle(s);
  EXPECT_EQ(s.sources[0].id, 16);
  EXPECT_EQ(s.sources[1].id, 18);
  EXPECT_EQ(s.sources[2].id, 17);
  EXPECT_EQ(s.width, 120);
  EXPECT_EQ(s.height, 40);
  EXPECT_EQ(s.maxLength, 6);
  EXPECT_EQ(s.foreground, 0x0060D0u);
}

// Each selection colours the characters of "1750.5" that its tuning
// rectangles change; the point (character 4) belongs to none.
TEST_F(RadioAdfDeclarations, HighlightRecords) {
  const HighlightRecord expected[] = {
      {19, 0, 1}, // thousands and hundreds
      {20, 2, 2}, // tens
      {21, 3, 3}, // units
      {29, 5, 5}, // tenths
      {0, 0, 0},  // end
  };
  const HighlightRecord *list = element<StringElement>(2).highlights;
  ASSERT_NE(list, nullptr);
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE("highlight record " + std::to_string(i + 1));
    EXPECT_EQ(list[i].selection, expected[i].selection);
    EXPECT_EQ(list[i].first, expected[i].first);
    EXPECT_EQ(list[i].last, expected[i].last);
  }
}

TEST_F(RadioAdfDeclarations, MouseListNestsTheTuningRectangles) {
  const MouseRow rows[] = {
      {MouseRectParent, 0, 0, 0, 0, -1, 0, 0, 0, false},                   // whole gauge
      {MouseRectParent, 106, 0, 160, 70, -1, 0xA709, 0, 0, false},         // display
      {MouseRectChild, 0, 0, 40, 29, 1, 0, 0x20200000, 0x10070, false},    // 1000s+100s up
      {MouseRectChild, 0, 30, 40, 29, 2, 0, 0x20200000, 0x10082, false},   // 1000s+100s down
      {MouseRectChild, 42, 0, 20, 29, 1, 0, 0x20200000, 0x10071, false},   // tens up
      {MouseRectChild, 42, 30, 20, 29, 2, 0, 0x20200000, 0x10083, false},  // tens down
      {MouseRectChild, 62, 0, 25, 29, 1, 0, 0x20200000, 0x10072, false},   // units up
      {MouseRectChild, 62, 30, 25, 29, 2, 0, 0x20200000, 0x10084, false},  // units down
      {MouseRectChild, 100, 0, 30, 29, 1, 0, 0x20200000, 0x10396, false},  // tenths up
      {MouseRectChild, 100, 30, 30, 29, 2, 0, 0x20200000, 0x10395, false}, // tenths down
      {MouseRectEndParent, 0, 0, 0, 0, -1, 0, 0, 0, false},                // closes the display
      {MouseRectEndParent, 0, 0, 0, 0, -1, 0, 0, 0, false},                // closes the gauge
      {MouseRectEnd, 0, 0, 0, 0, -1, 0, 0, 0, false},
  };
  expectMouseList(rows);
}

} // namespace
