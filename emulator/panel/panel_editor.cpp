#include "emulator/panel/panel_editor.h"

#include "emulator/panel/panel_config.h"
#include "emulator/support/no_case.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace korvane {
namespace {

// The edit history kept: enough for an afternoon of placing gauges.
constexpr size_t MaxHistory = 1000;
// Lines a person can add to one panel.
constexpr size_t MaxAddedLines = 256;
// The largest gaugeNN number counted up from.
constexpr uint64_t MaxKeyNumber = 999'999'999'999;

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
    s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
    s.remove_suffix(1);
  return s;
}

// The number of a "gaugeNN" key (any case, any blanks, any number of
// digits), if it is one; numbers too large to count up from are left out.
std::optional<uint64_t> gaugeKeyNumber(std::string_view key) {
  const std::string name = panelName(key);
  if (name.size() <= 5 || !name.starts_with("gauge"))
    return std::nullopt;
  uint64_t number = 0;
  const auto [end, error] = std::from_chars(name.data() + 5, name.data() + name.size(), number);
  if (error != std::errc() || end != name.data() + name.size() || number > MaxKeyNumber)
    return std::nullopt;
  return number;
}

Unexpected<EditError> notFound(std::string text) {
  return Unexpected(EditError{404, std::move(text)});
}
Unexpected<EditError> unsuitable(std::string text) {
  return Unexpected(EditError{400, std::move(text)});
}

// The screen lines of a window, in the order a section's screen[] keeps them.
constexpr std::string_view ScreenKeys[3] = {"window_pos", "window_size", "position"};
enum ScreenKey : size_t { WindowPos, WindowSize, Position };

std::optional<size_t> screenKeyIndex(std::string_view key) {
  for (size_t i = 0; i < std::size(ScreenKeys); ++i)
    if (panelName(key) == ScreenKeys[i])
      return i;
  return std::nullopt;
}

// The form of a section's window_pos or window_size line that reads, if any.
template <typename Section> std::optional<ScreenForm> ownScreenForm(const Section &s) {
  for (const size_t key : {WindowPos, WindowSize})
    if (s.screen[key] && s.screen[key]->pair)
      return s.screen[key]->pair->form;
  return std::nullopt;
}

// The fields of a key's value, trimmed, without empty ones at its end.
std::vector<std::string> keyFields(std::string_view value) {
  std::vector<std::string> fields;
  for (const std::string_view field : panelFields(value))
    fields.emplace_back(field);
  while (!fields.empty() && fields.back().empty())
    fields.pop_back();
  return fields;
}

} // namespace

Expected<void, EditError> PanelEditor::checkPlace(const GaugePlace &place) {
  const struct {
    const std::optional<int> &value;
    const char *name;
    int least;
  } fields[] = {{place.x, "x", -PanelMaxSide},
                {place.y, "y", -PanelMaxSide},
                {place.width, "width", 1},
                {place.height, "height", 1}};
  for (const auto &f : fields)
    if (f.value && (*f.value < f.least || *f.value > PanelMaxSide))
      return unsuitable(std::string(f.name) + " " + std::to_string(*f.value) + " out of range " +
                        std::to_string(f.least) + " to " + std::to_string(PanelMaxSide));
  return {};
}

std::vector<GaugeLine> gaugeLines(std::string_view text) {
  auto config = parsePanelConfig(text, "panel.cfg");
  return config ? gaugeLines(*config) : std::vector<GaugeLine>{};
}

std::vector<GaugeLine> gaugeLines(const PanelConfig &config) {
  std::vector<GaugeLine> found;
  size_t count = 0;
  for (const PanelWindow &w : config.windows)
    count += w.gauges.size();
  found.reserve(count);
  for (const PanelWindow &w : config.windows)
    for (const PanelGauge &g : w.gauges)
      found.push_back({.section = g.section,
                       .key = g.key,
                       .module = g.module,
                       .gauge = g.gauge,
                       .line = g.line,
                       .begin = g.bytes.begin,
                       .end = g.bytes.end,
                       .x = panelNumber(g.xText),
                       .y = panelNumber(g.yText),
                       .width = panelNumber(g.widthText),
                       .height = panelNumber(g.heightText)});
  std::ranges::sort(found, {}, &GaugeLine::begin);
  return found;
}

