/*
 * Turns the list of paired devices into text and back, and guards how that text reaches the disk.
 * Reading checks the file's type and mode before its bytes, then parses line by line and stops at
 * the first fault, so a caller gets the whole list or a reason, not part of a list. Writing
 * renders the list, makes the folder if asked and hands the bytes to writeOutputFile. The parser
 * and the renderer must agree on field order, header and time range, or a file written here is
 * refused at the next start.
 */
#include "emulator/transport/pairing_file.h"

#include "emulator/support/files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace korvane {

namespace {

namespace fs = std::filesystem;

// The latest time kept, in seconds since 1970: 2200-01-01, well within
// what the clocks hold.
constexpr int64_t LatestKeptSeconds = 7258118400;

// Each line must begin with '#' and end in a newline: parsePairings skips it as a comment, and the
// header appended next starts on its own line.
constexpr std::string_view Explanation =
    "# korvane-panel serve: the devices paired with it (docs/cockpit.md), one a\n"
    "# line: the SHA-256 of its secret, when it paired and when it was last seen\n"
    "# (seconds since 1970, UTC), and its name. serve writes this file as devices\n"
    "# pair and are forgotten; a line removed while serve is stopped forgets its\n"
    "# device.\n";

bool isHash(std::string_view field) {
  return field.size() == 64 && field.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The whole field must be digits: from_chars stops at the first other character, so "12x" leaves
// `end` short of the field's end and is refused. A number too large for int64_t sets `error`.
std::optional<std::chrono::system_clock::time_point> parseTime(std::string_view field) {
  int64_t seconds = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), seconds);
  if (field.empty() || field.front() == '-' || error != std::errc() ||
      end != field.data() + field.size() || seconds > LatestKeptSeconds)
    return std::nullopt;
  // A clock counting nanoseconds in 64 bits reaches about 9.22e9 seconds, so the largest value let
  // through, 7258118400, converts without overflow.
  return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

std::string timeText(std::chrono::system_clock::time_point at) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
  // Clamped to the range parseTime accepts, so that an odd clock cannot produce a file that is
  // refused later: a time before 1970 is written as 0.
  return std::to_string(std::clamp<int64_t>(seconds, 0, LatestKeptSeconds));
}

bool isName(std::string_view name) {
  return !name.empty() && name.size() <= MaxDeviceNameChars &&
         std::ranges::all_of(name, [](char c) { return c >= 0x20 && c < 0x7f; });
}

// The next field of a line, up to a space; the line goes on after it.
std::string_view field(std::string_view &line) {
  const size_t end = line.find(' ');
  const std::string_view taken = line.substr(0, end);
  // Exactly one space is consumed, so two in a row give an empty next field, which the hash and
  // time checks refuse. Without a space the rest is taken and `line` becomes empty.
  line = end == std::string_view::npos ? std::string_view() : line.substr(end + 1);
  return taken;
}

std::string modeText(unsigned mode) {
  char text[8];
  // The mask leaves at most four octal digits, which fit `text` with their terminator.
  std::snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

} // namespace

Expected<std::vector<KeptDevice>, std::string> parsePairings(std::string_view text,
                                                             std::string_view name) {
  std::vector<KeptDevice> devices;
  // Runs parallel to `devices`: both grow together at the end of the loop, so one index serves
  // both.
  std::vector<size_t> lines; // each device's line, for a device listed twice
  bool headed = false;
  size_t number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A final newline leaves `text` empty and ends the loop, so it adds no extra line.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Counted before blanks and comments are skipped, so errors give the line number an editor
    // shows.
    ++number;
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    if (line.empty() || line.starts_with('#'))
      continue;
    const auto refuse = [&](const std::string &problem) {
      return Unexpected(std::string(name) + ":" + std::to_string(number) + ": " + problem);
    };
    if (!headed) {
      if (line != PairingsFileHeader)
        return refuse("not a pairings file: its first line that is no comment must be '" +
                      std::string(PairingsFileHeader) + "'");
      headed = true;
      continue;
    }
    const std::string_view hash = field(line);
    if (!isHash(hash))
      return refuse("a device's line begins with the SHA-256 of its secret, 64 lower-case hex "
                    "digits");
    const auto paired = parseTime(field(line));
    // Tried only once the first time is good; field() advances `line`, so these calls must keep
    // the file's order.
    const auto seen = paired ? parseTime(field(line)) : std::nullopt;
    if (!paired || !seen)
      return refuse("the times it paired and was last seen must each be whole seconds since "
                    "1970 (UTC), before 2200");
    // What remains after three fields is the name, which is why it comes last and may hold spaces.
    if (!isName(line))
      return refuse("the device's name, last on its line, must be 1 to " +
                    std::to_string(MaxDeviceNameChars) + " printable ASCII characters");
    const auto same = std::ranges::find(devices, hash, &KeptDevice::secretHash);
    if (same != devices.end())
      return refuse("the same device as line " +
                    std::to_string(lines[static_cast<size_t>(same - devices.begin())]));
    // Tested before adding, so exactly MaxDevices devices are accepted and the next is refused.
    if (devices.size() == MaxDevices)
      return refuse("more than " + std::to_string(MaxDevices) +
                    " devices, the most paired at once");
    devices.push_back({.secretHash = std::string(hash),
                       .name = std::string(line),
                       .paired = *paired,
                       .lastSeen = *seen});
    lines.push_back(number);
  }
  return devices;
}

