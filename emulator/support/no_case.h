// Names compared without case: gauge and window names, panel.cfg sections
// and keys, scenario words. Only the ASCII letters A-Z and a-z pair up; every
// other byte matches itself alone, whatever the locale.
//
//   equalNoCase("window00", "Window00");              // true
//   equalNoCase("Korvane", "Korvane.dll");            // false
//   startsWithNoCase("content-length: 5", "Content-Length:"); // true
//   findByName(gauges, "radioadf")                   // the gauge named RadioAdf
#pragma once

#include <iterator>
#include <string_view>

namespace korvane {

constexpr char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

constexpr bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i]))
      return false;
  return true;
}

constexpr bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalNoCase(text.substr(0, prefix.size()), prefix);
}

// The item of `items` whose `name` is `name` exactly, or else the first
// whose `name` matches it without case; null when none does.
template <typename Items>
auto findByName(const Items &items, std::string_view name) -> decltype(&*std::begin(items)) {
  for (const auto &item : items)
    if (item.name == name)
      return &item;
  for (const auto &item : items)
    if (equalNoCase(item.name, name))
      return &item;
  return nullptr;
}

} // namespace korvane