std::string PanelEditor::Entry::addedText() const {
  if (!copied.empty()) {
    // The copy's own key, and its numbers as the entry holds them (moved
    // since, or as copied).
    const size_t equals = copied.find('=');
    const std::string own = key + (equals == std::string::npos ? "=" : copied.substr(equals));
    auto placed = rewriteGaugeLine(own, {.x = x, .y = y, .width = width, .height = height});
    return placed ? *placed : own;
  }
  std::string text = key + "=" + module + "!" + gauge + ", " + std::to_string(x.value_or(0)) +
                     ", " + std::to_string(y.value_or(0));
  if (width)
    text += ", " + std::to_string(*width);
  if (width && height)
    text += ", " + std::to_string(*height);
  return text;
}

std::string PanelEditor::sizeText(const Entry &e) {
  return "size_mm=" + std::to_string(e.x.value_or(1)) + "," + std::to_string(e.y.value_or(1));
}

PanelEditor PanelEditor::open(std::string text) {
  PanelEditor editor;
  editor.original_ = std::move(text);
  editor.file_ = editor.original_;
  editor.read();
  return editor;
}

void PanelEditor::read() {
  if (auto config = parsePanelConfig(original_, "panel.cfg")) {
    lines_ = gaugeLines(*config);
    for (const PanelWindow &w : config->windows) {
      const ByteRange header = w.header;
      ByteRange after = header;
      if (!w.gauges.empty())
        after = w.gauges.back().bytes;
      else if (!w.keys.empty())
        after = w.keys.back().bytes;
      Section section{.name = w.name,
                      .begin = after.begin,
                      .end = after.end,
                      .header = header,
                      .beforeFirst = after,
                      .width = w.sizeMmWidth,
                      .height = w.sizeMmHeight};
      if (!w.gauges.empty()) {
        // The line before the first gauge line: it ends at the line ending
        // before that line.
        size_t first = w.gauges.front().bytes.begin;
        for (const PanelGauge &g : w.gauges)
          first = std::min(first, g.bytes.begin);
        size_t end = first;
        if (end > 0 && original_[end - 1] == '\n')
          --end;
        if (end > 0 && original_[end - 1] == '\r')
          --end;
        const size_t begin = original_.find_last_of("\r\n", end == 0 ? 0 : end - 1);
        section.beforeFirst = {begin == std::string::npos || end == 0 ? 0 : begin + 1, end};
        if (first == 0)
          section.beforeFirst = header;
      }
      // The first size_mm line: the one the reader reads; so for the
      // screen lines, which are added after the last key before the
      // gauge lines.
      section.texture = w.isTexture();
      section.keysEnd = header;
      for (const PanelKey &k : w.keys) {
        if (!section.sizeMm && panelName(k.key) == "size_mm")
          section.sizeMm = k.bytes;
        if (const auto screen = screenKeyIndex(k.key); screen && !section.screen[*screen])
          section.screen[*screen] =
              Section::KeyLine{.bytes = k.bytes,
                               .numbers = keyFields(k.value),
                               .pair = *screen == WindowPos    ? w.windowPos
                                       : *screen == WindowSize ? w.windowSize
                                                               : std::nullopt};
        if (w.gauges.empty() || k.bytes.begin < w.gauges.front().bytes.begin)
          section.keysEnd = k.bytes;
      }
      if (!firstScreenForm_)
        firstScreenForm_ = ownScreenForm(section);
      sections_.push_back(std::move(section));
    }
  }
  for (size_t i = 0; i < lines_.size(); ++i) {
    const GaugeLine &g = lines_[i];
    entries_.push_back({.line = i,
                        .section = g.section,
                        .key = g.key,
                        .module = g.module,
                        .gauge = g.gauge,
                        .x = g.x,
                        .y = g.y,
                        .width = g.width,
                        .height = g.height});
  }
  saved_ = entries_;
}

void PanelEditor::saved() {
  file_ = text();
  saved_ = entries_;
}

const PanelEditor::Entry *PanelEditor::find(std::string_view section, std::string_view key) const {
  for (const Entry &e : entries_)
    if (!e.removed && e.gaugeLine() && equalNoCase(e.section, section) && equalNoCase(e.key, key))
      return &e;
  return nullptr;
}

void PanelEditor::apply(const Edit &edit) {
  for (const Step &step : edit)
    if (step.before)
      entries_[step.index] = step.after;
    else
      entries_.push_back(step.after);
}

