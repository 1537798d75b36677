// The preview's inputs: POST /api/control, /api/click, /api/hover,
// /api/run and /api/scenario. Each checks its whole body before anything
// takes effect, and turns it into scenario lines for the session where it
// can, so that the session's recording replays it.
#include "emulator/server/preview.h"

#include "emulator/core/tooltips.h"
#include "emulator/panel/default_panel.h"
#include "emulator/panel/panel_config.h"
#include "emulator/server/json.h"
#include "emulator/server/preview_answers.h"
#include "emulator/support/nearest_name.h"
#include "emulator/support/no_case.h"
#include "emulator/support/number_text.h"

#include <algorithm>
#include <cstdint>

namespace korvane {

namespace {

constexpr size_t MaxScenarioBytes = 1 << 20;
constexpr size_t MaxScenarioName = 200;

// The host's cursor numbers as the page's CSS cursors.
std::string_view cursorStyle(int32_t cursor) {
  switch (cursor) {
  case 1:
    return "n-resize"; // up arrow
  case 2:
    return "s-resize"; // down arrow
  case 5:
    return "pointer"; // hand
  default:
    return "default";
  }
}

// An XML gauge's cursor as the page shows it.
std::string_view xmlCursorStyle(std::string_view cursor) {
  constexpr std::pair<std::string_view, std::string_view> Styles[] = {
      {"UpArrow", "n-resize"},  {"DownArrow", "s-resize"}, {"LeftArrow", "w-resize"},
      {"RightArrow", "e-resize"}, {"Hand", "pointer"},    {"Crosshair", "crosshair"},
      {"Grab", "grab"}};
  for (const auto &[name, style] : Styles)
    if (name == cursor)
      return style;
  return "default";
}

std::string joined(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines)
    text += line + "\n";
  return text;
}

// A scenario's name as messages show it: printable ASCII, short.
std::string scenarioName(const JsonValue *name) {
  if (!name || name->kind != JsonValue::Kind::String || name->string.empty())
    return "scenario";
  std::string shown;
  for (const char c : name->string.substr(0, MaxScenarioName))
    shown += (c >= 0x20 && c < 0x7f) ? c : '?';
  return shown;
}

} // namespace

PreviewResponse Preview::control(const JsonValue &body) {
  auto id = member(body, "id", JsonValue::Kind::String, "a text");
  if (!id)
    return id.error();
  const JsonValue *value = body.member("value");
  if (!value || (value->kind != JsonValue::Kind::Number && value->kind != JsonValue::Kind::Bool))
    return failure(400, "\"value\" must be a number (or true or false)");
  const double number =
      value->kind == JsonValue::Kind::Bool ? (value->boolean ? 1 : 0) : value->number;
  auto lines = controlLines(session_->host(), session_->declarations(), (*id)->string, number);
  if (!lines)
    return failure(lines.error().status, lines.error().text);
  auto report = session_->input(joined(*lines));
  if (!report)
    return failure(400, report.error());
  return ok(*report);
}

Expected<size_t, PreviewResponse> Preview::shownWindow(const JsonValue &body) {
  const auto &windows = session_->layout().config().windows;
  if (const JsonValue *name = body.member("window");
      name && name->kind == JsonValue::Kind::String) {
    const auto found = std::ranges::find_if(
        windows, [&](const PanelWindow &w) { return equalNoCase(w.name, name->string); });
    if (found != windows.end())
      return static_cast<size_t>(found - windows.begin());
    std::vector<std::string_view> names;
    for (const PanelWindow &w : windows)
      names.push_back(w.name);
    return Unexpected(failure(404, "no window '" + name->string.substr(0, 64) + "' is shown" +
                                       choiceHint(name->string, names)));
  }
  auto index = integer(body, "window", 0, INT32_MAX);
  if (!index)
    return Unexpected(index.error());
  if (static_cast<size_t>(*index) >= session_->windowCount())
    return Unexpected(failure(404, "no window " + std::to_string(*index)));
  return static_cast<size_t>(*index);
}

