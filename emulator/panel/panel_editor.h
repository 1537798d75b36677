// Layout edits of a panel.cfg, with undo and redo, written back with only
// the edited gauge lines changed (panel_writer.h).
//
// Every gauge line of the file can be edited, Korvane's and other
// modules', in every section that holds gauges ([WindowNN], [VCockpitNN]):
// a line is known by its section and key, as a person reads the file
// ("Window00", "gauge07", compared without regard to case).
//
//   auto editor = PanelEditor::open(text);
//   editor->move("Window00", "gauge03", {.x = 10, .y = 600});      // moved
//   editor->move("Window00", "gauge04", {.width = 300, .height = 67}); // resized
//   auto key = editor->add("Window01", "Korvane!RadioDME", 0, 205); // "gauge01"
//   editor->remove("Window00", "gauge05");
//   editor->resizeWindow("Window00", 640, 1033);                   // its size_mm line
//   editor->placeOnScreen("Window01", {.pos = {{0.682, 0.42}}});     // its window_pos line
//   editor->undo();                       // the removal undone
//   editor->text();                       // the file as it would be saved
//   editor->changes();                    // each line that differs: before, after
//
// Numbers are read and checked as the reader reads them ("+5" is 5): X and
// Y within -PanelMaxSide to PanelMaxSide, WIDTH and HEIGHT 1 to
// PanelMaxSide. An edit the file cannot take is refused and changes
// nothing; takeBack() withdraws the last edit as if it had never been
// made, the redo steps it replaced back as they were (for an edit refused
// after the fact, such as one the panel cannot place). The history keeps
// each step's one changed line, not the whole layout: its memory stays
// small whatever the size of the panel. A save keeps the history: what is
// undone after it is a change of the file as saved, to be saved again.
//
// When the file changes on disk, a fresh editor of its new text takes the
// edits not saved where their lines are as they were:
//
//   auto fresh = PanelEditor::open(newText);
//   auto left = fresh.carry(editor);      // the edits that could not be carried
#pragma once

#include "emulator/panel/panel_config.h"
#include "emulator/panel/panel_screen.h"
#include "emulator/panel/panel_writer.h"
#include "emulator/support/expected.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// A gauge line of a panel file, as written.
struct GaugeLine {
  std::string section; // "Window00", "VCockpit01", as written
  std::string key;     // "gauge07", as written
  std::string module, gauge;
  int line = 0;              // from 1
  size_t begin = 0, end = 0; // its bytes, without the line ending
  std::optional<int> x, y, width, height;
};

// Every gauge line of the file as the panel reader finds it, in the order
// of the file; a number that does not read (or is absent) is empty. None
// when the file does not read.
std::vector<GaugeLine> gaugeLines(std::string_view text);
// The same of a panel read already.
std::vector<GaugeLine> gaugeLines(const PanelConfig &config);

struct EditError {
  int status; // 404: no such section or key; 400: a value that does not suit
  std::string text;
};

class PanelEditor {
public:
  static PanelEditor open(std::string text);

  // A gauge line as it stands after the edits.
  struct Gauge {
    std::string section, key, module, gauge;
    std::optional<int> x, y, width, height;
    std::string text;     // the line as it stands
    bool changed = false; // differs from the file
    bool added = false;
  };
  std::vector<Gauge> gauges() const;

