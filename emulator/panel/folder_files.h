// Files a panel names inside a folder, found as the host's file system finds
// them: the bitmaps beside panel.cfg and the XML gauges of Folder!Gauge
// lines.
//
//   auto file = findInFolder("aircraft/panel", {"Panel", "main.BMP"}, "panel folder");
//   if (!file) warn(file.error().text);  // "no such file in the panel folder aircraft/panel"
//
// Each part is an entry of the folder reached so far: its exact name first,
// else the one entry whose name matches without regard to case. Listing a
// folder for that stops after FolderMaxListed entries, and then says so
// rather than finding nothing. A file found through a link that leads out
// of the folder (the file's real path does not lie in the folder's) is
// refused: backgrounds and XML gauges follow one rule.
//
// A panel load that looks up many names (20,000 lines of gauges no folder
// holds) lists each folder once, through FolderListings:
//
//   FolderListings listed;
//   for (...) findInFolder(folder, {module, gauge + ".xml"}, "folder", &listed);
#pragma once

#include "emulator/support/expected.h"
#include "emulator/support/shown_path.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

constexpr size_t FolderMaxListed = 10000;

enum class FolderMiss {
  NotFound,   // no entry of that name
  GaveUp,     // a folder had more than FolderMaxListed entries to look through
  LeadsOut,   // found, through a link out of the folder
  Unreadable, // the path could not be resolved
};

struct FolderLookupError {
  FolderMiss miss;
  std::string text; // what a person reads
};

// The entries of folders listed, kept for the lookups that follow: a
// folder's names as far as FolderMaxListed, and whether it had more.
class FolderListings {
public:
  struct Listing {
    std::vector<std::filesystem::path> entries;
    bool more = false;
  };
  const Listing &of(const std::filesystem::path &folder);

private:
  std::map<std::filesystem::path, Listing> listed_;
};

// With `listed`, a folder listed once is not listed again; `style` names
// the folders in messages.
Expected<std::filesystem::path, FolderLookupError>
findInFolder(const std::filesystem::path &folder, const std::vector<std::string> &parts,
             std::string_view folderName = "folder", FolderListings *listed = nullptr,
             const PathStyle &style = {});

} // namespace korvane
