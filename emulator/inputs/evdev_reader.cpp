// An input-event device (/dev/input/event*, or better its stable
// /dev/input/by-id/ or by-path/ name), as the kernel's rotary-encoder and
// gpio-keys drivers give a Raspberry Pi's knobs and buttons: EV_REL
// detents and EV_KEY presses, read through libevdev, which also brings the
// device back in step after the kernel dropped events (SYN_DROPPED).
//
// libevdev needs a real event node; a FIFO (the stand-in of docs/inputs.md)
// carries the same `struct input_event` records and is read record by
// record here. Times are the records' own on CLOCK_MONOTONIC (libevdev is
// set to it), so that bounce is judged by when a contact moved, not by when
// the cycle read it.
#include "emulator/inputs/device_file.h"

#include <libevdev/libevdev.h>
#include <linux/input.h>

#include <fcntl.h>

#include <algorithm>
#include <cstring>

namespace korvane {
namespace {

class EvdevReader final : public DeviceReader {
public:
  explicit EvdevReader(const DeviceMapping &device) : path_(device.path) {}
  ~EvdevReader() override { close(); }

  std::optional<OpenProblem> open() override {
    close();
    if (auto problem = file_.open(path_, O_RDONLY, "input"))
      return problem;
    if (file_.isCharacterDevice()) {
      const int rc = libevdev_new_from_fd(file_.fd(), &device_);
      if (rc < 0) {
        file_.close();
        return OpenProblem{false, std::string("not an input-event device: ") + std::strerror(-rc)};
      }
      libevdev_set_clock_id(device_, CLOCK_MONOTONIC);
    }
    return std::nullopt;
  }

  std::optional<std::string> read(std::vector<RawInput> &out, InputClock::time_point now) override {
    return device_ ? readDevice(out, now) : readRecords(out, now);
  }

  void close() override {
    if (device_)
      libevdev_free(device_);
    device_ = nullptr;
    file_.close();
    partial_ = 0;
  }
  std::optional<std::string> gone() const override { return file_.gone(); }
  std::string what() const override {
    if (!device_)
      return "FIFO stand-in of input_event records";
    const char *name = libevdev_get_name(device_);
    return std::string("input-event device '") + printableText(name ? name : "", 60) + "'";
  }

private:
  void take(const input_event &event, std::vector<RawInput> &out, InputClock::time_point now) {
    if (event.type != EV_REL && event.type != EV_KEY)
      return; // EV_SYN and what no control maps
    // The record's time, kept within what has been read and now.
    const auto time = InputClock::time_point(std::chrono::duration_cast<InputClock::duration>(
        std::chrono::seconds(event.input_event_sec) +
        std::chrono::microseconds(event.input_event_usec)));
    last_ = std::clamp(time, last_, std::max(last_, now));
    out.push_back({controlCode(event.type, event.code), 0, event.value, last_});
  }

  std::optional<std::string> readDevice(std::vector<RawInput> &out, InputClock::time_point now) {
    input_event event{};
    for (size_t n = 0; n < MaxReadBytes / sizeof event; ++n) {
      const int rc = libevdev_next_event(device_, LIBEVDEV_READ_FLAG_NORMAL, &event);
      if (rc == -EAGAIN)
        return std::nullopt;
      if (rc == LIBEVDEV_READ_STATUS_SYNC) {
        // The kernel dropped events: what is lost is lost (detents cannot
        // be told again); the keys come back to their present state.
        refuse("the kernel dropped events (SYN_DROPPED)");
        while (libevdev_next_event(device_, LIBEVDEV_READ_FLAG_SYNC, &event) ==
               LIBEVDEV_READ_STATUS_SYNC)
          if (event.type == EV_KEY)
            take(event, out, now);
        continue;
      }
      if (rc < 0)
        return std::string(std::strerror(-rc));
      take(event, out, now);
    }
    return std::nullopt;
  }

  std::optional<std::string> readRecords(std::vector<RawInput> &out, InputClock::time_point now) {
    uint8_t buffer[MaxReadBytes - MaxReadBytes % sizeof(input_event)];
    std::memcpy(buffer, pending_, partial_);
    const auto n = file_.readSome(std::span(buffer).subspan(partial_));
    if (!n)
      return n.error();
    const size_t total = partial_ + *n;
    size_t at = 0;
    for (; at + sizeof(input_event) <= total; at += sizeof(input_event)) {
      input_event event{};
      std::memcpy(&event, buffer + at, sizeof event);
      if (event.type == EV_KEY && (event.value < 0 || event.value > 2))
        refuse("EV_KEY value " + std::to_string(event.value));
      else
        take(event, out, now);
    }
    partial_ = total - at; // a record cut short waits for its rest
    std::memcpy(pending_, buffer + at, partial_);
    return std::nullopt;
  }

  DeviceFile file_;
  std::string path_;
  libevdev *device_ = nullptr;
  uint8_t pending_[sizeof(input_event)]{};
  size_t partial_ = 0;
  InputClock::time_point last_{};
};

} // namespace

std::unique_ptr<DeviceReader> makeEvdevReader(const DeviceMapping &device) {
  return std::make_unique<EvdevReader>(device);
}

} // namespace korvane
