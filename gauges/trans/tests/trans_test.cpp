// RadioTrans: what the scenarios cannot show. The declarations the host draws
// from, that only service 6 does anything, that SW_TRANS_POS is registered
// once per module load and never written, and that every header's
// element-list routines act on this gauge's tree.
#include "tests/test_support.h"

#include <cmath>

namespace {

using korvane::Host;
using korvane::test::makeHost;
using korvane::test::place;

struct ElementCase {
  int parent; // tree index of the element whose next list holds it, -1 for the root
  int32_t kind, resource, x, y;
  uint32_t imageFlags;
  const int32_t *failureKeys; // key, action pairs ended by 0, or null
};

const int32_t DigitFailures[] = {20, 1, 21, 1, 17, 0, 0};
const int32_t LampFailures[] = {20, 3, 21, 3, 17, 3, 0};

// Tree order: faceplate, code digits 4 to 1, reply lamp, mode knob.
const ElementCase TransElements[] = {
    {-1, ElementStaticImage, 272, 0, 0, 0x3, nullptr}, // faceplate: digit 4, lamp, knob
    {0, ElementMovingImage, 273, 771, 40, 0x3, DigitFailures}, // each digit leads to the next
    {1, ElementMovingImage, 273, 624, 40, 0x3, DigitFailures},
    {2, ElementMovingImage, 273, 478, 40, 0x3, DigitFailures},
    {3, ElementMovingImage, 273, 335, 40, 0x3, DigitFailures},
    {0, ElementIcon, 275, 194, 0, 0x7, LampFailures},
    {0, ElementIcon, 277, 0, 0, 0x3, nullptr},
};

TEST(RadioTrans, DeclarationsInTreeOrder) {
  auto host = makeHost();
  ASSERT_TRUE(host);
  const korvane::GaugeLayout *trans = host->module().find("RadioTrans");
  ASSERT_NE(trans, nullptr);
  EXPECT_EQ(trans->tableIndex, 0);
  EXPECT_EQ(trans->header->version, 800u);
  EXPECT_EQ(trans->header->size, 400u);
  EXPECT_EQ(trans->header->size2, 0u);
  EXPECT_TRUE(trans->header->callback != nullptr);
  ASSERT_EQ(trans->elements.size(), std::size(TransElements));
  for (size_t i = 0; i < std::size(TransElements); ++i) {
    const ElementCase &want = TransElements[i];
    const ElementHeader &got = *trans->elements[i].record;
    EXPECT_EQ(trans->elements[i].parent, want.parent) << "element " << i + 1;
    EXPECT_EQ(got.kind, want.kind) << "element " << i + 1;
    EXPECT_EQ(got.resource, want.resource) << "element " << i + 1;
    EXPECT_EQ(got.x, want.x) << "element " << i + 1;
    EXPECT_EQ(got.y, want.y) << "element " << i + 1;
    EXPECT_EQ(got.imageFlags, want.imageFlags) << "element " << i + 1;
    EXPECT_TRUE(got.gauge == trans->header) << "element " << i + 1; // packed: by value
    if (!want.failureKeys) {
      EXPECT_TRUE(got.failures == nullptr) << "element " << i + 1;
      continue;
    }
    ASSERT_TRUE(got.failures != nullptr) << "element " << i + 1;
    size_t n = 0;
    for (; want.failureKeys[2 * n] != 0; ++n) {
      EXPECT_EQ(got.failures[n].key, want.failureKeys[2 * n]) << "element " << i + 1;
      EXPECT_EQ(got.failures[n].action, want.failureKeys[2 * n + 1]) << "element " << i + 1;
    }
    EXPECT_EQ(got.failures[n].key, 0) << "element " << i + 1 << ": list not ended";
  }
  const auto &lamp = reinterpret_cast<const IconElement &>(*trans->elements[5].record);
  const auto &knob = reinterpret_cast<const IconElement &>(*trans->elements[6].record);
  EXPECT_EQ(lamp.iconCount, 1);
  EXPECT_EQ(knob.iconCount, 5);
  const auto &digit = reinterpret_cast<const MovingImageElement &>(*trans->elements[1].record);
  EXPECT_EQ(digit.ySource.id, 38);
  EXPECT_EQ(digit.xSource.id, 0);
  EXPECT_EQ(double{digit.yMin}, 0.0);
  EXPECT_EQ(double{digit.yMax}, 9.0);

  const MouseRect *mouse = trans->header->mouse;
  ASSERT_TRUE(mouse != nullptr);
  const int32_t kinds[] = {MouseRectParent, MouseRectEndParent, MouseRectEnd};
  for (int i = 0; i < 3; ++i) {
    const MouseRect &rect = mouse[i];
    EXPECT_EQ(rect.kind, kinds[i]) << "mouse " << i;
    EXPECT_EQ(rect.x | rect.y | rect.width | rect.height, 0) << "mouse " << i;
    EXPECT_EQ(rect.cursor, -1) << "mouse " << i;
    EXPECT_EQ(rect.tooltip, i == 0 ? 0xA70Au : 0u) << "mouse " << i;
    EXPECT_EQ(rect.flags | rect.keyEvent, 0u) << "mouse " << i;
    EXPECT_TRUE(rect.function == nullptr && rect.functionData == nullptr) << "mouse " << i;
  }
}

// Services other than 6 change nothing: with the knob switch at ALT, only a
// pre-update copies it into the module's knob position.
TEST(RadioTrans, OnlyPreUpdateReadsTheKnob) {
  auto host = makeHost();
  ASSERT_TRUE(host);
  const auto trans = place(*host, "RadioTrans");
  host->variables().setNamed("SW_TRANS_POS", 3);
  for (int32_t service : {0, 1, 2, 3, 4, 5, 7, 8, 10, 99, -1})
    host->sendService(trans, service);
  EXPECT_EQ(host->calculator().calls("(L:SW_TRANS_POS, number)"), 0u);
  EXPECT_EQ(host->variables().registrations("SW_TRANS_POS"), 0);

  // Run the element callbacks without a pre-update by failing the read.
  host->faults().calculator = true;
  ASSERT_TRUE(host->cycles(1));
  EXPECT_EQ(host->instance(trans).result(7).value, 0.0);
  host->faults().clear();
  ASSERT_TRUE(host->cycles(1));
  EXPECT_EQ(host->instance(trans).result(7).value, 3.0);
}

TEST(RadioTrans, RegistersTheKnobOnceAndNeverWritesIt) {
  auto host = makeHost();
  ASSERT_TRUE(host);
  place(*host, "RadioTrans");
  ASSERT_TRUE(host->cycles(5));
  place(*host, "RadioTrans"); // a second instance, placed later
  ASSERT_TRUE(host->cycles(5));
  EXPECT_EQ(host->variables().registrations("SW_TRANS_POS"), 1);
  EXPECT_EQ(host->calculator().calls("(L:SW_TRANS_POS, number)"), 15u);
  EXPECT_EQ(host->variables().named("SW_TRANS_POS"), 0.0);
}

// Every instance shows the module-wide state: a second transponder placed
// mid-cycle shows the same lamp as the first.
TEST(RadioTrans, InstancesShareTheLamp) {
  auto host = makeHost();
  ASSERT_TRUE(host);
  const auto first = place(*host, "RadioTrans");
  host->variables().setNamed("SW_TRANS_POS", 2);
  ASSERT_TRUE(host->cycles(30)); // dark from elapsed 25
  const auto second = place(*host, "RadioTrans");
  ASSERT_TRUE(host->cycles(1));
  EXPECT_EQ(host->instance(first).result(6).value, -1.0);
  EXPECT_EQ(host->instance(second).result(6).value, -1.0);
}

// The element-list routines of every header forward to the host with the
// RadioTrans root, whichever header the host calls them through.
TEST(RadioTrans, ElementListRoutinesActOnTheTransponderTree) {
  auto host = makeHost();
  ASSERT_TRUE(host);
  const auto &gauges = host->module().gauges();
  const ElementHeader *transRoot = gauges.at(0).elements.at(0).record;
  for (const auto &gauge : gauges) {
    GaugeHeader *header = gauge.header;
    const size_t before = host->elementListCalls().size();
    host->callModule([&] {
      header->query();
      header->install(0x1234567890ull);
      header->initialize();
      header->update();
      header->generate(7);
      header->draw();
      header->kill();
    });
    const auto &calls = host->elementListCalls();
    ASSERT_EQ(calls.size() - before, 7u) << gauge.name;
    using Kind = korvane::ElementListKind;
    const Kind kinds[] = {Kind::Query,    Kind::Install, Kind::Initialize, Kind::Update,
                          Kind::Generate, Kind::Draw,    Kind::Kill};
    for (size_t i = before; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].kind, kinds[i - before]) << gauge.name;
      EXPECT_TRUE(calls[i].root == transRoot) << gauge.name;
      EXPECT_EQ(calls[i].elementCount, 7u) << gauge.name;
    }
    EXPECT_EQ(calls[before + 1].argument, 0x1234567890ull) << gauge.name;
    EXPECT_EQ(calls[before + 4].argument, 7u) << gauge.name;
  }
}

} // namespace
