// The host emulator: loads a gauge module and plays its host.
//
// A Host owns one freshly loaded copy of the module (so it starts from the
// module's initial static state), the host variables, the calculator, the
// panel service table written into the module's ImportTable, and the placed
// gauge instances. In a test:
//
//   auto host = Host::create(KORVANE_MODULE_PATH);       // Expected<unique_ptr<Host>, ModuleError>
//   ASSERT_TRUE(host) << host.error().text;
//   Host &h = **host;
//   auto trans = h.place("RadioTrans");                  // Expected<InstanceId, HostError>
//   h.variables().set(38, 0x1200);                       // host variable 38, BCD
//   h.variables().setNamed("SW_TRANS_POS", 2);           // a named (L:) variable
//   h.variables().set(TickCountVariable, 100);           // the tick count
//   ASSERT_TRUE(h.cycles(25));                           // 25 cycles, tick + 1 after each
//   h.instance(*trans).result(6).value;                  // element 6's last callback result
//   h.instance(*trans).result(6).hidden;                 // its hide bit
//
// Gauge services the Host sends (the module's gauge callback receives them):
//   0 install, 1 initialise, 4 pre-initialise   at placement, in this order;
//   6 pre-update                                at the start of each cycle;
//   10 kill                                     when the Host is destroyed.
//
// One cycle runs, for every instance in placement order, the gauge callback
// with service 6, then each element in tree order: its source variables are
// refreshed, its callback called, and the value, hide bit and text kept
// (GaugeInstance). Cycles allocate nothing. A run error (a string callback
// overrunning its buffer) stops the cycles and is returned.
//
// Service faults (faults()) make services fail on purpose: every calculator
// call, calls with one code text, or every variable lookup.
#pragma once

#include "emulator/cockpit/calculator.h"
#include "emulator/cockpit/host_variables.h"
#include "emulator/cockpit/key_events.h"
#include "emulator/cockpit/xml_gauge.h"
#include "emulator/core/gauge_instance.h"
#include "emulator/core/module.h"
#include "emulator/core/panel_services.h"
#include "emulator/support/expected.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvane {

constexpr int32_t ServiceInstall = 0;
constexpr int32_t ServiceInitialize = 1;
constexpr int32_t ServiceKill = 10;

using InstanceId = size_t; // position in placement order, from 0

// The most key events Host::keyEvents keeps.
constexpr size_t MaxKeptKeyEvents = 4096;
using XmlInstanceId = size_t; // XML gauges: position in their own placement order

// What a click on an XML gauge found and did.
struct XmlClickResult {
  const XmlArea *area = nullptr;     // the area that took the click, null for none
  const XmlClick *click = nullptr;   // its click of that kind
  bool failed = false;               // the code is malformed or stopped
  size_t firstEvent = 0, events = 0; // the key events it sent, in keyEvents()
};

// What the mouse finds over an XML gauge.
struct XmlHover {
  uint32_t tooltipId = 0;   // a host tooltip id, 0 for none
  std::string_view tooltip; // or a text, empty for none
  std::string_view cursor;  // empty for none
};

// A call the module made to an element-list service.
struct ElementListCall {
  ElementListKind kind;
  const ElementHeader *root;
  size_t elementCount; // elements in the tree from root, 0 if it is not a sound tree
  uint64_t argument;   // install handle, generate phase, else 0
};

// One element whose callback ran, as the observer sees it.
struct ElementCall {
  uint64_t cycle; // from 1
  double tick;
  const GaugeInstance &instance;
  int element; // tree order, from 1
  const ElementResult &result;
};

struct ClickResult {
  const MouseRect *rect = nullptr; // the child that answered, null for none
  uint32_t keyEvent = 0;           // sent to the event handler, 0 for none
  bool keyEventKnown = false;      // the emulator acted on it
  bool functionCalled = false;
  int32_t functionResult = 0;
};

struct ServiceFaults {
  bool calculator = false;                            // every calculator call fails
  std::set<std::string, std::less<>> calculatorCodes; // calls with these code texts fail
  bool lookup = false;                                // lookups fill nothing
  void clear() { *this = {}; }
};

class Host final : private PanelServiceHandler {
public:
  static Expected<std::unique_ptr<Host>, ModuleError> create(const std::filesystem::path &module);
  // A Host on a module loaded already (Module::useLoaded, for the fuzzers).
  static std::unique_ptr<Host> create(Module module);
  ~Host() override;
  Host(const Host &) = delete;
  Host &operator=(const Host &) = delete;

  const Module &module() const { return module_; }

  // ---- Gauges ----
  Expected<InstanceId, HostError> place(std::string_view gaugeName);
  size_t instanceCount() const { return instances_.size(); }
  const GaugeInstance &instance(InstanceId id) const { return instances_.at(id); }
  // The ordinal-th instance (from 1) of a gauge.
  std::optional<InstanceId> findInstance(std::string_view gauge, int ordinal) const;
  // Calls the instance's gauge callback (if it has one) with a service now.
  void sendService(InstanceId id, int32_t service);