// Hash and name go in as given: parsePairings takes the text back only if they pass isHash and
// isName.
std::string pairingsText(std::span<const KeptDevice> devices) {
  std::string text(Explanation);
  text += PairingsFileHeader;
  text += '\n';
  for (const KeptDevice &device : devices)
    text += device.secretHash + " " + timeText(device.paired) + " " + timeText(device.lastSeen) +
            " " + device.name + "\n";
  return text;
}

PairingsRead readPairingsFile(const fs::path &file) {
  const std::string shown = file.generic_string();
  std::error_code error;
  // Follows symbolic links, so type and mode are those of the target. A failed look other than
  // "not found" is no regular file either, and is refused below.
  const fs::file_status status = fs::status(file, error);
  if (status.type() == fs::file_type::not_found)
    return {};
  if (!fs::is_regular_file(status))
    return {.refused = shown + ": " + notAFile(status, error)};
  // Mode 0664 has the group's write bit and is refused; 0644 has only read bits for others, so its
  // devices are used and a warning is added.
  const auto mode = static_cast<unsigned>(status.permissions());
  if ((mode & (S_IWGRP | S_IWOTH)) != 0)
    return {.refused = shown + ": others may write it (mode " + modeText(mode) +
                       "), and so pair a device of theirs: chmod 600 " + shown};
  auto text = readInputFile(file, MaxPairingsFileBytes, InputKind::RegularFile);
  if (!text)
    return {.refused = text.error()};
  auto devices = parsePairings(*text, shown);
  if (!devices)
    return {.refused = devices.error()};
  PairingsRead read{.devices = std::move(*devices)};
  if ((mode & (S_IRGRP | S_IROTH)) != 0)
    read.warning = shown + ": others may read it (mode " + modeText(mode) + "): chmod 600 " +
                   shown + " keeps it yours alone";
  return read;
}

Expected<void, std::string> writePairingsFile(const fs::path &file,
                                              std::span<const KeptDevice> devices,
                                              PairingsFolder folder) {
  const fs::path parent = file.parent_path();
  // A bare file name has an empty parent, the current folder, and needs none made.
  if (folder == PairingsFolder::Make && !parent.empty()) {
    std::error_code error;
    if (!fs::exists(parent, error)) {
      // Its error is not looked at: if an upper folder is still missing, mkdir fails and its errno
      // gives the reason. Only the last folder gets mode 0700 here, and EEXIST is accepted because
      // another process may have made it since the check.
      fs::create_directories(parent.parent_path(), error);
      if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST)
        return Unexpected(file.generic_string() + ": cannot make its folder " +
                          parent.generic_string() + ": " + std::strerror(errno));
    }
  }
  // Kept in a local because the span below only points into it.
  const std::string text = pairingsText(devices);
  return writeOutputFile(file,
                         std::span(reinterpret_cast<const uint8_t *>(text.data()), text.size()),
                         OutputKind::PrivateFile);
}

// An empty XDG_STATE_HOME is not absolute, so it falls through to HOME just as an unset one does;
// an empty HOME counts as unset.
Expected<fs::path, std::string> defaultPairingsFile(const char *xdgStateHome, const char *home) {
  // A relative XDG_STATE_HOME is to be ignored, as the XDG base directories say.
  if (xdgStateHome && fs::path(xdgStateHome).is_absolute())
    return fs::path(xdgStateHome) / "korvane" / "pairings";
  if (home && *home)
    return fs::path(home) / ".local" / "state" / "korvane" / "pairings";
  return Unexpected(std::string("neither XDG_STATE_HOME nor HOME is set"));
}

} // namespace korvane
