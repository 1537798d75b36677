// The drawing part of an XML gauge, as read from its file: what the host
// draws for it, in document order, later parts over earlier ones.
//
//   <Image Name="face.bmp"/>                       the gauge's background, at (0, 0)
//   <Element>
//     <Position X="40" Y="20"/>                    from the enclosing element's place
//     <Visible>(L:SW_DME_POS, number) 0 !=</Visible>
//     <Select>
//       <Value>(L:SW_DME_POS, number)</Value>
//       <Case Value="1"><Image Name="n1.bmp"/></Case>
//     </Select>
//     <Image Name="pointer.bmp" PointsTo="North"><Axis X="4" Y="30"/></Image>
//     <Rotate><Value>(L:KNOB, number) 0.5 *</Value></Rotate>   radians, clockwise
//     <Shift><Value Minimum="0" Maximum="4">(L:P, number)</Value><Scale X="10" Y="0"/></Shift>
//     <Text X="60" Y="20" Length="4" Color="#FFB000" Adjust="Right">
//       <String>%((L:COUNT, number))%!d!</String>
//     </Text>
//     <Element> ... </Element>                     nested: placed from this one
//   </Element>
//
// An image's Axis point (0, 0 unless given) is drawn at the element's
// position, moved by its Shift; with a Rotate the image turns about that
// point by the value (radians, or the degrees a <Nonlinearity> table of
// Value/Degrees items gives), less the direction the picture points to
// (PointsTo North, the default, East, South or West). A Shift moves by
// value x Scale, or by the X and Y a Value/X/Y <Nonlinearity> table gives.
// <Value Minimum Maximum> clamps the value first; a value that is no finite
// number is 0, and so is a place or angle that the product of a finite
// value and a Scale takes past the largest number. A Select draws the parts
// of the first Case whose Value equals its value. <Visible> code that gives
// 0 hides the element and everything in it. Text is drawn in the box X x Y
// at the element's place, in the emulator's seven-segment font, Length
// characters (the String's own length without one), in Color (#RRGGBB or a
// name: white, black, red, green, blue, yellow, amber, cyan) on
// BackgroundColor (black, the see-through colour, by default); its String
// holds literal text and %(code)% parts, each with an optional !format!
// (d, 3d, 03d, f, .1f, 5.2f, s).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The most distinct bitmaps a gauge names, and the characters of a text.
constexpr size_t XmlMaxImages = 256;
constexpr int XmlMaxTextLength = 64;

// A <Value> with its bounds and table, for Select, Shift and Rotate.
struct XmlValue {
  std::string code;
  std::optional<double> minimum, maximum;
  struct Item {
    double value, x = 0, y = 0, degrees = 0;
  };
  std::vector<Item> items; // by value, as written
  int line = 0;
};

// One piece of a text's String: literal text, or code and its format.
struct XmlTextPiece {
  std::string text; // literal text, or code
  bool code = false;
  std::string format; // "d", "03d", ".1f", "s"; empty: as %g would
};

struct XmlDrawing {
  enum class Kind { Element, Picture, Text, Select, Case }; // Picture: an <Image>
  Kind kind = Kind::Element;
  int line = 0;
  // Element: its place, from the enclosing element's, and its code.
  double x = 0, y = 0;
  std::string visible;
  std::optional<XmlValue> shift, rotate;
  double scaleX = 0, scaleY = 0; // a Shift's Scale
  // Image: its file in the gauge's folder, its axis and direction.
  std::string image;
  double axisX = 0, axisY = 0;
  double pointsTo = 0; // degrees clockwise from North
  // Text: its box, colours (0xRRGGBB), alignment and String.
  int width = 0, height = 0, length = 0;
  uint32_t colour = 0xFFFFFF, background = 0;
  enum class Align { Start, Centre, End };
  Align adjust = Align::Start, verticalAdjust = Align::Start; // across, down
  std::vector<XmlTextPiece> string;
  // Select: its value; Case: the value it draws for.
  std::optional<XmlValue> value;
  double caseValue = 0;
  std::vector<XmlDrawing> parts; // what an element, select or case holds
};

// What drawing code gave: false for code that failed (drawn as 0), the
// number, or the text left on top.
struct XmlCodeResult {
  bool ok = false;
  double number = 0;
  std::optional<std::string> text;
};

// A String's pieces: "N1 %((L:A, number))%!02d! kHz" gives "N1 ", the
// code with "02d", " kHz"; nothing for an unclosed %( or a format that is
// not one of those above.
std::optional<std::vector<XmlTextPiece>> splitXmlString(std::string_view string);
// A code piece's result in its format: a number, or the text code left.
std::string formatXmlPiece(std::string_view format, double number, const std::string *text);
// A value clamped to its bounds; one that is not a finite number (code's
// 1 0 /) is 0, as code that failed is.
double boundedXmlValue(const XmlValue &value, double number);
// Linear between the two items about `number` (by value order as written),
// the first or last item beyond them: the X, Y or degrees `of` picks.
double interpolateXmlItems(const std::vector<XmlValue::Item> &items, double number,
                           double XmlValue::Item::*of);

} // namespace korvane
