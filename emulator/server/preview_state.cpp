// GET /api/state: what the page shows besides the frames, as one JSON
// object (the run, the windows and their gauges, the controls, the tooltip,
// the log lines the page has not seen).
#include "emulator/server/preview.h"

#include "emulator/core/tooltips.h"
#include "emulator/server/json.h"
#include "emulator/server/preview_answers.h"

#include <charconv>
#include <cstdint>

namespace korvane {

namespace {

std::string_view kindName(Control::Kind kind) {
  switch (kind) {
  case Control::Kind::Number:
    return "number";
  case Control::Kind::Choice:
    return "choice";
  case Control::Kind::Switch:
    return "switch";
  }
  return "number";
}

void writeControl(JsonWriter &json, const Control &c) {
  json.beginObject()
      .field("id", c.id)
      .field("group", c.group)
      .field("kind", kindName(c.kind))
      .field("label", c.label)
      .field("unit", c.unit)
      .field("detail", c.detail)
      .field("min", c.min)
      .field("max", c.max)
      .field("step", c.step);
  if (!c.choices.empty()) {
    json.key("choices").beginArray();
    for (const ControlChoice &choice : c.choices)
      json.beginObject().field("value", choice.value).field("label", choice.label).endObject();
    json.endArray();
  }
  json.field("value", c.value).field("valid", c.valid).field("text", c.text).endObject();
}

} // namespace

std::string controlJson(const Control &control) {
  JsonWriter json;
  writeControl(json, control);
  return json.text();
}

PreviewResponse Preview::state(const PreviewRequest &request) {
  uint64_t logAfter = 0;
  if (const auto it = request.query.find("log"); it != request.query.end()) {
    const auto [end, error] =
        std::from_chars(it->second.data(), it->second.data() + it->second.size(), logAfter);
    if (error != std::errc() || end != it->second.data() + it->second.size())
      return failure(400, "\"log\" must be a whole number");
  }
  JsonWriter json;
  writeState(json, {.clock = true, .versions = true, .logAfter = logAfter});
  return {.body = json.text()};
}

void Preview::writeState(JsonWriter &json, const StateParts &parts) {
  const PreviewSession &s = *session_;
  const Host &host = s.host();
  json.beginObject().field("session", resets_).field("panel", s.panel().name);
  if (parts.clock)
    json.field("cycle", host.cycleCount()).field("tick", host.tick());
  json.field("running", running_)
      .field("rate", cyclesPerSecond_);
  json.key("problem");
  if (problem_)
    json.value(*problem_);
  else
    json.null();
  json.key("flightgear");
  if (options_.flightgear) {
    const FlightGearStatus fg = options_.flightgear->status(FlightGearBridge::Clock::now());
    constexpr std::string_view Connections[] = {"off", "connecting", "connected", "no answer"};
    json.beginObject()
        .field("connection", Connections[static_cast<size_t>(fg.connection)])
        .field("text", fg.text)
        .field("aircraft", fg.aircraft)
        .field("navIdent", fg.navIdent)
        .key("dmeNm");
    if (fg.dmeNm)
      json.value(*fg.dmeNm);
    else
      json.null();
    json.key("notices").beginArray();
    for (const std::string &notice : fg.notices)
      json.value(notice);
    json.endArray().field("switchOn", fg.switchOn);
    json.endObject();
  } else
    json.null();
  json.key("inputs").beginArray();
  if (options_.inputs) {
    constexpr std::string_view States[] = {"waiting", "open", "failed"};
    for (const InputDeviceStatus &device : options_.inputs->status())
      json.beginObject()
          .field("name", device.name)
          .field("kind", device.kind)
          .field("where", device.where)
          .field("state", States[static_cast<size_t>(device.state)])
          .field("text", device.text)
          .field("lastControl", device.lastControl)
          .endObject();
  }
  json.endArray();
  json.key("stopped");
  if (s.stopped())
    json.value(*s.stopped());
  else
    json.null();
  json.key("playing");
  if (const auto playback = s.playback())
    json.beginObject()
        .field("name", playback->name)
        .field("line", static_cast<uint64_t>(playback->line))
        .field("lines", static_cast<uint64_t>(playback->lines))
        .endObject();
  else
    json.null();
  json.key("tooltip")
      .beginObject()
      .field("id", static_cast<uint64_t>(host.tooltip()))
      .field("text", tooltipText(host.tooltip()))
      .endObject()
      .field("selection", host.selection());

  json.key("windows").beginArray();
  const PanelLayout &layout = s.layout();
  for (size_t w = 0; w < s.windowCount(); ++w) {
    const PanelWindow &pw = layout.config().windows[w];
    json.beginObject()
        .field("index", static_cast<uint64_t>(w))
        .field("name", pw.name)
        .field("kind", pw.isTexture() ? "texture" : "window")
        .field("texture", pw.texture)
        .field("title", pw.title)
        .field("width", pw.width)
        .field("height", pw.height)
        .field("unitsWidth", pw.unitsWidth)
        .field("unitsHeight", pw.unitsHeight);
    if (parts.versions)
      json.field("version", session_->frameVersion(w));
    json.key("gauges").beginArray();
    for (size_t i = 0; i < layout.gauges().size(); ++i)
      if (const PlacedGauge &g = layout.gauges()[i]; g.window == w)
        json.beginObject()
            .field("label", host.instance(g.instance).label())
            .field("key", i < placedKeys_.size() ? placedKeys_[i].second : "")
            .field("x", g.x)
            .field("y", g.y)
            .field("width", g.width)
            .field("height", g.height)
            .field("nativeWidth", g.native.width)
            .field("nativeHeight", g.native.height)
            .endObject();
    json.endArray().endObject();
  }
  json.endArray();

  if (parts.controls) {
    json.key("controls").beginArray();
    for (const Control &c : s.controls())
      writeControl(json, c);
    json.endArray();
  }

  json.key("log").beginArray();
  if (parts.log)
    for (const LogLine &line : s.log())
      if (line.seq > parts.logAfter)
        json.beginObject().field("seq", line.seq).field("text", line.text).endObject();
  json.endArray().endObject();
}

} // namespace korvane
