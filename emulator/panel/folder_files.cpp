#include "emulator/panel/folder_files.h"

#include "emulator/support/no_case.h"

#include <algorithm>

namespace korvane {

namespace fs = std::filesystem;

const FolderListings::Listing &FolderListings::of(const fs::path &folder) {
  if (const auto known = listed_.find(folder); known != listed_.end())
    return known->second;
  Listing listing;
  std::error_code error;
  fs::directory_iterator it(folder, error), end;
  for (; !error && it != end && listing.entries.size() < FolderMaxListed; it.increment(error))
    listing.entries.push_back(it->path());
  listing.more = !error && it != end;
  return listed_.emplace(folder, std::move(listing)).first->second;
}

Expected<fs::path, FolderLookupError> findInFolder(const fs::path &folder,
                                                   const std::vector<std::string> &parts,
                                                   std::string_view folderName,
                                                   FolderListings *listed, const PathStyle &style) {
  FolderListings once;
  FolderListings &listings = listed ? *listed : once;
  const std::string named(folderName);
  const fs::path base = folder.empty() ? fs::path(".") : folder;
  std::error_code error;
  fs::path at = base;
  for (const std::string &part : parts) {
    fs::path next = at / part;
    if (fs::exists(next, error)) {
      at = std::move(next);
      continue;
    }
    const FolderListings::Listing &listing = listings.of(at);
    const auto entry = std::ranges::find_if(listing.entries, [&](const fs::path &path) {
      return equalNoCase(path.filename().string(), part);
    });
    const bool found = entry != listing.entries.end();
    if (found)
      next = *entry;
    if (!found && listing.more)
      return Unexpected(FolderLookupError{
          FolderMiss::GaveUp, "the folder " + style.show(at) + " has more than " +
                                  std::to_string(FolderMaxListed) + " entries; no '" + part +
                                  "' by its exact name, and looking for it without regard to "
                                  "case stopped after the first " +
                                  std::to_string(FolderMaxListed)});
    if (!found)
      return Unexpected(FolderLookupError{FolderMiss::NotFound,
                                          "no such file in the " + named + " " + style.show(base)});
    at = std::move(next);
  }
  // A link may lead elsewhere: the file itself must lie in the folder.
  const fs::path inside = fs::weakly_canonical(base, error);
  const fs::path file = error ? fs::path() : fs::weakly_canonical(at, error);
  if (error)
    return Unexpected(FolderLookupError{FolderMiss::Unreadable, "cannot be found: " + error.message()});
  const auto [inBase, inFile] = std::mismatch(inside.begin(), inside.end(), file.begin(), file.end());
  if (inBase != inside.end())
    return Unexpected(FolderLookupError{FolderMiss::LeadsOut,
                                        "leads out of the " + named + " through a link"});
  return at;
}

} // namespace korvane
