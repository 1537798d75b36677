// The screen view's part of the layout requests: where each window sits
// on the host's screen (panel_screen.h) as GET /api/layout gives it, and
// the body of POST /api/layout/screen.
//
//   "screen": {"pos": {"form": "fraction", "x": 0.682, "y": 0.42, "decimals": [3, 2],
//                      "text": "0.682,0.42"},       // null without a window_pos that reads
//              "size": null, "position": 8,         // as written; null when not
//              "form": "fraction",                  // of a window_pos or window_size added
//              "units": {"width": 205, "height": 205}, // for the size without window_size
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

namespace korvane {

// The screen place a request asks for; a 400 answer for a member that is
// missing its pair or is no number.
Expected<PanelEditor::ScreenPlace, PreviewResponse> screenPlaceMember(const JsonValue &body);

// The width of the main window's units: that of the section whose ident
// is MAIN_PANEL, else of the file's first window; `drawn` gives the sizes
// of the windows without size_mm that the emulator draws.
std::optional<int> mainUnitsWidth(const PanelConfig &edited, const PanelConfig &drawn);

// A window's "screen" member (null for a texture).
void writeScreen(JsonWriter &json, const PanelWindow &window, const PanelConfig &drawn,
                 const PanelEditor &editor);

} // namespace korvane