  Expected<void, EditError> move(std::string_view section, std::string_view key,
                                 const GaugePlace &place);
  // Several lines moved as one edit (one undo step); none when one of
  // them cannot be.
  struct Move {
    std::string section, key;
    GaugePlace place;
  };
  Expected<void, EditError> move(std::span<const Move> moves);
  // Adds "KEY=MODULE!GAUGE, X, Y" after the section's last gauge line (or
  // its last key), with the next free gaugeNN key of the section; returns
  // that key.
  Expected<std::string, EditError> add(std::string_view section, std::string_view moduleGauge,
                                       int x, int y);
  // Adds a copy of a gauge line after the section's last gauge line, with
  // the next free gaugeNN key: its text as it stands (blanks, parameters
  // and comment kept), only its key another; returns that key.
  Expected<std::string, EditError> duplicate(std::string_view section, std::string_view key);
  // Z-order: the line, as it stands, becomes the section's last gauge line
  // (drawn in front of the others) or its first (drawn behind them).
  Expected<void, EditError> toFront(std::string_view section, std::string_view key);
  Expected<void, EditError> toBack(std::string_view section, std::string_view key);
  Expected<void, EditError> remove(std::string_view section, std::string_view key);
  // Several lines removed as one edit; none when one of them is not there.
  struct LineName {
    std::string section, key;
  };
  Expected<void, EditError> remove(std::span<const LineName> lines);
  // A gauge line to paste, as it was copied ("gauge03=Korvane!RadioAdf, 10,
  // 20 // ADF"), and where it goes (empty: where its text has it).
  struct Pasted {
    std::string text;
    std::optional<int> x, y;
  };
  // Adds the lines to a section as one edit, after its last gauge line and
  // in their order, each under the section's next free gaugeNN key: the
  // text as it stands (blanks, parameter and comment kept), only its key
  // and its X and Y another. Each text is one printable ASCII line (tabs
  // allowed) of at most MaxPastedBytes that the panel reader reads as a
  // MODULE!GAUGE line; at most MaxPastedLines at once. Returns the keys.
  static constexpr size_t MaxPastedBytes = 1024;
  static constexpr size_t MaxPastedLines = 256;
  Expected<std::vector<std::string>, EditError> paste(std::string_view section,
                                                      std::span<const Pasted> lines);
  // Gauge lines moved to another section as one edit: each leaves its own
  // and joins `to` as its last gauge line, as it stands, under the next
  // free gaugeNN key there and at the X and Y given (empty: as it is).
  // Returns the keys in `to`, in order.
  struct Transfer {
    std::string section, key;
    std::optional<int> x, y;
  };
  Expected<std::vector<std::string>, EditError> transfer(std::span<const Transfer> lines,
                                                         std::string_view to);
  // Sets a window's or texture's size_mm (its units): the size_mm line's
  // numbers, or a size_mm line after the section's header when it has none.
  Expected<void, EditError> resizeWindow(std::string_view section, int width, int height);
  // Sets where a window sits on the host's screen (panel_screen.h), as one
  // edit: its window_pos and window_size in the form each line is written
  // in (fractions or pixels; a line added takes screenForms()), and its
  // position, 0 to 8. Each line's numbers are rewritten with at least the
  // decimals they had; a line the section lacks is added after its last
  // key before the gauge lines. Fractions lie within ScreenFractionLeast
  // to ScreenFractionMost, pixels within PanelMaxSide; sizes are more than 0.
  struct ScreenPoint {
    double x = 0, y = 0;
  };
  struct ScreenPlace {
    std::optional<ScreenPoint> pos, size;
    std::optional<int> position;
  };
  Expected<void, EditError> placeOnScreen(std::string_view section, const ScreenPlace &place);
  // The form a window_pos or window_size line added to each section takes,
  // in the order of the file: that of the section's other such line, else
  // of the file's first one, else fractions.
  std::vector<ScreenForm> screenForms() const;
  bool undo();
  bool redo();
  bool canUndo() const { return at_ > 0; }
  bool canRedo() const { return at_ < steps_.size(); }
  // Withdraws the edit just made (none made since: nothing happens).
  void takeBack();

