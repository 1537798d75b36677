// Lines pasted into a section, moved to another and cut: PanelEditor's
// edits of several lines that a clipboard makes.
#include "emulator/panel/panel_config.h"
#include "emulator/panel/panel_editor.h"
#include "emulator/support/no_case.h"

#include <algorithm>
#include <cstdio>

namespace korvane {
namespace {

Unexpected<EditError> unsuitable(std::string text) {
  return Unexpected(EditError{400, std::move(text)});
}

// A line's text shown in a message: its start, as printable as it is.
std::string quoted(std::string_view text) {
  constexpr size_t Shown = 60;
  std::string shown(text.substr(0, Shown));
  // Where char is signed, a byte of 0x80 or more is negative and c < 0x20 catches it; where it is
  // unsigned, c >= 0x7f does.
  std::ranges::replace_if(
      shown, [](char c) { return c < 0x20 || c >= 0x7f; }, '?');
  return "'" + shown + (text.size() > Shown ? "...'" : "'");
}

} // namespace

Expected<PanelEditor::Entry, EditError>
PanelEditor::pastedEntry(size_t section, const std::string &key, const Pasted &line) const {
  const std::string &text = line.text;
  if (text.empty() || text.size() > MaxPastedBytes)
    return unsuitable("is 1 to " + std::to_string(MaxPastedBytes) + " characters long, not " +
                      std::to_string(text.size()));
  const auto odd =
      std::ranges::find_if(text, [](char c) { return c != '\t' && (c < 0x20 || c >= 0x7f); });
  if (odd != text.end()) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(*odd));
    return unsuitable("is one line of printable ASCII and tabs: " + std::string(byte) +
                      " at column " + std::to_string(odd - text.begin() + 1) + " of " +
                      quoted(text) + " is not");
  }
  // Read as the panel reader reads a gauge line of a window, under its own
  // key and under the key it takes.
  const std::string own = key + text.substr(std::min(text.find('='), text.size()));
  // Both readings are needed. Under the new key alone, a line commented out before its key would
  // pass, since everything before the = is replaced; under its own key alone, nothing shows that
  // the line as added still reads. Text without an = leaves the bare key as the second reading,
  // which is refused.
  for (const std::string &as : {text, own}) {
    auto config = parsePanelConfig("[Window00]\n" + as + "\n", "pasted line");
    if (!config)
      return unsuitable("does not read: " + config.error().message());
    const auto &gauges = config->windows.front().gauges;
    if (gauges.size() != 1 || gauges.front().module.empty() || gauges.front().gauge.empty())
      return unsuitable("reads KEY=MODULE!GAUGE, X, Y as a window's gauge line does, not " +
                        quoted(text));
  }
  const GaugeLine read = gaugeLines("[Window00]\n" + own + "\n").front();
  if (auto checked = checkPlace({.x = line.x, .y = line.y}); !checked)
    return Unexpected(checked.error());
  // For an added entry, line holds the section's index in sections_, not an index in lines_.
  // copied keeps the old key and numbers while key, x and y hold the new ones:
  // "gauge03=Korvane!RadioAdf, 10, 20" pasted as gauge07 with x 50 has key gauge07, x 50 and y 20.
  Entry entry{.line = section,
              .added = true,
              .section = sections_[section].name,
              .key = key,
              .module = read.module,
              .gauge = read.gauge,
              .x = line.x ? line.x : read.x,
              .y = line.y ? line.y : read.y,
              .width = read.width,
              .height = read.height,
              .copied = text};
  // A place given needs both X and Y in the text, even when just one of them is set. Text without
  // them still pastes when no place is given.
  if ((line.x || line.y) && (!read.x || !read.y))
    return unsuitable("has no X and Y to place it by: " + quoted(text));
  return entry;
}

Expected<std::vector<std::string>, EditError> PanelEditor::paste(std::string_view section,
                                                                 std::span<const Pasted> lines) {
  const auto at = sectionIndex(section);
  if (!at)
    return Unexpected(at.error());
  if (lines.empty() || lines.size() > MaxPastedLines)
    return unsuitable("paste 1 to " + std::to_string(MaxPastedLines) + " lines at once, not " +
                      std::to_string(lines.size()));
  auto keys = freeKeys(sections_[*at].name, lines.size());
  if (!keys)
    return Unexpected(keys.error());
  Edit added;
  for (size_t i = 0; i < lines.size(); ++i) {
    auto entry = pastedEntry(*at, (*keys)[i], lines[i]);
    if (!entry)
      return unsuitable("pasted line " + std::to_string(i + 1) + " " + entry.error().text);
    // entries_ does not grow until edit() runs, so the indexes count on from its present end: with
    // 40 entries, three lines take 40, 41 and 42.
    added.push_back({.index = entries_.size() + i, .after = std::move(*entry)});
  }
  if (auto done = edit(std::move(added)); !done)
    return Unexpected(done.error());
  return std::move(*keys);
}

