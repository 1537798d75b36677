#include "emulator/server/inspector.h"

#include "emulator/cockpit/key_events.h"
#include "emulator/core/display_values.h"
#include "emulator/core/element_tree.h"
#include "emulator/core/host_names.h"
#include "emulator/core/tooltips.h"
#include "emulator/render/gauge_view.h"
#include "emulator/support/number_text.h"

#include <cmath>

namespace korvane {
namespace {

const HighlightRecord *highlightsOf(const ElementHeader *element) {
  if (element->kind != ElementString)
    return nullptr;
  return reinterpret_cast<const StringElement *>(element)->highlights;
}

// A host variable's value as the cockpit reads it, and as it is held.
void writeVariable(JsonWriter &json, const Host &host, const HostVariableInfo &info) {
  const double raw = *host.variables().value(info.id);
  const bool bcd = info.coding == VariableCoding::Bcd;
  json.field("id", info.id)
      .field("name", info.name)
      .field("raw", bcd ? formatHex(static_cast<uint32_t>(raw)) : formatNumber(raw));
  const HostVariableInfo *shown =
      info.display.shownWith != 0 ? findHostVariable(info.display.shownWith) : &info;
  if (shown) {
    const DisplayValue value =
        displayValue(shown->display, *host.variables().value(shown->id), host.variables());
    json.field("text", value.text).field("unit", shown->display.unit);
  }
}

// The box an element draws in, in gauge pixels: its bitmap's, its mask's
// (a moving image) or its text box; empty when the bitmap is missing.
Box elementBox(const ElementHeader *element, ModuleResources &resources) {
  Box box{element->x, element->y, 0, 0};
  if (element->kind == ElementString) {
    const auto *string = reinterpret_cast<const StringElement *>(element);
    box.width = string->width;
    box.height = string->height;
    return box;
  }
  const int resource =
      element->kind == ElementMovingImage ? element->resource + 1 : element->resource;
  if (auto bitmap = resources.bitmap(resource)) {
    box.width = (*bitmap)->width;
    box.height = (*bitmap)->height;
  }
  return box;
}

std::string_view keyEventName(uint32_t id) {
  for (const KeyEventInfo &info : keyEventInfos())
    if (info.id == id)
      return info.description;
  return {};
}

} // namespace

void writeInspection(JsonWriter &json, const Host &host, InstanceId id,
                     ModuleResources &resources) {
  const GaugeInstance &instance = host.instance(id);
  const GaugeLayout &layout = instance.layout();
  json.beginObject()
      .field("label", instance.label())
      .field("gauge", layout.name)
      .field("cycle", host.cycleCount());
  json.key("elements").beginArray();
  for (int n = 1; n <= instance.elementCount(); ++n) {
    ElementHeader *element = instance.element(n);
    const ElementResult &result = instance.result(n);
    const Box box = elementBox(element, resources);
    json.beginObject()
        .field("number", n)
        .field("parent", layout.elements[static_cast<size_t>(n - 1)].parent + 1)
        .field("depth", layout.elements[static_cast<size_t>(n - 1)].depth)
        .field("kind", elementKindName(element->kind))
        .field("x", box.x)
        .field("y", box.y)
        .field("width", box.width)
        .field("height", box.height)
        .field("value", formatNumber(result.value))
        .field("horizontal", formatNumber(result.horizontal))
        .field("hidden", result.hidden)
        .field("called", result.called);
    if (element->kind == ElementString)
      json.field("text", result.text);
    json.key("sources").beginArray();
    for (const ModuleVar *source : elementSources(element))
      if (source && source->id != 0) {
        json.beginObject();
        if (const HostVariableInfo *info = findHostVariable(source->id))
          writeVariable(json, host, *info);
        else
          json.field("id", source->id).field("name", "unknown to the emulator");
        json.endObject();
      }
    json.endArray();
    json.key("failures").beginArray();
    for (const FailureRecord *f = element->failures;
         f && f - element->failures < MaxListRecords && f->key != 0; ++f)
      json.beginObject()
          .field("key", f->key)
          .field("name", failureName(f->key))
          .field("action", f->action)
          .field("active", host.activeFailures().contains(f->key))
          .endObject();
    json.endArray();
    json.key("highlights").beginArray();
    const HighlightRecord *first = highlightsOf(element);
    for (const HighlightRecord *h = first; h && h - first < MaxListRecords && h->selection != 0;
         ++h) {
      const SelectionInfo *selection = findSelection(h->selection);
      json.beginObject()
          .field("selection", h->selection)
          .field("name", selection ? selection->name : std::string_view())
          .field("first", h->first)
          .field("last", h->last)
          .field("selected", host.selection() == h->selection)
          .endObject();
    }
    json.endArray().endObject();
  }
  json.endArray();

  json.key("mouse").beginArray();
  for (const MouseMap::Area &area : layout.mouse.areas()) {
    const MouseRect &rect = *area.rect;
    json.beginObject()
        .field("x", area.x)
        .field("y", area.y)
        .field("width", area.width)
        .field("height", area.height)
        .field("depth", area.depth)
        .field("wholeGauge", area.wholeGauge)
        .field("cursor", rect.cursor)
        .field("tooltip", tooltipText(rect.tooltip))
        .field("keyEvent", keyEventName(rect.keyEvent))
        .field("function", rect.function != nullptr)
        .endObject();
  }
  json.endArray().endObject();
}

void writeWatch(JsonWriter &json, const Host &host) {
  const VariableTable &variables = host.variables();
  json.beginObject().field("cycle", host.cycleCount());
  json.key("host").beginArray();
  for (const HostVariableInfo &info : hostVariableInfos()) {
    json.beginObject();
    writeVariable(json, host, info);
    json.field("read", variables.hostVariableRead(info.id)).endObject();
  }
  json.endArray();
  json.key("a").beginArray();
  const auto aInfos = aVariableInfos();
  for (size_t i = 0; i < aInfos.size(); ++i)
    json.beginObject()
        .field("name", aInfos[i].name)
        .field("unit", aInfos[i].unit)
        .field("raw", formatNumber(variables.a(i)))
        .field("text", displayValue(aInfos[i].display, variables.a(i), variables).text)
        .field("read", variables.aVariableRead(i))
        .endObject();
  json.endArray();
  json.key("named").beginArray();
  for (size_t i = 0; i < variables.namedCount(); ++i) {
    const double value = variables.named(i);
    json.beginObject().field("name", variables.namedName(i)).field("raw", formatNumber(value));
    if (const NamedVariableInfo *info = findNamedVariableInfo(variables.namedName(i)))
      json.field("text", displayValue(info->display, value, variables).text);
    json.endObject();
  }
  json.endArray();
  json.key("calculator").beginArray();
  for (const Calculator::Count &count : host.calculator().counts())
    json.beginObject().field("code", count.code).field("calls", count.calls).endObject();
  json.endArray().endObject();
}

} // namespace korvane
