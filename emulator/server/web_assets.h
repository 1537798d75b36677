// The files of the preview page, built into the program (CMake writes
// web_assets.cpp from emulator/server/web/ at build time). The server
// answers only with these: a request names one of their paths, never a
// file on disk.
//
//   if (const WebAsset *asset = findWebAsset("/preview.js")) send(asset->type, asset->body);
#pragma once

#include <span>
#include <string_view>

namespace korvane {

struct WebAsset {
  std::string_view path; // "/index.html"
  std::string_view type; // "text/html; charset=utf-8"
  std::string_view body;
};

std::span<const WebAsset> webAssets();

// The asset served at a request path ("/" is "/index.html"); null for any
// other path.
const WebAsset *findWebAsset(std::string_view path);

} // namespace korvane
