#include "emulator/inputs/device_reader.h"

namespace korvane {

// Each kind's reader (evdev_reader.cpp, midi_reader.cpp, serial_reader.cpp).
std::unique_ptr<DeviceReader> makeEvdevReader(const DeviceMapping &device);
std::unique_ptr<DeviceReader> makeMidiReader(const DeviceMapping &device);
std::unique_ptr<DeviceReader> makeSerialReader(const DeviceMapping &device);

std::unique_ptr<DeviceReader> makeReader(const DeviceMapping &device) {
  switch (device.kind) {
  case DeviceKind::InputEvent:
    return makeEvdevReader(device);
  case DeviceKind::Midi:
    return makeMidiReader(device);
  case DeviceKind::Serial:
    return makeSerialReader(device);
  }
  return nullptr;
}

void DeviceReader::refuse(std::string what) {
  constexpr size_t Kept = 5; // a call's worth for the log
  ++refused_;
  if (refusals_.size() < Kept)
    refusals_.push_back(std::move(what));
}

} // namespace korvane
