// Stand-ins for the devices this machine may lack, as docs/inputs.md names
// them: a pseudo-terminal for a serial board (behind a link, as
// /dev/serial/by-id/ names a port), a FIFO of `struct input_event` records
// for an input-event device and a FIFO of raw MIDI bytes for a MIDI
// controller. Unplugging closes or removes them; plugging in makes them anew
// under the same name.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::test {

// A folder of its own for a test's device names, removed after it.
class DeviceFolder {
public:
  DeviceFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "korvane-inputs-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~DeviceFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

// A serial board: the master side of a pseudo-terminal whose slave the
// link `name` points to.
class FakeSerialBoard {
public:
  explicit FakeSerialBoard(std::string name) : name_(std::move(name)) { plugIn(); }
  ~FakeSerialBoard() { unplug(); }
  void plugIn() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    const std::string slave = ptsname(master_);
    const std::string link = name_ + ".new";
    ASSERT_EQ(symlink(slave.c_str(), link.c_str()), 0);
    ASSERT_EQ(rename(link.c_str(), name_.c_str()), 0);
  }
  void unplug() {
    if (master_ >= 0)
      close(master_);
    master_ = -1;
  }
  // Writes what it can now; the bytes written.
  size_t send(std::string_view bytes) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    return n > 0 ? static_cast<size_t>(n) : 0;
  }

private:
  std::string name_;
  int master_ = -1;
};

// A FIFO the reader opens; the writer is opened once the reader is there.
class FakeFifoDevice {
public:
  explicit FakeFifoDevice(std::string name) : name_(std::move(name)) { plugIn(); }
  ~FakeFifoDevice() { unplug(); }
  void plugIn() { ASSERT_EQ(mkfifo(name_.c_str(), 0600), 0); }
  void unplug() {
    if (writer_ >= 0)
      close(writer_);
    writer_ = -1;
    unlink(name_.c_str());
  }
  // Writes what it can now (the reader must have opened the FIFO).
  size_t send(std::string_view bytes) {
    if (writer_ < 0)
      writer_ = open(name_.c_str(), O_WRONLY | O_NONBLOCK);
    EXPECT_GE(writer_, 0) << "the reader has not opened " << name_;
    const ssize_t n = writer_ < 0 ? -1 : write(writer_, bytes.data(), bytes.size());
    return n > 0 ? static_cast<size_t>(n) : 0;
  }

private:
  std::string name_;
  int writer_ = -1;
};

// `struct input_event` records as the kernel writes them, times in
// microseconds on the reader's clock.
inline std::string eventRecord(int64_t micros, uint16_t type, uint16_t code, int32_t value) {
  input_event event{};
  event.input_event_sec = micros / 1000000;
  event.input_event_usec = micros % 1000000;
  event.type = type;
  event.code = code;
  event.value = value;
  std::string bytes(sizeof event, '\0');
  std::memcpy(bytes.data(), &event, sizeof event);
  return bytes + [&] {
    input_event sync{};
    sync.input_event_sec = event.input_event_sec;
    sync.input_event_usec = event.input_event_usec;
    std::string s(sizeof sync, '\0');
    std::memcpy(s.data(), &sync, sizeof sync);
    return s;
  }();
}

} // namespace korvane::test
