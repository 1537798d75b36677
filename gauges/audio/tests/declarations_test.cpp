// The RadioAudio records as the host reads them from the loaded module: the
// header at table position 2 without a gauge callback, the marker-lamp icon
// over the face and the three lamp tooltip regions, right lamp first.
// Scenarios show the icon results and the tooltips; these are the values the
// host draws from, which no callback result shows.
#include "emulator/module.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using korvane::GaugeLayout;
using korvane::Module;

class RadioAudioDeclarations : public ::testing::Test {
protected:
  void SetUp() override {
    auto loaded = Module::load(KORVANE_TEST_MODULE_PATH);
    ASSERT_TRUE(loaded) << loaded.error().text;
    module_.emplace(std::move(*loaded));
    gauge_ = module_->find("RadioAudio");
    ASSERT_NE(gauge_, nullptr);
  }

  std::optional<Module> module_;
  const GaugeLayout *gauge_ = nullptr;
};

TEST_F(RadioAudioDeclarations, HeaderIsTableEntryTwoWithoutCallback) {
  const GaugeHeader &header = *gauge_->header;
  const GaugeHeader &first = *module_->linkage().gauges[0];
  EXPECT_EQ(gauge_->tableIndex, 2);
  EXPECT_EQ(header.version, 800u);
  EXPECT_STREQ(header.name, "RadioAudio");
  EXPECT_EQ(header.size, 719u);
  EXPECT_EQ(header.size2, 0u);
  EXPECT_EQ(header.reserved, nullptr);
  EXPECT_EQ(header.callback, nullptr);
  EXPECT_EQ(header.query, first.query);
  EXPECT_EQ(header.install, first.install);
  EXPECT_EQ(header.initialize, first.initialize);
  EXPECT_EQ(header.update, first.update);
  EXPECT_EQ(header.generate, first.generate);
  EXPECT_EQ(header.draw, first.draw);
  EXPECT_EQ(header.kill, first.kill);
}

TEST_F(RadioAudioDeclarations, FaceAndMarkerLamps) {
  ASSERT_EQ(gauge_->elements.size(), 2u);
  const ElementHeader &face = *gauge_->elements[0].record;
  EXPECT_EQ(face.kind, ElementStaticImage);
  EXPECT_EQ(face.resource, 282);
  EXPECT_EQ(face.x, 0);
  EXPECT_EQ(face.y, 0);
  EXPECT_EQ(face.imageFlags, 0x1u);
  EXPECT_EQ(face.failures, nullptr);
  EXPECT_EQ(face.gauge, gauge_->header);

  const auto &lamps = *reinterpret_cast<const IconElement *>(gauge_->elements[1].record);
  EXPECT_EQ(gauge_->elements[1].parent, 0);
  EXPECT_EQ(lamps.header.kind, ElementIcon);
  EXPECT_EQ(lamps.header.resource, 283); // 283, 284, 285
  EXPECT_EQ(lamps.header.x, 47);
  EXPECT_EQ(lamps.header.y, 17);
  EXPECT_EQ(lamps.header.imageFlags, 0x7u);
  EXPECT_EQ(lamps.header.gauge, gauge_->header);
  EXPECT_EQ(lamps.header.previous, nullptr);
  EXPECT_EQ(lamps.header.next, nullptr);
  EXPECT_EQ(lamps.source.id, 354);
  EXPECT_EQ(lamps.switchType, 0);
  EXPECT_EQ(lamps.iconCount, 3);
  EXPECT_EQ(lamps.scale, 0);
  EXPECT_EQ(lamps.offset, 0);
  EXPECT_NE(lamps.callback, nullptr);

  // Action 2 on the lamps, not the 3 the ADF text has for the same keys.
  const FailureRecord *failures = lamps.header.failures;
  ASSERT_NE(failures, nullptr);
  EXPECT_EQ(failures[0].key, 20);
  EXPECT_EQ(failures[0].action, 2);
  EXPECT_EQ(failures[1].key, 21);
  EXPECT_EQ(failures[1].action, 2);
  EXPECT_EQ(failures[2].key, 0);
}

TEST_F(RadioAudioDeclarations, MouseListHasTheThreeLampTooltips) {
  struct Row {
    int32_t kind;
    int32_t x, y, width, height;
    uint32_t tooltip;
  };
  const Row rows[] = {
      {MouseRectParent, 0, 0, 0, 0, 0},           // whole gauge
      {MouseRectParent, 138, 17, 34, 35, 0xAB49}, // inner marker, right
      {MouseRectEndParent, 0, 0, 0, 0, 0},
      {MouseRectParent, 47, 17, 34, 35, 0xAB47}, // outer marker, left
      {MouseRectEndParent, 0, 0, 0, 0, 0},
      {MouseRectParent, 92, 17, 34, 35, 0xAB48}, // middle marker
      {MouseRectEndParent, 0, 0, 0, 0, 0},
      {MouseRectEndParent, 0, 0, 0, 0, 0}, // closes the gauge
      {MouseRectEnd, 0, 0, 0, 0, 0},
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
    EXPECT_EQ(list[i].cursor, -1);
    EXPECT_EQ(list[i].tooltip, rows[i].tooltip);
    EXPECT_EQ(list[i].flags, 0u);
    EXPECT_EQ(list[i].keyEvent, 0u);
    EXPECT_EQ(list[i].function, nullptr);
  }
}

} // namespace
