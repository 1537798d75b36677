#include "emulator/inputs/input_map.h"

#include "emulator/cockpit/calculator_names.h"
#include "emulator/cockpit/calculator_parser.h"
#include "emulator/cockpit/host_variables.h"
#include "emulator/cockpit/key_events.h"
#include "emulator/inputs/control_state.h"
#include "emulator/support/nearest_name.h"
#include "emulator/support/number_text.h"

#include <libevdev/libevdev.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

namespace korvane {

std::string_view deviceKindName(DeviceKind kind) {
  switch (kind) {
  case DeviceKind::InputEvent:
    return "evdev";
  case DeviceKind::Midi:
    return "midi";
  case DeviceKind::Serial:
    return "serial";
  }
  return "";
}

namespace {

std::string quoted(std::string_view text) { return "'" + std::string(text.substr(0, 80)) + "'"; }

constexpr std::string_view DeviceKeys[] = {"kind", "path", "port", "baud"};
constexpr std::string_view ControlKeys[] = {"up",           "down",     "press",   "release", "set",
                                            "acceleration", "encoding", "channel", "range"};
constexpr std::string_view KindNames[] = {"evdev", "midi", "serial"};
constexpr std::string_view EncodingNames[] = {"twos-complement", "offset-64", "sign-bit"};
constexpr std::string_view ActionNames[] = {"key",         "calc",     "click",
                                            "right-click", "wheel-up", "wheel-down"};

struct KeyLine {
  std::string value;
  int line;
};

struct Section {
  std::string name; // as written
  int line;
  std::map<std::string, KeyLine> keys; // by panelName
};

// The evdev names a control may have: EV_REL and EV_KEY codes.
const std::vector<std::string_view> &evdevNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> list;
    for (const unsigned type : {EV_REL, EV_KEY})
      for (int code = 0; code <= libevdev_event_type_get_max(type); ++code)
        if (const char *name = libevdev_event_code_get_name(type, static_cast<unsigned>(code));
            name && std::string_view(name).find('_') != std::string_view::npos)
          list.emplace_back(name);
    return list;
  }();
  return names;
}

class Reader {
public:
  explicit Reader(std::string_view file) : file_(file) {}

  Expected<InputMap, PanelErrors> read(std::string_view text) {
    if (text.size() > MaxInputMapBytes)
      return Unexpected(PanelErrors(PanelError{
          file_, 0,
          "is larger than " + std::to_string(MaxInputMapBytes) + " bytes: not an input file"}));
    if (text.starts_with("\xEF\xBB\xBF"))
      text.remove_prefix(3);
    split(text);
    InputMap map{file_, {}};
    std::map<std::string, size_t> devices; // by panelName, index in map.devices
    std::set<std::string> refused, named;  // devices refused, devices with control sections
    for (const Section &section : sections_)
      if (section.name.find('.') == std::string::npos) {
        const std::string key = panelName(section.name);
        if (key.empty())
          continue;
        if (auto found = devices.find(key); found != devices.end()) {
          error(section.line, "device " + quoted(section.name) + " is given twice (line " +
                                  std::to_string(map.devices[found->second].line) + ")");
          continue;
        }
        refused.insert(key);
        if (auto device = readDevice(section)) {
          refused.erase(key);
          if (map.devices.size() == MaxInputDevices) {
            error(section.line, "more than " + std::to_string(MaxInputDevices) + " devices");
            continue;
          }
          devices.emplace(key, map.devices.size());
          map.devices.push_back(std::move(*device));
        }
      }
    std::vector<std::string_view> deviceNames;
    for (const DeviceMapping &device : map.devices)
      deviceNames.push_back(device.name);
    for (const Section &section : sections_) {
      const size_t dot = section.name.find('.');
      if (dot == std::string::npos)
        continue;
      const std::string deviceName = section.name.substr(0, dot);
      const auto found = devices.find(panelName(deviceName));
      named.insert(panelName(deviceName));
      if (found == devices.end()) {
        if (refused.contains(panelName(deviceName)))
          continue; // its device's problem is said
        error(section.line, "no device " + quoted(deviceName) + " for control " +
                                quoted(section.name) + choiceHint(deviceName, deviceNames));
        continue;
      }
      DeviceMapping &device = map.devices[found->second];
      readControl(section, section.name.substr(dot + 1), device);
    }
    for (const DeviceMapping &device : map.devices)
      if (!named.contains(panelName(device.name)))
        error(device.line, "device " + quoted(device.name) + " maps no control: add a section [" +
                               device.name + ".CONTROL]");
    if (!errors_.errors.empty() || errors_.more > 0) {
      std::stable_sort(errors_.errors.begin(), errors_.errors.end(),
                       [](const PanelError &a, const PanelError &b) { return a.line < b.line; });
      return Unexpected(std::move(errors_));
    }
    return map;
  }

private:
  void error(int line, std::string text) {
    if (errors_.errors.size() < PanelMaxErrors)
      errors_.errors.push_back({file_, line, std::move(text)});
    else
      ++errors_.more;
  }

