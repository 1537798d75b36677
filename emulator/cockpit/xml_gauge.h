// XML gauges: the host's 2D gauges written in XML, as aircraft place them
// over a panel to make painted knobs work ("click spots").
//
//   <Gauge Name="RadioCom1Nav1_1" Version="1.0">
//     <Size X="879" Y="358"/>
//     <Macro Name="Toggle">(L:SW_COM1_ON, number) ! (>L:SW_COM1_ON, number)</Macro>
//     <Mouse>
//       <Tooltip>COM1/NAV1</Tooltip>
//       <Area Left="56" Top="256" Width="56" Height="56">
//         <Cursor Type="Hand"/>
//         <Tooltip>COM1 power</Tooltip>
//         <Click Kind="LeftSingle">@Toggle</Click>
//       </Area>
//       <Area Left="272" Top="200" Width="132" Height="132">
//         <Click Kind="WheelUp" Event="COM_RADIO_WHOLE_INC"/>
//         <Area Left="0" Top="0" Width="66" Height="132"> ... </Area>  (relative to its parent)
//       </Area>
//     </Mouse>
//   </Gauge>
//
// The emulator reads the gauge's size and its mouse section: nested areas
// (Left, Top, and Width and Height or Right and Bottom, relative to the
// enclosing area), cursors, tooltips (text, or ID="42762" for a tooltip id
// of the host), <Visible> code that switches an area on and off, and clicks
// with their kinds and code or Event. @Name in code is replaced by the
// text of <Macro Name="Name">. It reads the drawing (xml_drawing.h): the
// gauge's <Image> and its <Element>s; <Update> and the parts of elements it
// does not draw are skipped with one warning for each kind. Click code is
// checked as calculator code when it first runs; the names in every piece
// of code (units, A: variables, key events) are checked as the gauge is
// read, each that the emulator does not know a warning with the nearest
// name (calculator_names.h).
//
//   auto gauge = parseXmlGauge(text, "KorvaneControls/RadioAdf.xml");
//   if (!gauge) print(gauge.error().message());  // "file:12: ..."
//   gauge->areaAt(470, 90, MouseKind::LeftSingle);
//
// Input is hostile: the file is at most XmlMaxFileBytes, elements nest at
// most XmlMaxDepth deep, a gauge has at most XmlMaxAreas areas and every
// number is bounded; anything else is an error with its line.
#pragma once

#include "emulator/cockpit/xml_drawing.h"
#include "emulator/cockpit/xml_reader.h"
#include "emulator/support/expected.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

constexpr size_t XmlMaxFileBytes = 1 << 20;
constexpr size_t XmlMaxAreas = 1024;
constexpr int XmlMaxSide = 8192;
// Warnings of names the emulator does not know in one gauge's code.
constexpr size_t XmlMaxNameWarnings = 20;

// The mouse events an area may take, as <Click Kind="..."> names them
// (several joined by +). One bit each.
enum class MouseKind : uint32_t {
  LeftSingle = 1u << 0,
  RightSingle = 1u << 1,
  MiddleSingle = 1u << 2,
  LeftDouble = 1u << 3,
  RightDouble = 1u << 4,
  MiddleDouble = 1u << 5,
  LeftDrag = 1u << 6,
  RightDrag = 1u << 7,
  MiddleDrag = 1u << 8,
  LeftRelease = 1u << 9,
  RightRelease = 1u << 10,
  MiddleRelease = 1u << 11,
  WheelUp = 1u << 12,
  WheelDown = 1u << 13,
  Move = 1u << 14,
  Leave = 1u << 15,
};

struct MouseKindName {
  MouseKind kind;
  std::string_view name; // "LeftSingle"
};
std::span<const MouseKindName> mouseKindNames();
std::string_view mouseKindName(MouseKind kind);
std::optional<MouseKind> findMouseKind(std::string_view name);

// The cursors an area may show.
constexpr std::string_view XmlCursorTypes[] = {"Normal",     "UpArrow", "DownArrow", "LeftArrow",
                                               "RightArrow", "Hand",    "Crosshair", "Grab"};

struct XmlClick {
  uint32_t kinds = 0; // MouseKind bits
  std::string code;   // calculator code, macros replaced
  int line = 0;
};

struct XmlArea {
  int x = 0, y = 0, width = 0, height = 0; // in gauge pixels, from the gauge's corner
  int depth = 0;                           // 0 for the mouse section itself
  std::string cursor;                      // one of XmlCursorTypes, or empty
  std::string tooltip;                     // text
  uint32_t tooltipId = 0;                  // a host tooltip id, 0 for none
  std::string visible;                     // code: the area works while it is nonzero
  std::vector<XmlClick> clicks;
  int line = 0;
  bool contains(int32_t px, int32_t py) const {
    return px >= x && py >= y && px < int64_t{x} + width && py < int64_t{y} + height;
  }
};

struct XmlGauge {
  std::string file;
  std::string name;                    // Name= of <Gauge>, may be empty
  int width = 0, height = 0;           // <Size>
  std::vector<XmlArea> areas;          // the mouse section first, then in document order
  std::vector<XmlDrawing> drawing;     // what it draws, in document order (xml_drawing.h)
  struct ImageName {
    std::string name;
    int line; // where it is named first
  };
  std::vector<ImageName> images; // the bitmaps the drawing names, each once
  std::vector<XmlGaugeError> warnings; // parts skipped, names in code the emulator does not know
};

Expected<XmlGauge, XmlGaugeError> parseXmlGauge(std::string_view text, std::string_view file);

} // namespace korvane
