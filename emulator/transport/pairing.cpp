#include "emulator/transport/pairing.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace korvane {

namespace {

// Fills `out` from the kernel's generator. It blocks only before the
// generator is seeded at boot; without it there is no safe secret to give.
void randomBytes(uint8_t *out, size_t size) {
  for (size_t got = 0; got < size;) {
    const ssize_t n = ::getrandom(out + got, size - got, 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      std::abort(); // no randomness at all: never hand out a guessable secret
    got += static_cast<size_t>(n);
  }
}

// CodeDigits decimal digits, each equally likely.
std::string randomDigits() {
  std::string digits;
  while (digits.size() < CodeDigits) {
    uint8_t byte = 0;
    randomBytes(&byte, 1);
    if (byte < 250) // 250 = 25 * 10: the bytes above would favour 0 to 5
      digits.push_back(static_cast<char>('0' + byte % 10));
  }
  return digits;
}

// What of a User-Agent is kept: printable ASCII, at most MaxDeviceNameChars.
std::string deviceName(std::string_view name) {
  std::string kept;
  for (const char c : name) {
    if (kept.size() == MaxDeviceNameChars)
      break;
    kept.push_back(c >= 0x20 && c < 0x7f ? c : '?');
  }
  return kept.empty() ? "a browser" : kept;
}

} // namespace

std::string randomHex(size_t size) {
  std::vector<uint8_t> bytes(size);
  randomBytes(bytes.data(), size);
  constexpr std::string_view digits = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * size);
  for (const uint8_t byte : bytes) {
    hex.push_back(digits[byte >> 4]);
    hex.push_back(digits[byte & 15]);
  }
  return hex;
}

bool sameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  unsigned char differ = 0;
  for (size_t i = 0; i < a.size(); ++i)
    differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  // Through a volatile, so that the compiler keeps the loop whole.
  volatile unsigned char result = differ;
  return result == 0;
}

void Pairing::freshCode(PairingClock::time_point now) {
  code_ = PairingCode{randomDigits(), now + CodeLifetime};
}

PairingCode Pairing::code(PairingClock::time_point now) {
  std::lock_guard lock(mutex_);
  if (!code_ || now >= code_->expires)
    freshCode(now);
  return *code_;
}

Expected<PairedDevice, PairingRefusal> Pairing::redeem(std::string_view code, std::string_view name,
                                                       std::string_view address,
                                                       PairingClock::time_point now) {
  std::lock_guard lock(mutex_);
  std::erase_if(wrong_, [&](PairingClock::time_point at) { return now - at >= WrongCodeWindow; });
  if (wrong_.size() >= MaxWrongCodes)
    return Unexpected(PairingRefusal{429, "too many wrong pairing codes: wait a minute and try "
                                          "the code again"});
  const bool right = code_ && now < code_->expires && sameSecret(code, code_->digits);
  if (!right) {
    wrong_.push_back(now);
    return Unexpected(PairingRefusal{403, "the pairing code is wrong, used or expired: read the "
                                          "current one off korvane-panel's loopback page"});
  }
  if (devices_.size() >= MaxDevices)
    return Unexpected(PairingRefusal{409, "already " + std::to_string(MaxDevices) +
                                              " devices are paired: forget one on the loopback "
                                              "page first"});
  code_.reset(); // one pairing per code
  PairedDevice device{.id = nextId_++,
                      .name = deviceName(name),
                      .address = std::string(address.substr(0, 64)),
                      .secret = randomHex(SecretBytes),
                      .paired = std::chrono::system_clock::now(),
                      .lastSeen = now};
  devices_.push_back(device);
  return device;
}

std::optional<uint64_t> Pairing::deviceOf(std::string_view secret, PairingClock::time_point now) {
  std::lock_guard lock(mutex_);
  PairedDevice *found = nullptr;
  for (PairedDevice &device : devices_) // every one compared, found or not
    if (sameSecret(secret, device.secret))
      found = &device;
  if (!found)
    return std::nullopt;
  found->lastSeen = now;
  return found->id;
}

bool Pairing::paired(uint64_t id) const {
  std::lock_guard lock(mutex_);
  return std::ranges::any_of(devices_, [&](const PairedDevice &d) { return d.id == id; });
}

bool Pairing::forget(uint64_t id) {
  std::lock_guard lock(mutex_);
  return std::erase_if(devices_, [&](const PairedDevice &d) { return d.id == id; }) > 0;
}

std::vector<PairedDevice> Pairing::devices() const {
  std::lock_guard lock(mutex_);
  std::vector<PairedDevice> listed = devices_;
  for (PairedDevice &device : listed)
    device.secret.clear();
  return listed;
}

} // namespace korvane