void PanelEditor::revert(const Edit &edit) {
  for (auto step = edit.rbegin(); step != edit.rend(); ++step)
    if (step->before)
      entries_[step->index] = *step->before;
    else
      entries_.pop_back();
}

Expected<void, EditError> PanelEditor::edit(Edit step) {
  // Only the edited lines can refuse the edit: each one's text with its
  // new numbers.
  for (const Step &change : step) {
    const Entry &e = change.after;
    Expected<std::string, std::string> line = std::string();
    if (e.size && sections_[e.line].sizeMm) {
      const ByteRange bytes = *sections_[e.line].sizeMm;
      line =
          rewriteSizeLine(std::string_view(original_).substr(bytes.begin, bytes.end - bytes.begin),
                          e.x.value_or(1), e.y.value_or(1));
    } else if (e.screen) {
      const auto &written = sections_[e.line].screen[*screenKeyIndex(e.key)];
      if (written && written->numbers != e.numbers)
        line = rewriteKeyLine(std::string_view(original_).substr(
                                  written->bytes.begin, written->bytes.end - written->bytes.begin),
                              e.numbers);
    } else if (!e.size && !e.added && !e.removed) {
      const GaugeLine &g = lines_[e.line];
      if (const auto place = changedNumbers(g, e))
        line =
            rewriteGaugeLine(std::string_view(original_).substr(g.begin, g.end - g.begin), *place);
    }
    if (!line)
      return unsuitable("the file cannot take this edit: " + line.error());
  }
  apply(step);
  Replaced replaced;
  replaced.redo.assign(std::make_move_iterator(steps_.begin() + static_cast<ptrdiff_t>(at_)),
                       std::make_move_iterator(steps_.end()));
  steps_.resize(at_);
  steps_.push_back(std::move(step));
  if (steps_.size() > MaxHistory) {
    replaced.oldest = std::move(steps_.front());
    steps_.pop_front();
  }
  at_ = steps_.size();
  replaced_ = std::move(replaced);
  return {};
}

void PanelEditor::takeBack() {
  if (!replaced_ || at_ == 0)
    return;
  revert(steps_.back());
  steps_.pop_back();
  if (replaced_->oldest)
    steps_.push_front(std::move(*replaced_->oldest));
  at_ = steps_.size();
  for (Edit &step : replaced_->redo)
    steps_.push_back(std::move(step));
  replaced_.reset();
}

bool PanelEditor::undo() {
  if (!canUndo())
    return false;
  revert(steps_[--at_]);
  replaced_.reset();
  return true;
}

bool PanelEditor::redo() {
  if (!canRedo())
    return false;
  apply(steps_[at_++]);
  replaced_.reset();
  return true;
}

Expected<void, EditError> PanelEditor::move(std::string_view section, std::string_view key,
                                            const GaugePlace &place) {
  const Move one{.section = std::string(section), .key = std::string(key), .place = place};
  return move(std::span(&one, 1));
}

Expected<void, EditError> PanelEditor::move(std::span<const Move> moves) {
  if (moves.empty())
    return unsuitable("give at least one gauge line to move");
  Edit changes;
  for (const Move &m : moves) {
    const Entry *found = find(m.section, m.key);
    if (!found)
      return notFound("no gauge line " + m.key + " in [" + m.section + "]");
    const GaugePlace &place = m.place;
    if (!place.x && !place.y && !place.width && !place.height)
      return unsuitable("give at least one of x, y, width and height");
    if (auto checked = checkPlace(place); !checked)
      return checked;
    if (!found->x || !found->y)
      return unsuitable(m.key + " in [" + m.section +
                        "] has no X and Y that the emulator can read");
    if (place.height && !place.width && !found->width)
      return unsuitable("a height needs a width: the line gives none");
    // A line named twice takes both moves, in order, in one change.
    const size_t index = static_cast<size_t>(found - entries_.data());
    auto step = std::ranges::find(changes, index, &Step::index);
    if (step == changes.end())
      step = changes.insert(changes.end(), {.index = index, .before = *found, .after = *found});
    Entry &e = step->after;
    if (place.x)
      e.x = place.x;
    if (place.y)
      e.y = place.y;
    if (place.width)
      e.width = place.width;
    if (place.height)
      e.height = place.height;
  }
  return edit(std::move(changes));
}

