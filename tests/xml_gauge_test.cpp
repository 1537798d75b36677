// The XML gauge reader: size, nested areas relative to their parents,
// cursors, tooltips, clicks with kinds and events, macros, and every malformed or hostile input
// refused with its line; and the Host running the mouse sections it reads.
#include "emulator/cockpit/xml_gauge.h"
#include "emulator/core/host.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

constexpr std::string_view Example = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- a comment -->
<Gauge Name="Knobs" Version="1.0">
  <Size X="200" Y="100"/>
  <Macro Name="Up">(L:N, number) 1 + (&gt;L:N, number)</Macro>
  <Element><Image Name="x.bmp"/></Element>
  <Mouse>
    <Tooltip ID="0xA70A"/>
    <Area Left="10" Top="20" Width="100" Height="60">
      <Cursor Type="Hand"/>
      <Tooltip>Big knob</Tooltip>
      <Click Kind="LeftSingle+WheelUp">@Up</Click>
      <Click Kind="RightSingle" Event="XPNDR_1_INC"/>
      <Area Left="50" Top="0" Right="100" Bottom="30">
        <Visible>(L:ON, number)</Visible>
        <Click><![CDATA[2 (>L:N, number)]]></Click>
      </Area>
    </Area>
  </Mouse>
</Gauge>
)";

TEST(XmlGauge, ReadsSizeAreasAndClicks) {
  auto gauge = parseXmlGauge(Example, "k.xml");
  ASSERT_TRUE(gauge) << gauge.error().message();
  EXPECT_EQ(gauge->name, "Knobs");
  EXPECT_EQ(gauge->width, 200);
  EXPECT_EQ(gauge->height, 100);
  ASSERT_EQ(gauge->areas.size(), 3u);
  const XmlArea &whole = gauge->areas[0], &knob = gauge->areas[1], &inner = gauge->areas[2];
  EXPECT_EQ(whole.tooltipId, 0xA70Au);
  EXPECT_EQ(whole.width, 200);
  EXPECT_EQ((std::array{knob.x, knob.y, knob.width, knob.height}), (std::array{10, 20, 100, 60}));
  EXPECT_EQ(knob.cursor, "Hand");
  EXPECT_EQ(knob.tooltip, "Big knob");
  ASSERT_EQ(knob.clicks.size(), 2u);
  EXPECT_EQ(knob.clicks[0].kinds, static_cast<uint32_t>(MouseKind::LeftSingle) |
                                      static_cast<uint32_t>(MouseKind::WheelUp));
  EXPECT_EQ(knob.clicks[0].code, "(L:N, number) 1 + (>L:N, number)") << "the macro, entities read";
  EXPECT_EQ(knob.clicks[1].code, "(>K:XPNDR_1_INC)");
  // Relative to its parent: Left 50 of x 10, Right 100 of it.
  EXPECT_EQ((std::array{inner.x, inner.y, inner.width, inner.height}),
            (std::array{60, 20, 50, 30}));
  EXPECT_EQ(inner.depth, 2);
  EXPECT_EQ(inner.visible, "(L:ON, number)");
  EXPECT_EQ(inner.clicks[0].kinds, static_cast<uint32_t>(MouseKind::LeftSingle)) << "the default";
  EXPECT_EQ(inner.clicks[0].code, "2 (>L:N, number)");
  // The drawing is read too, and nothing is skipped.
  ASSERT_EQ(gauge->drawing.size(), 1u);
  ASSERT_EQ(gauge->images.size(), 1u);
  EXPECT_EQ(gauge->images[0].name, "x.bmp");
  EXPECT_EQ(gauge->images[0].line, 6);
  EXPECT_TRUE(gauge->warnings.empty());
}

struct BadCase {
  std::string text;
  const char *message;
};

std::string gauge(std::string_view mouse) {
  return "<Gauge>\n<Size X=\"10\" Y=\"10\"/>\n<Mouse>\n" + std::string(mouse) +
         "\n</Mouse>\n</Gauge>";
}

