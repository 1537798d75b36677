// The preview as a panel workbench: the inspector's requests and the
// layout edits of the panel file (Preview's requests; see preview.h).
#include "emulator/panel/panel_config.h"
#include "emulator/panel/panel_file.h"
#include "emulator/panel/panel_layout.h"
#include "emulator/server/inspector.h"
#include "emulator/server/preview.h"
#include "emulator/server/preview_answers.h"
#include "emulator/server/preview_screen.h"
#include "emulator/support/files.h"
#include "emulator/support/nearest_name.h"
#include "emulator/support/no_case.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <span>

namespace korvane {
namespace {

constexpr size_t MaxMovesAtOnce = 1024; // gauge lines moved by one request

// The same gauge lines, their numbers aside: then a session can follow
// the edits by moving its gauges.
bool sameGauges(const std::vector<GaugeLine> &a, const std::vector<GaugeLine> &b) {
  return std::ranges::equal(a, b, [](const GaugeLine &x, const GaugeLine &y) {
    return x.section == y.section && x.key == y.key && x.module == y.module && x.gauge == y.gauge &&
           x.line == y.line;
  });
}

void writeOptional(JsonWriter &json, std::string_view name, const std::optional<int> &value) {
  json.key(name);
  if (value)
    json.value(*value);
  else
    json.null();
}

// Lines as they were and as they are: {"window", "key", "before", "after"}.
void writeChanges(JsonWriter &json, std::string_view name,
                  const std::vector<PanelEditor::Change> &changes) {
  json.key(name).beginArray();
  for (const PanelEditor::Change &c : changes)
    json.beginObject()
        .field("window", c.section)
        .field("key", c.key)
        .field("before", c.before)
        .field("after", c.after)
        .endObject();
  json.endArray();
}

} // namespace

void Preview::useSession(std::unique_ptr<PreviewSession> session, SessionState state) {
  session_ = std::move(session);
  layoutAnswer_.reset();
  if (options_.flightgear && state == SessionState::Own)
    options_.flightgear->restart(); // the fresh host takes FlightGear's values anew
  inputsProblem_ = bindInputs();    // the click spots of the panel as it is now
  sessionLines_ = gaugeLines(session_->panel().text);
  placedKeys_.clear();
  for (const PlacedGauge &g : session_->layout().gauges()) {
    const auto line = std::ranges::find(sessionLines_, g.line, &GaugeLine::line);
    placedKeys_.emplace_back(line != sessionLines_.end() ? line->section : "",
                             line != sessionLines_.end() ? line->key : "");
  }
}

PreviewResponse Preview::inspect(const PreviewRequest &request) {
  const auto it = request.query.find("gauge");
  if (it == request.query.end())
    return failure(400, "name the gauge to inspect: /api/inspect?gauge=RadioAdf");
  const Host &host = session_->host();
  for (InstanceId id = 0; id < host.instanceCount(); ++id)
    if (host.instance(id).label() == it->second) {
      JsonWriter json;
      writeInspection(json, host, id, *options_.resources);
      return {.body = json.text()};
    }
  return failure(404, "no gauge '" + it->second.substr(0, MaxNameBytes) + "' is placed");
}

PreviewResponse Preview::watch() {
  JsonWriter json;
  writeWatch(json, session_->host());
  return {.body = json.text()};
}

std::vector<std::optional<Faceplate>>
Preview::faceplates(const std::vector<PanelEditor::Gauge> &lines) const {
  std::vector<std::optional<Faceplate>> found(lines.size());
  const PanelLayout &placed = session_->layout();
  for (size_t l = 0; l < lines.size(); ++l) {
    const PanelEditor::Gauge &line = lines[l];
    for (size_t i = 0; i < placed.gauges().size() && i < placedKeys_.size(); ++i) {
      if (!equalNoCase(placedKeys_[i].first, line.section) ||
          !equalNoCase(placedKeys_[i].second, line.key))
        continue;
      const PlacedGauge &g = placed.gauges()[i];
      const PanelWindow &w = placed.config().windows[g.window];
      const double across = w.width > 0 ? double(w.unitsWidth) / w.width : 1;
      const double down = w.height > 0 ? double(w.unitsHeight) / w.height : 1;
      const auto units = [](double pixels, double by) {
        return static_cast<int>(std::lround(pixels * by));
      };
      found[l] = Faceplate{.x = line.x.value_or(units(g.x, across)),
                           .y = line.y.value_or(units(g.y, down)),
                           .width = line.width.value_or(units(g.width, across)),
                           .height = line.height.value_or(units(g.height, down)),
                           .pixelsWide = g.native.width,
                           .pixelsHigh = g.native.height};
      break;
    }
  }
  return found;
}

PreviewResponse Preview::layout() {
  // Built once for every page that asks until something changes: on a
  // panel of 20,000 lines it is 4 MB of JSON, and took three times that
  // to build.
  if (!layoutAnswer_) {
    const std::string text = layoutText();
    layoutAnswer_ = std::make_shared<const Bytes>(text.begin(), text.end());
  }
  return {.bytes = layoutAnswer_};
}

std::string Preview::layoutText() const {
  const std::vector<PanelEditor::Gauge> lines = editor_.gauges();
  const std::vector<ClickSpot> spots = findSpots(lines, faceplates(lines));
  JsonWriter json;
  json.beginObject()
      .field("panel", options_.panel.name)
      .field("saveable", !options_.panel.file.empty())
      .field("canUndo", editor_.canUndo())
      .field("canRedo", editor_.canRedo());
  json.key("gauges").beginArray();
  for (size_t i = 0; i < lines.size(); ++i) {
    const PanelEditor::Gauge &g = lines[i];
    json.beginObject()
        .field("window", g.section)
        .field("key", g.key)
        .field("module", g.module)
        .field("gauge", g.gauge);
    writeOptional(json, "x", g.x);
    writeOptional(json, "y", g.y);
    writeOptional(json, "width", g.width);
    writeOptional(json, "height", g.height);
    json.field("text", g.text);
    // A click spot: the key of the gauge line it serves and moves with.
    const auto spot = std::ranges::find(spots, i, &ClickSpot::spot);
    json.key("serves");
    if (spot != spots.end())
      json.value(lines[spot->gauge].key);
    else
      json.null();
    json.field("changed", g.changed).field("added", g.added).endObject();
  }
  json.endArray();
  // Every window and texture of the file as edited, those the emulator
  // draws (with a Korvane gauge) and the others, with their sizes.
  json.key("sections").beginArray();
  auto config = parsePanelConfig(editor_.text(), options_.panel.name);
  const DrawnWindows drawn = drawnWindows(session_->layout().config());
  // Edits add no section: the file's sections are the editor's, in order.
  const std::vector<ScreenForm> forms = editor_.screenForms();
  const std::optional<int> mainUnits = config ? mainUnitsWidth(*config, drawn) : std::nullopt;
  size_t section = 0;
  if (config)
    for (const PanelWindow &w : config->windows) {
      json.beginObject()
          .field("name", w.name)
          .field("kind", w.isTexture() ? "texture" : "window")
          .field("texture", w.texture)
          .field("title", w.title);
      writeOptional(json, "sizeWidth", w.sizeMmWidth);
      writeOptional(json, "sizeHeight", w.sizeMmHeight);
      writeOptional(json, "pixelWidth", w.pixelSizeWidth);
      writeOptional(json, "pixelHeight", w.pixelSizeHeight);
      writeScreen(json, w, drawn, section < forms.size() ? forms[section] : ScreenForm::Fraction,
                  mainUnits);
      ++section;
      json.endObject();
    }
  json.endArray();
  writeChanges(json, "changes", editor_.changes());
  // The edits that a change of the file on disk left behind.
  writeChanges(json, "notCarried", notCarried_);
  // What can be added: the module's gauges at their own size.
  json.key("catalog").beginArray();
  for (const GaugeLayout &g : session_->host().module().gauges()) {
    json.beginObject().field("gauge", g.name);
    if (auto bitmap = options_.resources->bitmap(g.elements.front().record->resource))
      json.field("width", (*bitmap)->width).field("height", (*bitmap)->height);
    json.endObject();
  }
  json.endArray().endObject();
  return json.text();
}

PreviewResponse Preview::panelFile() {
  std::string name = std::filesystem::path(options_.panel.name).filename().string();
  if (name.empty() || !std::ranges::all_of(name, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
      }))
    name = "panel.cfg";
  return {.contentType = "text/plain; charset=utf-8",
          .body = editor_.text(),
          .disposition = "attachment; filename=\"" + name + "\""};
}

