// A device node (or its stand-in) opened without waiting: the file
// descriptor, what it is, and whether its name still gives it.
//
//   DeviceFile file;
//   if (auto problem = file.open("/dev/ttyACM0", O_RDWR | O_NOCTTY, "dialout")) ...
//   auto n = file.readSome(buffer);   // bytes, 0 for none now, or the problem
//   if (auto why = file.gone()) ...   // its path names nothing now, or another file
//
// A failed open says why in words a person acts on: a name that gives
// nothing is missing (waited for); a refusal names the group that may open
// the device (`input`, `dialout`, `audio`) or the udev rule of
// docs/inputs.md.
#pragma once

#include "emulator/inputs/device_reader.h"
#include "emulator/support/expected.h"

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace korvane {

class DeviceFile {
public:
  DeviceFile() = default;
  DeviceFile(const DeviceFile &) = delete;
  DeviceFile &operator=(const DeviceFile &) = delete;
  ~DeviceFile() { close(); }

  // Opens `path` with O_NONBLOCK | O_CLOEXEC added to `flags`; `group` is
  // the one a user joins to open such devices.
  std::optional<OpenProblem> open(const std::string &path, int flags, std::string_view group);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const struct stat &status() const { return status_; }
  bool isFifo() const { return S_ISFIFO(status_.st_mode); }
  bool isCharacterDevice() const { return S_ISCHR(status_.st_mode); }
  bool isTerminal() const { return terminal_; }

  // Reads into `buffer` what is there now: the bytes read (0 when none),
  // or the problem when the device is gone.
  Expected<size_t, std::string> readSome(std::span<uint8_t> buffer);
  // Why the path no longer gives the file opened; nothing while it does.
  std::optional<std::string> gone() const;

private:
  int fd_ = -1;
  std::string path_;
  struct stat status_ {};
  bool terminal_ = false;
};

} // namespace korvane
