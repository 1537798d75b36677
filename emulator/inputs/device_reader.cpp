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

std::string printable(std::string_view text, size_t limit) {
  std::string out;
  for (const char c : text.substr(0, limit)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f)
      out += c;
    else {
      static constexpr char Hex[] = "0123456789abcdef";
      out += "\\x";
      out += Hex[byte >> 4];
      out += Hex[byte & 0xF];
    }
  }
  if (text.size() > limit)
    out += "...";
  return out;
}

} // namespace korvane