TEST(XmlGauge, RefusesMalformedGaugesWithTheirLine) {
  const BadCase cases[] = {
      {"", "b.xml:1: expected the <Gauge> element"},
      {"<Gauge>", "b.xml:1: <Gauge> is not closed"},
      {"<Gauge></Gauges>", "b.xml:1: expected </Gauge>"},
      {"<Gauge/>", "b.xml:1: the gauge has no <Size X=\"...\" Y=\"...\"/>"},
      {"<Panel/>", "b.xml:1: expected <Gauge>, got <Panel>"},
      {"<Gauge><Size X=\"0\" Y=\"5\"/></Gauge>",
       "b.xml:1: X=\"0\" of <Size> is not a whole number from 1 to 8192"},
      {"<Gauge><Size X=\"5\" Y=\"5\" X=\"6\"/></Gauge>", "b.xml:1: X given twice in <Size>"},
      {"<Gauge>\n<Size X=5 Y=\"5\"/></Gauge>", "b.xml:2: expected a quoted value for X"},
      {"<Gauge><Size X=\"5\" Y=\"5\"/></Gauge><Gauge/>", "b.xml:1: text after the end of <Gauge>"},
      {"<Gauge>&bogus;</Gauge>",
       "b.xml:1: an entity that is not &lt; &gt; &amp; &quot; &apos; or an ASCII &#N;"},
      {"<!-- no end", "b.xml:1: unclosed comment"},
      {gauge("<Area Width=\"5\" Right=\"5\"/>"), "b.xml:4: <Area> takes Width or Right, not both"},
      {gauge("<Area Left=\"6\" Right=\"5\"/>"), "b.xml:4: <Area> ends before it starts"},
      {gauge("<Area Left=\"-1\"/>"),
       "b.xml:4: Left=\"-1\" of <Area> is not a whole number from 0 to 8192"},
      {gauge("<Cursor Type=\"Hnad\"/>"),
       "b.xml:4: unknown cursor Type=\"Hnad\": did you mean 'Hand'?"},
      {gauge("<Click Kind=\"LeftSingle+WheelSideways\"/>"),
       "b.xml:4: unknown click kind 'WheelSideways' (known: LeftSingle, RightSingle, MiddleSingle, "
       "LeftDouble, RightDouble, MiddleDouble, LeftDrag, RightDrag, MiddleDrag, LeftRelease, "
       "RightRelease, MiddleRelease, WheelUp, WheelDown, Move, Leave)"},
      {gauge("<Click>@Nothing</Click>"), "b.xml:4: no <Macro Name=\"Nothing\"> for @Nothing"},
      {gauge("<Click Event=\"A B\"/>"), "b.xml:4: Event=\"A B\" is not an event name"},
      {gauge("<Value>1</Value>"),
       "b.xml:4: <Value> is not part of a mouse section (expected <Area>, <Cursor>, <Tooltip>, "
       "<Help>, <Visible> or <Click>)"},
      {std::string(XmlMaxFileBytes + 1, ' '), "b.xml:0: larger than 1048576 bytes"},
      {std::string("<Gauge>\0</Gauge>", 16), "b.xml:0: a NUL byte: not a text file"},
  };
  for (const BadCase &c : cases) {
    auto parsed = parseXmlGauge(c.text, "b.xml");
    ASSERT_FALSE(parsed) << c.message;
    EXPECT_EQ(parsed.error().message(), c.message);
  }
}

