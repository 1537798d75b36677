// What a panel maker should hear of a panel that the host loads without a
// word but that will not work as meant, as warnings with their lines:
//
// - a window holding a gauge of the module that [Window Titles] does not
//   name is in none of the host's menus: shown at start it cannot be opened
//   again once closed, and hidden at start (visible=0) it can never be;
// - a title of a window that the file does not have (a window renumbered
//   away from its title);
// - a gauge of the module whose click spots the module's controls folder
//   holds (MODULEControls/GAUGE.xml in one of the XML gauge folders, as
//   KorvaneControls ships beside Korvane.dll) without a MODULEControls!GAUGE
//   line in its window: it is drawn, but its knobs and switches do nothing.
//
//   for (const PanelError &advice : panelAdvice(*config, "Korvane", xmlFolders))
//     print(advice.message());
//
// The check of a panel as render reports it: the warnings of reading and
// placing it and this advice, in line order, the lines of other modules
// (which the simulator draws, not the emulator) as one line unless verbose,
// and a closing sentence:
//
//   PanelReport report = reportPanel(*layout, whole, "Korvane", xmlFolders, verbose);
#pragma once

#include "emulator/panel/panel_config.h"
#include "emulator/panel/panel_layout.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace korvane {

std::vector<PanelError> panelAdvice(const PanelConfig &config, std::string_view module,
                                    const std::vector<std::filesystem::path> &xmlFolders);

struct PanelReport {
  std::vector<std::string> lines; // "panel.cfg:12: ...", in line order
  size_t problems = 0;            // warnings and advice, other modules' lines aside
  std::string others;             // other modules' lines in one, when not verbose; or empty
  std::string closing;            // what the check found, in a sentence
};

// `whole`: the panel as read, every window (`layout` keeps those it draws).
PanelReport reportPanel(const PanelLayout &layout, const PanelConfig &whole,
                        std::string_view module,
                        const std::vector<std::filesystem::path> &xmlFolders, bool verbose);

} // namespace korvane