PreviewResponse Preview::click(const JsonValue &body) {
  const bool byGauge = body.member("gauge") != nullptr;
  std::string target;
  if (byGauge) {
    auto gauge = member(body, "gauge", JsonValue::Kind::String, "a gauge name");
    if (!gauge)
      return gauge.error();
    // "RadioAdf", "RadioTrans#2": a placed instance, as scenario lines name them.
    const std::string &label = (*gauge)->string;
    const size_t hash = label.find('#');
    const std::string name = label.substr(0, hash);
    int ordinal = 1;
    if (hash != std::string::npos) {
      const auto whole = parseNumber(std::string_view(label).substr(hash + 1));
      const auto exact = whole ? exactInteger(*whole, 1, 1 << 20) : std::nullopt;
      ordinal = exact ? static_cast<int>(*exact) : 0;
    }
    if (ordinal == 0 || !session_->host().findInstance(name, ordinal))
      return failure(404, "no gauge '" + label + "' is placed");
    target = label;
  }
  auto windowIndex = byGauge ? Expected<size_t, PreviewResponse>(0) : shownWindow(body);
  if (!windowIndex)
    return windowIndex.error();
  int64_t width = PanelMaxSide, height = PanelMaxSide;
  if (!byGauge) {
    const PanelWindow &w = session_->layout().config().windows[*windowIndex];
    width = w.width;
    height = w.height;
    target = w.name;
  }
  auto x = integer(body, "x", 0, width - 1);
  if (!x)
    return x.error();
  auto y = integer(body, "y", 0, height - 1);
  if (!y)
    return y.error();
  // The kind of click, as a scenario line names it: left (the default),
  // right, middle, one of the host's kinds; WheelUp and WheelDown are the
  // wheel's.
  std::string kind;
  if (const JsonValue *k = body.member("kind")) {
    const std::optional<MouseKind> named =
        k->kind == JsonValue::Kind::String ? findMouseKind(k->string) : std::nullopt;
    if (k->kind != JsonValue::Kind::String ||
        (!named && k->string != "left" && k->string != "right" && k->string != "middle"))
      return failure(400, "\"kind\" must be left, right, middle or a host click kind such as "
                          "WheelUp or LeftDouble");
    kind = k->string;
  }
  const std::string where = target + " " + std::to_string(*x) + " " + std::to_string(*y);
  const std::string line = kind == "WheelUp"     ? "wheel " + where + " up"
                           : kind == "WheelDown" ? "wheel " + where + " down"
                           : kind.empty()        ? "click " + where
                                                 : "click " + where + " " + kind;
  auto report = session_->input(line + "\n");
  if (!report)
    return failure(400, report.error());
  return ok(*report);
}

PreviewResponse Preview::hover(const JsonValue &body) {
  if (body.members.empty()) {
    session_->hoverNothing();
    return ok();
  }
  auto windowIndex = shownWindow(body);
  if (!windowIndex)
    return windowIndex.error();
  const size_t w = *windowIndex;
  const PanelWindow &pw = session_->layout().config().windows[w];
  auto x = integer(body, "x", 0, pw.width - 1);
  if (!x)
    return x.error();
  auto y = integer(body, "y", 0, pw.height - 1);
  if (!y)
    return y.error();
  const HoverResult found = session_->hover(w, static_cast<int32_t>(*x), static_cast<int32_t>(*y));
  JsonWriter json;
  json.beginObject()
      .field("tooltip", static_cast<uint64_t>(found.tooltip))
      .field("text", found.tooltipText.empty() ? std::string(tooltipText(found.tooltip))
                                               : found.tooltipText)
      .field("cursor", found.cursor)
      .field("cursorStyle", found.xmlCursor.empty() ? cursorStyle(found.cursor)
                                                    : xmlCursorStyle(found.xmlCursor))
      .endObject();
  return {.body = json.text()};
}