// A name the emulator does not know in any of a gauge's code (a value, a
// string's code, a click, an Event, a Visible, a macro's text) is a
// warning at the line of the code, with the nearest name; the gauge reads.
// A reference is looked at once however often it is written, and past
// XmlMaxNameWarnings one line says the rest are not.
TEST(XmlGauge, UnknownNamesInCodeAreWarnedAtTheirLine) {
  const std::string text = R"(<Gauge>
<Size X="10" Y="10"/>
<Macro Name="Up">(L:N, nubmer) 1 +</Macro>
<Element><Select><Value>(A:GPS GROUND SPEED, knot)</Value></Select></Element>
<Element><Text X="5" Y="5"><String>%((L:F, feets))%!d! ft '(L:F, feets)'</String></Text></Element>
<Mouse>
  <Area Left="0" Top="0" Width="5" Height="5">
    <Visible>(L:ON, boool)</Visible>
    <Click>@Up (>L:N, nubmer) (L:F, feets)</Click>
    <Click Kind="RightSingle" Event="ADF1_RADIO_SWAPP"/>
  </Area>
</Mouse>
</Gauge>)";
  auto parsed = parseXmlGauge(text, "n.xml");
  ASSERT_TRUE(parsed) << parsed.error().message();
  std::vector<std::string> warnings;
  for (const XmlGaugeError &w : parsed->warnings)
    warnings.push_back(w.message());
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "n.xml:4: unknown A: variable (A:GPS GROUND SPEED, knot): GPS GROUND SPEED is read "
                "in knots, not knot",
                "n.xml:5: unknown unit 'feets' in (L:F, feets): did you mean 'feet'?",
                "n.xml:8: unknown unit 'boool' in (L:ON, boool): did you mean 'bool'?",
                "n.xml:9: unknown unit 'nubmer' in (L:N, nubmer): did you mean 'number'?",
                "n.xml:9: unknown unit 'nubmer' in (>L:N, nubmer): did you mean 'number'?",
                "n.xml:10: unknown key event 'ADF1_RADIO_SWAPP': did you mean "
                "'ADF1_RADIO_SWAP'?"}));

  std::string many = "<Gauge><Size X=\"10\" Y=\"10\"/><Element><Select><Value>";
  for (size_t i = 0; i < 3 * XmlMaxNameWarnings; ++i)
    many += "(>K:NO_SUCH_EVENT_" + std::to_string(i) + ") (>K:NO_SUCH_EVENT_0) ";
  many += "</Value></Select></Element></Gauge>";
  auto capped = parseXmlGauge(many, "m.xml");
  ASSERT_TRUE(capped) << capped.error().message();
  ASSERT_EQ(capped->warnings.size(), XmlMaxNameWarnings + 1);
  EXPECT_EQ(capped->warnings.back().text, "more names the emulator does not know: only the first " +
                                              std::to_string(XmlMaxNameWarnings) + " are said");
}

// A macro's text may name other macros: each is expanded where it stands
// (it once stayed "@Inner" in the code, which did nothing). A name no macro
// has, a macro that comes back to itself, a chain too long and code that
// grows too large are refused at the line of the macro concerned.
TEST(XmlGauge, MacrosThatNameMacrosAreExpanded) {
  // A gauge with one macro a line from line 3, clicked with @Top.
  const auto withMacros = [](const std::vector<std::string> &macros) {
    std::string text = "<Gauge>\n<Size X=\"10\" Y=\"10\"/>\n";
    for (const std::string &m : macros)
      text += m + "\n";
    return text + "<Mouse><Click>@Top</Click></Mouse>\n</Gauge>";
  };
  auto good = parseXmlGauge(withMacros({"<Macro Name=\"Inner\">(L:N, number)</Macro>",
                                        "<Macro Name=\"Top\">@Inner 1 + @Inner @Inner_2</Macro>",
                                        "<Macro Name=\"Inner_2\">*</Macro>"}),
                            "m.xml");
  ASSERT_TRUE(good) << good.error().message();
  EXPECT_EQ(good->areas[0].clicks[0].code, "(L:N, number) 1 + (L:N, number) *");

  std::vector<std::string> chain; // Top names M1, M1 names M2, ...
  for (int i = 0; i <= 17; ++i)
    chain.push_back("<Macro Name=\"" + (i == 0 ? std::string("Top") : "M" + std::to_string(i)) +
                    "\">@M" + std::to_string(i + 1) + "</Macro>");
  std::vector<std::string> doubling = {"<Macro Name=\"D0\">1 2 + 3 </Macro>"};
  for (int i = 1; i <= 14; ++i)
    doubling.push_back("<Macro Name=\"D" + std::to_string(i) + "\">@D" + std::to_string(i - 1) +
                       " @D" + std::to_string(i - 1) + "</Macro>");
  doubling.push_back("<Macro Name=\"Top\">@D14</Macro>");
  const BadCase cases[] = {
      {withMacros({"<Macro Name=\"Top\">@Inner</Macro>"}),
       "m.xml:3: no <Macro Name=\"Inner\"> for @Inner in <Macro Name=\"Top\">"},
      {withMacros({"<Macro Name=\"Top\">@Top</Macro>"}),
       "m.xml:3: <Macro Name=\"Top\"> names itself: @Top @Top"},
      {withMacros({"<Macro Name=\"Top\">@A</Macro>", "<Macro Name=\"A\">@B 1 +</Macro>",
                   "<Macro Name=\"B\">@A</Macro>"}),
       "m.xml:4: <Macro Name=\"A\"> names itself: @Top @A @B @A"},
      {withMacros(chain),
       "m.xml:18: macros nest more than 16 deep at @M16 in <Macro Name=\"M15\">"},
      {withMacros(doubling), "m.xml:19: code longer than 65536 bytes with its macros"},
  };
  for (const BadCase &c : cases) {
    auto parsed = parseXmlGauge(c.text, "m.xml");
    ASSERT_FALSE(parsed) << c.message;
    EXPECT_EQ(parsed.error().message(), c.message);
  }
}

