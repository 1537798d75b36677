#include "emulator/scenario/scenario_runner.h"

#include "emulator/cockpit/key_events.h"
#include "emulator/core/tooltips.h"
#include "emulator/core/trace.h"
#include "emulator/support/number_text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace korvane {

std::string quoteText(std::string_view text) {
  std::string quoted;
  appendQuotedText(quoted, text);
  return quoted;
}

namespace {

bool sameNumber(double expected, double actual) {
  return std::isnan(expected) ? std::isnan(actual) : expected == actual;
}

std::string formatVariable(int32_t id, double value) {
  const auto *info = findHostVariable(id);
  if (info && info->coding == VariableCoding::Bcd)
    return formatHex(static_cast<uint32_t>(value)); // BCD values are 0 to 0xFFFFFFFF
  return formatNumber(value);
}

std::string formatTooltip(uint32_t id) { return id == 0 ? "none" : formatHex(id); }

} // namespace

class ScenarioRun::Runner {
public:
  Runner(Host &host, std::span<const Command> commands, std::string_view file, std::ostream &out,
         std::ostream &errors, ScenarioPictures *pictures)
      : host_(host), commands_(commands), file_(file), out_(out), errors_(errors),
        pictures_(pictures) {}

  int64_t advance(int64_t maxCycles) {
    budget_ = maxCycles;
    const int64_t before = budget_;
    while (!finished() && budget_ > 0) {
      const Command &c = commands_[next_];
      const size_t at = next_++;
      line_ = c.line;
      ran_ = 0;
      std::visit(*this, c.body);
      if (observer_)
        observer_(c, ran_);
      if (cyclesLeft_ > 0)
        next_ = at; // a cycle command with cycles still to run
    }
    return before - budget_;
  }

  bool finished() const { return next_ >= commands_.size() || report_.runError; }
  const Command *next() const { return finished() ? nullptr : &commands_[next_]; }
  const RunReport &report() const { return report_; }
  void setObserver(Observer observer) { observer_ = std::move(observer); }

  // A repeat keeps its remaining rounds on a stack; its end goes back to
  // the first command after it while rounds remain.
  void operator()(const command::Repeat &c) {
    if (c.count == 0)
      next_ = c.end + 1;
    else
      rounds_.push_back(c.count);
  }
  void operator()(const command::End &c) {
    if (--rounds_.back() > 0)
      next_ = c.repeat + 1;
    else
      rounds_.pop_back();
  }

  void operator()(const command::Place &c) {
    auto placed = host_.place(c.gauge);
    if (!placed)
      return runError(placed.error().text);
    placedAtCycle_[*placed] = host_.cycleCount();
  }
  void operator()(const command::Service &c) { host_.sendService(id(c.instance), c.service); }
  void operator()(const command::SetVar &c) { (void)host_.variables().set(c.id, c.value); }
  void operator()(const command::SetAVar &c) {
    (void)host_.variables().setA(c.name, c.unit, c.value);
  }
  void operator()(const command::SetLVar &c) { host_.variables().setNamed(c.name, c.value); }
  void operator()(const command::Tick &c) {
    (void)host_.variables().set(TickCountVariable, c.value);
  }
  // A cycle command runs what the budget of this advance allows and keeps
  // the rest for the next.
  void operator()(const command::Cycle &c) {
    if (cyclesLeft_ == 0)
      cyclesLeft_ = c.count;
    const int64_t now = std::min(cyclesLeft_, budget_);
    cyclesLeft_ -= now;
    budget_ -= now;
    ran_ = now;
    if (auto done = host_.cycles(static_cast<int>(now), c.ticksPerCycle); !done) {
      cyclesLeft_ = 0;
      runError(done.error().text);
    }
  }
  void operator()(const command::Fail &c) {
    using What = command::Fail::What;
    auto &faults = host_.faults();
    switch (c.what) {
    case What::Calculator: faults.calculator = true; break;
    case What::CalculatorCode: faults.calculatorCodes.insert(c.code); break;
    case What::Lookup: faults.lookup = true; break;
    case What::Off: faults.clear(); break;
    }
  }
  void operator()(const command::Click &c) {
    const auto target = pointed(c.instance, c.window, c.x, c.y);
    const std::string kind =
        c.kind == MouseKind::LeftSingle ? "" : " " + std::string(mouseKindName(c.kind));
    if (!target)
      return note("click " + c.window + " " + point(c.x, c.y) + kind + ": no gauge there");
    if (target->xml)
      return note("click " + target->where + kind + ": " +
                  xmlClickReport(host_.clickXml(*target->xml, target->x, target->y, c.kind)));
    const ClickResult click = host_.click(target->instance, target->x, target->y, c.kind);
    std::string what = "nothing";
    if (click.keyEvent != 0) {
      what = "key event " + eventText(click.keyEvent);
    } else if (click.functionCalled) {
      what = "mouse function, result " + std::to_string(click.functionResult);
    }
    note("click " + target->where + kind + ": " + what);
  }
  void operator()(const command::Hover &c) {
    const auto target = pointed(c.instance, c.window, c.x, c.y);
    if (!target) {
      host_.hoverNothing();
      return note("hover " + c.window + " " + point(c.x, c.y) + ": no gauge there");
    }
    if (target->xml) {
      const XmlHover hover = host_.hoverXml(*target->xml, target->x, target->y);
      std::string what = hover.tooltipId != 0 ? tooltipReport(hover.tooltipId)
                         : hover.tooltip.empty() ? "no tooltip"
                                                 : "tooltip " + quoteText(hover.tooltip);
      if (!hover.cursor.empty())
        what += ", cursor " + std::string(hover.cursor);
      return note("hover " + target->where + ": " + what);
    }
    const uint32_t tooltip = host_.hover(target->instance, target->x, target->y);
    note("hover " + target->where + ": " + (tooltip != 0 ? tooltipReport(tooltip) : "no tooltip"));
  }
  void operator()(const command::Select &c) { host_.select(c.selection); }
  void operator()(const command::Snapshot &c) {
    if (!pictures_)
      return; // run draws nothing; render writes snapshots
    if (const auto failed = pictures_->snapshot(c))
      runError(*failed);
  }
  void operator()(const command::Failure &c) { host_.setFailure(c.key, c.active); }
  void operator()(const command::Key &c) {
    const bool known = host_.sendKeyEvent(c.event, c.argument);
    note("key " + c.name + ": " + eventText(c.event) + (known ? "" : ": not acted on"));
  }
  void operator()(const command::Calc &c) {
    const bool ran = host_.runInputCode(c.code);
    std::string what = ran ? "ran" : "failed";
    const auto &events = host_.keyEvents();
    for (size_t i = 0; i < events.size(); ++i)
      what += (i == 0 ? ": key event " : ", key event ") + eventText(events[i]);
    note("calc " + quoteText(c.code) + ": " + what);
  }

