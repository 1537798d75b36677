// A panel.cfg as it lies on disk: read as a panel must be (a regular file,
// at most PanelMaxFileBytes), and written back in the encoding it came in.
//
// Most panel files are bytes of UTF-8, ASCII or the system's code page,
// which the reader takes as they are. Some editors save UTF-16 with a
// byte-order mark: such a file is read as its UTF-8 text (the mark kept,
// as U+FEFF, which the reader skips) and written back as UTF-16 in the
// same byte order, so that its bytes stay as they were but for the edits.
//
//   auto panel = readPanelFile("panel.cfg");     // panel->text: UTF-8
//   if (!panel) fail(panel.error());             // "panel.cfg: is a named pipe (FIFO), ..."
//   std::string bytes = encodePanelText(edited, panel->encoding);
#pragma once

#include "emulator/support/expected.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

enum class PanelEncoding { Bytes, Utf16LittleEndian, Utf16BigEndian };

struct PanelFile {
  std::string text; // what the reader reads
  PanelEncoding encoding = PanelEncoding::Bytes;
};

Expected<PanelFile, std::string> readPanelFile(const std::filesystem::path &path);

// The bytes of a file as its text: UTF-16 with a byte-order mark decoded;
// an error naming the encoding when it is UTF-16 that does not decode.
Expected<PanelFile, std::string> decodePanelFile(std::string bytes, std::string_view name);

// The text as the file's bytes, in `encoding`.
std::string encodePanelText(std::string_view text, PanelEncoding encoding);

// An aircraft may take another's panel: its panel.cfg is then an
// "[fltsim] alias=FOLDER\panel" section and nothing else, FOLDER lying in
// the folder of its kind of aircraft (SimObjects\Airplanes), two above the
// panel folder:
//
//   SimObjects/Airplanes/Trainer/panel/panel.cfg   [fltsim] alias=Cub\panel
//   -> SimObjects/Airplanes/Cub/panel/panel.cfg
//
// The file the alias names, found as the host's file system finds names,
// or why it cannot be; none when the text is no alias (it has a window or
// texture section, or no alias line).
std::optional<Expected<std::filesystem::path, std::string>>
panelAlias(std::string_view text, const std::filesystem::path &file);

} // namespace korvane
