// The RadioDME records as the host reads them from the loaded module: the
// header at table position 1, the element tree with its bitmaps and
// positions, the two text fields and their failure list, and the mouse list
// without tooltip or click areas. Scenarios show what the callbacks do; these
// are the values the artwork and the host rely on, which no callback result
// shows.
#include "emulator/module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace {

using korvane::GaugeLayout;
using korvane::Module;

class RadioDMEDeclarations : public ::testing::Test {
protected:
  void SetUp() override {
    auto loaded = Module::load(KORVANE_TEST_MODULE_PATH);
    ASSERT_TRUE(loaded) << loaded.error().text;
    module_.emplace(std::move(*loaded));
    gauge_ = module_->find("RadioDME");
    ASSERT_NE(gauge_, nullptr);
  }

  const StringElement &text(int number) const {
    return *reinterpret_cast<const StringElement *>(gauge_->elements[number - 1].record);
  }

  std::optional<Module> module_;
  const GaugeLayout *gauge_ = nullptr;
};

TEST_F(RadioDMEDeclarations, HeaderIsTableEntryOne) {
  const GaugeHeader &header = *gauge_->header;
  const GaugeHeader &first = *module_->linkage().gauges[0];
  EXPECT_EQ(gauge_->tableIndex, 1);
  EXPECT_EQ(header.version, 800u);
  EXPECT_STREQ(header.name, "RadioDME");
  EXPECT_EQ(header.size, 200u);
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

TEST_F(RadioDMEDeclarations, ElementTree) {
  struct Row {
    int32_t kind;
    int32_t resource;
    int32_t x, y;
    uint32_t imageFlags;
    bool failures; // the text list, or none
    int parent;    // index in tree order, -1 for the root
    const char *what;
  };
  const Row rows[] = {
      {ElementStaticImage, 312, 0, 0, 0x1, false, -1, "faceplate"},
      {ElementIcon, 316, 365, 77, 0x1, false, 0, "power icon"},
      {ElementIcon, 314, 376, 33, 0x1, false, 0, "selector icon"},
      {ElementString, -1, 150, 25, 0x7, true, 2, "distance text"},
      {ElementString, -1, 20, 25, 0x7, true, 3, "ground-speed text"},
  };
  ASSERT_EQ(gauge_->elements.size(), std::size(rows));
  const FailureRecord *texts = gauge_->elements[3].record->failures;
  ASSERT_NE(texts, nullptr);
  EXPECT_EQ(texts[0].key, 20);
  EXPECT_EQ(texts[0].action, 3);
  EXPECT_EQ(texts[1].key, 21);
  EXPECT_EQ(texts[1].action, 3);
  EXPECT_EQ(texts[2].key, 0);
  for (size_t i = 0; i < std::size(rows); ++i) {
    const ElementHeader &e = *gauge_->elements[i].record;
    SCOPED_TRACE("element " + std::to_string(i + 1) + ", " + rows[i].what);
    EXPECT_EQ(e.kind, rows[i].kind);
    EXPECT_EQ(e.resource, rows[i].resource);
    EXPECT_EQ(e.x, rows[i].x);
    EXPECT_EQ(e.y, rows[i].y);
    EXPECT_EQ(e.imageFlags, rows[i].imageFlags);
    EXPECT_EQ(e.failures, rows[i].failures ? texts : nullptr);
    EXPECT_EQ(gauge_->elements[i].parent, rows[i].parent);
    EXPECT_EQ(e.gauge, gauge_->header);
    EXPECT_EQ(e.previous, nullptr);
  }
}

TEST_F(RadioDMEDeclarations, IconsHaveTwoBitmapsAndNoSource) {
  for (int number : {2, 3}) {
    SCOPED_TRACE("element " + std::to_string(number));
    const auto &icon = *reinterpret_cast<const IconElement *>(gauge_->elements[number - 1].record);
    EXPECT_EQ(icon.iconCount, 2);
    EXPECT_EQ(icon.source.id, 0);
    EXPECT_EQ(icon.switchType, 0);
    EXPECT_NE(icon.callback, nullptr);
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
    const StringElement &s = text(row.number);
    EXPECT_EQ(s.width, row.width);
    EXPECT_EQ(s.height, 35);
    EXPECT_EQ(s.maxLength, row.maxLength);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(s.sources[k].id, row.sources[k]) << "source " << k + 1;
    EXPECT_EQ(s.foreground, 0x0060D0u);
    EXPECT_EQ(s.background, 0u);
    EXPECT_EQ(s.highlight, 0xFFFFFFu);
    EXPECT_EQ(std::string(s.fontFace, strnlen(s.fontFace, sizeof s.fontFace)), "Quartz");
    EXPECT_EQ(s.fontWeight, 400);
    EXPECT_EQ(s.charSet, 1);
    EXPECT_EQ(s.formatFlags, 0x25u);
    EXPECT_EQ(s.highlights, nullptr);
    EXPECT_NE(s.callback, nullptr);
  }
  EXPECT_NE(text(4).callback, text(5).callback);
}

TEST_F(RadioDMEDeclarations, MouseListIsTheOuterParentAlone) {
  const int32_t kinds[] = {MouseRectParent, MouseRectEndParent, MouseRectEnd};
  const MouseRect *list = gauge_->header->mouse;
  ASSERT_NE(list, nullptr);
  for (size_t i = 0; i < std::size(kinds); ++i) {
    SCOPED_TRACE("mouse rectangle " + std::to_string(i + 1));
    EXPECT_EQ(list[i].kind, kinds[i]);
    EXPECT_EQ(list[i].x, 0);
    EXPECT_EQ(list[i].y, 0);
    EXPECT_EQ(list[i].width, 0);
    EXPECT_EQ(list[i].height, 0);
    EXPECT_EQ(list[i].cursor, -1);
    EXPECT_EQ(list[i].tooltip, 0u);
    EXPECT_EQ(list[i].flags, 0u);
    EXPECT_EQ(list[i].keyEvent, 0u);
    EXPECT_EQ(list[i].function, nullptr);
  }
}

} // namespace
