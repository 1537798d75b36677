#include "emulator/core/host.h"

#include "emulator/cockpit/key_events.h"
#include "emulator/core/element_tree.h"
#include "host/conversions.h"
#include "host/layout_checks.h"

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

// The position record a mouse function receives.
struct MousePosition {
  int32_t x, y;
};

} // namespace

Expected<std::unique_ptr<Host>, ModuleError> Host::create(const std::filesystem::path &file) {
  auto module = Module::load(file);
  if (!module)
    return Unexpected(module.error());
  return create(std::move(*module));
}

std::unique_ptr<Host> Host::create(Module module) {
  return std::unique_ptr<Host>(new Host(std::move(module)));
}

Host::Host(Module module) : module_(std::move(module)) {
  module_.importTable()[0].table = serviceTable_.data();
  elementListCalls_.reserve(64);
  calculator_.setKeyEventSink(
      [this](uint32_t event, double argument) { sendKeyEvent(event, argument); });
}

Host::~Host() {
  ServiceScope scope(*this);
  for (auto it = instances_.rbegin(); it != instances_.rend(); ++it)
    if (GaugeHeader *header = it->header(); header->callback)
      header->callback(header, ServiceKill, 0);
  module_.importTable()[0].table = nullptr;
}

Expected<InstanceId, HostError> Host::place(std::string_view gaugeName) {
  const GaugeLayout *layout = module_.find(gaugeName);
  if (!layout) {
    std::string names;
    for (const auto &gauge : module_.gauges())
      names += (names.empty() ? "" : ", ") + gauge.name;
    return Unexpected(HostError{"the module has no gauge named " + std::string(gaugeName) +
                                " (it has " + names + ")"});
  }
  std::vector<InstanceId> &placed = placedOfGauge_[layout];
  auto instance = GaugeInstance::build(*layout, static_cast<int>(placed.size()) + 1);
  if (!instance)
    return Unexpected(instance.error());
  instances_.push_back(std::move(*instance));
  const InstanceId id = instances_.size() - 1;
  placed.push_back(id);
  for (int32_t service : {ServiceInstall, ServiceInitialize, ServicePreInitialize})
    sendService(id, service);
  return id;
}

std::optional<InstanceId> Host::findInstance(std::string_view gauge, int ordinal) const {
  const auto placed = placedOfGauge_.find(module_.find(gauge));
  if (placed == placedOfGauge_.end() || ordinal < 1 ||
      static_cast<size_t>(ordinal) > placed->second.size())
    return std::nullopt;
  return placed->second[ordinal - 1];
}

void Host::sendService(InstanceId id, int32_t service) {
  GaugeHeader *header = instances_.at(id).header();
  if (!header->callback)
    return;
  ServiceScope scope(*this);
  header->callback(header, service, 0);
}

Expected<void, HostError> Host::cycles(int count, double ticksPerCycle) {
  ServiceScope scope(*this);
  for (int c = 0; c < count; ++c) {
    ++cycleCount_;
    const double now = tick();
    keyEventHandler_.cycle(variables_);
    for (auto &instance : instances_) {
      if (GaugeHeader *header = instance.header(); header->callback)
        header->callback(header, ServicePreUpdate, 0);
      instance.beginCycle();
      if (!observer_) {
        if (auto done = instance.updateElements(variables_); !done)
          return done;
        continue;
      }
      for (int n = 1; n <= instance.elementCount(); ++n) {
        if (auto done = instance.updateElement(n, variables_); !done)
          return done;
        if (observer_ && instance.result(n).called)
          observer_(ElementCall{cycleCount_, now, instance, n, instance.result(n)});
      }
    }
    if (cycleObserver_)
      cycleObserver_();
    (void)variables_.set(TickCountVariable, now + ticksPerCycle); // a double variable
  }
  return {};
}

ClickResult Host::click(InstanceId id, int32_t x, int32_t y, MouseKind kind) {
  ClickResult click;
  if (kind != MouseKind::LeftSingle)
    return click;
  click.rect = instances_.at(id).layout().mouse.childAt(x, y);
  if (!click.rect)
    return click;
  keyEvents_.clear(); // the events of this click only
  if (click.rect->keyEvent != 0) {
    click.keyEvent = click.rect->keyEvent;
    click.keyEventKnown = sendKeyEvent(click.keyEvent);
  }
  if (click.rect->function) {
    MousePosition position{x, y};
    ServiceScope scope(*this);
    click.functionResult = click.rect->function(&position, click.rect->flags);
    click.functionCalled = true;
  }
  return click;
}

bool Host::sendKeyEvent(uint32_t event, double argument) {
  if (keyEvents_.size() < MaxKeptKeyEvents)
    keyEvents_.push_back(event);
  return keyEventHandler_.handle(event, argument, variables_);
}

bool Host::runInputCode(std::string_view code) {
  keyEvents_.clear(); // the events of this input only
  double value = 0;
  return calculator_.execute(code, &value);
}

uint32_t Host::hover(InstanceId id, int32_t x, int32_t y) {
  tooltip_ = instances_.at(id).layout().mouse.tooltipAt(x, y);
  tooltipText_.clear();
  return tooltip_;
}

XmlInstanceId Host::placeXml(std::shared_ptr<const XmlGauge> gauge, std::string label) {
  xmlInstances_.push_back({std::move(gauge), std::move(label), {}});
  return xmlInstances_.size() - 1;
}

