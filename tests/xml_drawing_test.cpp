// The drawing part of XML gauges as read: elements with their places, code,
// selects, shifts, rotations, images and texts; malformed drawing refused
// with its line; parts the emulator does not draw skipped with one warning
// for each kind; and the text of a String's code pieces.
#include "emulator/cockpit/xml_gauge.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>

namespace korvane {
namespace {

std::string gauge(std::string_view drawing) {
  return "<Gauge>\n<Size X=\"50\" Y=\"50\"/>\n" + std::string(drawing) + "\n</Gauge>";
}

TEST(XmlDrawing, ReadsEveryKindOfPart) {
  auto g = parseXmlGauge(gauge(R"(<Macro Name="Pos">(L:P, enum)</Macro>
<Image Name="face.bmp"/>
<Element>
  <Position X="4" Y="-2.5"/>
  <Visible>@Pos 0 !=</Visible>
  <Select><Value Minimum="0" Maximum="2">@Pos</Value>
    <Case Value="1"><Image Name="one.bmp"/></Case>
    <Case Value="2"><Text X="20" Y="8"><String>N%(@Pos)%!02d!</String></Text></Case>
  </Select>
  <Shift><Value>@Pos</Value><Scale X="3" Y="1"/></Shift>
  <Rotate><Value>@Pos</Value>
    <Nonlinearity><Item Value="0" Degrees="-45"/><Item Value="2" Degrees="45"/></Nonlinearity>
  </Rotate>
  <Image Name="needle.bmp" PointsTo="East"><Axis X="2" Y="9"/></Image>
  <Element><Image Name="face.bmp"/></Element>
</Element>)"),
                         "d.xml");
  ASSERT_TRUE(g) << g.error().message();
  EXPECT_TRUE(g->warnings.empty());
  ASSERT_EQ(g->drawing.size(), 2u);
  EXPECT_EQ(g->drawing[0].parts[0].image, "face.bmp") << "the background, an element of its own";
  const XmlDrawing &e = g->drawing[1];
  EXPECT_EQ(e.x, 4);
  EXPECT_EQ(e.y, -2.5);
  EXPECT_EQ(e.visible, "(L:P, enum) 0 !=") << "macros replaced";
  ASSERT_TRUE(e.shift && e.rotate);
  EXPECT_EQ(e.scaleX, 3);
  EXPECT_EQ(e.scaleY, 1);
  ASSERT_EQ(e.rotate->items.size(), 2u);
  EXPECT_EQ(e.rotate->items[1].degrees, 45);
  ASSERT_EQ(e.parts.size(), 3u);
  const XmlDrawing &select = e.parts[0];
  EXPECT_EQ(select.kind, XmlDrawing::Kind::Select);
  EXPECT_EQ(select.value->maximum, 2);
  ASSERT_EQ(select.parts.size(), 2u);
  EXPECT_EQ(select.parts[1].caseValue, 2);
  const XmlDrawing &text = select.parts[1].parts[0];
  EXPECT_EQ(text.kind, XmlDrawing::Kind::Text);
  ASSERT_EQ(text.string.size(), 2u);
  EXPECT_EQ(text.string[1].text, "(L:P, enum)");
  EXPECT_EQ(text.string[1].format, "02d");
  EXPECT_EQ(text.length, 1) << "without Length: the literal text's";
  EXPECT_EQ(e.parts[1].pointsTo, 90);
  EXPECT_EQ(e.parts[1].axisY, 9);
  std::vector<std::string> images;
  for (const auto &i : g->images)
    images.push_back(i.name);
  EXPECT_EQ(images, (std::vector<std::string>{"face.bmp", "one.bmp", "needle.bmp"}));
}

TEST(XmlDrawing, MalformedDrawingIsRefusedWithItsLine) {
  std::string deep;
  for (int i = 0; i < XmlMaxDepth; ++i)
    deep += "<Element>";
  std::string images;
  for (size_t i = 0; i <= XmlMaxImages; ++i)
    images += "<Image Name=\"i" + std::to_string(i) + ".bmp\"/>";
  const struct {
    std::string drawing;
    const char *message;
  } cases[] = {
      {deep, "d.xml:3: tags nest more than 32 deep, counting every tag from <Gauge> in (<Image> "
             "and <Area> too)"},
      {"<Element>" + images + "</Element>", "d.xml:3: more than 256 bitmaps"},
      {"<Element><Image/></Element>",
       "d.xml:3: <Image> needs a Name, the bitmap's file in the gauge's folder"},
      {"<Element><Image Name=\"a\" PointsTo=\"Up\"/></Element>",
       "d.xml:3: PointsTo=\"Up\" is not North, East, South or West"},
      {"<Element><Position X=\"9999\"/></Element>",
       "d.xml:3: X=\"9999\" of <Position> is not a number from -8192 to 8192"},
      {"<Element><Text Y=\"4\"><String>a</String></Text></Element>",
       "d.xml:3: <Text> needs X and Y, the size of its box"},
      {"<Element><Text X=\"4\" Y=\"4\"/></Element>", "d.xml:3: <Text> needs a <String>"},
      {"<Element><Text X=\"4\" Y=\"4\" Length=\"65\"><String/></Text></Element>",
       "d.xml:3: Length=\"65\" of <Text> is not a whole number from 1 to 64"},
      {"<Element><Text X=\"4\" Y=\"4\" Color=\"mauve\"><String/></Text></Element>",
       "d.xml:3: Color=\"mauve\" is not a colour (#RRGGBB, or white, black, red, green, blue, "
       "yellow, amber, cyan)"},
      {"<Element><Text X=\"4\" Y=\"4\" Adjust=\"Middle\"><String/></Text></Element>",
       "d.xml:3: Adjust=\"Middle\" is not Left, Center or Right (Top, Center, Bottom)"},
      {"<Element><Text X=\"4\" Y=\"4\"><String>%((L:A, number)</String></Text></Element>",
       "d.xml:3: a <String> with an unclosed %( )% or a format that is not d, 3d, 03d, f, .1f, "
       "5.2f or s"},
      {"<Element><Text X=\"4\" Y=\"4\"><String>%(1)%!x!</String></Text></Element>",
       "d.xml:3: a <String> with an unclosed %( )% or a format that is not d, 3d, 03d, f, .1f, "
       "5.2f or s"},
      {"<Element><Select><Case Value=\"1\"/></Select></Element>",
       "d.xml:3: <Select> needs a <Value>"},
      {"<Element><Select><Value>1</Value><Case/></Select></Element>",
       "d.xml:3: <Case> needs a Value"},
      {"<Element><Rotate><Value>1</Value><Nonlinearity><Item Value=\"0\" X=\"1\" "
       "Y=\"2\"/></Nonlinearity></Rotate></Element>",
       "d.xml:3: <Item> of a <Rotate> needs Degrees (X and Y are not read)"},
      {"<Element><Shift><Value>@None</Value></Shift></Element>",
       "d.xml:3: no <Macro Name=\"None\"> for @None"},
      {"<Element><Shift><Value>1</Value><Scale X=\"a\"/></Shift></Element>",
       "d.xml:3: X=\"a\" of <Scale> is not a number from -1000000 to 1000000"},
      {"<Element><Shift><Value Minimum=\"0M\">1</Value></Shift></Element>",
       "d.xml:3: Minimum=\"0M\" of <Value> is not a number from -1000000000000 to 1000000000000"},
      {"<Element><Shift><Value>1</Value><Speed/></Shift></Element>",
       "d.xml:3: <Speed> is not part of <Shift> (expected <Value>, <Nonlinearity>, <Scale>)"},
      {"<Drawing/>", "d.xml:3: <Drawing> is not part of a gauge (expected <Size>, <Macro>, "
                     "<Mouse>, <Element>, <Image> or <Update>)"},
  };
  for (const auto &c : cases) {
    auto parsed = parseXmlGauge(gauge(c.drawing), "d.xml");
    ASSERT_FALSE(parsed) << c.message;
    EXPECT_EQ(parsed.error().message(), c.message);
  }
}

TEST(XmlDrawing, PartsNotDrawnAreSkippedWithOneWarningEachKind) {
  auto g = parseXmlGauge(gauge("<Update>1</Update>\n<Element><Polyline/><Polyline/>\n"
                               "<MaskImage Name=\"m.bmp\"/></Element>\n<Update/>"),
                         "s.xml");
  ASSERT_TRUE(g) << g.error().message();
  std::vector<std::string> warnings;
  for (const auto &w : g->warnings)
    warnings.push_back(w.message());
  const std::string notDrawn = " skipped: the emulator draws <Element> with <Position>, "
                               "<Visible>, <Image>, <Select>, <Shift>, <Rotate> and <Text>";
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "s.xml:3: <Update> skipped: the emulator runs no <Update> code",
                          "s.xml:4: <Polyline>" + notDrawn, "s.xml:5: <MaskImage>" + notDrawn}));
}