  // ---- Cycles ----
  // `count` cycles, the tick count advancing by ticksPerCycle after each.
  Expected<void, HostError> cycles(int count = 1, double ticksPerCycle = 1);
  uint64_t cycleCount() const { return cycleCount_; }
  void setObserver(std::function<void(const ElementCall &)> observer) {
    observer_ = std::move(observer);
  }
  // Called at the end of every cycle, after every instance's elements (the
  // renderer keeps its frames with it).
  void setCycleObserver(std::function<void()> observer) { cycleObserver_ = std::move(observer); }

  // ---- Host state ----
  VariableTable &variables() { return variables_; }
  const VariableTable &variables() const { return variables_; }
  double tick() const { return *variables_.value(TickCountVariable); }
  const Calculator &calculator() const { return calculator_; }
  ServiceFaults &faults() { return faults_; }

  // ---- XML gauges (their mouse sections, and the code their drawing runs) ----
  // `label` names it in reports: "KorvaneControls!RadioAdf".
  XmlInstanceId placeXml(std::shared_ptr<const XmlGauge> gauge, std::string label);
  size_t xmlInstanceCount() const { return xmlInstances_.size(); }
  const XmlGauge &xmlGauge(XmlInstanceId id) const { return *xmlInstances_.at(id).gauge; }
  const std::string &xmlLabel(XmlInstanceId id) const { return xmlInstances_.at(id).label; }
  // The innermost working area at the point with a click of this kind runs
  // its code (with M:Event, M:X, M:Y and the instance's G: variables).
  XmlClickResult clickXml(XmlInstanceId id, int32_t x, int32_t y, MouseKind kind);
  // Keeps (as tooltip() and tooltipText()) the innermost tooltip there.
  XmlHover hoverXml(XmlInstanceId id, int32_t x, int32_t y);
  // Runs code of the gauge's drawing (with its G: variables), as drawing
  // a frame does.
  XmlCodeResult runXmlCode(XmlInstanceId id, std::string_view code);

  // ---- Input ----
  // A module's rectangles take left clicks; any other kind finds nothing.
  ClickResult click(InstanceId id, int32_t x, int32_t y, MouseKind kind = MouseKind::LeftSingle);
  // Moves the mouse over the instance; returns (and keeps) the tooltip id there.
  uint32_t hover(InstanceId id, int32_t x, int32_t y);
  uint32_t tooltip() const { return tooltip_; }
  // The text tooltip of an XML gauge's area under the mouse, empty for none.
  const std::string &tooltipText() const { return tooltipText_; }
  // Moves the mouse where no gauge is: no tooltip.
  void hoverNothing() {
    tooltip_ = 0;
    tooltipText_.clear();
  }
  void select(int32_t selection) { selection_ = selection; }
  int32_t selection() const { return selection_; }
  void setFailure(int32_t key, bool active);
  const std::set<int32_t> &activeFailures() const { return failures_; }
  // The key events sent since the last click began (its own, and any that
  // calculator code sent after it), the first MaxKeptKeyEvents of them: a
  // long session keeps no more than that.
  const std::vector<uint32_t> &keyEvents() const { return keyEvents_; }
  // Sends a key event as a click or calculator code does: recorded, and
  // acted on when the emulator knows it (true).
  bool sendKeyEvent(uint32_t event, double argument = 0);
  // Runs calculator code as an input does (a knob mapped to a write): the
  // key events it sends are keyEvents(), from empty; whether it ran.
  bool runInputCode(std::string_view code);

  // ---- What the module asked of the host ----
  const std::vector<ElementListCall> &elementListCalls() const { return elementListCalls_; }

  // Runs f() with this Host as the target of panel services, for calling
  // module code directly (such as a header's element-list routines).
  template <typename F> decltype(auto) callModule(F &&f) {
    ServiceScope scope(*this);
    return std::forward<F>(f)();
  }

private:
  explicit Host(Module module);

  void elementList(ElementListKind kind, ElementHeader *root, uint64_t argument) override;
  int32_t lookupVariable(ModuleVar *var) override;
  int32_t registerNamedVariable(const char *name) override;
  int32_t executeCalculatorCode(const char *code, double *result, int32_t *intResult,
                                const char **textResult) override;
  // Counts and refuses a calculator call that a fault makes fail.
  bool refusesCalculatorCode(const char *code);

  Module module_;
  PanelServiceTable serviceTable_;
  VariableTable variables_;
  Calculator calculator_{variables_};
  KeyEvents keyEventHandler_;
  ServiceFaults faults_;
  std::vector<GaugeInstance> instances_;
  // The instances of each gauge in placement order: ordinal n is entry n - 1.
  std::unordered_map<const GaugeLayout *, std::vector<InstanceId>> placedOfGauge_;
  uint64_t cycleCount_ = 0;
  std::function<void(const ElementCall &)> observer_;
  std::function<void()> cycleObserver_;
  uint32_t tooltip_ = 0;
  std::string tooltipText_;
  struct XmlInstance {
    std::shared_ptr<const XmlGauge> gauge;
    std::string label;
    CalculatorContext context;
  };
  std::vector<XmlInstance> xmlInstances_;
  // Whether each area of the instance works now (its and its parents'
  // <Visible> code), in area order.
  std::vector<char> xmlAreasWorking(XmlInstance &instance);
  int32_t selection_ = 0;
  std::set<int32_t> failures_;
  std::vector<uint32_t> keyEvents_;
  std::vector<ElementListCall> elementListCalls_;
};

} // namespace korvane