std::vector<char> Host::xmlAreasWorking(XmlInstance &instance) {
  const auto &areas = instance.gauge->areas;
  std::vector<char> working(areas.size(), 1);
  std::vector<char> byDepth; // whether the enclosing area at each depth works
  for (size_t i = 0; i < areas.size(); ++i) {
    const XmlArea &a = areas[i];
    byDepth.resize(static_cast<size_t>(a.depth));
    bool on = byDepth.empty() || byDepth.back();
    if (on && !a.visible.empty()) {
      double value = 0;
      on = calculator_.execute(a.visible, &value, &instance.context) && value != 0;
    }
    working[i] = on;
    byDepth.push_back(on);
  }
  return working;
}

// The innermost of the working areas at the point that `accepts`; of equally
// deep ones the last, as the module's mouse rectangles are found.
template <typename Accepts>
static const XmlArea *innermost(const std::vector<XmlArea> &areas, const std::vector<char> &working,
                                int32_t x, int32_t y, Accepts accepts) {
  const XmlArea *found = nullptr;
  for (size_t i = 0; i < areas.size(); ++i)
    if (working[i] && areas[i].contains(x, y) && accepts(areas[i]) &&
        (!found || areas[i].depth >= found->depth))
      found = &areas[i];
  return found;
}

XmlClickResult Host::clickXml(XmlInstanceId id, int32_t x, int32_t y, MouseKind kind) {
  XmlInstance &instance = xmlInstances_.at(id);
  const auto working = xmlAreasWorking(instance);
  const auto bit = static_cast<uint32_t>(kind);
  XmlClickResult result;
  result.area = innermost(instance.gauge->areas, working, x, y, [&](const XmlArea &a) {
    return std::any_of(a.clicks.begin(), a.clicks.end(),
                       [&](const XmlClick &c) { return (c.kinds & bit) != 0; });
  });
  if (!result.area)
    return result;
  for (const XmlClick &c : result.area->clicks)
    if (c.kinds & bit) {
      result.click = &c;
      break;
    }
  instance.context.mouseEvent = mouseKindName(kind);
  instance.context.mouseX = x;
  instance.context.mouseY = y;
  keyEvents_.clear(); // the events of this click only
  result.firstEvent = keyEvents_.size();
  double value = 0;
  result.failed = !calculator_.execute(result.click->code, &value, &instance.context);
  result.events = keyEvents_.size() - result.firstEvent;
  instance.context.mouseEvent = {};
  return result;
}

XmlHover Host::hoverXml(XmlInstanceId id, int32_t x, int32_t y) {
  XmlInstance &instance = xmlInstances_.at(id);
  const auto working = xmlAreasWorking(instance);
  const auto &areas = instance.gauge->areas;
  XmlHover hover;
  if (const XmlArea *a = innermost(areas, working, x, y, [](const XmlArea &area) {
        return area.tooltipId != 0 || !area.tooltip.empty();
      })) {
    hover.tooltipId = a->tooltipId;
    hover.tooltip = a->tooltip;
  }
  if (const XmlArea *a =
          innermost(areas, working, x, y, [](const XmlArea &area) { return !area.cursor.empty(); }))
    hover.cursor = a->cursor;
  tooltip_ = hover.tooltipId;
  tooltipText_ = hover.tooltip;
  return hover;
}

XmlCodeResult Host::runXmlCode(XmlInstanceId id, std::string_view code) {
  XmlCodeResult result;
  const char *text = nullptr;
  result.ok = calculator_.execute(code, &result.number, &xmlInstances_.at(id).context, &text);
  if (result.ok && text)
    result.text = text;
  return result;
}

void Host::setFailure(int32_t key, bool active) {
  if (active)
    failures_.insert(key);
  else
    failures_.erase(key);
  // Calculator code sees the power failures as partial-panel states.
  const auto infos = aVariableInfos();
  for (size_t i = 0; i < infos.size(); ++i)
    if (infos[i].failureKey == key)
      variables_.setA(i, active ? 1 : 0);
}

// ---- Panel services -------------------------------------------------------

void Host::elementList(ElementListKind kind, ElementHeader *root, uint64_t argument) {
  // A root the module hands over at run time, walked only inside its image.
  const auto tree = walkElementTree(
      root, [this](const void *p, size_t size) { return module_.image().readable(p, size); });
  elementListCalls_.push_back({kind, root, tree ? tree->size() : 0, argument});
}

int32_t Host::lookupVariable(ModuleVar *var) {
  if (!var || faults_.lookup)
    return 0;
  return variables_.fill(*var) ? 1 : 0;
}

int32_t Host::registerNamedVariable(const char *name) {
  if (!name)
    return 0;
  return variables_.registerName(name);
}

// Apart, so that the calls that no fault refuses stay short.
[[gnu::noinline]] bool Host::refusesCalculatorCode(const char *code) {
  const std::string_view text(code);
  if (!faults_.calculator && !faults_.calculatorCodes.contains(text))
    return false;
  calculator_.countRefused(text);
  return true;
}

int32_t Host::executeCalculatorCode(const char *code, double *result, int32_t *intResult,
                                    const char **textResult) {
  if (!code)
    return 0;
  if ((faults_.calculator || !faults_.calculatorCodes.empty()) && refusesCalculatorCode(code))
    return 0;
  double value = 0;
  if (!calculator_.execute(code, &value, textResult))
    return 0;
  if (result)
    *result = value;
  if (intResult)
    *intResult = TruncateToInt32(value);
  return 1;
}

} // namespace korvane
