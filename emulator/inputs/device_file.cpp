#include "emulator/inputs/device_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvane {

std::optional<OpenProblem> DeviceFile::open(const std::string &path, int flags,
                                            std::string_view group) {
  close();
  path_ = path;
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENODEV || error == ENXIO || error == ENOTDIR)
      return OpenProblem{true, "not there"};
    if (error == EACCES || error == EPERM)
      return OpenProblem{false, "permission denied: join the group '" + std::string(group) +
                                    "' (sudo usermod -aG " + std::string(group) +
                                    " $USER, then log in again) or install the udev rule of "
                                    "docs/inputs.md"};
    return OpenProblem{false, std::strerror(error)};
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !(S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode))) {
    ::close(fd);
    return OpenProblem{false, "is neither a device nor a FIFO"};
  }
  fd_ = fd;
  status_ = status;
  terminal_ = isatty(fd) == 1; // asked now: a terminal hung up answers no more
  return std::nullopt;
}

void DeviceFile::close() {
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
}

Expected<size_t, std::string> DeviceFile::readSome(std::span<uint8_t> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    // 0 from a terminal is its hang-up (a serial port unplugged, a
    // pseudo-terminal's other side closed); from a FIFO, no writer now.
    if (n == 0 && terminal_)
      return Unexpected(std::string("hung up"));
    if (n >= 0)
      return static_cast<size_t>(n);
    if (errno == EINTR)
      continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK)
      return size_t{0};
    return Unexpected(std::string(std::strerror(errno)));
  }
}

std::optional<std::string> DeviceFile::gone() const {
  struct stat now {};
  if (stat(path_.c_str(), &now) != 0)
    return "its path names nothing now";
  if (now.st_dev != status_.st_dev || now.st_ino != status_.st_ino ||
      now.st_rdev != status_.st_rdev)
    return "its path names another device now";
  return std::nullopt;
}

} // namespace korvane