Expected<size_t, EditError> PanelEditor::sectionIndex(std::string_view section) const {
  const auto where = std::ranges::find_if(
      sections_, [&](const Section &s) { return equalNoCase(s.name, section); });
  if (where == sections_.end())
    return notFound("the panel has no section [" + std::string(section) + "]");
  return static_cast<size_t>(where - sections_.begin());
}

Expected<std::string, EditError> PanelEditor::add(std::string_view section,
                                                  std::string_view moduleGauge, int x, int y) {
  const auto at = sectionIndex(section);
  if (!at)
    return Unexpected(at.error());
  const size_t bang = moduleGauge.find('!');
  const auto wordChar = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ' ' || c == '-' ||
           c == '.';
  };
  if (bang == std::string_view::npos || bang == 0 || bang + 1 == moduleGauge.size() ||
      !std::ranges::all_of(moduleGauge.substr(0, bang), wordChar) ||
      !std::ranges::all_of(moduleGauge.substr(bang + 1), wordChar) || moduleGauge.size() > 200)
    return unsuitable("a gauge is added as MODULE!GAUGE, in letters, digits, '_', '-', '.' and "
                      "blanks, not '" +
                      std::string(moduleGauge.substr(0, 200)) + "'");
  if (auto checked = checkPlace({.x = x, .y = y}); !checked)
    return Unexpected(checked.error());
  auto key = freeKey(sections_[*at].name);
  if (!key)
    return Unexpected(key.error());
  Step step{.index = entries_.size(),
            .after = {.line = *at,
                      .added = true,
                      .section = sections_[*at].name,
                      .key = *key,
                      .module = std::string(trim(moduleGauge.substr(0, bang))),
                      .gauge = std::string(trim(moduleGauge.substr(bang + 1))),
                      .x = x,
                      .y = y}};
  if (auto done = edit(Edit{std::move(step)}); !done)
    return Unexpected(done.error());
  return *key;
}

Expected<std::string, EditError> PanelEditor::freeKey(std::string_view section) const {
  auto keys = freeKeys(section, 1);
  if (!keys)
    return Unexpected(keys.error());
  return std::move(keys->front());
}

Expected<std::vector<std::string>, EditError> PanelEditor::freeKeys(std::string_view section,
                                                                    size_t count) const {
  // The next number of the section's gaugeNN keys, and then the first
  // that no line of the section has.
  uint64_t next = 0;
  size_t added = 0;
  std::vector<std::string> taken;
  for (const Entry &e : entries_) {
    added += e.added && !e.removed ? 1 : 0;
    if (e.gaugeLine() && equalNoCase(e.section, section)) {
      if (const auto n = gaugeKeyNumber(e.key))
        next = std::max(next, *n + 1);
      taken.push_back(panelName(e.key));
    }
  }
  if (count > MaxAddedLines || added > MaxAddedLines - count)
    return unsuitable("no more than " + std::to_string(MaxAddedLines) + " gauges can be added");
  std::vector<std::string> keys;
  while (keys.size() < count) {
    std::string key;
    do {
      const std::string digits = std::to_string(next++);
      key = "gauge" + std::string(digits.size() < 2 ? 2 - digits.size() : 0, '0') + digits;
    } while (std::ranges::find(taken, key) != taken.end());
    keys.push_back(std::move(key));
  }
  return keys;
}

Expected<std::string, EditError> PanelEditor::duplicate(std::string_view section,
                                                        std::string_view key) {
  const Entry *found = find(section, key);
  if (!found)
    return notFound("no gauge line " + std::string(key) + " in [" + std::string(section) + "]");
  const auto at = sectionIndex(found->section);
  if (!at)
    return Unexpected(at.error());
  auto free = freeKey(sections_[*at].name);
  if (!free)
    return Unexpected(free.error());
  Entry copy = *found;
  copy.line = *at;
  copy.added = true;
  copy.key = *free;
  copy.copied = lineText(*found);
  Step step{.index = entries_.size(), .after = std::move(copy)};
  if (auto done = edit(Edit{std::move(step)}); !done)
    return Unexpected(done.error());
  return *free;
}

Expected<void, EditError> PanelEditor::toFront(std::string_view section, std::string_view key) {
  return restack(section, key, false);
}

Expected<void, EditError> PanelEditor::toBack(std::string_view section, std::string_view key) {
  return restack(section, key, true);
}