Expected<std::vector<std::string>, EditError> PanelEditor::transfer(std::span<const Transfer> lines,
                                                                    std::string_view to) {
  const auto at = sectionIndex(to);
  if (!at)
    return Unexpected(at.error());
  const std::string &target = sections_[*at].name;
  if (lines.empty() || lines.size() > MaxPastedLines)
    return unsuitable("move 1 to " + std::to_string(MaxPastedLines) +
                      " lines to another window at once, not " + std::to_string(lines.size()));
  auto keys = freeKeys(target, lines.size());
  if (!keys)
    return Unexpected(keys.error());
  // The lines leave their sections first, then join the target in order:
  // one edit of them all.
  Edit gone, joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Transfer &t = lines[i];
    const Entry *found = find(t.section, t.key);
    if (!found)
      return Unexpected(EditError{404, "no gauge line " + t.key + " in [" + t.section + "]"});
    if (equalNoCase(found->section, target))
      return unsuitable(t.key + " is in [" + target + "] already: drag it to move it there");
    const size_t index = static_cast<size_t>(found - entries_.data());
    // The first naming is only collected, not yet made, so find() gives the same line again;
    // without this check it would leave its section once and join the target twice, under two
    // keys.
    if (std::ranges::find(gone, index, &Step::index) != gone.end())
      return unsuitable(t.key + " in [" + t.section + "] is named twice");
    if (auto checked = checkPlace({.x = t.x, .y = t.y}); !checked)
      return Unexpected(checked.error());
    if ((t.x || t.y) && (!found->x || !found->y))
      return unsuitable(t.key + " in [" + t.section +
                        "] has no X and Y that the emulator can read");
    Entry moved = *found;
    // The copy now becomes an added line of the target, so line changes to an index in sections_.
    // Clearing back lets a line once sent behind its own section's gauges still join as the last
    // one.
    moved.line = *at;
    moved.added = true;
    moved.back = false;
    moved.section = target;
    moved.key = (*keys)[i];
    // Taken from found, as moved already has the new section and key. The text includes the edits
    // made so far, not just what the file holds.
    moved.copied = lineText(*found);
    if (t.x)
      moved.x = t.x;
    if (t.y)
      moved.y = t.y;
    // The entry is marked removed but keeps its place in entries_, so indexes held by other steps
    // go on meaning the same entries.
    Step leave{.index = index, .before = *found, .after = *found};
    leave.after.removed = true;
    gone.push_back(std::move(leave));
    joined.push_back({.index = entries_.size() + i, .after = std::move(moved)});
  }
  // With 40 entries, moving those at 5 and 9 gives steps for 5, 9, 40 and 41, in that order.
  gone.insert(gone.end(), std::make_move_iterator(joined.begin()),
              std::make_move_iterator(joined.end()));
  if (auto done = edit(std::move(gone)); !done)
    return Unexpected(done.error());
  return std::move(*keys);
}

// Names are all looked up before anything changes, so one that is missing or given twice refuses
// the whole edit, and a single undo brings the lines back together.
Expected<void, EditError> PanelEditor::remove(std::span<const LineName> lines) {
  if (lines.empty() || lines.size() > MaxPastedLines)
    return unsuitable("remove 1 to " + std::to_string(MaxPastedLines) + " lines at once, not " +
                      std::to_string(lines.size()));
  Edit gone;
  for (const LineName &l : lines) {
    const Entry *found = find(l.section, l.key);
    if (!found)
      return Unexpected(EditError{404, "no gauge line " + l.key + " in [" + l.section + "]"});
    const size_t index = static_cast<size_t>(found - entries_.data());
    if (std::ranges::find(gone, index, &Step::index) != gone.end())
      return unsuitable(l.key + " in [" + l.section + "] is named twice");
    Step step{.index = index, .before = *found, .after = *found};
    step.after.removed = true;
    gone.push_back(std::move(step));
  }
  return edit(std::move(gone));
}

} // namespace korvane
