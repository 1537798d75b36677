#include "emulator/inputs/input_devices.h"

#include "emulator/support/nearest_name.h"
#include "emulator/support/no_case.h"
#include "emulator/support/number_text.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <span>
#include <variant>

namespace korvane {

struct InputDevices::Control {
  const ControlMapping *mapping;
  RelativeControl relative;
  ButtonControl button;
  std::optional<int32_t> position, sent; // absolute: the last read, the last given
  int32_t parts = 0; // a high-resolution wheel's 120ths of a detent not yet a detent
};

struct InputDevices::Device {
  const DeviceMapping *mapping;
  std::unique_ptr<DeviceReader> reader;
  std::vector<Control> controls;
  bool open = false;
  InputClock::time_point retryAt{}, checkAt{};
  InputDeviceStatus status;
  std::string lastProblem;
  uint64_t refusalsShown = 0; // since it was opened
  bool moreRefusalsSaid = false;
};

namespace {

// A MIDI control change's value as the detents it carries.
int32_t decodeRelative(MidiEncoding encoding, int32_t value) {
  switch (encoding) {
  case MidiEncoding::TwosComplement:
    return value < 64 ? value : value - 128;
  case MidiEncoding::Offset64:
    return value - 64;
  case MidiEncoding::SignBit:
    return (value & 0x40) ? -(value & 0x3F) : value;
  case MidiEncoding::None:
    break;
  }
  return value;
}

// REL_WHEEL_HI_RES and REL_HWHEEL_HI_RES count 120ths of a detent.
constexpr int32_t HighResolutionDetent = 120;
bool isHighResolutionWheel(const DeviceMapping &device, const ControlMapping &control) {
  return device.kind == DeviceKind::InputEvent &&
         (control.code == controlCode(EV_REL, REL_WHEEL_HI_RES) ||
          control.code == controlCode(EV_REL, REL_HWHEEL_HI_RES));
}

// What a device's absolute control reads at its far end.
int32_t fullScale(DeviceKind kind) { return kind == DeviceKind::Midi ? 127 : 1023; }

std::string quoteCode(std::string_view code) {
  std::string out = "\"";
  for (const char c : code) {
    if (c == '\\')
      out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string actionText(const InputAction &action) {
  switch (action.kind) {
  case InputAction::Kind::Key:
    return "key " + action.key;
  case InputAction::Kind::Calc:
    return "calc " + action.code;
  case InputAction::Kind::Click:
    return "click \"" + action.spot + "\"";
  case InputAction::Kind::RightClick:
    return "right-click \"" + action.spot + "\"";
  case InputAction::Kind::WheelUp:
    return "wheel-up \"" + action.spot + "\"";
  case InputAction::Kind::WheelDown:
    return "wheel-down \"" + action.spot + "\"";
  }
  return "";
}

bool namesSpot(const InputAction &action) {
  return action.kind != InputAction::Kind::Key && action.kind != InputAction::Kind::Calc;
}

// The innermost area with a tooltip at a gauge point (the last in the list
// among equally deep ones, as the host finds tooltips); null for none.
const XmlArea *tooltipAreaAt(const XmlGauge &gauge, int32_t x, int32_t y) {
  const XmlArea *found = nullptr;
  for (const XmlArea &area : gauge.areas)
    if (!area.tooltip.empty() && area.contains(x, y) && (!found || area.depth >= found->depth))
      found = &area;
  return found;
}

// The nearest tooltip, or the one tooltip that begins with the text given.
std::string spotHint(std::string_view spot, std::span<const std::string_view> tooltips) {
  if (nearestName(spot, tooltips))
    return choiceHint(spot, tooltips);
  std::optional<std::string_view> begins;
  for (const std::string_view tooltip : tooltips)
    if (startsWithNoCase(tooltip, spot)) {
      if (begins)
        return choiceHint(spot, tooltips);
      begins = tooltip;
    }
  return begins ? ": did you mean '" + std::string(*begins) + "'?" : choiceHint(spot, tooltips);
}

} // namespace

std::map<std::string, SpotPoint, std::less<>> findSpotPoints(const PanelLayout &layout,
                                                             const Host &host) {
  std::map<std::string, SpotPoint, std::less<>> points;
  std::set<std::string, std::less<>> twice;
  // At most this many candidate points an area: a large area is sampled.
  constexpr int64_t MaxCandidates = 4096;
  for (const PlacedXmlGauge &placed : layout.xmlGauges()) {
    if (placed.instance >= host.xmlInstanceCount() || placed.native.width <= 0 ||
        placed.native.height <= 0)
      continue;
    const XmlGauge &gauge = host.xmlGauge(placed.instance);
    const std::string &window = layout.config().windows.at(placed.window).name;
    for (const XmlArea &area : gauge.areas) {
      if (area.tooltip.empty() || area.width <= 0 || area.height <= 0)
        continue;
      if (points.contains(area.tooltip) || twice.contains(area.tooltip)) {
        points.erase(area.tooltip);
        twice.insert(area.tooltip);
        continue;
      }
      // The area's box in window pixels.
      const auto toWindowX = [&](double gx) {
        return placed.x + gx * placed.width / placed.native.width;
      };
      const auto toWindowY = [&](double gy) {
        return placed.y + gy * placed.height / placed.native.height;
      };
      const auto left = static_cast<int32_t>(std::floor(toWindowX(area.x)));
      const auto right = static_cast<int32_t>(std::ceil(toWindowX(area.x + area.width)));
      const auto top = static_cast<int32_t>(std::floor(toWindowY(area.y)));
      const auto bottom = static_cast<int32_t>(std::ceil(toWindowY(area.y + area.height)));
      const double cx = toWindowX(area.x + area.width / 2.0),
                   cy = toWindowY(area.y + area.height / 2.0);
      const int64_t cells = int64_t{right - left} * (bottom - top);
      const auto stride = static_cast<int32_t>(std::max<int64_t>(
          1,
          static_cast<int64_t>(std::ceil(std::sqrt(static_cast<double>(cells) / MaxCandidates)))));
      std::vector<std::pair<double, std::pair<int32_t, int32_t>>> candidates;
      for (int32_t y = top; y < bottom; y += stride)
        for (int32_t x = left; x < right; x += stride)
          candidates.push_back({std::hypot(x + 0.5 - cx, y + 0.5 - cy), {x, y}});
      std::sort(candidates.begin(), candidates.end());
      for (const auto &[distance, point] : candidates) {
        const auto at = layout.gaugeAt(placed.window, point.first, point.second);
        if (!at || at->xml != placed.instance || tooltipAreaAt(gauge, at->x, at->y) != &area)
          continue;
        points[area.tooltip] = {window, point.first, point.second};
        break;
      }
    }
  }
  return points;
}

InputDevices::InputDevices(InputMap map) : map_(std::move(map)) {
  for (const DeviceMapping &mapping : map_.devices) {
    auto device = std::make_unique<Device>();
    device->mapping = &mapping;
    device->reader = makeReader(mapping);
    for (const ControlMapping &control : mapping.controls)
      device->controls.push_back({&control, RelativeControl(control.acceleration), {}, {}, {}});
    device->status = {mapping.name,
                      std::string(deviceKindName(mapping.kind)),
                      mapping.port.empty() ? mapping.path : "port " + mapping.port,
                      InputDeviceStatus::State::Waiting,
                      "not opened yet",
                      ""};
    devices_.push_back(std::move(device));
  }
}

InputDevices::~InputDevices() {
  for (auto &device : devices_)
    device->reader->close();
}

Expected<void, PanelErrors> InputDevices::bind(const PanelLayout &layout, const Host &host) {
  spots_ = findSpotPoints(layout, host);
  std::vector<std::string_view> tooltips;
  for (const auto &[tooltip, point] : spots_)
    tooltips.push_back(tooltip);
  PanelErrors errors;
  for (const DeviceMapping &device : map_.devices)
    for (const ControlMapping &control : device.controls)
      for (const auto *action :
           {&control.up, &control.down, &control.press, &control.release, &control.set})
        if (*action && namesSpot(**action) && !spots_.contains((*action)->spot) &&
            errors.errors.size() < PanelMaxErrors)
          errors.errors.push_back({map_.file, (*action)->line,
                                   "no click spot of the panel has the tooltip \"" +
                                       (*action)->spot + "\"" +
                                       spotHint((*action)->spot, tooltips) +
                                       " (the tooltips of the XML gauges' areas, one area each)"});
  if (!errors.errors.empty())
    return Unexpected(std::move(errors));
  return {};
}

std::string InputDevices::actionLine(const InputAction &action, double value) const {
  switch (action.kind) {
  case InputAction::Kind::Key:
    return "key " + action.key + (action.argument != 0 ? " " + formatNumber(action.argument) : "");
  case InputAction::Kind::Calc:
    return "calc " +
           quoteCode(std::isnan(value) ? action.code : formatNumber(value) + " " + action.code);
  default:
    break;
  }
  const auto spot = spots_.find(action.spot);
  if (spot == spots_.end())
    return {};
  const SpotPoint &p = spot->second;
  const std::string at = p.window + " " + std::to_string(p.x) + " " + std::to_string(p.y);
  switch (action.kind) {
  case InputAction::Kind::Click:
    return "click " + at;
  case InputAction::Kind::RightClick:
    return "click " + at + " right";
  case InputAction::Kind::WheelUp:
    return "wheel " + at + " up";
  case InputAction::Kind::WheelDown:
    return "wheel " + at + " down";
  default:
    return {};
  }
}

void InputDevices::visit(Device &device, InputClock::time_point now) {
  const DeviceMapping &mapping = *device.mapping;
  const std::string label = mapping.name + " (" + device.status.where + ")";
  using State = InputDeviceStatus::State;
  const auto lost = [&](const std::string &why) {
    device.reader->close();
    device.open = false;
    for (Control &control : device.controls)
      control.button.letGo();
    device.status.state = State::Waiting;
    device.status.text = "unplugged: " + why;
    device.lastProblem = "not there"; // its absence after this goes unsaid
    device.retryAt = now;
    note(label + ": unplugged (" + why + "); waiting for it");
  };
  if (!device.open) {
    if (now < device.retryAt)
      return;
    device.retryAt = now + RetryInterval;
    if (auto problem = device.reader->open()) {
      device.status.state = problem->missing ? State::Waiting : State::Failed;
      if (device.status.text.starts_with("unplugged") && problem->missing)
        return; // said when it went
      device.status.text = problem->text;
      if (problem->text != device.lastProblem)
        note(label + ": " + problem->text +
             (problem->missing ? "; waiting for it" : "; trying again every half second"));
      device.lastProblem = problem->text;
      return;
    }
    // What a device held when it went is given when it went (lines());
    // it comes back from rest.
    for (Control &control : device.controls) {
      control.relative.reset();
      control.button.reset();
      control.position.reset();
      control.parts = 0;
    }
    device.open = true;
    device.lastProblem.clear();
    device.refusalsShown = 0;
    device.moreRefusalsSaid = false;
    device.checkAt = now + RetryInterval;
    device.status.state = State::Open;
    device.status.text = "open: " + device.reader->what();
    note(label + ": open, " + device.reader->what());
  }
  std::vector<RawInput> inputs;
  const auto problem = device.reader->read(inputs, now);
  for (const RawInput &input : inputs)
    feed(device, input);
  for (std::string &refusal : device.reader->takeRefusals()) {
    if (device.refusalsShown++ < ShownRefusals)
      note(label + ": refused " + refusal + "; it changes nothing");
    else if (!device.moreRefusalsSaid) {
      device.moreRefusalsSaid = true;
      note(label + ": more refused input is not shown");
    }
  }
  // What came before it went counts: the device is read first.
  if (problem)
    return lost(*problem);
  if (now >= device.checkAt) {
    device.checkAt = now + RetryInterval;
    if (auto why = device.reader->gone())
      lost(*why);
  }
}

void InputDevices::feed(Device &device, const RawInput &input) {
  for (Control &control : device.controls) {
    const ControlMapping &mapping = *control.mapping;
    if (mapping.code != input.code || (mapping.channel != 0 && mapping.channel != input.channel))
      continue;
    switch (mapping.role) {
    case ControlRole::Relative:
      if (isHighResolutionWheel(*device.mapping, mapping)) {
        // A detent is 120 of these; a smooth wheel gives parts of one.
        control.parts +=
            std::clamp(input.value, -HighResolutionDetent * 1000, HighResolutionDetent * 1000);
        const int32_t detents = control.parts / HighResolutionDetent;
        control.parts -= detents * HighResolutionDetent;
        control.relative.turn(detents, input.when);
      } else
        control.relative.turn(decodeRelative(mapping.encoding, input.value), input.when);
      break;
    case ControlRole::Button: {
      const bool midiCc = device.mapping->kind == DeviceKind::Midi && (mapping.code >> 16) == 0xB0;
      if (input.value == 2 && device.mapping->kind == DeviceKind::InputEvent)
        break; // a key's autorepeat
      control.button.change(midiCc ? input.value >= 64 : input.value != 0, input.when);
      break;
    }
    case ControlRole::Absolute:
      control.position = std::clamp(input.value, 0, fullScale(device.mapping->kind));
      break;
    }
    return;
  }
}

void InputDevices::lines(Device &device, InputClock::time_point now, std::string &out) {
  for (Control &control : device.controls) {
    const ControlMapping &mapping = *control.mapping;
    std::string moved;
    const auto emit = [&](const std::optional<InputAction> &action, double value,
                          std::string_view what, int64_t times) {
      if (!action)
        return;
      const std::string line = actionLine(*action, value);
      for (int64_t i = 0; i < times && !line.empty(); ++i)
        out += line + "\n";
      moved = mapping.name + " " + std::string(what) + ": " + actionText(*action);
    };
    switch (mapping.role) {
    case ControlRole::Relative:
      for (int64_t steps : control.relative.take(now)) {
        if (std::llabs(steps) > MaxStepsPerPoll) {
          note(device.mapping->name + "." + mapping.name + ": " +
               std::to_string(std::llabs(steps) - MaxStepsPerPoll) +
               " steps past the most a cycle takes dropped");
          steps = steps > 0 ? MaxStepsPerPoll : -MaxStepsPerPoll;
        }
        emit(steps > 0 ? mapping.up : mapping.down, NAN,
             (steps > 0 ? "+" : "") + std::to_string(steps), std::llabs(steps));
      }
      break;
    case ControlRole::Button:
      for (const ButtonControl::Edge edge : control.button.take(now))
        emit(edge == ButtonControl::Edge::Press ? mapping.press : mapping.release, NAN,
             edge == ButtonControl::Edge::Press ? "press" : "release", 1);
      break;
    case ControlRole::Absolute:
      if (control.position && control.position != control.sent) {
        control.sent = control.position;
        const double share =
            static_cast<double>(*control.position) / fullScale(device.mapping->kind);
        const double value = mapping.low + share * (mapping.high - mapping.low);
        emit(mapping.set, value, formatNumber(value), 1);
      }
      break;
    }
    if (!moved.empty())
      device.status.lastControl = std::move(moved);
  }
}

std::string InputDevices::poll(InputClock::time_point now) {
  std::string out;
  for (auto &device : devices_) {
    visit(*device, now);
    lines(*device, now, out);
  }
  return out;
}

std::vector<std::string> InputDevices::takeLog() { return std::exchange(log_, {}); }

std::vector<InputDeviceStatus> InputDevices::status() const {
  std::vector<InputDeviceStatus> list;
  for (const auto &device : devices_)
    list.push_back(device->status);
  return list;
}

} // namespace korvane
