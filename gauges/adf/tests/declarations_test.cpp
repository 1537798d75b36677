// The RadioAdf records as the host reads them from the loaded module: the
// header at table position 5, the frequency string with its failure list and
// highlight records, and the nested mouse list with the eight tuning
// rectangles. Scenarios show the text and the clicks; these are the values
// the host draws and highlights from, which no callback result shows.
#include "emulator/module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace {

using korvane::GaugeLayout;
using korvane::Module;

class RadioAdfDeclarations : public ::testing::Test {
protected:
  void SetUp() override {
    auto loaded = Module::load(KORVANE_TEST_MODULE_PATH);
    ASSERT_TRUE(loaded) << loaded.error().text;
    module_.emplace(std::move(*loaded));
    gauge_ = module_->find("RadioAdf");
    ASSERT_NE(gauge_, nullptr);
  }

  const StringElement &frequency() const {
    return *reinterpret_cast<const StringElement *>(gauge_->elements[1].record);
  }

  std::optional<Module> module_;
  const GaugeLayout *gauge_ = nullptr;
};

TEST_F(RadioAdfDeclarations, HeaderIsTableEntryFive) {
  const GaugeHeader &header = *gauge_->header;
  const GaugeHeader &first = *module_->linkage().gauges[0];
  EXPECT_EQ(gauge_->tableIndex, 5);
  EXPECT_EQ(header.version, 800u);
  EXPECT_STREQ(header.name, "RadioAdf");
  EXPECT_EQ(header.size, 400u);
  EXPECT_EQ(header.size2, 0u);
  EXPECT_EQ(header.reserved, nullptr);
  EXPECT_NE(header.callback, nullptr);
  EXPECT_EQ(header.query, first.query);
  EXPECT_EQ(header.install, first.install);
  EXPECT_EQ(header.initialize, first.initialize);
  EXPECT_EQ(header.update, first.update);
  EXPECT_EQ(header.generate, first.generate);
  EXPECT_EQ(header.draw, first.draw);
  EXPECT_EQ(header.kill, first.kill);
}

TEST_F(RadioAdfDeclarations, PanelAndFrequencyText) {
  ASSERT_EQ(gauge_->elements.size(), 2u);
  const ElementHeader &panel = *gauge_->elements[0].record;
  EXPECT_EQ(panel.kind, ElementStaticImage);
  EXPECT_EQ(panel.resource, 330);
  EXPECT_EQ(panel.x, 0);
  EXPECT_EQ(panel.y, 0);
  EXPECT_EQ(panel.imageFlags, 0x1u);
  EXPECT_EQ(panel.failures, nullptr);
  EXPECT_EQ(panel.gauge, gauge_->header);

  const StringElement &s = frequency();
  EXPECT_EQ(gauge_->elements[1].parent, 0);
  EXPECT_EQ(s.header.kind, ElementString);
  EXPECT_EQ(s.header.resource, -1);
  EXPECT_EQ(s.header.x, 120);
  EXPECT_EQ(s.header.y, 20);
  EXPECT_EQ(s.header.imageFlags, 0x7u);
  EXPECT_EQ(s.header.gauge, gauge_->header);
  EXPECT_EQ(s.header.previous, nullptr);
  EXPECT_EQ(s.sources[0].id, 16);
  EXPECT_EQ(s.sources[1].id, 18);
  EXPECT_EQ(s.sources[2].id, 17);
  EXPECT_EQ(s.width, 120);
  EXPECT_EQ(s.height, 40);
  EXPECT_EQ(s.maxLength, 6);
  EXPECT_EQ(s.foreground, 0x0060D0u);
  EXPECT_EQ(s.background, 0u);
  EXPECT_EQ(s.highlight, 0xFFFFFFu);
  EXPECT_EQ(std::string(s.fontFace, strnlen(s.fontFace, sizeof s.fontFace)), "Quartz");
  EXPECT_EQ(s.fontWeight, 400);
  EXPECT_EQ(s.charSet, 1);
  EXPECT_EQ(s.formatFlags, 0x25u);
  EXPECT_NE(s.callback, nullptr);

  const FailureRecord *failures = s.header.failures;
  ASSERT_NE(failures, nullptr);
  const int32_t expected[][2] = {{20, 3}, {21, 3}, {5, 0}, {0, 0}};
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE("failure record " + std::to_string(i + 1));
    EXPECT_EQ(failures[i].key, expected[i][0]);
    EXPECT_EQ(failures[i].action, expected[i][1]);
  }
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
  const HighlightRecord *list = frequency().highlights;
  ASSERT_NE(list, nullptr);
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE("highlight record " + std::to_string(i + 1));
    EXPECT_EQ(list[i].selection, expected[i].selection);
    EXPECT_EQ(list[i].first, expected[i].first);
    EXPECT_EQ(list[i].last, expected[i].last);
  }
}

TEST_F(RadioAdfDeclarations, MouseListNestsTheTuningRectangles) {
  struct Row {
    int32_t kind;
    int32_t x, y, width, height; // relative to the enclosing parent
    int32_t cursor;
    uint32_t tooltip;
    uint32_t flags;
    uint32_t keyEvent;
  };
  const Row rows[] = {
      {MouseRectParent, 0, 0, 0, 0, -1, 0, 0, 0},                   // whole gauge
      {MouseRectParent, 106, 0, 160, 70, -1, 0xA709, 0, 0},         // display
      {MouseRectChild, 0, 0, 40, 29, 1, 0, 0x20200000, 0x10070},    // thousands+hundreds up
      {MouseRectChild, 0, 30, 40, 29, 2, 0, 0x20200000, 0x10082},   // thousands+hundreds down
      {MouseRectChild, 42, 0, 20, 29, 1, 0, 0x20200000, 0x10071},   // tens up
      {MouseRectChild, 42, 30, 20, 29, 2, 0, 0x20200000, 0x10083},  // tens down
      {MouseRectChild, 62, 0, 25, 29, 1, 0, 0x20200000, 0x10072},   // units up
      {MouseRectChild, 62, 30, 25, 29, 2, 0, 0x20200000, 0x10084},  // units down
      {MouseRectChild, 100, 0, 30, 29, 1, 0, 0x20200000, 0x10396},  // tenths up
      {MouseRectChild, 100, 30, 30, 29, 2, 0, 0x20200000, 0x10395}, // tenths down
      {MouseRectEndParent, 0, 0, 0, 0, -1, 0, 0, 0},                // closes the display
      {MouseRectEndParent, 0, 0, 0, 0, -1, 0, 0, 0},                // closes the gauge
      {MouseRectEnd, 0, 0, 0, 0, -1, 0, 0, 0},
  };
  const MouseRect *list = gauge_->header->mouse;
  ASSERT_NE(list, nullptr);
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("mouse rectangle " + std::to_string(i + 1));
    EXPECT_EQ(list[i].kind, rows[i].kind);
    EXPECT_EQ(list[i].x, rows[i].x);
    EXPECT_EQ(list[i].y, rows[i].y);
    EXPECT_EQ(list[i].width, rows[i].width);
    EXPECT_EQ(list[i].height, rows[i].height);
    EXPECT_EQ(list[i].cursor, rows[i].cursor);
    EXPECT_EQ(list[i].tooltip, rows[i].tooltip);
    EXPECT_EQ(list[i].flags, rows[i].flags);
    EXPECT_EQ(list[i].keyEvent, rows[i].keyEvent);
    EXPECT_EQ(list[i].function, nullptr);
    EXPECT_EQ(list[i].functionData, nullptr);
  }
}

} // namespace