Expected<void, EditError> PanelEditor::restack(std::string_view section, std::string_view key,
                                               bool back) {
  const Entry *found = find(section, key);
  if (!found)
    return notFound("no gauge line " + std::string(key) + " in [" + std::string(section) + "]");
  const auto at = sectionIndex(found->section);
  if (!at)
    return Unexpected(at.error());
  // The line goes from its place, and a copy of it under its own key
  // comes at the section's end or start: one edit of the two.
  if (auto bound = freeKey(sections_[*at].name); !bound)
    return Unexpected(bound.error());
  Entry moved = *found;
  moved.line = *at;
  moved.added = true;
  moved.back = back;
  moved.copied = lineText(*found);
  const size_t index = static_cast<size_t>(found - entries_.data());
  Step gone{.index = index, .before = *found, .after = *found};
  gone.after.removed = true;
  return edit(Edit{std::move(gone), Step{.index = entries_.size(), .after = std::move(moved)}});
}

Expected<void, EditError> PanelEditor::resizeWindow(std::string_view section, int width,
                                                    int height) {
  const auto at = sectionIndex(section);
  if (!at)
    return Unexpected(at.error());
  if (auto checked = checkPlace({.width = width, .height = height}); !checked)
    return checked;
  const size_t index = *at;
  const auto entry =
      std::ranges::find_if(entries_, [&](const Entry &e) { return e.size && e.line == index; });
  Step step;
  if (entry != entries_.end()) {
    step = {
        .index = static_cast<size_t>(entry - entries_.begin()), .before = *entry, .after = *entry};
    step.after.x = width;
    step.after.y = height;
  } else {
    step = {.index = entries_.size(),
            .after = {.line = index,
                      .size = true,
                      .section = sections_[*at].name,
                      .key = "size_mm",
                      .x = width,
                      .y = height}};
  }
  return edit(Edit{std::move(step)});
}

ScreenForm PanelEditor::screenForm(const Section &section) const {
  return ownScreenForm(section).value_or(firstScreenForm_.value_or(ScreenForm::Fraction));
}

std::vector<ScreenForm> PanelEditor::screenForms() const {
  std::vector<ScreenForm> forms;
  forms.reserve(sections_.size());
  for (const Section &s : sections_)
    forms.push_back(screenForm(s));
  return forms;
}

Expected<void, EditError> PanelEditor::placeOnScreen(std::string_view section,
                                                     const ScreenPlace &place) {
  const auto at = sectionIndex(section);
  if (!at)
    return Unexpected(at.error());
  const Section &s = sections_[*at];
  if (s.texture)
    return unsuitable("[" + s.name +
                      "] is a virtual-cockpit texture: it has no place on the "
                      "screen");
  if (!place.pos && !place.size && !place.position)
    return unsuitable("give at least one of x and y, width and height, and position");
  ScreenLines lines;
  const std::optional<ScreenPoint> *pairs[] = {&place.pos, &place.size};
  for (const size_t key : {WindowPos, WindowSize}) {
    if (!*pairs[key])
      continue;
    const auto &written = s.screen[key];
    const std::optional<ScreenPair> pair = written ? written->pair : std::nullopt;
    const ScreenForm form = pair ? pair->form : screenForm(s);
    const bool fraction = form == ScreenForm::Fraction;
    const int fallback = fraction ? ScreenFractionDecimals : 0;
    const bool size = key == WindowSize;
    const double least = fraction ? ScreenFractionLeast : -PanelMaxSide;
    const double most = fraction ? ScreenFractionMost : PanelMaxSide;
    const std::string units = fraction ? "a fraction of the screen" : "pixels";
    std::vector<std::string> numbers;
    const struct {
      double value;
      const char *name;
      int decimals;
    } given[] = {{(*pairs[key])->x, size ? "width" : "x", pair ? pair->xDecimals : fallback},
                 {(*pairs[key])->y, size ? "height" : "y", pair ? pair->yDecimals : fallback}};
    for (const auto &g : given) {
      const std::string range =
          size ? "more than 0 to " + screenNumberText(most, 0)
               : screenNumberText(least, 0) + " to " + screenNumberText(most, 0);
      if (!std::isfinite(g.value) || g.value < (size ? 0 : least) || g.value > most ||
          (size && g.value <= 0))
        return unsuitable(std::string(ScreenKeys[key]) + " " + g.name + " must be " + units +
                          " from " + range + ", not " +
                          (std::isfinite(g.value)
                               ? screenNumberText(g.value, screenDecimals(g.value))
                               : std::string("a number past any screen")));
      const int decimals = std::max(g.decimals, screenDecimals(g.value));
      std::string text = screenNumberText(g.value, decimals);
      if (size && text.find_first_not_of("0.") == std::string::npos)
        return unsuitable(std::string(ScreenKeys[key]) + " " + g.name + " " +
                          screenNumberText(g.value, ScreenMaxDecimals + 2) + " is 0 written with " +
                          std::to_string(decimals) + " decimals");
      numbers.push_back(std::move(text));
    }
    lines.emplace_back(std::string(ScreenKeys[key]), std::move(numbers));
  }
  if (place.position) {
    if (*place.position < 0 || *place.position > ScreenLastPosition)
      return unsuitable("position must be 0 (top-left) to 8 (bottom-right), not " +
                        std::to_string(*place.position));
    lines.emplace_back(std::string(ScreenKeys[Position]),
                       std::vector<std::string>{std::to_string(*place.position)});
  }
  // A line that does not read (three numbers, letters) would not read
  // with its numbers replaced either: it is mended by hand.
  for (const auto &[key, numbers] : lines) {
    const auto &written = s.screen[*screenKeyIndex(key)];
    if (!written)
      continue;
    const std::string_view line = std::string_view(original_).substr(
        written->bytes.begin, written->bytes.end - written->bytes.begin);
    auto rewritten = rewriteKeyLine(line, numbers);
    const std::string value(rewritten ? panelTrim(std::string_view(*rewritten)
                                                      .substr(0, panelCommentStart(*rewritten))
                                                      .substr(rewritten->find('=') + 1))
                                      : std::string_view());
    const bool reads = key == ScreenKeys[Position] ? panelNumber(value).has_value()
                                                   : readScreenPair(value).has_value();
    if (!reads)
      return unsuitable("the " + key + " line of [" + s.name + "] does not read as " +
                        (key == ScreenKeys[Position] ? "N" : "X,Y") + " ('" + std::string(line) +
                        "'): write it so by hand first");
  }
  return setScreenLines(*at, lines);
}