  void split(std::string_view text) {
    int number = 0;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find_first_of("\r\n", start);
      if (end == std::string_view::npos)
        end = text.size();
      std::string_view line = text.substr(start, end - start);
      start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
      ++number;
      line = trimBlanks(line.substr(0, std::min(line.size(), panelCommentStart(line))));
      if (line.empty())
        continue;
      if (line.front() == '[') {
        if (line.back() != ']') {
          error(number, "a section name needs its closing ']'");
          sections_.push_back({"", number, {}}); // its keys belong to no device
          continue;
        }
        const std::string_view name = trimBlanks(line.substr(1, line.size() - 2));
        if (!validSectionName(name)) {
          error(number, "section " + quoted(name) +
                            ": name a device (letters, digits, _ and -) or DEVICE.CONTROL");
          sections_.push_back({"", number, {}});
          continue;
        }
        sections_.push_back({std::string(name), number, {}});
        continue;
      }
      const size_t equals = line.find('=');
      if (equals == std::string_view::npos) {
        error(number, "expected KEY=VALUE or a [section], got " + quoted(line));
        continue;
      }
      if (sections_.empty()) {
        error(number, "a key before the first section: start with a device's [NAME]");
        continue;
      }
      Section &section = sections_.back();
      if (section.name.empty())
        continue; // its section was refused
      const std::string key = panelName(line.substr(0, equals));
      const std::string value(trimBlanks(line.substr(equals + 1)));
      if (auto [at, fresh] = section.keys.try_emplace(key, KeyLine{value, number}); !fresh)
        error(number, quoted(key) + " is given twice in [" + section.name + "] (line " +
                          std::to_string(at->second.line) + ")");
    }
  }

  static bool validSectionName(std::string_view name) {
    if (name.empty() || name.front() == '.' || name.back() == '.' ||
        std::count(name.begin(), name.end(), '.') > 1)
      return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             c == '_' || c == '-' || c == '.';
    });
  }

  // Unknown keys of a section, each with the nearest known one.
  void checkKeys(const Section &section, std::span<const std::string_view> known) {
    for (const auto &[key, value] : section.keys)
      if (std::find(known.begin(), known.end(), key) == known.end())
        error(value.line,
              "unknown key " + quoted(key) + " in [" + section.name + "]" + choiceHint(key, known));
  }

  std::optional<DeviceMapping> readDevice(const Section &section) {
    checkKeys(section, DeviceKeys);
    DeviceMapping device{.name = section.name, .line = section.line};
    const auto kind = section.keys.find("kind");
    if (kind == section.keys.end()) {
      error(section.line, "device " + quoted(section.name) + " needs kind=evdev, midi or serial");
      return std::nullopt;
    }
    const std::string kindName = panelName(kind->second.value);
    if (kindName == "evdev")
      device.kind = DeviceKind::InputEvent;
    else if (kindName == "midi")
      device.kind = DeviceKind::Midi;
    else if (kindName == "serial")
      device.kind = DeviceKind::Serial;
    else {
      error(kind->second.line,
            "unknown kind " + quoted(kind->second.value) + choiceHint(kindName, KindNames));
      return std::nullopt;
    }
    const auto path = section.keys.find("path");
    const auto port = section.keys.find("port");
    if (path != section.keys.end())
      device.path = path->second.value;
    if (port != section.keys.end()) {
      if (device.kind != DeviceKind::Midi) {
        error(port->second.line, "port= names a MIDI port: a " +
                                     std::string(deviceKindName(device.kind)) +
                                     " device takes path=");
        return std::nullopt;
      }
      device.port = port->second.value;
    }
    if (device.path.empty() == device.port.empty()) {
      error(section.line, "device " + quoted(section.name) +
                              (device.kind == DeviceKind::Midi
                                   ? " needs either path= (/dev/snd/midiC1D0) or port= (a name)"
                                   : " needs path="));
      return std::nullopt;
    }
    if (!device.path.empty() && device.path.front() != '/') {
      error(path->second.line, "path " + quoted(device.path) +
                                   " must be absolute, as /dev/ttyACM0 or /dev/input/by-id/...");
      return std::nullopt;
    }
    if (const auto baud = section.keys.find("baud"); baud != section.keys.end()) {
      if (device.kind != DeviceKind::Serial) {
        error(baud->second.line, "baud= is for serial devices");
        return std::nullopt;
      }
      const auto number = panelNumber(baud->second.value);
      if (!number || std::find(std::begin(SerialBaudRates), std::end(SerialBaudRates), *number) ==
                         std::end(SerialBaudRates)) {
        std::string rates;
        for (const int rate : SerialBaudRates)
          rates += (rates.empty() ? "" : ", ") + std::to_string(rate);
        error(baud->second.line, "baud " + quoted(baud->second.value) + " is none of " + rates);
        return std::nullopt;
      }
      device.baud = *number;
    }
    return device;
  }

  // The control's code and which roles it can take, by its device's kind.
  struct ControlName {
    uint32_t code;
    std::vector<ControlRole> roles;
  };
  std::optional<ControlName> controlName(std::string_view name, DeviceKind kind) {
    const std::string upper = [&] {
      std::string out(name);
      for (char &c : out)
        if (c >= 'a' && c <= 'z')
          c = static_cast<char>(c - 'a' + 'A');
      return out;
    }();
    // LETTERS then a number from 0 to `max`.
    const auto numbered = [&](std::string_view prefix, int max) -> std::optional<uint32_t> {
      if (!upper.starts_with(prefix) || upper.size() == prefix.size() ||
          upper.size() > prefix.size() + 3)
        return std::nullopt;
      const auto number = panelNumber(std::string_view(upper).substr(prefix.size()));
      if (!number || *number < 0 || *number > max || !std::isdigit(upper[prefix.size()]))
        return std::nullopt;
      return static_cast<uint32_t>(*number);
    };
    using enum ControlRole;
    switch (kind) {
    case DeviceKind::InputEvent:
      if (upper.starts_with("REL_"))
        if (const int code = libevdev_event_code_from_name(EV_REL, upper.c_str()); code >= 0)
          return ControlName{controlCode(EV_REL, static_cast<uint32_t>(code)), {Relative}};
      if (upper.starts_with("KEY_") || upper.starts_with("BTN_"))
        if (const int code = libevdev_event_code_from_name(EV_KEY, upper.c_str()); code >= 0)
          return ControlName{controlCode(EV_KEY, static_cast<uint32_t>(code)), {Button}};
      return std::nullopt;
    case DeviceKind::Midi:
      if (const auto cc = numbered("CC", 127))
        return ControlName{controlCode(0xB0, *cc), {Relative, Button, Absolute}};
      if (const auto note = numbered("NOTE", 127))
        return ControlName{controlCode(0x90, *note), {Button}};
      return std::nullopt;
    case DeviceKind::Serial:
      for (const auto &[letter, role] :
           {std::pair{'E', Relative}, std::pair{'B', Button}, std::pair{'A', Absolute}})
        if (const auto number = numbered(std::string(1, letter), 255))
          return ControlName{controlCode(static_cast<uint32_t>(letter), *number), {role}};
      return std::nullopt;
    }
    return std::nullopt;
  }

  void unknownControl(const Section &section, std::string_view name, const DeviceMapping &device) {
    std::string text = "device " + quoted(device.name) + " (" +
                       std::string(deviceKindName(device.kind)) + ") has no control " +
                       quoted(name);
    switch (device.kind) {
    case DeviceKind::InputEvent:
      text += choiceHint(name, evdevNames());
      if (!nearestName(name, evdevNames()))
        text += ": name an EV_REL axis (REL_DIAL, REL_WHEEL, REL_X ...) or an EV_KEY key "
                "(KEY_A, BTN_0 ...), as evtest shows them";
      break;
    case DeviceKind::Midi:
      text += ": name CC0 to CC127 or NOTE0 to NOTE127";
      break;
    case DeviceKind::Serial:
      text += ": name an encoder E0 to E255, a button B0 to B255 or an analogue input A0 to A255";
      break;
    }
    error(section.line, text);
  }

  std::optional<InputAction> readAction(const KeyLine &value, bool setting) {
    const std::string_view text = value.value;
    const size_t blank = text.find_first_of(" \t");
    const std::string word = panelName(text.substr(0, blank));
    const std::string_view rest =
        blank == std::string_view::npos ? std::string_view() : trimBlanks(text.substr(blank));
    InputAction action{.line = value.line};
    if (setting && word != "calc") {
      error(value.line, "set= takes calculator code that the value is given to: set=calc "
                        "(>L:NAME, number)");
      return std::nullopt;
    }
    if (word == "key") {
      const size_t space = rest.find_first_of(" \t");
      const std::string_view name = rest.substr(0, space);
      const auto event = findKeyEvent(name);
      if (!event) {
        error(value.line, name.empty() ? "key needs an event's name: key COM_RADIO_WHOLE_INC"
                                       : unknownKeyEvent(name));
        return std::nullopt;
      }
      action.kind = InputAction::Kind::Key;
      action.key = std::string(name);
      if (space != std::string_view::npos) {
        const auto argument = parseNumber(trimBlanks(rest.substr(space)));
        if (!argument) {
          error(value.line, "the argument of key " + std::string(name) + " must be a number, got " +
                                quoted(trimBlanks(rest.substr(space))));
          return std::nullopt;
        }
        action.argument = *argument;
      }
      return action;
    }
    if (word == "calc") {
      if (rest.empty() || rest.size() > MaxActionCodeBytes ||
          rest.find('"') != std::string_view::npos) {
        error(value.line, rest.empty() ? "calc needs calculator code: calc 1 (>L:SW_DME_ON, number)"
                                       : "calculator code may not hold '\"' nor be longer than " +
                                             std::to_string(MaxActionCodeBytes) + " bytes");
        return std::nullopt;
      }
      VariableTable scratch; // the check creates no variable anywhere else
      const std::string code = setting ? "0 " + std::string(rest) : std::string(rest);
      if (!rpn::parse(code, scratch)) {
        error(value.line, "calculator code " + quoted(rest) +
                              " is malformed (docs/calculator.md: an unknown token, key event or "
                              "A: variable, a stack underflow, unbalanced braces)");
        return std::nullopt;
      }
      action.kind = InputAction::Kind::Calc;
      action.code = std::string(rest);
      return action;
    }
    static constexpr std::pair<std::string_view, InputAction::Kind> Spots[] = {
        {"click", InputAction::Kind::Click},
        {"right-click", InputAction::Kind::RightClick},
        {"wheel-up", InputAction::Kind::WheelUp},
        {"wheel-down", InputAction::Kind::WheelDown}};
    for (const auto &[name, kind] : Spots)
      if (word == name) {
        if (rest.size() < 3 || rest.front() != '"' || rest.back() != '"' ||
            rest.substr(1, rest.size() - 2).find('"') != std::string_view::npos) {
          error(value.line, std::string(name) +
                                " names a click spot by its tooltip, in double quotes: " +
                                std::string(name) + " \"COM1 MHz (outer knob)\"");
          return std::nullopt;
        }
        action.kind = kind;
        action.spot = std::string(rest.substr(1, rest.size() - 2));
        return action;
      }
    error(value.line, "unknown action " + quoted(word) + choiceHint(word, ActionNames) +
                          " (key EVENT, calc CODE, click/right-click/wheel-up/wheel-down "
                          "\"TOOLTIP\")");
    return std::nullopt;
  }

  void readControl(const Section &section, std::string_view name, DeviceMapping &device) {
    checkKeys(section, ControlKeys);
    const auto found = controlName(name, device.kind);
    if (!found)
      return unknownControl(section, name, device);
    for (const ControlMapping &other : device.controls)
      if (other.code == found->code)
        return error(section.line, "control " + quoted(section.name) + " is given twice (line " +
                                       std::to_string(other.line) + ")");
    if (device.controls.size() == MaxControlsPerDevice)
      return error(section.line, "more than " + std::to_string(MaxControlsPerDevice) +
                                     " controls on device " + quoted(device.name));
    ControlMapping control{.name = std::string(name), .code = found->code, .line = section.line};
    const auto has = [&](std::string_view key) { return section.keys.contains(std::string(key)); };
    const bool turns = has("up") || has("down"), presses = has("press") || has("release"),
               sets = has("set");
    if (turns + presses + sets != 1)
      return error(section.line,
                   std::string(turns + presses + sets == 0
                                   ? "control " + quoted(section.name) + " maps nothing"
                                   : "control " + quoted(section.name) + " mixes its kinds") +
                       ": a control is turned (up=, down=), pressed (press=, release=) or set "
                       "(set=)");
    control.role = turns     ? ControlRole::Relative
                   : presses ? ControlRole::Button
                             : ControlRole::Absolute;
    if (std::find(found->roles.begin(), found->roles.end(), control.role) == found->roles.end()) {
      static constexpr std::string_view Roles[] = {"turned (up=, down=)",
                                                   "pressed (press=, release=)", "set (set=)"};
      std::string can;
      for (const ControlRole role : found->roles)
        can += (can.empty() ? "" : " or ") + std::string(Roles[static_cast<int>(role)]);
      return error(section.line, "control " + quoted(section.name) + " can only be " + can);
    }
    bool sound = true;
    const auto action = [&](std::string_view key, std::optional<InputAction> &into) {
      if (const auto value = section.keys.find(std::string(key)); value != section.keys.end()) {
        into = readAction(value->second, key == "set");
        sound = sound && into.has_value();
      }
    };
    action("up", control.up);
    action("down", control.down);
    action("press", control.press);
    action("release", control.release);
    action("set", control.set);
    const auto only = [&](std::string_view key, bool allowed, std::string_view why) {
      if (const auto value = section.keys.find(std::string(key));
          value != section.keys.end() && !allowed) {
        error(value->second.line, std::string(key) + "= " + std::string(why));
        sound = false;
        return std::optional<KeyLine>();
      }
      const auto value = section.keys.find(std::string(key));
      return value == section.keys.end() ? std::optional<KeyLine>() : value->second;
    };
    const bool midiCc = device.kind == DeviceKind::Midi && (found->code >> 16) == 0xB0;
    if (const auto value = only("acceleration", turns, "is for controls that are turned")) {
      const auto number = panelNumber(value->value);
      if (!number || *number < 1 || *number > MaxAcceleration) {
        error(value->line, "acceleration " + quoted(value->value) +
                               " must be a whole number from 1 "
                               "(none) to " +
                               std::to_string(MaxAcceleration));
        sound = false;
      } else
        control.acceleration = *number;
    }
    if (const auto value =
            only("encoding", midiCc && turns, "is for MIDI control changes that are turned")) {
      const std::string encoding = panelName(value->value);
      if (encoding == "twos-complement")
        control.encoding = MidiEncoding::TwosComplement;
      else if (encoding == "offset-64")
        control.encoding = MidiEncoding::Offset64;
      else if (encoding == "sign-bit")
        control.encoding = MidiEncoding::SignBit;
      else {
        error(value->line,
              "unknown encoding " + quoted(value->value) + choiceHint(encoding, EncodingNames));
        sound = false;
      }
    } else if (midiCc && turns && !has("encoding")) {
      error(section.line, "a MIDI control change that is turned needs encoding=twos-complement, "
                          "offset-64 or sign-bit (the controller's manual says which)");
      sound = false;
    }
    if (const auto value =
            only("channel", device.kind == DeviceKind::Midi, "is for MIDI controls")) {
      const auto number = panelNumber(value->value);
      if (!number || *number < 1 || *number > 16) {
        error(value->line, "channel " + quoted(value->value) + " must be from 1 to 16");
        sound = false;
      } else
        control.channel = *number;
    }
    if (const auto value = only("range", sets, "is for controls that are set")) {
      const size_t comma = value->value.find(',');
      const auto low = parseNumber(trimBlanks(std::string_view(value->value).substr(0, comma)));
      const auto high =
          comma == std::string::npos
              ? std::nullopt
              : parseNumber(trimBlanks(std::string_view(value->value).substr(comma + 1)));
      if (!low || !high || !std::isfinite(*low) || !std::isfinite(*high) || *low == *high) {
        error(value->line,
              "range " + quoted(value->value) +
                  " must be two different numbers, LOW,HIGH: what the control's ends give");
        sound = false;
      } else {
        control.low = *low;
        control.high = *high;
      }
    }
    if (sound)
      device.controls.push_back(std::move(control));
  }

  std::string file_;
  std::vector<Section> sections_;
  PanelErrors errors_;
};

} // namespace

Expected<InputMap, PanelErrors> parseInputMap(std::string_view text, std::string_view file) {
  return Reader(file).read(text);
}

} // namespace korvane
