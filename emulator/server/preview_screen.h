// The screen view's part of the layout requests: where each window sits
// on the host's screen (panel_screen.h) as GET /api/layout gives it, and
// the body of POST /api/layout/screen.
//
//   "screen": {"pos": {"form": "fraction", "x": 0.682, "y": 0.42, "decimals": [3, 2],
//                      "text": "0.682,0.42"},       // null without a window_pos that reads
//              "size": null, "position": 8,         // as written; null when not
//              "form": "fraction",                  // of a window_pos or window_size added
//              "derived": {"form": "fraction", "width": 0.2, "aspect": 1},
//                // the size the host gives it without window_size: its width as a
//                // fraction of the screens' (or, without a main window's units, in
//                // pixels), its height that width times the aspect; null when
//                // nothing gives its units
//              "visible": true}
//
//   POST /api/layout/screen {"window", "x", "y", "width", "height", "position"}
//     x and y (window_pos), width and height (window_size), in the form the
//     line has; position 0 to 8; any of the three, as one edit.
#pragma once

#include "emulator/panel/panel_config.h"
#include "emulator/panel/panel_editor.h"
#include "emulator/server/json.h"
#include "emulator/server/preview.h"
#include "emulator/support/expected.h"

#include <optional>
#include <string>
#include <unordered_map>

namespace korvane {

// The screen place a request asks for; a 400 answer for a member that is
// missing its pair or is no number.
Expected<PanelEditor::ScreenPlace, PreviewResponse> screenPlaceMember(const JsonValue &body);

// The windows the emulator draws, by name as the reader compares names:
// their sizes stand for the units of those without size_mm.
using DrawnWindows = std::unordered_map<std::string, const PanelWindow *>;
DrawnWindows drawnWindows(const PanelConfig &drawn);

// The width of the main window's units: that of the section whose ident
// is MAIN_PANEL, else of the file's first window.
std::optional<int> mainUnitsWidth(const PanelConfig &edited, const DrawnWindows &drawn);

// A window's "screen" member (null for a texture); `added` is the form a
// line added to it takes (PanelEditor::screenForms), `mainUnits` the main
// window's units' width (mainUnitsWidth).
void writeScreen(JsonWriter &json, const PanelWindow &window, const DrawnWindows &drawn,
                 ScreenForm added, std::optional<int> mainUnits);

} // namespace korvane