Expected<void, std::string> Preview::relayout() {
  const std::string text = editor_.text();
  auto config = parsePanelConfig(text, options_.panel.name);
  std::vector<GaugeLine> lines = config ? gaugeLines(*config) : std::vector<GaugeLine>{};
  const auto restart = [&]() -> Expected<void, std::string> {
    auto fresh = freshSession();
    if (!fresh)
      return Unexpected(fresh.error().text);
    useSession(std::move(*fresh));
    ++resets_;
    wake_.notify_all();
    return {};
  };
  if (!sameGauges(lines, sessionLines_))
    return restart();
  // Planned as the session's panel was, with the numbers as edited: the
  // same rules, so the gauges land where a fresh session would put them.
  if (!config)
    return Unexpected(config.error().message());
  std::optional<std::filesystem::path> folder;
  if (!options_.panel.file.empty())
    folder = options_.panel.file.parent_path();
  auto planned = PanelLayout::plan(
      std::move(*config), session_->host().module(), *options_.resources,
      options_.panel.skipUnknown ? UnknownGauge::Skip : UnknownGauge::Error, folder);
  if (!planned)
    return Unexpected(planned.error().message());
  const PanelLayout &placed = session_->layout();
  bool sameWindows = planned->config().windows.size() == placed.config().windows.size() &&
                     planned->gauges().size() == placed.gauges().size();
  for (size_t w = 0; sameWindows && w < placed.config().windows.size(); ++w)
    sameWindows = planned->config().windows[w].width == placed.config().windows[w].width &&
                  planned->config().windows[w].height == placed.config().windows[w].height;
  if (!sameWindows) // a window that takes its size from its gauges has grown or shrunk
    return restart();
  for (size_t i = 0; i < placed.gauges().size(); ++i) {
    const PlacedGauge &now = placed.gauges()[i], &then = planned->gauges()[i];
    if (now.x != then.x || now.y != then.y || now.width != then.width || now.height != then.height)
      session_->placeGauge(i, then.x, then.y, then.width, then.height);
  }
  sessionLines_ = std::move(lines);
  inputsProblem_ = bindInputs();
  return {};
}

