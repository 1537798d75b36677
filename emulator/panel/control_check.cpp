#include "emulator/panel/control_check.h"

#include "emulator/cockpit/key_events.h"
#include "emulator/core/display_values.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <tuple>

namespace korvane {
namespace {

// The host's and the named variables' values, and what each gauge shows
// (its elements' values, hide bits and texts), to compare.
struct Snapshot {
  std::vector<double> host, named;
  std::vector<std::vector<std::tuple<double, double, bool, std::string>>> shown;
};

Snapshot snapshot(const Host &host) {
  Snapshot s;
  const VariableTable &variables = host.variables();
  for (const HostVariableInfo &info : hostVariableInfos())
    s.host.push_back(variables.value(info.id).value_or(0));
  for (size_t i = 0; i < variables.namedCount(); ++i)
    s.named.push_back(variables.named(i));
  for (InstanceId id = 0; id < host.instanceCount(); ++id) {
    const GaugeInstance &instance = host.instance(id);
    auto &elements = s.shown.emplace_back();
    for (int n = 1; n <= instance.elementCount(); ++n) {
      const ElementResult &r = instance.result(n);
      elements.emplace_back(r.value, r.horizontal, r.hidden, r.text);
    }
  }
  return s;
}

std::string number(double value) {
  std::string text = std::to_string(value);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.ends_with('.'))
    text.pop_back();
  return text;
}

// What changed from `before` to `after`, in words; the values of a coding
// that spans several variables said once.
std::vector<std::string> differences(const Snapshot &before, const Snapshot &after,
                                     const Host &host, const VariableTable &then) {
  const VariableTable &variables = host.variables();
  std::vector<std::string> said;
  const auto infos = hostVariableInfos();
  for (size_t i = 0; i < infos.size(); ++i) {
    if (infos[i].id == TickCountVariable || before.host[i] == after.host[i])
      continue;
    const DisplayValue was = displayValue(infos[i].display, before.host[i], then);
    const DisplayValue now = displayValue(infos[i].display, after.host[i], variables);
    const std::string_view label =
        infos[i].display.label.empty() ? infos[i].name : infos[i].display.label;
    std::string text = std::string(label) + " " + was.text + " -> " + now.text;
    if (!infos[i].display.unit.empty())
      text += " " + std::string(infos[i].display.unit);
    if (std::ranges::find(said, text) == said.end())
      said.push_back(std::move(text));
  }
  for (size_t i = 0; i < after.named.size(); ++i) {
    const double was = i < before.named.size() ? before.named[i] : 0;
    if (was != after.named[i])
      said.push_back("L:" + std::string(variables.namedName(i)) + " " + number(was) + " -> " +
                     number(after.named[i]));
  }
  // What no variable shows: a gauge's own state, seen in what it draws.
  for (size_t g = 0; g < after.shown.size() && g < before.shown.size(); ++g) {
    size_t elements = 0;
    for (size_t e = 0; e < after.shown[g].size(); ++e)
      elements += after.shown[g][e] != before.shown[g][e] ? 1 : 0;
    if (elements > 0 && said.empty())
      said.push_back(host.instance(g).layout().name + " draws " + std::to_string(elements) +
                     (elements == 1 ? " element" : " elements") + " anew");
  }
  return said;
}

std::string keyEventsText(const Host &host, size_t first, size_t count) {
  std::string text;
  for (size_t i = first; i < first + count && i < host.keyEvents().size(); ++i) {
    const uint32_t id = host.keyEvents()[i];
    const KeyEventInfo *info = findKeyEventInfo(id);
    text += std::string(text.empty() ? "" : ", ") +
            (info ? std::string(info->name) : "key event " + std::to_string(id));
  }
  return text;
}

std::string kindName(MouseKind kind) {
  switch (kind) {
  case MouseKind::RightSingle:
    return "right click";
  case MouseKind::WheelUp:
    return "wheel up";
  case MouseKind::WheelDown:
    return "wheel down";
  default:
    return "left click";
  }
}

// A point of the area that no area within it, or after it as deep, covers
// (a knob's outer ring around its inner knob), its centre when it can be.
std::optional<std::pair<int32_t, int32_t>> ownPoint(const XmlGauge &gauge, const XmlArea &area) {
  constexpr double Across[] = {0.5, 0.25, 0.75, 0.1, 0.9};
  for (const double fy : Across)
    for (const double fx : Across) {
      const auto x = static_cast<int32_t>(area.x + area.width * fx);
      const auto y = static_cast<int32_t>(area.y + area.height * fy);
      if (!area.contains(x, y))
        continue;
      if (std::ranges::none_of(gauge.areas, [&](const XmlArea &other) {
            // Deeper, or as deep and after it: what the mouse finds first.
            return (other.depth > area.depth || (other.depth == area.depth && &other > &area)) &&
                   other.contains(x, y);
          }))
        return std::pair{x, y};
    }
  return std::nullopt;
}

} // namespace

