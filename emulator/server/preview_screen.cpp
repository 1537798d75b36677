#include "emulator/server/preview_screen.h"

#include "emulator/server/preview_answers.h"
#include "emulator/support/no_case.h"

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

// A window's units: size_mm, its height (or all of it) from the size the
// emulator draws it at when the line gives none.
std::optional<std::pair<int, int>> unitsOf(const PanelWindow &w, const DrawnWindows &drawn) {
  const auto found = drawn.find(panelName(w.name));
  const PanelWindow *shown = found == drawn.end() ? nullptr : found->second;
  const bool sized = shown && shown->width > 0 && shown->height > 0;
  if (w.sizeMmWidth && w.sizeMmHeight)
    return std::pair{*w.sizeMmWidth, *w.sizeMmHeight};
  if (w.sizeMmWidth && sized)
    return std::pair{*w.sizeMmWidth, static_cast<int>(std::lround(double(*w.sizeMmWidth) *
                                                                  shown->height / shown->width))};
  if (!w.sizeMmWidth && sized)
    return std::pair{shown->unitsWidth > 0 ? shown->unitsWidth : shown->width,
                     shown->unitsHeight > 0 ? shown->unitsHeight : shown->height};
  return std::nullopt;
}

void writePair(JsonWriter &json, std::string_view name, std::string_view key,
               const std::optional<ScreenPair> &pair, const PanelWindow &w) {
  json.key(name);
  if (!pair) {
    json.null();
    return;
  }
  std::string text;
  for (const PanelKey &k : w.keys)
    if (panelName(k.key) == key) {
      text = k.value;
      break;
    }
  json.beginObject()
      .field("form", pair->form == ScreenForm::Fraction ? "fraction" : "pixels")
      .field("x", pair->x)
      .field("y", pair->y);
  json.key("decimals").beginArray().value(pair->xDecimals).value(pair->yDecimals).endArray();
  json.field("text", text).endObject();
}

// A number member of a request, if given: a number, finite.
Expected<std::optional<double>, PreviewResponse> numberMember(const JsonValue &body,
                                                              std::string_view name) {
  if (!body.member(name))
    return std::optional<double>();
  auto value = member(body, name, JsonValue::Kind::Number, "a number");
  if (!value)
    return Unexpected(value.error());
  return std::optional<double>((*value)->number);
}

} // namespace

Expected<PanelEditor::ScreenPlace, PreviewResponse> screenPlaceMember(const JsonValue &body) {
  PanelEditor::ScreenPlace place;
  const struct {
    const char *a, *b;
    std::optional<PanelEditor::ScreenPoint> &into;
  } pairs[] = {{"x", "y", place.pos}, {"width", "height", place.size}};
  for (const auto &p : pairs) {
    auto a = numberMember(body, p.a);
    if (!a)
      return Unexpected(a.error());
    auto b = numberMember(body, p.b);
    if (!b)
      return Unexpected(b.error());
    if (a->has_value() != b->has_value())
      return Unexpected(failure(400, "give \"" + std::string(p.a) + "\" and \"" + std::string(p.b) +
                                         "\" together"));
    if (*a)
      p.into = PanelEditor::ScreenPoint{.x = **a, .y = **b};
  }
  if (body.member("position")) {
    auto position = integer(body, "position", 0, ScreenLastPosition);
    if (!position)
      return Unexpected(position.error());
    place.position = static_cast<int>(*position);
  }
  return place;
}

DrawnWindows drawnWindows(const PanelConfig &drawn) {
  DrawnWindows byName;
  for (const PanelWindow &w : drawn.windows)
    byName.emplace(panelName(w.name), &w);
  return byName;
}

std::optional<int> mainUnitsWidth(const PanelConfig &edited, const DrawnWindows &drawn) {
  // The main panel is named by its ident, MAIN_PANEL or its number 0. A
  // file of pop-up windows alone (as Korvane's own, pasted into an
  // aircraft's panel) has none, and no window of it spans the screen.
  const auto main = std::ranges::find_if(edited.windows, [](const PanelWindow &w) {
    return !w.isTexture() && (equalNoCase(w.ident, "MAIN_PANEL") || w.ident == "0");
  });
  if (main == edited.windows.end())
    return std::nullopt;
  const auto units = unitsOf(*main, drawn);
  return units ? std::optional(units->first) : std::nullopt;
}

void writeScreen(JsonWriter &json, const PanelWindow &w, const DrawnWindows &drawn,
                 ScreenForm added, std::optional<int> mainUnits) {
  json.key("screen");
  if (w.isTexture()) {
    json.null();
    return;
  }
  json.beginObject();
  writePair(json, "pos", "window_pos", w.windowPos, w);
  writePair(json, "size", "window_size", w.windowSize, w);
  json.key("position");
  if (w.position)
    json.value(*w.position);
  else
    json.null();
  json.field("form", added == ScreenForm::Fraction ? "fraction" : "pixels");
  // Its units beside the main window's, which is as wide as the screens;
  // its units as pixels when the main window's are not known.
  json.key("derived");
  if (const auto units = unitsOf(w, drawn))
    json.beginObject()
        .field("form", mainUnits ? "fraction" : "pixels")
        .field("width", mainUnits ? double(units->first) / *mainUnits : double(units->first))
        .field("aspect", double(units->second) / units->first)
        .endObject();
  else
    json.null();
  json.field("visible", w.visible).endObject();
}

} // namespace korvane