Expected<std::string, PreviewResponse> Preview::windowMember(const JsonValue &body,
                                                             std::string_view name) {
  const JsonValue *given = body.member(name);
  if (!given || given->kind != JsonValue::Kind::Number)
    return nameMember(body, name);
  const auto &windows = session_->layout().config().windows;
  auto index = integer(body, name, 0, static_cast<int64_t>(windows.size()) - 1);
  if (!index)
    return Unexpected(windows.empty() ? failure(404, "no window is shown: name it as in the file")
                                      : index.error());
  return windows[static_cast<size_t>(*index)].name;
}

Expected<std::vector<PanelEditor::Move>, PreviewResponse> Preview::moves(const JsonValue &body) {
  std::vector<const JsonValue *> asked;
  if (const JsonValue *list = body.member("moves")) {
    if (list->kind != JsonValue::Kind::Array || list->items.empty() ||
        list->items.size() > MaxMovesAtOnce)
      return Unexpected(failure(400, "\"moves\" must be a list of 1 to " +
                                         std::to_string(MaxMovesAtOnce) + " moves"));
    for (const JsonValue &item : list->items) {
      if (item.kind != JsonValue::Kind::Object)
        return Unexpected(failure(400, "each of \"moves\" must be an object"));
      asked.push_back(&item);
    }
  } else {
    asked.push_back(&body);
  }
  std::vector<PanelEditor::Move> batch;
  for (const JsonValue *move : asked) {
    auto window = windowMember(*move);
    if (!window)
      return Unexpected(window.error());
    auto key = nameMember(*move, "key");
    if (!key)
      return Unexpected(key.error());
    PanelEditor::Move m{.section = *window, .key = *key};
    const struct {
      const char *name;
      std::optional<int> &value;
      int64_t least;
    } numbers[] = {{"x", m.place.x, -PanelMaxSide},
                   {"y", m.place.y, -PanelMaxSide},
                   {"width", m.place.width, 1},
                   {"height", m.place.height, 1}};
    for (const auto &n : numbers)
      if (move->member(n.name)) {
        auto value = integer(*move, n.name, n.least, PanelMaxSide);
        if (!value)
          return Unexpected(value.error());
        n.value = static_cast<int>(*value);
      }
    batch.push_back(std::move(m));
  }
  // The click spots of each gauge moved go with it, unless moved too. A
  // gauge named twice takes its moves in order, as the editor makes them.
  const std::vector<PanelEditor::Gauge> lines = editor_.gauges();
  const auto faces = faceplates(lines);
  const auto names = [](const PanelEditor::Move &m, const PanelEditor::Gauge &line) {
    return equalNoCase(m.section, line.section) && equalNoCase(m.key, line.key);
  };
  const size_t asks = batch.size();
  for (const ClickSpot &spot : findSpots(lines, faces)) {
    const PanelEditor::Gauge &gauge = lines[spot.gauge];
    std::optional<GaugePlace> to;
    for (size_t i = 0; i < asks; ++i) {
      if (!names(batch[i], gauge))
        continue;
      const GaugePlace &p = batch[i].place;
      GaugePlace &merged = to ? *to : to.emplace();
      for (auto [from, into] : {std::pair{&p.x, &merged.x},
                                {&p.y, &merged.y},
                                {&p.width, &merged.width},
                                {&p.height, &merged.height}})
        if (*from)
          *into = *from;
    }
    if (!to || std::ranges::any_of(std::span(batch).first(asks), [&](const PanelEditor::Move &m) {
          return names(m, lines[spot.spot]);
        }))
      continue;
    const Faceplate &face = *faces[spot.gauge];
    Faceplate box = face;
    box.x = to->x.value_or(face.x);
    box.y = to->y.value_or(face.y);
    box.width = to->width.value_or(face.width);
    box.height = to->height.value_or(
        to->width && !gauge.height
            ? static_cast<int>(std::lround(double(*to->width) * face.height / face.width))
            : face.height);
    batch.push_back({.section = lines[spot.spot].section,
                     .key = lines[spot.spot].key,
                     .place = spotPlace(spot, face, box)});
  }
  return batch;
}

