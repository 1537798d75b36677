// Devices paired with a preview that listens beyond loopback: the one-time
// pairing code a person reads off the terminal or the loopback page, the
// secret each paired device then carries in a cookie, and the list of them
// that the loopback page shows and forgets from.
//
//   Pairing pairing;
//   PairingCode code = pairing.code(now);            // "483920", until code.expires
//   auto device = pairing.redeem("483920", "Pixel 7", "192.168.1.20", now);
//   if (device) setCookie(device->secret);           // 256 random bits, hex
//   auto id = pairing.deviceOf(cookieSecret, "192.168.1.20", now);   // which device, if any
//   pairing.forget(*id);                             // refused from now on
//
// A device's secret leaves only in redeem's answer: the pairing keeps its
// SHA-256 alone, and so does what it gives to be kept across restarts
// (kept(), restore(): pairing_file.h). changes() counts what changed of
// that: a device paired or forgotten, or seen again KeptSeenPrecision
// after the time last kept.
//
// A code is good for one pairing and for CodeLifetime; asking for the code
// after it was used or expired gives a fresh one. Wrong codes are counted:
// after MaxWrongCodes of them within WrongCodeWindow every code is refused
// (even the right one) until the window has passed, so that guessing six
// digits takes years. Secrets are compared in constant time, against every
// device in turn, so that an answer's time says nothing of any of them.
//
// Thread-safe: the connections of many devices ask at once.
#pragma once

#include "emulator/support/expected.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

using PairingClock = std::chrono::steady_clock;

// How long a pairing code can be used.
constexpr std::chrono::minutes CodeLifetime{10};
// The digits of a pairing code: short enough to type on a tablet.
constexpr size_t CodeDigits = 6;
// Wrong codes taken within WrongCodeWindow before every code is refused
// for the rest of it: at most 10 guesses a minute.
constexpr size_t MaxWrongCodes = 10;
constexpr std::chrono::seconds WrongCodeWindow{60};
// The bytes of a device's secret (hex in its cookie): 256 bits.
constexpr size_t SecretBytes = 32;
// The most devices paired at once; one more is refused until one is forgotten.
constexpr size_t MaxDevices = 32;
// The most characters of a device's name (its browser's User-Agent) kept.
constexpr size_t MaxDeviceNameChars = 120;
// How far a device's last sight may run ahead of the time kept for it
// before it counts as a change to keep: a device in use would otherwise
// have its file written at every request.
constexpr std::chrono::minutes KeptSeenPrecision{5};

struct PairingCode {
  std::string digits;
  PairingClock::time_point expires;
};

struct PairedDevice {
  uint64_t id = 0;
  std::string name;    // the browser's User-Agent, printable ASCII only
  std::string address; // where it was last seen from; empty until seen since a restart
  std::string secret;  // hex, as its cookie carries it: in redeem's answer only
  std::chrono::system_clock::time_point paired;
  PairingClock::time_point lastSeen;
};

// A paired device as it is kept across restarts.
struct KeptDevice {
  std::string secretHash; // secretHash() of its secret
  std::string name;
  std::chrono::system_clock::time_point paired, lastSeen;
};

struct KeptDevices {
  uint64_t changes = 0; // changes() when they were taken
  std::vector<KeptDevice> devices;
};

struct PairingRefusal {
  int status; // 403 a wrong or used code, 429 too many wrong codes, 409 too many devices
  std::string text;
};

class Pairing {
public:
  // The code to show now: the current one, or a fresh one when it was used
  // or has expired.
  PairingCode code(PairingClock::time_point now);

  // Trades the code for a new device and its secret.
  Expected<PairedDevice, PairingRefusal> redeem(std::string_view code, std::string_view name,
                                                std::string_view address,
                                                PairingClock::time_point now);

  // The device whose secret this is, noted as seen now from `address`.
  std::optional<uint64_t> deviceOf(std::string_view secret, std::string_view address,
                                   PairingClock::time_point now);
  // Whether the device is still paired (an open event stream asks).
  bool paired(uint64_t id) const;
  // Forgets a device; whether it was paired.
  bool forget(uint64_t id);
  // The paired devices, in the order they paired; their secrets left out.
  std::vector<PairedDevice> devices() const;

  // What to keep of the devices, their times on the wall clock (`wallNow`
  // is the wall clock's time at `now`).
  KeptDevices kept(PairingClock::time_point now,
                   std::chrono::system_clock::time_point wallNow) const;
  // Pairs the kept devices again, in their order, in place of any paired;
  // at most MaxDevices of them.
  void restore(std::span<const KeptDevice> devices, PairingClock::time_point now,
               std::chrono::system_clock::time_point wallNow);
  uint64_t changes() const { return changes_; }

private:
  struct Device {
    PairedDevice shown; // its secret empty
    std::string secretHash;
    PairingClock::time_point keptSeen; // lastSeen when it last counted as a change
  };
  void freshCode(PairingClock::time_point now);

  mutable std::mutex mutex_;
  std::optional<PairingCode> code_;             // none once used
  std::vector<PairingClock::time_point> wrong_; // within the window
  std::vector<Device> devices_;
  uint64_t nextId_ = 1;
  std::atomic<uint64_t> changes_ = 0;
};

// `size` random bytes from the kernel's generator, as lower-case hex.
std::string randomHex(size_t size);
// Whether two texts are the same, in a time that depends on their lengths only.
bool sameSecret(std::string_view a, std::string_view b);
// The SHA-256 of a secret, as 64 lower-case hex digits.
std::string secretHash(std::string_view secret);

} // namespace korvane
