#include "emulator/transport/pairing.h"

#include <openssl/evp.h>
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

// The most characters of a device's address kept.
constexpr size_t MaxAddressChars = 64;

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

std::string hexOf(std::span<const uint8_t> bytes) {
  constexpr std::string_view digits = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (const uint8_t byte : bytes) {
    hex.push_back(digits[byte >> 4]);
    hex.push_back(digits[byte & 15]);
  }
  return hex;
}

// A time of one clock on the other, `now` and `otherNow` being the same
// moment on each; the difference held to a century, so that no kept time,
// however far off, overflows either clock.
template <class To, class From>
typename To::time_point onClock(typename From::time_point at, typename From::time_point now,
                                typename To::time_point otherNow) {
  constexpr auto Century = std::chrono::hours(24 * 365 * 100);
  const auto ago = std::chrono::duration_cast<std::chrono::seconds>(now - at);
  return otherNow - std::clamp<std::chrono::seconds>(ago, -Century, Century);
}

} // namespace

std::string randomHex(size_t size) {
  std::vector<uint8_t> bytes(size);
  randomBytes(bytes.data(), size);
  return hexOf(bytes);
}

std::string secretHash(std::string_view secret) {
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (EVP_Digest(secret.data(), secret.size(), digest, &size, EVP_sha256(), nullptr) != 1)
    std::abort(); // SHA-256 is OpenSSL's own: without it no secret can be checked
  return hexOf(std::span(digest, size));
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
                      .address = std::string(address.substr(0, MaxAddressChars)),
                      .paired = std::chrono::system_clock::now(),
                      .lastSeen = now};
  const std::string secret = randomHex(SecretBytes);
  devices_.push_back({.shown = device, .secretHash = secretHash(secret), .keptSeen = now});
  ++changes_;
  device.secret = secret;
  return device;
}

std::optional<uint64_t> Pairing::deviceOf(std::string_view secret, std::string_view address,
                                          PairingClock::time_point now) {
  const std::string hash = secretHash(secret);
  std::lock_guard lock(mutex_);
  Device *found = nullptr;
  for (Device &device : devices_) // every one compared, found or not
    if (sameSecret(hash, device.secretHash))
      found = &device;
  if (!found)
    return std::nullopt;
  found->shown.lastSeen = now;
  address = address.substr(0, MaxAddressChars);
  if (found->shown.address != address)
    found->shown.address = address;
  if (now - found->keptSeen >= KeptSeenPrecision) {
    found->keptSeen = now;
    ++changes_;
  }
  return found->shown.id;
}

bool Pairing::paired(uint64_t id) const {
  std::lock_guard lock(mutex_);
  return std::ranges::any_of(devices_, [&](const Device &d) { return d.shown.id == id; });
}

bool Pairing::forget(uint64_t id) {
  std::lock_guard lock(mutex_);
  if (std::erase_if(devices_, [&](const Device &d) { return d.shown.id == id; }) == 0)
    return false;
  ++changes_;
  return true;
}

std::vector<PairedDevice> Pairing::devices() const {
  std::lock_guard lock(mutex_);
  std::vector<PairedDevice> listed;
  for (const Device &device : devices_)
    listed.push_back(device.shown);
  return listed;
}

KeptDevices Pairing::kept(PairingClock::time_point now,
                          std::chrono::system_clock::time_point wallNow) const {
  std::lock_guard lock(mutex_);
  KeptDevices kept{.changes = changes_};
  for (const Device &device : devices_)
    kept.devices.push_back({.secretHash = device.secretHash,
                            .name = device.shown.name,
                            .paired = device.shown.paired,
                            .lastSeen = onClock<std::chrono::system_clock, PairingClock>(
                                device.shown.lastSeen, now, wallNow)});
  return kept;
}

void Pairing::restore(std::span<const KeptDevice> devices, PairingClock::time_point now,
                      std::chrono::system_clock::time_point wallNow) {
  std::lock_guard lock(mutex_);
  devices_.clear();
  for (const KeptDevice &device : devices.first(std::min(devices.size(), MaxDevices))) {
    // A time to come (a clock set back since) is taken as now.
    const auto seen = std::min(
        now, onClock<PairingClock, std::chrono::system_clock>(device.lastSeen, wallNow, now));
    devices_.push_back({.shown = {.id = nextId_++,
                                  .name = deviceName(device.name),
                                  .paired = device.paired,
                                  .lastSeen = seen},
                        .secretHash = device.secretHash,
                        .keptSeen = seen});
  }
}

} // namespace korvane