TEST(XmlGauge, NestingAndAreasAreBounded) {
  std::string deep = "<Gauge><Size X=\"9\" Y=\"9\"/><Mouse>";
  for (int i = 0; i < XmlMaxDepth; ++i)
    deep += "<Area>";
  auto parsed = parseXmlGauge(deep, "d.xml");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(
      parsed.error().text,
      "tags nest more than 32 deep, counting every tag from <Gauge> in (<Image> and <Area> too)");

  std::string many = "<Gauge><Size X=\"9\" Y=\"9\"/><Mouse>";
  for (size_t i = 0; i < XmlMaxAreas; ++i)
    many += "<Area/>";
  parsed = parseXmlGauge(many + "</Mouse></Gauge>", "m.xml");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().text, "more than 1024 areas");
}

// The Host runs what the reader read: the innermost working area with a
// click of the kind, Visible switching areas, tooltips and cursors.
TEST(XmlGauge, TheHostRunsTheMouseSection) {
  auto host = test::makeHost(KORVANE_TEST_MODULE_PATH);
  ASSERT_TRUE(host);
  auto parsed = parseXmlGauge(Example, "k.xml");
  ASSERT_TRUE(parsed);
  const XmlInstanceId id =
      host->placeXml(std::make_shared<const XmlGauge>(std::move(*parsed)), "Test!Knobs");
  Host &h = *host;
  auto n = [&] { return h.variables().named("N").value_or(0); };

  auto click = h.clickXml(id, 15, 25, MouseKind::LeftSingle); // the knob
  EXPECT_EQ(click.area, &h.xmlGauge(id).areas[1]);
  EXPECT_EQ(n(), 1);
  h.clickXml(id, 70, 25, MouseKind::LeftSingle); // the inner area is off: the knob again
  EXPECT_EQ(n(), 2);
  h.variables().setNamed("ON", 1);
  click = h.clickXml(id, 70, 25, MouseKind::LeftSingle); // now the inner area
  EXPECT_EQ(click.area, &h.xmlGauge(id).areas[2]);
  EXPECT_EQ(n(), 2);
  h.clickXml(id, 70, 25, MouseKind::WheelUp); // the inner area takes no wheel: the knob
  EXPECT_EQ(n(), 3);

  ASSERT_TRUE(h.variables().set(38, 0x1200));
  click = h.clickXml(id, 15, 25, MouseKind::RightSingle);
  EXPECT_EQ(click.events, 1u);
  EXPECT_EQ(*h.variables().value(38), 0x1201);

  EXPECT_EQ(h.clickXml(id, 150, 90, MouseKind::LeftSingle).area, nullptr) << "outside every area";
  EXPECT_EQ(h.clickXml(id, 15, 25, MouseKind::MiddleSingle).area, nullptr) << "no such kind";

  XmlHover hover = h.hoverXml(id, 15, 25);
  EXPECT_EQ(hover.tooltip, "Big knob");
  EXPECT_EQ(hover.cursor, "Hand");
  EXPECT_EQ(h.tooltip(), 0u);
  hover = h.hoverXml(id, 150, 90);
  EXPECT_EQ(hover.tooltipId, 0xA70Au) << "the mouse section's own tooltip";
  EXPECT_EQ(h.tooltip(), 0xA70Au);
}

TEST(XmlGauge, MalformedClickCodeDoesNothing) {
  auto host = test::makeHost(KORVANE_TEST_MODULE_PATH);
  ASSERT_TRUE(host);
  auto parsed = parseXmlGauge(gauge("<Click>1 (&gt;L:N, number) swap</Click>"), "c.xml");
  ASSERT_TRUE(parsed);
  Host &h = *host;
  const auto id = h.placeXml(std::make_shared<const XmlGauge>(std::move(*parsed)), "Test!C");
  const auto click = h.clickXml(id, 1, 1, MouseKind::LeftSingle);
  EXPECT_TRUE(click.failed);
  EXPECT_EQ(h.variables().named("N").value_or(0), 0);
}

} // namespace
} // namespace korvane