PreviewResponse Preview::layoutEdit(std::string_view what, const JsonValue &body) {
  Expected<void, EditError> done;
  std::string added;
  std::vector<std::string> keys; // the lines pasted or moved
  if (what == "undo" || what == "redo") {
    if (!(what == "undo" ? editor_.undo() : editor_.redo()))
      return failure(409, what == "undo" ? "nothing to undo" : "nothing to redo");
  } else if (what == "save") {
    return save();
  } else if (what == "window") {
    auto window = nameMember(body, "window");
    if (!window)
      return window.error();
    auto width = integer(body, "width", 1, PanelMaxSide);
    if (!width)
      return width.error();
    auto height = integer(body, "height", 1, PanelMaxSide);
    if (!height)
      return height.error();
    done = editor_.resizeWindow(*window, static_cast<int>(*width), static_cast<int>(*height));
    if (!done)
      return failure(done.error().status, done.error().text);
  } else if (what == "screen") {
    auto window = windowMember(body);
    if (!window)
      return window.error();
    auto place = screenPlaceMember(body);
    if (!place)
      return place.error();
    done = editor_.placeOnScreen(*window, *place);
    if (!done)
      return failure(done.error().status, done.error().text);
  } else if (what == "move") {
    auto batch = moves(body);
    if (!batch)
      return batch.error();
    done = editor_.move(*batch);
    if (!done)
      return failure(done.error().status, done.error().text);
  } else if (what == "paste" || what == "transfer") {
    auto made = what == "paste" ? pasteLines(body) : transferLines(body);
    if (!made)
      return made.error();
    keys = std::move(*made);
  } else if (what == "remove" && body.member("lines")) {
    if (auto removed = removeLines(body); !removed)
      return removed.error();
  } else if (what == "remove" || what == "add" || what == "duplicate" || what == "front" ||
             what == "back") {
    auto window = windowMember(body);
    if (!window)
      return window.error();
    if (what == "add") {
      auto gauge = nameMember(body, "gauge");
      if (!gauge)
        return gauge.error();
      if (!session_->host().module().find(*gauge))
        return failure(404, "the module has no gauge '" + *gauge + "'" +
                                choiceHint(*gauge, session_->host().module().gaugeNames()));
      auto x = integer(body, "x", -PanelMaxSide, PanelMaxSide);
      if (!x)
        return x.error();
      auto y = integer(body, "y", -PanelMaxSide, PanelMaxSide);
      if (!y)
        return y.error();
      const std::string module = session_->host().module().file().stem().string();
      auto key =
          editor_.add(*window, module + "!" + *gauge, static_cast<int>(*x), static_cast<int>(*y));
      if (!key)
        return failure(key.error().status, key.error().text);
      added = *key;
    } else if (what == "duplicate") {
      auto key = nameMember(body, "key");
      if (!key)
        return key.error();
      auto copy = editor_.duplicate(*window, *key);
      if (!copy)
        return failure(copy.error().status, copy.error().text);
      added = *copy;
    } else {
      auto key = nameMember(body, "key");
      if (!key)
        return key.error();
      done = what == "front"  ? editor_.toFront(*window, *key)
             : what == "back" ? editor_.toBack(*window, *key)
                              : editor_.remove(*window, *key);
      if (!done)
        return failure(done.error().status, done.error().text);
    }
  } else {
    return failure(404, "no such API path");
  }
  if (auto placed = relayout(); !placed) {
    // The panel does not place as edited: the edit is taken back, and the
    // history is as it was.
    if (what == "undo")
      editor_.redo();
    else if (what == "redo")
      editor_.undo();
    else
      editor_.takeBack();
    relayout();
    return failure(400, "the panel cannot be placed so: " + placed.error());
  }
  JsonWriter json;
  json.beginObject().field("ok", true);
  if (!added.empty())
    json.field("key", added);
  if (!keys.empty()) {
    json.key("keys").beginArray();
    for (const std::string &key : keys)
      json.value(key);
    json.endArray();
  }
  json.field("canUndo", editor_.canUndo()).field("canRedo", editor_.canRedo()).endObject();
  return {.body = json.text()};
}