Expected<void, EditError> PanelEditor::setScreenLines(size_t section, const ScreenLines &lines) {
  Edit changes;
  size_t next = entries_.size();
  for (const auto &[key, numbers] : lines) {
    const auto entry = std::ranges::find_if(entries_, [&, &wanted = key](const Entry &e) {
      return e.screen && e.line == section && e.key == wanted; // clang 14 captures no binding
    });
    if (entry != entries_.end()) {
      Step step{.index = static_cast<size_t>(entry - entries_.begin()),
                .before = *entry,
                .after = *entry};
      step.after.numbers = numbers;
      changes.push_back(std::move(step));
      continue;
    }
    changes.push_back({.index = next++,
                       .after = {.line = section,
                                 .screen = true,
                                 .numbers = numbers,
                                 .section = sections_[section].name,
                                 .key = key}});
  }
  return edit(std::move(changes));
}

Expected<void, EditError> PanelEditor::remove(std::string_view section, std::string_view key) {
  const Entry *found = find(section, key);
  if (!found)
    return notFound("no gauge line " + std::string(key) + " in [" + std::string(section) + "]");
  Step step{
      .index = static_cast<size_t>(found - entries_.data()), .before = *found, .after = *found};
  step.after.removed = true;
  return edit(Edit{std::move(step)});
}

std::optional<GaugePlace> PanelEditor::changedNumbers(const GaugeLine &line, const Entry &e) {
  GaugePlace place;
  if (e.x != line.x)
    place.x = e.x;
  if (e.y != line.y)
    place.y = e.y;
  if (e.width != line.width)
    place.width = e.width;
  if (e.height != line.height)
    place.height = e.height;
  if (!place.x && !place.y && !place.width && !place.height)
    return std::nullopt;
  return place;
}