std::vector<ControlPress> pressEveryControl(Host &host, const PanelLayout &layout) {
  std::vector<ControlPress> presses;
  const auto windowName = [&](size_t window) { return layout.config().windows[window].name; };
  // A press and its cycle, and what they changed.
  const auto press = [&](std::string where, const std::string &control, const auto &click) {
    (void)host.cycles(1);
    const VariableTable then = host.variables();
    const Snapshot before = snapshot(host);
    std::string sent = click();
    (void)host.cycles(1);
    const auto changed = differences(before, snapshot(host), host, then);
    ControlPress p{.where = std::move(where), .control = control, .changed = !changed.empty()};
    for (const std::string &c : changed)
      p.did += (p.did.empty() ? "" : "; ") + c;
    if (changed.empty())
      p.did = sent.empty() ? "nothing" : "nothing the panel shows (sent " + sent + ")";
    presses.push_back(std::move(p));
  };
  const auto at = [](int origin, int32_t gaugePixel, int size, int native) {
    return origin + static_cast<int>(std::lround(double(gaugePixel) * size / std::max(1, native)));
  };
  // An XML gauge's controls are its areas: one that takes clicks, and each
  // part of one that shows a tooltip or cursor of its own (a knob's inner
  // knob, its left and right halves), pressed where no other part lies and
  // named by what the mouse shows there. The deepest parts go first, so that
  // an area's own point left over round its parts (the corners of a knob's
  // square round the cursor bands on its face) does not stand for a control
  // its parts are already named by.
  for (const PlacedXmlGauge &g : layout.xmlGauges()) {
    const XmlGauge &gauge = host.xmlGauge(g.instance);
    std::vector<const XmlArea *> deepestFirst;
    for (const XmlArea &area : gauge.areas)
      deepestFirst.push_back(&area);
    std::ranges::stable_sort(deepestFirst, std::greater{}, &XmlArea::depth);
    std::vector<std::tuple<const XmlArea *, MouseKind, std::string>> pressed;
    for (const XmlArea *areaPointer : deepestFirst) {
      const XmlArea &area = *areaPointer;
      const auto point = ownPoint(gauge, area);
      if (!point)
        continue;
      const int32_t x = point->first, y = point->second;
      const XmlHover hover = host.hoverXml(g.instance, x, y);
      std::string name(hover.tooltip);
      if (hover.cursor == "LeftArrow" || hover.cursor == "RightArrow")
        name += std::string(name.empty() ? "" : ", ") +
                (hover.cursor == "LeftArrow" ? "left half" : "right half");
      for (const MouseKind kind : {MouseKind::LeftSingle, MouseKind::RightSingle,
                                   MouseKind::WheelUp, MouseKind::WheelDown}) {
        // The area that takes this click there: pressed once per name.
        const XmlArea *taker = nullptr;
        for (const XmlArea &a : gauge.areas)
          if (a.contains(x, y) && (!taker || a.depth >= taker->depth) &&
              std::ranges::any_of(a.clicks, [&](const XmlClick &c) {
                return (c.kinds & static_cast<uint32_t>(kind)) != 0;
              }))
            taker = &a;
        if (!taker || std::ranges::find(pressed, std::tuple{taker, kind, name}) != pressed.end())
          continue;
        pressed.emplace_back(taker, kind, name);
        const std::string where = windowName(g.window) + " (" +
                                  std::to_string(at(g.x, x, g.width, g.native.width)) + ", " +
                                  std::to_string(at(g.y, y, g.height, g.native.height)) + "), " +
                                  host.xmlLabel(g.instance) +
                                  (name.empty() ? "" : " '" + name + "'") + ", " + kindName(kind);
        press(where, host.xmlLabel(g.instance), [&] {
          const XmlClickResult result = host.clickXml(g.instance, x, y, kind);
          return keyEventsText(host, result.firstEvent, result.events);
        });
      }
    }
    host.hoverNothing();
  }
  for (const PlacedGauge &g : layout.gauges()) {
    const GaugeLayout &gauge = host.instance(g.instance).layout();
    for (const MouseMap::Area &area : gauge.mouse.areas()) {
      if (area.wholeGauge || (!area.rect->keyEvent && !area.rect->function))
        continue;
      const int32_t x = area.x + area.width / 2, y = area.y + area.height / 2;
      const std::string where = windowName(g.window) + " (" +
                                std::to_string(at(g.x, x, g.width, g.native.width)) + ", " +
                                std::to_string(at(g.y, y, g.height, g.native.height)) + "), " +
                                gauge.name + ", left click";
      press(where, gauge.name, [&] {
        const ClickResult result = host.click(g.instance, x, y);
        const KeyEventInfo *info = result.keyEvent ? findKeyEventInfo(result.keyEvent) : nullptr;
        return result.keyEvent ? (info ? std::string(info->name)
                                       : "key event " + std::to_string(result.keyEvent))
                               : std::string();
      });
    }
  }
  return presses;
}

std::vector<std::string> deadControls(const std::vector<ControlPress> &presses) {
  std::vector<std::string> dead;
  for (const ControlPress &p : presses)
    if (std::ranges::find(dead, p.control) == dead.end() &&
        std::ranges::none_of(presses, [&](const ControlPress &other) {
          return other.control == p.control && other.changed;
        }))
      dead.push_back(p.control);
  return dead;
}

} // namespace korvane