  void operator()(const command::ExpectValue &c) {
    const std::string what = elementLabel(c.instance, c.element) + " value " + formatNumber(c.value);
    if (const auto *r = result(c.instance, c.element, what))
      check(sameNumber(c.value, r->value), what, formatNumber(r->value));
  }
  void operator()(const command::ExpectHidden &c) {
    const std::string what =
        elementLabel(c.instance, c.element) + " hidden " + (c.hidden ? "1" : "0");
    if (const auto *r = result(c.instance, c.element, what))
      check(r->hidden == c.hidden, what, r->hidden ? "1" : "0");
  }
  void operator()(const command::ExpectText &c) {
    const std::string what = elementLabel(c.instance, c.element) + " text " + quoteText(c.text);
    if (const auto *r = result(c.instance, c.element, what))
      check(r->text == c.text, what, quoteText(r->text));
  }
  void operator()(const command::ExpectNamed &c) {
    const std::string what = "lvar " + c.name + " " + formatNumber(c.value);
    // A named variable nothing has written reads 0, as calculator code reads it.
    const auto actual = host_.variables().named(c.name);
    check(sameNumber(c.value, actual.value_or(0)), what,
          actual ? formatNumber(*actual) : "0 (nothing has made " + c.name + " yet)");
  }
  void operator()(const command::ExpectVar &c) {
    const double actual = *host_.variables().value(c.id); // the parser checked the id
    check(sameNumber(c.value, actual), "var " + std::to_string(c.id) + " " + formatVariable(c.id, c.value),
          formatVariable(c.id, actual));
  }
  void operator()(const command::ExpectAVar &c) {
    // Read as a check, not by the gauges: it is not marked read.
    const VariableTable &variables = host_.variables();
    const double actual = variables.a(*findAVariable(c.name, c.unit)); // the parser checked it
    check(sameNumber(c.value, actual),
          "avar (A:" + c.name + ", " + c.unit + ") " + formatNumber(c.value), formatNumber(actual));
  }
  void operator()(const command::ExpectTooltip &c) {
    check(host_.tooltip() == c.id, "tooltip " + formatTooltip(c.id), formatTooltip(host_.tooltip()));
  }
  void operator()(const command::ExpectCalls &c) {
    const uint64_t actual = host_.calculator().calls(c.code);
    check(actual == c.count, "calls " + quoteText(c.code) + " " + std::to_string(c.count),
          std::to_string(actual));
  }
  void operator()(const command::ExpectRegistrations &c) {
    const int actual = host_.variables().registrations(c.name);
    check(actual == c.count, "registrations " + c.name + " " + std::to_string(c.count),
          std::to_string(actual));
  }

private:
  struct Target {
    InstanceId instance;
    int32_t x, y;      // gauge pixels
    std::string where; // "RadioAdf (120, 10)", "Window00 (410, 260) = RadioAdf (120, 10)"
    std::optional<XmlInstanceId> xml = std::nullopt; // an XML gauge's point instead
  };
  // The gauge and gauge point a click or hover names; none for a window
  // point with no gauge under it.
  std::optional<Target> pointed(const InstanceRef &ref, const std::string &window, int32_t x,
                                int32_t y) const {
    if (window.empty())
      return Target{id(ref), x, y, ref.label() + " " + point(x, y)};
    const auto at = pictures_ ? pictures_->gaugeAt(window, x, y) : std::nullopt;
    if (!at)
      return std::nullopt;
    const std::string label =
        at->xml ? host_.xmlLabel(*at->xml) : host_.instance(at->instance).label();
    return Target{at->instance, at->x, at->y,
                  window + " " + point(x, y) + " = " + label + " " + point(at->x, at->y), at->xml};
  }