std::vector<LineEdit> PanelEditor::edits() const {
  std::vector<LineEdit> edits;
  for (const Entry &e : entries_) {
    if (e.screen) {
      const Section &s = sections_[e.line];
      const auto &written = s.screen[*screenKeyIndex(e.key)];
      if (written ? written->numbers == e.numbers : e.numbers.empty())
        continue;
      if (written)
        edits.push_back(
            {.begin = written->bytes.begin, .end = written->bytes.end, .keyNumbers = e.numbers});
      else
        edits.push_back({.begin = s.keysEnd.begin, .end = s.keysEnd.end, .added = lineText(e)});
      continue;
    }
    if (e.size) {
      const Section &s = sections_[e.line];
      if (e.x == s.width && e.y == s.height)
        continue;
      if (s.sizeMm)
        edits.push_back(
            {.begin = s.sizeMm->begin,
             .end = s.sizeMm->end,
             .keyNumbers = {std::to_string(e.x.value_or(1)), std::to_string(e.y.value_or(1))}});
      else
        edits.push_back({.begin = s.header.begin, .end = s.header.end, .added = sizeText(e)});
      continue;
    }
    if (e.added) {
      if (e.removed || e.back)
        continue;
      const Section &s = sections_[e.line];
      edits.push_back({.begin = s.begin, .end = s.end, .added = e.addedText()});
      continue;
    }
    const GaugeLine &g = lines_[e.line];
    if (e.removed) {
      edits.push_back({.begin = g.begin, .end = g.end, .remove = true});
      continue;
    }
    if (const auto place = changedNumbers(g, e))
      edits.push_back({.begin = g.begin, .end = g.end, .place = place});
  }
  // Lines sent to the back: the last sent is the first line.
  for (auto e = entries_.rbegin(); e != entries_.rend(); ++e)
    if (e->added && e->back && !e->removed) {
      const ByteRange &before = sections_[e->line].beforeFirst;
      edits.push_back({.begin = before.begin, .end = before.end, .added = e->addedText()});
    }
  return edits;
}

std::string PanelEditor::text() const {
  const std::vector<LineEdit> all = edits();
  auto written = rewritePanel(original_, all);
  // The edits are made from the file's own lines and checked numbers, so
  // the writer takes them; the file as it was if ever not.
  return written ? *written : original_;
}

std::string PanelEditor::lineText(const Entry &e) const {
  const std::string_view file = original_;
  const auto bytes = [&](ByteRange r) {
    return std::string(file.substr(r.begin, r.end - r.begin));
  };
  if (e.screen) {
    const auto &written = sections_[e.line].screen[*screenKeyIndex(e.key)];
    if (!written) {
      std::string text;
      for (const std::string &n : e.numbers)
        text += (text.empty() ? e.key + "=" : ",") + n;
      return text;
    }
    if (written->numbers == e.numbers)
      return bytes(written->bytes);
    auto line = rewriteKeyLine(bytes(written->bytes), e.numbers);
    return line ? *line : bytes(written->bytes);
  }
  if (e.size) {
    const Section &s = sections_[e.line];
    if (e.x == s.width && e.y == s.height)
      return s.sizeMm ? bytes(*s.sizeMm) : "";
    if (!s.sizeMm)
      return sizeText(e);
    auto line = rewriteSizeLine(bytes(*s.sizeMm), e.x.value_or(1), e.y.value_or(1));
    return line ? *line : bytes(*s.sizeMm);
  }
  if (e.removed)
    return "";
  if (e.added)
    return e.addedText();
  const GaugeLine &g = lines_[e.line];
  const std::string before = bytes({g.begin, g.end});
  const auto place = changedNumbers(g, e);
  if (!place)
    return before;
  auto line = rewriteGaugeLine(before, *place);
  return line ? *line : before;
}

PanelEditor::Entry PanelEditor::unedited(const Entry &e) const {
  Entry as = e;
  if (e.screen) {
    const auto &written = sections_[e.line].screen[*screenKeyIndex(e.key)];
    as.numbers = written ? written->numbers : std::vector<std::string>{};
  } else if (e.size) {
    as.x = sections_[e.line].width;
    as.y = sections_[e.line].height;
  } else if (e.added) {
    as.removed = true;
  } else {
    const GaugeLine &g = lines_[e.line];
    as = {.line = e.line,
          .section = g.section,
          .key = g.key,
          .module = g.module,
          .gauge = g.gauge,
          .x = g.x,
          .y = g.y,
          .width = g.width,
          .height = g.height};
  }
  return as;
}

template <typename Visit> void PanelEditor::eachChange(Visit visit) const {
  for (size_t i = 0; i < std::max(entries_.size(), saved_.size()); ++i) {
    const Entry *now = i < entries_.size() ? &entries_[i] : nullptr;
    const Entry *then = i < saved_.size() ? &saved_[i] : nullptr;
    if (now && then && *now == *then)
      continue;
    const Entry before = then ? *then : unedited(*now);
    const Entry after = now ? *now : unedited(*then);
    visit(before, after);
  }
}