void Preview::layoutSaved() {
  editor_.saved();
  options_.panel.text = editor_.file();
  notCarried_.clear();
}

PreviewResponse Preview::save() {
  const std::filesystem::path &file = options_.panel.file;
  if (file.empty())
    return failure(409, "the built-in panel has no file to save to: download it instead");
  // The file is written only where it was read from, and only when it
  // still holds what was read: an edit made meanwhile by hand is kept. What
  // is no longer a panel file (a pipe, a device, a file past the limit) is
  // never read further than the limit.
  auto onDisk = readPanelFile(file);
  if (!onDisk)
    return failure(409, onDisk.error() + ": the panel file is not saved over");
  if (onDisk->text != editor_.file() && onDisk->text == editor_.text()) {
    // Copied into the file by hand, or saved by another preview.
    layoutSaved();
    return ok(file.string() + " holds this layout already: nothing to save");
  }
  if (onDisk->text != editor_.file())
    return failure(409, file.string() + " has changed since the preview read it: "
                                        "download the layout, or restart the preview on the file");
  const std::string text = editor_.text();
  if (text == editor_.file())
    return ok(file.string() + " holds this layout already: nothing to save");
  // Written in the file's own encoding, as every output file is: through
  // its links, with its mode, never half-written.
  const std::string bytes = encodePanelText(text, onDisk->encoding);
  if (auto written = writeOutputFile(
          file, std::span(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
      !written)
    return failure(500, written.error());
  const size_t changed = editor_.changes().size();
  layoutSaved();
  return ok("saved " + file.string() + ": " + std::to_string(changed) +
            (changed == 1 ? " line changed" : " lines changed"));
}

} // namespace korvane