  static std::string eventText(uint32_t event) {
    std::string text = formatHex(event);
    if (const KeyEventInfo *info = findKeyEventInfo(event))
      text += " (" + std::string(info->description) + ")";
    return text;
  }

  static std::string tooltipReport(uint32_t id) {
    std::string what = "tooltip " + formatHex(id);
    if (const auto text = tooltipText(id); !text.empty())
      what += " " + std::string(text);
    return what;
  }

  // "area at line 12: key event 0x20010 (COM1 MHz up)", "nothing", ...
  std::string xmlClickReport(const XmlClickResult &click) const {
    if (!click.area)
      return "nothing";
    std::string what = "area at line " + std::to_string(click.area->line);
    if (click.failed)
      what += ": its code failed (" + quoteText(click.click->code) + ")";
    const auto &events = host_.keyEvents();
    for (size_t i = 0; i < click.events; ++i)
      what += (i == 0 ? ": key event " : ", key event ") + eventText(events[click.firstEvent + i]);
    return what;
  }

  InstanceId id(const InstanceRef &ref) const {
    return *host_.findInstance(ref.gauge, ref.ordinal); // placed: the parser checked it
  }

  static std::string elementLabel(const InstanceRef &ref, int element) {
    return ref.label() + " " + std::to_string(element);
  }

  static std::string point(int32_t x, int32_t y) {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
  }

  // The element's last result, or null (reported) before its first cycle.
  const ElementResult *result(const InstanceRef &ref, int element, const std::string &what) {
    const InstanceId instance = id(ref);
    if (host_.cycleCount() == placedAtCycle_[instance]) {
      check(false, what, "nothing: no cycle has run since " + ref.label() + " was placed");
      return nullptr;
    }
    return &host_.instance(instance).result(element);
  }

  void check(bool held, const std::string &expected, const std::string &actual) {
    ++report_.expectations;
    if (held)
      return;
    ++report_.failed;
    errors_ << file_ << ":" << line_ << ": expected " << expected << ", got " << actual << "\n";
  }

  void note(const std::string &text) { out_ << file_ << ":" << line_ << ": " << text << "\n"; }

  void runError(const std::string &text) {
    report_.runError = true;
    errors_ << file_ << ":" << line_ << ": " << text << "\n";
  }

  Host &host_;
  std::span<const Command> commands_;
  std::string_view file_;
  std::ostream &out_;
  std::ostream &errors_;
  ScenarioPictures *pictures_;
  Observer observer_;
  int line_ = 0;
  size_t next_ = 0;             // the command to run next
  std::vector<int64_t> rounds_; // rounds left of each repeat being run
  int64_t cyclesLeft_ = 0;      // of the cycle command under way
  int64_t budget_ = 0;          // cycles this advance may still run
  int64_t ran_ = 0;             // cycles the current command ran
  RunReport report_;
  std::map<InstanceId, uint64_t> placedAtCycle_;
};

ScenarioRun::ScenarioRun(Host &host, std::span<const Command> commands, std::string_view file,
                         std::ostream &out, std::ostream &errors, ScenarioPictures *pictures)
    : runner_(std::make_unique<Runner>(host, commands, file, out, errors, pictures)) {}
ScenarioRun::~ScenarioRun() = default;
int64_t ScenarioRun::advance(int64_t maxCycles) { return runner_->advance(maxCycles); }
bool ScenarioRun::finished() const { return runner_->finished(); }
const Command *ScenarioRun::next() const { return runner_->next(); }
const RunReport &ScenarioRun::report() const { return runner_->report(); }
void ScenarioRun::setObserver(Observer observer) { runner_->setObserver(std::move(observer)); }

RunReport runScenario(Host &host, std::span<const Command> commands, std::string_view file,
                      std::ostream &out, std::ostream &errors, ScenarioPictures *pictures) {
  ScenarioRun run(host, commands, file, out, errors, pictures);
  run.advance();
  return run.report();
}

} // namespace korvane