  // The file as it was read, or as it was last saved.
  const std::string &file() const { return file_; }
  // The file as it would be saved.
  std::string text() const;
  // The lines that differ from the file: removed (after empty), added
  // (before empty) or changed.
  struct Change {
    std::string section, key, before, after;
  };
  std::vector<Change> changes() const;
  // After a save: the file holds text() now. The history stays.
  void saved();
  // Makes the changes of `edited` (an editor of an older text of this file)
  // here, each where its line is as it was there, as edits of their own;
  // gives those that could not be made, their lines changed or gone.
  std::vector<Change> carry(const PanelEditor &edited);

private:
  struct Entry {
    size_t line = 0; // index in lines_: the line it is, or the line it follows when added
    bool added = false, removed = false;
    bool size = false; // the section's size_mm: x and y are its width and height
    // A window_pos, window_size or position line of the section (key):
    // its numbers as they are written; none when it has no line.
    bool screen = false;
    std::vector<std::string> numbers;
    bool gaugeLine() const { return !size && !screen; }
    std::string section, key, module, gauge;
    std::optional<int> x, y, width, height;
    // An added copy: the line it copies as it stood, its key the original's.
    std::string copied;
    bool back = false; // added before the section's first gauge line
    std::string addedText() const;
    bool operator==(const Entry &) const = default;
  };
  // One change of an entry: changed (before: as it was) or added (before
  // empty, index the end of the entries). An edit is one or more changes,
  // made and undone as one.
  struct Step {
    size_t index = 0;
    std::optional<Entry> before;
    Entry after;
  };
  using Edit = std::vector<Step>;
  void read(); // the lines and sections of original_, unedited
  // X and Y within -PanelMaxSide to PanelMaxSide, WIDTH and HEIGHT 1 to it.
  static Expected<void, EditError> checkPlace(const GaugePlace &place);
  void apply(const Edit &edit);
  void revert(const Edit &edit);
  // Makes the edit, when the file can take it, and records it.
  Expected<void, EditError> edit(Edit edit);
  const Entry *find(std::string_view section, std::string_view key) const;
  // The index in sections_ of the section named so (without case).
  Expected<size_t, EditError> sectionIndex(std::string_view section) const;
  // The next free gaugeNN key of a section; an error past the lines that
  // can be added.
  Expected<std::string, EditError> freeKey(std::string_view section) const;
  // The next `count` of them, for lines added in one edit.
  Expected<std::vector<std::string>, EditError> freeKeys(std::string_view section,
                                                         size_t count) const;
  // A pasted line checked, as the entry it adds to `section` under `key`.
  Expected<Entry, EditError> pastedEntry(size_t section, const std::string &key,
                                         const Pasted &line) const;
  Expected<void, EditError> restack(std::string_view section, std::string_view key, bool back);
  // Sets screen lines of a section (by index) to the numbers given, as one edit.
  using ScreenLines = std::vector<std::pair<std::string, std::vector<std::string>>>;
  Expected<void, EditError> setScreenLines(size_t section, const ScreenLines &lines);
  std::vector<LineEdit> edits() const;
  static std::string sizeText(const Entry &e); // a size_mm line added
  // The entry's line as the text with it holds it; empty when there is none.
  std::string lineText(const Entry &e) const;
  // The entry as the file read holds it, before any edit.
  Entry unedited(const Entry &e) const;
  // The entries as saved and as edited, by index: each pair that differs,
  // one of them absent (an added line undone, or added since the save).
  template <typename Visit> void eachChange(Visit visit) const;
  // The numbers of the line that the edits changed, if any.
  static std::optional<GaugePlace> changedNumbers(const GaugeLine &line, const Entry &e);

  std::string original_; // the file as read: the lines' bytes are in it
  std::string file_;     // the file as read, or as last saved
  std::vector<GaugeLine> lines_;
  // Where a line added to a section goes: after its last gauge line, or
  // its last key when it has none, or its header.
  struct Section {
    std::string name;
    size_t begin = 0, end = 0;
    ByteRange header;                 // the [section] line
    ByteRange beforeFirst;            // the line before its first gauge line
    std::optional<ByteRange> sizeMm;  // its size_mm line
    std::optional<int> width, height; // as the size_mm line gives them
    bool texture = false;
    // Its window_pos, window_size and position lines (the first of each),
    // their numbers as written and the form they read in (none for a line
    // that does not read); where a line of them is added.
    struct KeyLine {
      ByteRange bytes;
      std::vector<std::string> numbers;
      std::optional<ScreenPair> pair;
    };
    std::optional<KeyLine> screen[3];
    ByteRange keysEnd;
  };
  // The form a screen line added to a section takes (screenForms).
  ScreenForm screenForm(const Section &section) const;
  std::vector<Section> sections_;
  std::optional<ScreenForm> firstScreenForm_; // of the file's first screen line that reads
  std::vector<Entry> entries_;                // the layout as edited
  std::vector<Entry> saved_;                  // the layout as the file holds it
  std::deque<Edit> steps_;                    // the history; the first at_ are made
  size_t at_ = 0;
  // What the last edit replaced, for takeBack: the edits to redo, and the
  // oldest edit when the history was full.
  struct Replaced {
    std::vector<Edit> redo;
    std::optional<Edit> oldest;
  };
  std::optional<Replaced> replaced_;
};

} // namespace korvane
