// The shipped click spots (res/xml/KorvaneControls) take a knob's clicks
// where its face is painted and nowhere else: points round each knob, at
// its rim, across its ring and on its inner knob, each do what that part
// of the knob does, the left half stepping down and the right half up, and
// points just beyond the painted face do nothing. Its cursor follows: the
// half's arrow (or the hand) across the face, none beyond it.

#include "emulator/cockpit/key_events.h"
#include "emulator/cockpit/xml_gauge.h"
#include "emulator/core/host.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

namespace korvane {
namespace {

// A knob as the faceplate paints it, in its spot's pixels. A knob that
// sends events names them (the inner knob's too, on a concentric one); any
// other changes its variable, set to `middle` before each click so that
// either way is a change.
struct Knob {
  const char *spot, *name;
  double cx, cy, radius, innerRadius;
  const char *up, *down, *innerUp, *innerDown;
  const char *variable;
  double middle;
  bool hand = false; // its cursor is the hand, not an arrow for each half
};

constexpr Knob Knobs[] = {
    // spot               knob            centre         r    inner  events or variable
    {"RadioCom1Nav1_1", "COM1 tuning", 338, 266, 66, 36, "COM_RADIO_WHOLE_INC", "COM_RADIO_WHOLE_DEC",
     "COM_RADIO_FRACT_INC", "COM_RADIO_FRACT_DEC", nullptr, 0},
    {"RadioCom1Nav1_1", "NAV1 tuning", 779, 266, 66, 36, "NAV1_RADIO_WHOLE_INC",
     "NAV1_RADIO_WHOLE_DEC", "NAV1_RADIO_FRACT_INC", "NAV1_RADIO_FRACT_DEC", nullptr, 0},
    {"RadioCom1Nav1_1", "COM1 power", 84, 284, 28, 0, nullptr, nullptr, nullptr, nullptr,
     "SW_COM1_ON", 1, true},
    {"RadioCom1Nav1_1", "NAV1 power", 525, 284, 28, 0, nullptr, nullptr, nullptr, nullptr,
     "SW_NAV1_ON", 1, true},
    {"RadioCom2Nav2", "COM2 tuning", 338, 266, 66, 36, "COM2_RADIO_WHOLE_INC",
     "COM2_RADIO_WHOLE_DEC", "COM2_RADIO_FRACT_INC", "COM2_RADIO_FRACT_DEC", nullptr, 0},
    {"RadioCom2Nav2", "NAV2 tuning", 779, 266, 66, 36, "NAV2_RADIO_WHOLE_INC",
     "NAV2_RADIO_WHOLE_DEC", "NAV2_RADIO_FRACT_INC", "NAV2_RADIO_FRACT_DEC", nullptr, 0},
    {"RadioCom2Nav2", "COM2 power", 84, 284, 28, 0, nullptr, nullptr, nullptr, nullptr,
     "SW_COM2_ON", 1, true},
    {"RadioAdf", "ADF tuning", 522, 76, 31, 19, "ADF_100_INC", "ADF_100_DEC", "ADF1_WHOLE_INC",
     "ADF1_WHOLE_DEC", nullptr, 0},
    {"RadioAdf", "ADF power", 462, 92, 14, 0, nullptr, nullptr, nullptr, nullptr, "SW_ADF_ON", 1,
     true},
    {"RadioDME", "DME knob", 530, 82, 34, 0, nullptr, nullptr, nullptr, nullptr,
     "KORVANE_DME_KNOB", 0},
    {"RadioTrans", "mode knob", 44, 78, 40, 0, nullptr, nullptr, nullptr, nullptr,
     "SW_TRANS_POS", 2},
    {"RadioTrans", "code knob 1", 292.5, 100, 29, 0, "XPNDR_1000_INC", "XPNDR_1000_DEC", nullptr,
     nullptr, nullptr, 0},
    {"RadioTrans", "code knob 4", 728.5, 100, 29, 0, "XPNDR_1_INC", "XPNDR_1_DEC", nullptr, nullptr,
     nullptr, 0},
    {"RadioAudio", "microphone", 102, 122, 20, 0, nullptr, nullptr, nullptr, nullptr,
     "KORVANE_AUDIO_SOURCE", 0},
    {"RadioAudio", "marker", 656, 98, 18, 0, nullptr, nullptr, nullptr, nullptr,
     "KORVANE_MARKER_SELECTOR", 1},
};

std::string readSpot(const std::string &name) {
  std::ifstream in(std::string(KORVANE_TEST_SOURCE_DIR) + "/res/xml/KorvaneControls/" + name +
                   ".xml");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PaintedControls, KnobsTakeClicksOnTheirPaintedFaceOnly) {
  auto host = test::makeHost(KORVANE_TEST_MODULE_PATH);
  ASSERT_TRUE(host);
  Host &h = *host;
  for (const Knob &k : Knobs) {
    auto parsed = parseXmlGauge(readSpot(k.spot), k.spot);
    ASSERT_TRUE(parsed) << k.spot << ": " << parsed.error().message();
    const XmlInstanceId id =
        h.placeXml(std::make_shared<const XmlGauge>(std::move(*parsed)), k.spot);
    // What a left click at distance `rho` and angle `degrees` (clockwise
    // from up) does: the event it sent, "changed" for a variable, "" for
    // nothing.
    auto clickAt = [&](double rho, double degrees) -> std::string {
      const double a = degrees * std::numbers::pi / 180;
      const auto x = static_cast<int32_t>(std::floor(k.cx + rho * std::sin(a)));
      const auto y = static_cast<int32_t>(std::floor(k.cy - rho * std::cos(a)));
      if (k.variable)
        h.variables().setNamed(k.variable, k.middle);
      const XmlClickResult click = h.clickXml(id, x, y, MouseKind::LeftSingle);
      EXPECT_FALSE(click.failed) << k.name;
      if (k.variable)
        return h.variables().named(k.variable).value_or(k.middle) != k.middle ? "changed" : "";
      if (click.events != 1)
        return click.events == 0 ? "" : "several";
      const KeyEventInfo *info = findKeyEventInfo(h.keyEvents()[click.firstEvent]);
      return info ? std::string(info->name) : "unknown";
    };
    // The cursor the host shows there, "" for none.
    auto cursorAt = [&](double rho, double degrees) {
      const double a = degrees * std::numbers::pi / 180;
      const auto x = static_cast<int32_t>(std::floor(k.cx + rho * std::sin(a)));
      const auto y = static_cast<int32_t>(std::floor(k.cy - rho * std::cos(a)));
      return std::string(h.hoverXml(id, x, y).cursor);
    };
    // The corners of the square round the face, which the knob's area covers.
    for (double degrees = 45; degrees < 360; degrees += 90)
      EXPECT_EQ(cursorAt(k.radius * 1.35, degrees), "") << k.name << ", corner at " << degrees;
    for (double degrees = 15; degrees < 360; degrees += 30) {
      const bool right = degrees < 180;
      const std::string where = std::string(k.name) + " at " + std::to_string(int(degrees));
      const std::string outer = k.variable ? "changed" : right ? k.up : k.down;
      const std::string cursor = k.hand ? "Hand" : right ? "RightArrow" : "LeftArrow";
      EXPECT_EQ(clickAt(k.radius - 2, degrees), outer) << where << ", the rim";
      EXPECT_EQ(clickAt(k.radius + 3, degrees), "") << where << ", beyond the face";
      EXPECT_EQ(cursorAt(k.radius + 3, degrees), "") << where << ", beyond the face";
      EXPECT_EQ(cursorAt(k.radius * 0.8, degrees), cursor) << where << ", the face";
      if (k.innerRadius > 0) {
        EXPECT_EQ(clickAt((k.radius + k.innerRadius) / 2, degrees), outer)
            << where << ", the ring";
        const std::string inner = right ? k.innerUp : k.innerDown;
        EXPECT_EQ(clickAt(k.innerRadius - 2, degrees), inner) << where << ", the inner knob's rim";
        EXPECT_EQ(clickAt(k.innerRadius / 3, degrees), inner) << where << ", the inner knob";
        EXPECT_EQ(cursorAt(k.innerRadius / 3, degrees), cursor) << where << ", the inner knob";
      } else {
        EXPECT_EQ(clickAt(k.radius / 3, degrees), outer) << where << ", the face";
        EXPECT_EQ(cursorAt(k.radius / 3, degrees), cursor) << where << ", the face";
      }
    }
  }
}

} // namespace
} // namespace korvane
