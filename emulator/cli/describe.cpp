#include "emulator/cli/describe.h"

#include "emulator/cockpit/host_variables.h"
#include "emulator/cockpit/key_events.h"
#include "emulator/core/tooltips.h"
#include "emulator/core/trace.h"
#include "emulator/support/number_text.h"

#include <algorithm>

namespace korvane {
namespace {

void addSource(std::vector<int32_t> &sources, const ModuleVar &source) {
  if (source.id != 0)
    sources.push_back(source.id);
}

std::vector<int32_t> sourcesOf(const ElementHeader &element) {
  std::vector<int32_t> sources;
  switch (element.kind) {
  case ElementIcon:
    addSource(sources, reinterpret_cast<const IconElement &>(element).source);
    break;
  case ElementMovingImage: {
    const auto &moving = reinterpret_cast<const MovingImageElement &>(element);
    addSource(sources, moving.xSource);
    addSource(sources, moving.ySource);
    break;
  }
  case ElementString:
    for (const ModuleVar &source : reinterpret_cast<const StringElement &>(element).sources)
      addSource(sources, source);
    break;
  default:
    break;
  }
  return sources;
}

std::vector<ElementDescription::Failure> failuresOf(const ElementHeader &element) {
  std::vector<ElementDescription::Failure> failures;
  for (const FailureRecord *f = element.failures;
       f && f - element.failures < MaxListRecords && f->key != 0; ++f)
    failures.push_back({f->key, f->action});
  return failures;
}

std::string hex(uint32_t value) { return formatHex(value); }

// The image flags by name, as host/records.h declares them: "0x5
// (transparent, bright)".
std::string flagsText(uint32_t flags) {
  struct Named {
    uint32_t bit;
    std::string_view name;
  };
  constexpr Named Flags[] = {{ImageFlagTransparent, "transparent"},
                             {ImageFlagErase, "erase"},
                             {ImageFlagBright, "bright"},
                             {ImageFlagHidden, "hidden"}};
  std::string names;
  for (const Named &flag : Flags)
    if (flags & flag.bit)
      names += (names.empty() ? "" : ", ") + std::string(flag.name);
  return hex(flags) + (names.empty() ? "" : " (" + names + ")");
}

std::string failureActionText(int32_t action) {
  switch (action) {
  case FailureActionNone:
    return "drawn as usual";
  case FailureActionFreeze:
    return "frozen";
  case FailureActionZero:
    return "shown as 0";
  case FailureActionNoDraw:
    return "not drawn";
  default:
    return "action " + std::to_string(action);
  }
}

std::string variableName(int32_t id) {
  const HostVariableInfo *info = findHostVariable(id);
  return std::to_string(id) + (info ? " " + std::string(info->name) : "");
}

std::string keyEventName(uint32_t event) {
  const KeyEventInfo *info = findKeyEventInfo(event);
  return hex(event) + (info ? " " + std::string(info->description) : "");
}

std::string_view mouseKindWord(int32_t kind) {
  return kind == MouseRectParent ? "parent" : kind == MouseRectChild ? "child" : "end";
}

std::string pad(std::string text, size_t width) {
  if (text.size() < width)
    text.append(width - text.size(), ' ');
  return text;
}

} // namespace

std::string_view elementKindWord(int32_t kind) {
  switch (kind) {
  case ElementStaticImage:
    return "static";
  case ElementIcon:
    return "icon";
  case ElementMovingImage:
    return "moving";
  case ElementString:
    return "string";
  default:
    return "unknown";
  }
}

GaugeDescription describeGauge(const GaugeLayout &gauge) {
  GaugeDescription described{
      gauge.name, gauge.tableIndex, gauge.header->size, gauge.header->callback != nullptr, {}, {}};
  for (size_t i = 0; i < gauge.elements.size(); ++i) {
    const TreeNode &node = gauge.elements[i];
    const ElementHeader &e = *node.record;
    ElementDescription element{.number = static_cast<int>(i) + 1,
                               .parent = node.parent + 1,
                               .depth = node.depth,
                               .kind = e.kind,
                               .resource = e.resource,
                               .x = e.x,
                               .y = e.y,
                               .flags = e.imageFlags,
                               .sources = sourcesOf(e),
                               .failures = failuresOf(e),
                               .box = std::nullopt};
    if (e.kind == ElementString) {
      const auto &s = reinterpret_cast<const StringElement &>(e);
      element.box = ElementDescription::StringBox{s.width, s.height, s.maxLength};
    }
    described.elements.push_back(std::move(element));
  }
  for (const MouseMap::Area &area : gauge.mouse.areas())
    described.mouse.push_back({area.rect->kind, area.depth, area.x, area.y, area.width, area.height,
                               area.wholeGauge, area.rect->cursor, area.rect->tooltip,
                               area.rect->flags, area.rect->keyEvent,
                               area.rect->function != nullptr});
  return described;
}

std::string gaugeTableText(const Module &module) {
  std::string text = "The gauges of " + module.file().generic_string() + ", in table order:\n";
  text += "  #  gauge               size  elements  mouse rectangles  gauge callback\n";
  for (const GaugeLayout &gauge : module.gauges())
    text += "  " + pad(std::to_string(gauge.tableIndex), 3) + pad(gauge.name, 20) +
            pad(std::to_string(gauge.header->size), 6) +
            pad(std::to_string(gauge.elements.size()), 10) +
            pad(std::to_string(gauge.mouse.areas().size()), 18) +
            (gauge.header->callback ? "yes" : "no") + "\n";
  text += "korvane-panel describe GAUGE lists a gauge's elements by number.\n";
  return text;
}

std::string gaugeText(const GaugeDescription &gauge) {
  std::string text = gauge.name + ": table entry " + std::to_string(gauge.tableIndex) + ", size " +
                     std::to_string(gauge.size) + ", " +
                     (gauge.callback ? "a gauge callback" : "no gauge callback") + ", " +
                     std::to_string(gauge.elements.size()) + " elements, " +
                     std::to_string(gauge.mouse.size()) + " mouse rectangles\n";
  text += "Elements in tree order (the numbers of expect lines), nested under their parents:\n";
  int deepest = 0;
  for (const ElementDescription &e : gauge.elements)
    deepest = std::max(deepest, e.depth);
  const size_t kindColumn = static_cast<size_t>(deepest) * 2 + 13;
  for (const ElementDescription &e : gauge.elements) {
    std::string line =
        "  " + pad(std::to_string(e.number), 4) +
        pad(std::string(static_cast<size_t>(e.depth) * 2, ' ') + elementKindName(e.kind),
            kindColumn) +
        " resource " + pad(std::to_string(e.resource), 5) +
        pad(" at (" + std::to_string(e.x) + ", " + std::to_string(e.y) + ")", 14) + " flags " +
        flagsText(e.flags);
    if (!e.sources.empty()) {
      line += "  sources";
      for (size_t i = 0; i < e.sources.size(); ++i)
        line += (i ? ", " : " ") + variableName(e.sources[i]);
    }
    if (!e.failures.empty()) {
      line += "  failures";
      for (size_t i = 0; i < e.failures.size(); ++i)
        line += (i ? ", " : " ") + std::to_string(e.failures[i].key) + " " +
                failureActionText(e.failures[i].action);
    }
    if (e.box)
      line += "  box " + std::to_string(e.box->width) + " x " + std::to_string(e.box->height) +
              ", at most " + std::to_string(e.box->maxLength) + " characters";
    text += line + "\n";
  }
  text += "Mouse rectangles (gauge pixels):\n";
  if (gauge.mouse.empty())
    text += "  none\n";
  for (const MouseDescription &m : gauge.mouse) {
    std::string line =
        "  " + std::string(static_cast<size_t>(m.depth - 1) * 2, ' ') +
        pad(std::string(mouseKindWord(m.kind)), 7) +
        (m.wholeGauge ? std::string("the whole gauge")
                      : "(" + std::to_string(m.x) + ", " + std::to_string(m.y) + ") " +
                            std::to_string(m.width) + " x " + std::to_string(m.height));
    if (m.cursor >= 0)
      line += "  cursor " + std::to_string(m.cursor);
    if (m.tooltip != 0) {
      const std::string_view shown = tooltipText(m.tooltip);
      line += "  tooltip " + hex(m.tooltip) + (shown.empty() ? "" : " " + std::string(shown));
    }
    if (m.keyEvent != 0)
      line += "  key event " + keyEventName(m.keyEvent);
    if (m.function)
      line += "  mouse function";
    if (m.flags != 0)
      line += "  mouse flags " + hex(m.flags);
    text += line + "\n";
  }
  return text;
}

std::string gaugeJson(const GaugeDescription &gauge) {
  std::string json = "{\"name\":";
  appendQuotedText(json, gauge.name);
  json += ",\"table\":" + std::to_string(gauge.tableIndex) +
          ",\"size\":" + std::to_string(gauge.size) +
          ",\"callback\":" + (gauge.callback ? "true" : "false") + ",\"elements\":[";
  for (size_t i = 0; i < gauge.elements.size(); ++i) {
    const ElementDescription &e = gauge.elements[i];
    json += std::string(i ? "," : "") + "{\"number\":" + std::to_string(e.number) +
            ",\"parent\":" + std::to_string(e.parent) + ",\"kind\":\"" +
            std::string(elementKindWord(e.kind)) + "\",\"resource\":" + std::to_string(e.resource) +
            ",\"x\":" + std::to_string(e.x) + ",\"y\":" + std::to_string(e.y) +
            ",\"flags\":" + std::to_string(e.flags) + ",\"sources\":[";
    for (size_t s = 0; s < e.sources.size(); ++s)
      json += (s ? "," : "") + std::to_string(e.sources[s]);
    json += "],\"failures\":[";
    for (size_t f = 0; f < e.failures.size(); ++f)
      json += std::string(f ? "," : "") + "{\"key\":" + std::to_string(e.failures[f].key) +
              ",\"action\":" + std::to_string(e.failures[f].action) + "}";
    json += "]";
    if (e.box)
      json += ",\"width\":" + std::to_string(e.box->width) +
              ",\"height\":" + std::to_string(e.box->height) +
              ",\"maxLength\":" + std::to_string(e.box->maxLength);
    json += "}";
  }
  json += "],\"mouse\":[";
  for (size_t i = 0; i < gauge.mouse.size(); ++i) {
    const MouseDescription &m = gauge.mouse[i];
    json +=
        std::string(i ? "," : "") + "{\"kind\":\"" + std::string(mouseKindWord(m.kind)) +
        "\",\"depth\":" + std::to_string(m.depth) + ",\"x\":" + std::to_string(m.x) +
        ",\"y\":" + std::to_string(m.y) + ",\"width\":" + std::to_string(m.width) +
        ",\"height\":" + std::to_string(m.height) +
        ",\"wholeGauge\":" + (m.wholeGauge ? "true" : "false") +
        ",\"cursor\":" + std::to_string(m.cursor) + ",\"tooltip\":" + std::to_string(m.tooltip) +
        ",\"keyEvent\":" + std::to_string(m.keyEvent) + ",\"flags\":" + std::to_string(m.flags) +
        ",\"function\":" + (m.function ? "true" : "false") + "}";
  }
  return json + "]}";
}

std::string moduleJson(const Module &module, const GaugeLayout *only) {
  std::string json = "{\"module\":";
  appendQuotedText(json, module.file().generic_string());
  json += ",\"gauges\":[";
  if (only)
    json += gaugeJson(describeGauge(*only));
  for (size_t i = 0; !only && i < module.gauges().size(); ++i)
    json += (i ? "," : "") + gaugeJson(describeGauge(module.gauges()[i]));
  return json + "]}";
}

} // namespace korvane
