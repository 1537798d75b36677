#include "fuzz/module_state.h"

#include "fuzz/module_image.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace korvane::fuzz {

namespace {

enum class Width { Int8, Int32 };

struct StateRule {
  const char *name;
  Width width;
  std::vector<int32_t> values; // the values it may hold; empty: min to max
  int32_t min = 0, max = 0;
};

StateRule oneOf(const char *name, Width width, std::initializer_list<int32_t> values) {
  return {name, width, values};
}
StateRule between(const char *name, Width width, int32_t min, int32_t max) {
  return {name, width, {}, min, max};
}

using enum Width;
const StateRule Rules[] = {
    oneOf("RadioTransFirstTime", Int32, {1, -1}),
    oneOf("RadioTransLampValue", Int8, {0, -1}),
    oneOf("RadioDMEFirstTime", Int32, {1, -1}),
    oneOf("RadioDMEOn", Int8, {0, 1}),
    oneOf("RadioDMESwap", Int8, {0, 1}),
    between("RadioDMEDistanceWhole", Int32, 0, 9999),
    between("RadioDMEDistanceTenths", Int32, 0, 9),
    oneOf("RadioCom1Nav1FirstTime", Int32, {1, -1}),
    oneOf("RadioCom1Nav1ComOn", Int8, {0, 1}),
    oneOf("RadioCom1Nav1NavOn", Int8, {0, 1}),
    oneOf("RadioCom2Nav2FirstTime", Int32, {1, -1}),
    oneOf("RadioCom2Nav2ComOn", Int8, {0, 1}),
    oneOf("RadioCom2Nav2NavOn", Int8, {0, 1}),
    oneOf("RadioAdfFirstTime", Int32, {1, -1}),
    oneOf("RadioAdfOn", Int8, {0, 1}),
    oneOf("FuelFlowFirstTime", Int32, {1, -1}),
    between("FuelFlowMode", Int8, 0, 4),
    oneOf("FuelFlowModePressed", Int8, {0, 1}),
    oneOf("FuelFlowBaselinePressed", Int8, {0, 1}),
};

struct Variable {
  const StateRule *rule;
  const void *address;
  int32_t read() const {
    return rule->width == Int8 ? *static_cast<const int8_t *>(address)
                               : *static_cast<const int32_t *>(address);
  }
};

const std::vector<Variable> &variables() {
  static const std::vector<Variable> found = [] {
    std::vector<Variable> v;
    for (const StateRule &rule : Rules)
      v.push_back({&rule, ModuleImage::linked().symbol(rule.name)});
    return v;
  }();
  return found;
}

} // namespace

std::string checkModuleState() {
  for (const Variable &variable : variables()) {
    const StateRule &rule = *variable.rule;
    const int32_t value = variable.read();
    bool allowed = rule.values.empty() && value >= rule.min && value <= rule.max;
    for (int32_t v : rule.values)
      allowed = allowed || v == value;
    if (!allowed)
      return std::string(rule.name) + " is " + std::to_string(value) + ", outside its values";
  }
  return {};
}

} // namespace korvane::fuzz
