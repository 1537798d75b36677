#include "emulator/panel/gauge_keys.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

namespace korvane {
namespace {

// The longest number read: longer ones are no host's.
constexpr size_t MaxKeyDigits = 6;

struct NumberedKey {
  std::string kind; // "gauge", "htmlgauge"
  int number;
  size_t digits; // as written: gauge02 has 2
};

std::optional<NumberedKey> numbered(const std::string &key) {
  size_t begin = key.size();
  while (begin > 0 && key[begin - 1] >= '0' && key[begin - 1] <= '9')
    --begin;
  const size_t digits = key.size() - begin;
  if (digits == 0 || digits > MaxKeyDigits)
    return std::nullopt;
  int number = 0;
  std::from_chars(key.data() + begin, key.data() + key.size(), number);
  return NumberedKey{key.substr(0, begin), number, digits};
}

std::string keyName(const NumberedKey &key, int number) {
  std::string digits = std::to_string(number);
  if (digits.size() < key.digits)
    digits.insert(0, key.digits - digits.size(), '0');
  return key.kind + digits;
}

// A window's warnings, in line order.
std::vector<PanelError> windowWarnings(const PanelConfig &config, const PanelWindow &window) {
  std::vector<PanelError> warnings;
  std::unordered_map<std::string, int> firstLine; // of each key, as the reader compares keys
  std::map<std::string, std::set<int>> numbers;   // of each kind of key
  for (const PanelGauge &g : window.gauges) {
    const std::string key = panelName(g.key);
    if (const auto n = numbered(key))
      numbers[n->kind].insert(n->number);
    if (const auto [at, fresh] = firstLine.try_emplace(key, g.line); !fresh)
      warnings.push_back(
          {config.file, g.line,
           g.key + " given again (first at line " + std::to_string(at->second) +
               "): a host that reads panel.cfg as an INI file keeps one of them"});
  }
  for (const std::string &key : window.keysInError)
    if (const auto n = numbered(panelName(key)))
      numbers[n->kind].insert(n->number);
  std::set<std::string> warned; // a key given twice follows its gap once
  for (const PanelGauge &g : window.gauges) {
    const auto key = numbered(panelName(g.key));
    if (!key || key->number == 0 || numbers[key->kind].contains(key->number - 1) ||
        !warned.insert(panelName(g.key)).second)
      continue;
    warnings.push_back({config.file, g.line,
                        g.key + ": there is no " + keyName(*key, key->number - 1) +
                            " before it: a host reads the gauge keys in order up to the first "
                            "number missing, so it may show neither this gauge nor those "
                            "numbered after it"});
  }
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const PanelError &a, const PanelError &b) { return a.line < b.line; });
  return warnings;
}

} // namespace

std::vector<PanelError> gaugeKeyWarnings(const PanelConfig &config) {
  std::vector<PanelError> warnings;
  for (const PanelWindow &window : config.windows)
    for (PanelError &warning : windowWarnings(config, window))
      warnings.push_back(std::move(warning));
  return warnings;
}

} // namespace korvane
