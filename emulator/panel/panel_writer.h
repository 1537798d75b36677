// Writes a panel.cfg back with only some of its gauge lines changed.
//
// A panel file belongs to the person who wrote it: comments, other modules'
// lines, the order of everything, line endings, blank lines and keys the
// emulator does not know all stay as they were, byte for byte. Only the
// lines named by an edit change, and in them only the numbers that change:
//
//   gauge01=Korvane!RadioDME,   0, 750, 600   // the DME
//   -> placed at (10, 760):
//   gauge01=Korvane!RadioDME,   10, 760, 600   // the DME
//
// Each number keeps the blanks around it; a width or height the line did
// not give is appended (", 300, 67"), and so is a width before a height.
// Fields after the height (a gauge's parameter) and the comment after the
// value (from `//` or `;`, as the reader ends a value) stay as they are. A
// line of another module, or of no module ("htmlgauge00=Folder/thing.html,
// 0, 400, 100, 100"), is written the same way. A removed line goes with
// its line ending; an added line follows a given line, with that line's
// ending (after the file's last line, which has none, the file's own
// ending before it); a removed line with additions is replaced by them.
//
//   std::vector<LineEdit> edits = {{.begin = b, .end = e, .place = GaugePlace{10, 760}}};
//   auto text = rewritePanel(original, edits);   // Expected<std::string, std::string>
#pragma once

#include "emulator/support/expected.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The numbers of a gauge line to write; a field left empty keeps its text.
struct GaugePlace {
  std::optional<int> x, y, width, height;
};

struct LineEdit {
  size_t begin = 0, end = 0; // the line's bytes in the file, without its line ending
  // One of: new numbers for a gauge line; new numbers for a key line
  // (size_mm=, window_pos=), as they are to be written; remove it; add
  // `added` after it.
  std::optional<GaugePlace> place;
  std::vector<std::string> keyNumbers;
  bool remove = false;
  std::string added; // a whole line, without a line ending
};

// The gauge line with its numbers replaced; an error when the line has no
// "KEY=GAUGE, X, Y" to replace them in.
Expected<std::string, std::string> rewriteGaugeLine(std::string_view line, const GaugePlace &place);
// A "size_mm=WIDTH,HEIGHT" line with its numbers replaced, in the same way.
Expected<std::string, std::string> rewriteSizeLine(std::string_view line, int width, int height);
// A key line ("window_pos=0.682, 0.42") with its fields from the first on
// replaced by `numbers`, each as given ("0.6823"), in the same way.
Expected<std::string, std::string> rewriteKeyLine(std::string_view line,
                                                  std::span<const std::string> numbers);

// The file with the edits made; edits may come in any order but must not
// overlap (two changes or removals of one line are an error; additions
// after a changed or removed line are not).
Expected<std::string, std::string> rewritePanel(std::string_view text,
                                                std::span<const LineEdit> edits);

} // namespace korvane