TEST(XmlDrawing, CodePiecesAreShownInTheirFormat) {
  const std::string text = "NAV";
  const struct {
    const char *format;
    double number;
    const std::string *text;
    std::string shown;
  } cases[] = {
      {"", 7, nullptr, "7"},
      {"", 0.25, nullptr, "0.25"},
      {"d", 7.9, nullptr, "7"},
      {"d", -7.9, nullptr, "-7"},
      {"03d", 7, nullptr, "007"},
      {"03d", -7, nullptr, "-07"},
      {"4d", 42, nullptr, "  42"},
      {".1f", 4.25, nullptr, "4.3"},
      {"5.2f", -1.5, nullptr, "-1.50"},
      {"f", 1, nullptr, "1.000000"},
      {"s", 3, &text, "NAV"},
      {"d", 1e300, nullptr, "1000000000000000"},
      {"d", -0.4, nullptr, "0"},
      {".1f", -0.04, nullptr, "0.0"},
      // Code that is no number, or infinite, is shown as 0; decimals past
      // the 18 a long long holds once scaled are zeros.
      {"d", std::nan(""), nullptr, "0"},
      {"5.1f", -INFINITY, nullptr, "  0.0"},
      {".20f", 0.5, nullptr, "0.50000000000000000000"},
      {"99.99f", 2, nullptr, "2." + std::string(99, '0')},
      // A point without digits is no decimals (it once threw from std::stoi).
      {".f", 2.6, nullptr, "3"},
      {"5.f", -2.4, nullptr, "   -2"},
      {".0f", 7.5, nullptr, "8"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(formatXmlPiece(c.format, c.number, c.text), c.shown) << c.format << " " << c.number;
}

TEST(XmlDrawing, ValuesAreBoundedAndTablesInterpolated) {
  XmlValue v{.minimum = 0, .maximum = 4};
  EXPECT_EQ(boundedXmlValue(v, -3), 0);
  EXPECT_EQ(boundedXmlValue(v, 9), 4);
  EXPECT_EQ(boundedXmlValue(v, std::nan("")), 0);
  EXPECT_EQ(boundedXmlValue(v, INFINITY), 0) << "no finite number: 0, not the maximum";
  EXPECT_EQ(boundedXmlValue({}, -INFINITY), 0);
  const std::vector<XmlValue::Item> items{{0, 0, 0, -90}, {2, 10, 4, 0}, {4, 24, 14, 90}};
  const struct {
    double value, x, degrees;
  } cases[] = {{-1, 0, -90}, {0, 0, -90}, {1, 5, -45}, {3, 17, 45}, {4, 24, 90}, {7, 24, 90}};
  for (const auto &c : cases) {
    EXPECT_EQ(interpolateXmlItems(items, c.value, &XmlValue::Item::x), c.x) << c.value;
    EXPECT_EQ(interpolateXmlItems(items, c.value, &XmlValue::Item::degrees), c.degrees) << c.value;
  }
}

} // namespace
} // namespace korvane