PreviewResponse Preview::run(const JsonValue &body) {
  // Every member is checked before any takes effect.
  const JsonValue *running = body.member("running");
  if (running && running->kind != JsonValue::Kind::Bool)
    return failure(400, "\"running\" must be true or false");
  const JsonValue *reset = body.member("reset");
  if (reset && reset->kind != JsonValue::Kind::Bool)
    return failure(400, "\"reset\" must be true or false");
  double rate = cyclesPerSecond_;
  if (const JsonValue *r = body.member("rate")) {
    if (r->kind != JsonValue::Kind::Number || !(r->number >= MinCyclesPerSecond) ||
        !(r->number <= MaxCyclesPerSecond))
      return failure(400, "\"rate\" must be a number of cycles per second from " +
                              formatNumber(MinCyclesPerSecond) + " to " +
                              formatNumber(MaxCyclesPerSecond));
    rate = r->number;
  }
  int64_t steps = 0;
  if (body.member("step")) {
    auto n = integer(body, "step", 1, MaxStepCycles);
    if (!n)
      return n.error();
    steps = *n;
  }
  if (reset && reset->boolean) {
    // A reset reads the files again and starts afresh.
    if (auto done = reload(false); !done) {
      problem_ = done.error();
      return failure(400, done.error());
    }
  }
  cyclesPerSecond_ = rate;
  if (running)
    running_ = running->boolean;
  for (int64_t i = 0; i < steps && !session_->stopped(); ++i) {
    exchangeWithFlightGear();
    session_->cycle();
  }
  wake_.notify_all();
  return ok();
}

PreviewResponse Preview::flightgear(const JsonValue &body) {
  if (!options_.flightgear)
    return failure(404, "no FlightGear: start korvane-panel serve with --flightgear HOST:PORT");
  if (const JsonValue *switchOn = body.member("switchOn")) {
    if (switchOn->kind != JsonValue::Kind::Bool || !switchOn->boolean)
      return failure(400, "\"switchOn\" must be true");
    const auto problem = options_.flightgear->switchOn();
    for (std::string &line : options_.flightgear->takeLog())
      session_->note(std::move(line));
    return problem ? failure(409, *problem) : ok();
  }
  const JsonValue *connected = body.member("connected");
  if (!connected || connected->kind != JsonValue::Kind::Bool)
    return failure(400, "\"connected\" must be true or false, or \"switchOn\" true");
  options_.flightgear->setEnabled(connected->boolean);
  for (std::string &line : options_.flightgear->takeLog())
    session_->note(std::move(line));
  return ok();
}

PreviewResponse Preview::scenario(const JsonValue &body) {
  std::string text, name;
  if (const JsonValue *builtin = body.member("builtin")) {
    if (builtin->kind != JsonValue::Kind::Bool || !builtin->boolean)
      return failure(400, "\"builtin\" must be true");
    text = defaultScenarioText();
    name = DefaultScenarioName;
  } else {
    auto given = member(body, "text", JsonValue::Kind::String, "the scenario's text");
    if (!given)
      return given.error();
    if ((*given)->string.size() > MaxScenarioBytes)
      return failure(400,
                     "the scenario is longer than " + std::to_string(MaxScenarioBytes) + " bytes");
    text = (*given)->string;
    name = scenarioName(body.member("name"));
  }
  // Parsed against the fresh session it will play on, whose gauges are
  // the panel's alone; the current session stays as it is on an error.
  // Its state lines before its first cycle are set before the panel's
  // gauges are placed, as under korvane-panel render --panel.
  PanelSource panel = options_.panel;
  panel.text = editor_.text(); // the layout as edited
  auto fresh = PreviewSession::prepare(panel, options_.module, *options_.resources);
  if (!fresh)
    return failure(500, fresh.error().text);
  auto commands = (*fresh)->parse(text, name);
  if (!commands)
    return failure(400, commands.error());
  auto parts = splitBeforePlacement(std::move(*commands));
  (*fresh)->placePanel(std::move(parts.beforePlacement), text, name);
  (*fresh)->play(std::move(parts.afterPlacement), text, name);
  useSession(std::move(*fresh));
  ++resets_;
  wake_.notify_all();
  return ok();
}

} // namespace korvane
