// The devices paired with a preview open to the network, kept in a file of
// the user's so that they stay paired when serve starts again. Each device
// is one line: the SHA-256 of its secret (never the secret: what the file
// holds lets no one in), when it paired and when it was last seen, in
// seconds since 1970 (UTC), and its name:
//
//   # korvane-panel serve: the devices paired with it (docs/cockpit.md). ...
//   korvane-pairings 1
//   9f86d081884c7d65...0f00a08 1767600000 1767603600 Mozilla/5.0 (Linux; Android 14)
//
//   auto read = readPairingsFile(file);   // its devices, or why it is refused
//   if (read.refused) warn(*read.refused);   // "pairings:3: ..."
//   writePairingsFile(file, devices, PairingsFolder::Make);
//
// The file is read as anyone's: at most MaxPairingsFileBytes, at most
// MaxDevices devices, every field checked; one that is not so is refused
// whole, with its line and the reason. A file that others may write is
// refused too (whoever writes it can pair a device of theirs), and one that
// others may read is warned about. It is written through OutputFile, new
// ones with mode 0600.
#pragma once

#include "emulator/support/expected.h"
#include "emulator/transport/pairing.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The largest pairings file read: MaxDevices lines of the longest name fit
// many times over.
constexpr uint64_t MaxPairingsFileBytes = 64 << 10;
// The line after any comments that says what the file is, and in what form.
constexpr std::string_view PairingsFileHeader = "korvane-pairings 1";

// The devices of a pairings file's text; `name` is the file's, for errors
// ("name:LINE: problem").
Expected<std::vector<KeptDevice>, std::string> parsePairings(std::string_view text,
                                                             std::string_view name);
// The text of a pairings file that holds these devices.
std::string pairingsText(std::span<const KeptDevice> devices);

struct PairingsRead {
  std::vector<KeptDevice> devices;
  std::optional<std::string> refused; // why the file is not used: it must not be written over
  std::optional<std::string> warning; // what to tell of a file used
};
// The file's devices: none when it is not there yet.
PairingsRead readPairingsFile(const std::filesystem::path &file);

// Whether a missing folder of the file is made (the user's state folder,
// mode 0700) or an error (a folder given on the command line).
enum class PairingsFolder { Make, MustExist };
Expected<void, std::string> writePairingsFile(const std::filesystem::path &file,
                                              std::span<const KeptDevice> devices,
                                              PairingsFolder folder);

// Where serve keeps its pairings unless told: korvane/pairings in the
// user's state folder, $XDG_STATE_HOME (an absolute path) or else
// $HOME/.local/state. An error when neither is set.
Expected<std::filesystem::path, std::string> defaultPairingsFile(const char *xdgStateHome,
                                                                 const char *home);

} // namespace korvane
