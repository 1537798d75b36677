// The FuelFlow records as the host reads them from the loaded module: the
// header, the element tree with the bitmaps, positions and fields the host
// draws from, the shared failure list and the mouse list of the two
// push-buttons. Scenarios show what the callbacks do; these are the values
// the artwork and the host's placement rely on, which no callback result
// shows.
#include "emulator/module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace {

using korvane::GaugeLayout;
using korvane::Module;

class FuelFlowDeclarations : public ::testing::Test {
protected:
  void SetUp() override {
    auto loaded = Module::load(KORVANE_TEST_MODULE_PATH);
    ASSERT_TRUE(loaded) << loaded.error().text;
    module_.emplace(std::move(*loaded));
    gauge_ = module_->find("FuelFlow");
    ASSERT_NE(gauge_, nullptr);
  }

  std::optional<Module> module_;
  const GaugeLayout *gauge_ = nullptr;
};

TEST_F(FuelFlowDeclarations, HeaderIsTheLastTableEntry) {
  const GaugeHeader &header = *gauge_->header;
  const GaugeHeader &first = *module_->linkage().gauges[0];
  EXPECT_EQ(gauge_->tableIndex, 6);
  EXPECT_EQ(module_->linkage().gauges[7], nullptr);
  EXPECT_EQ(header.version, 800u);
  EXPECT_STREQ(header.name, "FuelFlow");
  EXPECT_EQ(header.size, 205u);
  EXPECT_EQ(header.size2, 0u);
  EXPECT_EQ(header.reserved, nullptr);
  EXPECT_NE(header.callback, nullptr);
  // The same seven element-list routines as every other gauge.
  EXPECT_EQ(header.query, first.query);
  EXPECT_EQ(header.install, first.install);
  EXPECT_EQ(header.initialize, first.initialize);
  EXPECT_EQ(header.update, first.update);
  EXPECT_EQ(header.generate, first.generate);
  EXPECT_EQ(header.draw, first.draw);
  EXPECT_EQ(header.kill, first.kill);
}

TEST_F(FuelFlowDeclarations, ElementTree) {
  struct Row {
    int32_t kind;
    int32_t resource;
    int32_t x, y;
    uint32_t imageFlags;
    bool failures; // the shared failure list, or none
    int parent;    // index in tree order, -1 for the root
    const char *what;
  };
  const Row rows[] = {
      {ElementStaticImage, 309, 0, 0, 0x1, false, -1, "faceplate"},
      {ElementIcon, 320, 94, 261, 0x3, true, 0, "function lamps"},
      {ElementIcon, 326, 100, 328, 0x3, false, 0, "left push-button"},
      {ElementIcon, 326, 245, 328, 0x3, false, 0, "right push-button"},
      {ElementString, -1, 140, 90, 0x7, true, 0, "upper read-out"},
      {ElementString, -1, 100, 170, 0x7, true, 0, "lower read-out"},
  };
  ASSERT_EQ(gauge_->elements.size(), std::size(rows));
  const FailureRecord *shared = gauge_->elements[1].record->failures;
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared[0].key, 20);
  EXPECT_EQ(shared[0].action, 3);
  EXPECT_EQ(shared[1].key, 21);
  EXPECT_EQ(shared[1].action, 3);
  EXPECT_EQ(shared[2].key, 0);
  for (size_t i = 0; i < std::size(rows); ++i) {
    const ElementHeader &e = *gauge_->elements[i].record;
    SCOPED_TRACE("element " + std::to_string(i + 1) + ", " + rows[i].what);
    EXPECT_EQ(e.kind, rows[i].kind);
    EXPECT_EQ(e.resource, rows[i].resource);
    EXPECT_EQ(e.x, rows[i].x);
    EXPECT_EQ(e.y, rows[i].y);
    EXPECT_EQ(e.imageFlags, rows[i].imageFlags);
    EXPECT_EQ(e.failures, rows[i].failures ? shared : nullptr);
    EXPECT_EQ(gauge_->elements[i].parent, rows[i].parent);
    EXPECT_EQ(e.gauge, gauge_->header);
    EXPECT_EQ(e.previous, nullptr);
  }
}

TEST_F(FuelFlowDeclarations, IconsHaveNoSourceAndConsecutiveBitmaps) {
  const int32_t counts[] = {5, 2, 2}; // lamps 320-324; buttons 326-327
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("element " + std::to_string(i + 2));
    const auto &icon = *reinterpret_cast<const IconElement *>(gauge_->elements[i + 1].record);
    EXPECT_EQ(icon.iconCount, counts[i]);
    EXPECT_EQ(icon.source.id, 0);
    EXPECT_EQ(icon.switchType, 0);
    EXPECT_EQ(icon.scale, 0);
    EXPECT_EQ(icon.offset, 0);
    EXPECT_NE(icon.callback, nullptr);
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
    const auto &s = *reinterpret_cast<const StringElement *>(gauge_->elements[i + 4].record);
    EXPECT_EQ(s.width, rows[i].width);
    EXPECT_EQ(s.height, 60);
    EXPECT_EQ(s.maxLength, rows[i].maxLength);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(s.sources[k].id, rows[i].sources[k]) << "source " << k + 1;
    EXPECT_EQ(s.foreground, 0x3000FFu);
    EXPECT_EQ(s.background, 0u);
    EXPECT_EQ(s.highlight, 0xFFFFFFu);
    EXPECT_EQ(std::string(s.fontFace, strnlen(s.fontFace, sizeof s.fontFace)), "Quartz");
    EXPECT_EQ(s.fontWeight, 400);
    EXPECT_EQ(s.charSet, 1);
    EXPECT_EQ(s.formatFlags, 0x25u);
    EXPECT_EQ(s.highlights, nullptr);
    EXPECT_NE(s.callback, nullptr);
  }
}

TEST_F(FuelFlowDeclarations, MouseListHasTheTwoPushButtons) {
  struct Row {
    int32_t kind;
    int32_t x, y, width, height;
    int32_t cursor;
    uint32_t flags;
    bool function;
  };
  const Row rows[] = {
      {MouseRectParent, 0, 0, 0, 0, -1, 0, false},
      {MouseRectChild, 100, 328, 60, 30, 5, 0x20000000, true}, // left push-button
      {MouseRectChild, 245, 328, 60, 30, 5, 0x20000000, true}, // right push-button
      {MouseRectEndParent, 0, 0, 0, 0, -1, 0, false},
      {MouseRectEnd, 0, 0, 0, 0, -1, 0, false},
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
    EXPECT_EQ(list[i].tooltip, 0u);
    EXPECT_EQ(list[i].flags, rows[i].flags);
    EXPECT_EQ(list[i].keyEvent, 0u);
    EXPECT_EQ(list[i].function != nullptr, rows[i].function);
    EXPECT_EQ(list[i].functionData, nullptr);
  }
  EXPECT_NE(list[1].function, list[2].function);
}

} // namespace
