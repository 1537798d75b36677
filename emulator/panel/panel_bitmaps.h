// The background bitmaps a panel names: `file=` and `file_1024=` of a
// window, read from the panel folder, beside panel.cfg, as the host reads
// them.
//
//   auto bitmap = readPanelBitmap("aircraft/panel", "Panel\\main.BMP");
//   if (!bitmap) warn(bitmap.error());   // "no such file in aircraft/panel"
//
// A name is a path inside the panel folder: '\' and '/' both separate its
// parts, and a part that no file has exactly is matched without regard to
// case, as on Windows; a name without an extension that no file has is
// tried with ".bmp". A name that is absolute, has a drive, climbs out of
// the folder with "..", or leads outside it through a link is refused. A
// file of more than PanelMaxBitmapBytes is not read.
#pragma once

#include "emulator/render/image.h"
#include "emulator/support/expected.h"
#include "emulator/support/shown_path.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvane {

constexpr uintmax_t PanelMaxBitmapBytes = 64 << 20;

// The file a name means in the folder; the reason it has none.
// `folderName` names the folder in messages, `style` its path.
Expected<std::filesystem::path, std::string>
findPanelFile(const std::filesystem::path &folder, std::string_view name,
              std::string_view folderName = "panel folder", const PathStyle &style = {});
// The bitmap a name means, decoded (8-, 16-, 24-, 32-bit BMP files and the
// others decodeBmpFile reads) if it has at most `maxPixels`; the reason it
// could not be read.
Expected<Bitmap, std::string> readPanelBitmap(const std::filesystem::path &folder,
                                              std::string_view name, int64_t maxPixels,
                                              std::string_view folderName = "panel folder",
                                              const PathStyle &style = {});

} // namespace korvane
