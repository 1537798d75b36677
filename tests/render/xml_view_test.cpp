// An XML gauge's drawing turned and moved by what its code gives: a value
// that is no number or infinite draws as 0, however it came (1 0 /, a
// product past the largest double, infinity times a Scale of 0), and a
// huge one leaves the picture off the surface; none of them crashes.
#include "emulator/render/xml_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvane {
namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

// A 30 x 30 gauge: a needle turned by (L:A), and a tab shifted by (L:A)
// with a Scale of 4 across and 0 down, and again by a table.
const char *const Drawing = R"(<Gauge>
  <Size X="30" Y="30"/>
  <Element>
    <Position X="15" Y="15"/>
    <Image Name="needle.bmp"><Axis X="1" Y="8"/></Image>
    <Rotate><Value>(L:A, number)</Value></Rotate>
  </Element>
  <Element>
    <Position X="2" Y="2"/>
    <Image Name="tab.bmp"/>
    <Shift><Value>(L:A, number)</Value><Scale X="4" Y="0"/></Shift>
  </Element>
  <Element>
    <Position X="2" Y="24"/>
    <Image Name="tab.bmp"/>
    <Shift><Value>(L:A, number)</Value>
      <Nonlinearity><Item Value="0" X="0" Y="0"/><Item Value="1" X="10" Y="0"/></Nonlinearity>
    </Shift>
  </Element>
</Gauge>)";

Image drawWith(const XmlGauge &gauge, double value) {
  XmlArt art;
  art.bitmaps.emplace("needle.bmp", std::make_shared<Bitmap>(3, 10, Rgb{255, 255, 255}));
  art.bitmaps.emplace("tab.bmp", std::make_shared<Bitmap>(4, 3, Rgb{0, 200, 0}));
  Image surface(gauge.width, gauge.height);
  drawXmlGauge(surface, gauge, art,
               [&](std::string_view) { return XmlCodeResult{.ok = true, .number = value}; });
  return surface;
}

bool blank(const Image &image) {
  for (const Rgba &p : image.pixels)
    if (p.a != 0)
      return false;
  return true;
}

TEST(XmlView, AValueThatIsNoFiniteNumberDrawsAsZero) {
  auto gauge = parseXmlGauge(Drawing, "v.xml");
  ASSERT_TRUE(gauge) << gauge.error().message();
  const Image atZero = drawWith(*gauge, 0);
  ASSERT_NE(atZero, drawWith(*gauge, 0.5)) << "the value turns and moves the parts";
  const struct {
    const char *code; // what a gauge writes to give it
    double value;
  } cases[] = {
      {"1 0 /", Infinity},
      {"-1 0 /", -Infinity},
      {"1e308 10 *", 1e308 * 10},
      {"0 0 /", std::nan("")},
  };
  for (const auto &c : cases)
    EXPECT_EQ(drawWith(*gauge, c.value), atZero) << c.code;
}

TEST(XmlView, AHugeShiftLeavesThePictureOffTheSurface) {
  auto gauge = parseXmlGauge(R"(<Gauge><Size X="20" Y="20"/>
  <Element><Image Name="tab.bmp"/>
    <Shift><Value>(L:A, number)</Value><Scale X="1000000" Y="-1000000"/></Shift>
    <Rotate><Value>0.5</Value></Rotate>
  </Element></Gauge>)",
                             "h.xml");
  ASSERT_TRUE(gauge) << gauge.error().message();
  ASSERT_FALSE(blank(drawWith(*gauge, 0)));
  for (const double value : {1e300, -1e300, 1e12})
    EXPECT_TRUE(blank(drawWith(*gauge, value))) << value;
}

} // namespace
} // namespace korvane
