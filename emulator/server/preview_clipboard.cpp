// The layout requests of the page's clipboard: lines pasted from their
// text, lines moved to another window with their click spots, and lines
// cut (Preview's requests; see preview.h).
#include "emulator/server/click_spots.h"
#include "emulator/server/preview.h"
#include "emulator/server/preview_answers.h"
#include "emulator/support/no_case.h"

#include <algorithm>

namespace korvane {
namespace {

// The list member `name` of a request: objects, 1 to `most` of them.
Expected<std::vector<const JsonValue *>, PreviewResponse>
objectList(const JsonValue &body, std::string_view name, size_t most) {
  // Type and length are checked before a single item is looked at, so an empty list and one of
  // `most` + 1 items both get a 400 that gives the count received.
  auto list = member(body, name, JsonValue::Kind::Array, "a list");
  if (!list)
    return Unexpected(list.error());
  const auto &items = (*list)->items;
  if (items.empty() || items.size() > most)
    return Unexpected(failure(400, "\"" + std::string(name) + "\" must be a list of 1 to " +
                                       std::to_string(most) + " objects, not " +
                                       std::to_string(items.size())));
  // The pointers lead into the request's own JSON, so the result must not outlive `body`.
  std::vector<const JsonValue *> found;
  for (const JsonValue &item : items) {
    if (item.kind != JsonValue::Kind::Object)
      return Unexpected(failure(400, "each of \"" + std::string(name) + "\" must be an object"));
    found.push_back(&item);
  }
  return found;
}

// The x and y a request may give: each absent, or a whole number in range.
struct OptionalPlace {
  std::optional<int> x, y;
};
Expected<OptionalPlace, PreviewResponse> optionalPlace(const JsonValue &body) {
  OptionalPlace place;
  // Each name is paired with the field it fills, so one loop serves both. A member that is present
  // but not a number, null included, is a 400; only a missing one leaves its field empty.
  for (const auto &[name, into] : {std::pair{"x", &place.x}, std::pair{"y", &place.y}}) {
    if (!body.member(name))
      continue;
    // Negative places are let through down to -PanelMaxSide, and the bound on both sides is what
    // the narrowing to int below relies on.
    auto value = integer(body, name, -PanelMaxSide, PanelMaxSide);
    if (!value)
      return Unexpected(value.error());
    *into = static_cast<int>(*value);
  }
  return place;
}

PreviewResponse editFailure(const EditError &error) { return failure(error.status, error.text); }

} // namespace

// Reads the whole request before calling the editor, so a bad third line is refused without the
// first two having been pasted.
Expected<std::vector<std::string>, PreviewResponse> Preview::pasteLines(const JsonValue &body) {
  auto window = windowMember(body);
  if (!window)
    return Unexpected(window.error());
  auto items = objectList(body, "lines", PanelEditor::MaxPastedLines);
  if (!items)
    return Unexpected(items.error());
  // The text is checked by the editor, as the panel reader reads it: one
  // printable line that is a gauge line, of a bounded length.
  std::vector<PanelEditor::Pasted> lines;
  for (const JsonValue *item : *items) {
    auto text = member(*item, "text", JsonValue::Kind::String, "a gauge line's text");
    if (!text)
      return Unexpected(text.error());
    auto at = optionalPlace(*item);
    if (!at)
      return Unexpected(at.error());
    lines.push_back({.text = (*text)->string, .x = at->x, .y = at->y});
  }
  auto keys = editor_.paste(*window, lines);
  if (!keys)
    return Unexpected(editFailure(keys.error()));
  return std::move(*keys);
}

Expected<std::vector<std::string>, PreviewResponse> Preview::transferLines(const JsonValue &body) {
  auto to = windowMember(body, "to");
  if (!to)
    return Unexpected(to.error());
  // Without "moves" the body is itself the one move, its "window" and "key" standing beside "to".
  // With "moves" the list replaces it, and those members of the body are not read.
  std::vector<const JsonValue *> asked{&body};
  if (body.member("moves")) {
    auto items = objectList(body, "moves", PanelEditor::MaxPastedLines);
    if (!items)
      return Unexpected(items.error());
    asked = std::move(*items);
  }
  std::vector<PanelEditor::Transfer> batch;
  for (const JsonValue *item : asked) {
    auto window = windowMember(*item);
    if (!window)
      return Unexpected(window.error());
    auto key = nameMember(*item, "key");
    if (!key)
      return Unexpected(key.error());
    auto at = optionalPlace(*item);
    if (!at)
      return Unexpected(at.error());
    batch.push_back({.section = *window, .key = *key, .x = at->x, .y = at->y});
  }
  // The click spots of each gauge moved go with it, at the same offset
  // from it, unless named themselves.
  const std::vector<PanelEditor::Gauge> lines = editor_.gauges();
  const auto faces = faceplates(lines);
  const auto names = [](const PanelEditor::Transfer &t, const PanelEditor::Gauge &line) {
    return equalNoCase(t.section, line.section) && equalNoCase(t.key, line.key);
  };
  // Only the first `asks` entries come from the request; the loop appends click spots after them.
  // Searching just those keeps an appended spot from counting as a gauge the page moved.
  const size_t asks = batch.size();
  for (const ClickSpot &spot : findSpots(lines, faces)) {
    const PanelEditor::Gauge &gauge = lines[spot.gauge], &served = lines[spot.spot];
    // Made anew for each spot, because the push_back below may reallocate the batch and leave an
    // earlier span or iterator dangling.
    const auto first = std::span(batch).first(asks);
    const auto moved = std::ranges::find_if(
        first, [&](const PanelEditor::Transfer &t) { return names(t, gauge); });
    // A spot is passed over when its gauge stays put, or when the request names the spot too: its
    // own place then holds, and the line is not in the batch twice. If a gauge is named twice, its
    // first entry decides.
    if (moved == first.end() || std::ranges::any_of(first, [&](const PanelEditor::Transfer &t) {
          return names(t, served);
        }))
      continue;
    const Faceplate &face = *faces[spot.gauge];
    PanelEditor::Transfer along{.section = served.section, .key = served.key};
    // Keeps the distance from the faceplate's corner: a spot at x 130 on a face at x 100, with the
    // gauge sent to 300, goes to 130 + 300 - 100 = 330. An axis the request left out, or that the
    // spot's line does not give, stays empty.
    if (moved->x && served.x)
      along.x = *served.x + *moved->x - face.x;
    if (moved->y && served.y)
      along.y = *served.y + *moved->y - face.y;
    batch.push_back(std::move(along));
  }
  // Gauges and their spots go to the editor in one call, not line by line.
  auto keys = editor_.transfer(batch, *to);
  if (!keys)
    return Unexpected(editFailure(keys.error()));
  return std::move(*keys);
}

// Passes on just the lines named; unlike transferLines, it does not look up a gauge's click spots,
// so the page has to list those it wants gone.
Expected<void, PreviewResponse> Preview::removeLines(const JsonValue &body) {
  auto items = objectList(body, "lines", PanelEditor::MaxPastedLines);
  if (!items)
    return Unexpected(items.error());
  std::vector<PanelEditor::LineName> lines;
  for (const JsonValue *item : *items) {
    auto window = windowMember(*item);
    if (!window)
      return Unexpected(window.error());
    auto key = nameMember(*item, "key");
    if (!key)
      return Unexpected(key.error());
    lines.push_back({.section = *window, .key = *key});
  }
  if (auto done = editor_.remove(lines); !done)
    return Unexpected(editFailure(done.error()));
  return {};
}

} // namespace korvane