std::vector<PanelEditor::Gauge> PanelEditor::gauges() const {
  std::vector<Gauge> all;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry &e = entries_[i];
    if (e.removed || !e.gaugeLine())
      continue;
    const Entry then = i < saved_.size() ? saved_[i] : unedited(e);
    std::string text = lineText(e);
    const bool changed = lineText(then) != text;
    all.push_back({.section = e.section,
                   .key = e.key,
                   .module = e.module,
                   .gauge = e.gauge,
                   .x = e.x,
                   .y = e.y,
                   .width = e.width,
                   .height = e.height,
                   .text = std::move(text),
                   .changed = changed,
                   .added = e.added});
  }
  return all;
}

std::vector<PanelEditor::Change> PanelEditor::changes() const {
  std::vector<Change> all;
  // Edits that give the file back (a line sent to the back where it was
  // already first, a move undone past a save) change no line of it.
  if (text() == file_)
    return all;
  eachChange([&](const Entry &before, const Entry &after) {
    std::string was = lineText(before), now = lineText(after);
    if (was != now)
      all.push_back({after.section, after.key, std::move(was), std::move(now)});
  });
  return all;
}

std::vector<PanelEditor::Change> PanelEditor::carry(const PanelEditor &edited) {
  std::vector<Change> left;
  edited.eachChange([&](const Entry &before, const Entry &after) {
    const std::string was = edited.lineText(before), now = edited.lineText(after);
    if (was == now)
      return;
    const auto fail = [&] { left.push_back({after.section, after.key, was, now}); };
    if (after.screen) {
      // The line as it was here (or none in both): set to the numbers as edited.
      const auto section = sectionIndex(after.section);
      if (!section)
        return fail();
      const auto &written = sections_[*section].screen[*screenKeyIndex(after.key)];
      const std::string here = written ? original_.substr(written->bytes.begin,
                                                          written->bytes.end - written->bytes.begin)
                                       : std::string();
      if (here != was || sections_[*section].texture ||
          !setScreenLines(*section, {{after.key, after.numbers}}))
        fail();
      return;
    }
    if (after.size) {
      // The section's size_mm as it was: the same line, or none in both.
      const auto section = std::ranges::find_if(
          sections_, [&](const Section &s) { return equalNoCase(s.name, after.section); });
      const std::string here =
          section == sections_.end() || !section->sizeMm
              ? std::string()
              : original_.substr(section->sizeMm->begin,
                                 section->sizeMm->end - section->sizeMm->begin);
      if (section == sections_.end() || here != was ||
          !resizeWindow(after.section, after.x.value_or(1), after.y.value_or(1)))
        fail();
      return;
    }
    if (was.empty() && !after.copied.empty()) { // a line copied: the copy as it was made
      const auto section = std::ranges::find_if(
          sections_, [&](const Section &s) { return equalNoCase(s.name, after.section); });
      auto key = section == sections_.end() ? Expected<std::string, EditError>(notFound(""))
                                            : freeKey(section->name);
      if (!key)
        return fail();
      Entry copy = after;
      copy.line = static_cast<size_t>(section - sections_.begin());
      // A line restacked keeps its key (its line is removed before); a
      // copy takes the next free one where its own is taken.
      if (find(after.section, after.key))
        copy.key = *key;
      if (!edit(Edit{Step{.index = entries_.size(), .after = std::move(copy)}}))
        fail();
      return;
    }
    if (was.empty()) { // a line added
      auto key = add(after.section, after.module + "!" + after.gauge, after.x.value_or(0),
                     after.y.value_or(0));
      if (!key)
        return fail();
      if (after.width && !move(after.section, *key, {.width = after.width, .height = after.height}))
        takeBack();
      return;
    }
    // A line of the file: carried where a line of the same key reads as it did.
    const Entry *line = find(after.section, after.key);
    if (!line || line->added || lineText(*line) != was)
      return fail();
    if (now.empty()) {
      if (!remove(after.section, after.key))
        fail();
      return;
    }
    GaugePlace place;
    if (after.x != line->x)
      place.x = after.x;
    if (after.y != line->y)
      place.y = after.y;
    if (after.width != line->width)
      place.width = after.width;
    if (after.height != line->height)
      place.height = after.height;
    if (!move(after.section, after.key, place))
      fail();
  });
  return left;
}

} // namespace korvane
