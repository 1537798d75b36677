#include "emulator/panel/panel_bitmaps.h"

#include "emulator/panel/folder_files.h"
#include "emulator/render/dib.h"

#include <fstream>
#include <vector>

namespace korvane {

namespace fs = std::filesystem;

Expected<fs::path, std::string> findPanelFile(const fs::path &folder, std::string_view name,
                                              std::string_view folderName, const PathStyle &style) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
    return Unexpected(std::string("an absolute name, not one in the panel folder"));
  std::vector<std::string> parts;
  std::string part;
  for (const char c : std::string(name) + "/") {
    if (c != '/' && c != '\\') {
      part.push_back(c);
      continue;
    }
    if (part == "..")
      return Unexpected(std::string("a name that leads out of the panel folder"));
    if (part.find(':') != std::string::npos)
      return Unexpected(std::string("a name with a drive, not one in the panel folder"));
    if (!part.empty() && part != ".")
      parts.push_back(part);
    part.clear();
  }
  if (parts.empty())
    return Unexpected(std::string("an empty name"));

  auto found = findInFolder(folder, parts, folderName, nullptr, style);
  // A name without an extension is a bitmap's name without its .bmp.
  if (!found && found.error().miss == FolderMiss::NotFound &&
      parts.back().find('.') == std::string::npos) {
    parts.back() += ".bmp";
    found = findInFolder(folder, parts, folderName, nullptr, style);
  }
  if (!found)
    return Unexpected(found.error().text);
  return *found;
}

Expected<Bitmap, std::string> readPanelBitmap(const fs::path &folder, std::string_view name,
                                              int64_t maxPixels, std::string_view folderName,
                                              const PathStyle &style) {
  auto file = findPanelFile(folder, name, folderName, style);
  if (!file)
    return Unexpected(file.error());
  std::error_code error;
  if (!fs::is_regular_file(*file, error))
    return Unexpected(std::string("not a file"));
  const uintmax_t size = fs::file_size(*file, error);
  if (error)
    return Unexpected("cannot be read: " + error.message());
  if (size > PanelMaxBitmapBytes)
    return Unexpected("of " + std::to_string(size) + " bytes, more than the " +
                      std::to_string(PanelMaxBitmapBytes) + " a background may have");
  std::ifstream in(*file, std::ios::binary);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!in || !in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(size)))
    return Unexpected(std::string("cannot be read"));
  auto bitmap = decodeBmpFile(bytes, maxPixels);
  if (!bitmap)
    return Unexpected(bitmap.error().text);
  return std::move(*bitmap);
}

} // namespace korvane
