// A small XML reader for the host's XML gauges: elements, attributes,
// text, comments, CDATA and the five named entities (and ASCII &#N;), read
// into a tree of XmlNode with the line each element starts on.
//
//   auto root = readXml(text, "KorvaneControls/RadioAdf.xml");
//   if (!root) print(root.error().message());   // "file:12: ..."
//
// Tags nest at most XmlMaxDepth deep, the root tag counted, and a file has at most
// XmlMaxNodes of them.
#pragma once

#include "emulator/support/expected.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane {

constexpr int XmlMaxDepth = 32;
constexpr size_t XmlMaxNodes = 20000;

struct XmlGaugeError {
  std::string file;
  int line = 0;
  std::string text;
  std::string message() const { return file + ":" + std::to_string(line) + ": " + text; }
};

struct XmlNode {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text; // the text directly inside, entities replaced
  std::vector<std::unique_ptr<XmlNode>> children;
  int line = 0;
  const std::string *attribute(std::string_view key) const {
    for (const auto &[k, v] : attributes)
      if (k == key)
        return &v;
    return nullptr;
  }
};

Expected<std::unique_ptr<XmlNode>, XmlGaugeError> readXml(std::string_view text,
                                                         std::string_view file);

} // namespace korvane
