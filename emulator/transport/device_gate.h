// Who may ask what, when the preview listens beyond loopback: the gate
// every request passes before the Preview answers it.
//
//   DeviceGate gate(preview);
//   gate.listening({.address = "0.0.0.0", .port = 8018}, false);   // where it listens
//   auto passed = gate.admit(request);          // request.loopback: where it came in
//   if (!passed.device && passed.answer) send(*passed.answer);   // refused or answered here
//   std::cout << gate.pairingAddress();         // http://192.168.1.5:8018/pair?code=483920
//
// A request that reached the preview at a loopback address (127.0.0.1, ::1:
// this machine) is the owner's: it reaches everything, and the pairing
// requests besides:
//   GET  /api/pairing                  whether it listens beyond loopback, the pairing
//                                      address and code, its QR code (SVG), the devices
//   POST /api/pairing/forget {"device"}   forgets a device: refused at once, its
//                                      event streams closed
// A request that reached any other address of the preview is a device's:
//   GET  /pair?code=DIGITS             trades the current pairing code for a device
//                                      secret in a cookie (HttpOnly, SameSite=Strict),
//                                      and leads to /cockpit; without a code, a form
//                                      to type it in
// and with that cookie, and only with it, the cockpit: its page, the state,
// the frames and the event stream (GET), and presses on its controls
// (POST /api/click: left, right and wheel). Everything else (the workbench,
// layout edits, saving, controls, failures, scenarios, the module, FlightGear,
// the pairing list) stays with the owner: 403. Host and Origin are the
// Preview's to check, for devices as for the owner.
//
// With keepPairingsIn(file), the devices paired are kept in that file
// (pairing_file.h): those it holds are paired again at once, and it is
// written again whenever a device pairs, is forgotten, or was seen
// KeptSeenPrecision after the time kept for it, and when the server stops.
// A device it holds that paired DeviceCookieLifetime ago or longer is left
// out, and so out of the file.
// A file refused is never written over: its devices are lost for this run
// only, and pairings are kept in memory alone until it is mended.
#pragma once

#include "emulator/server/preview.h"
#include "emulator/transport/listen_address.h"
#include "emulator/transport/pairing.h"
#include "emulator/transport/pairing_file.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace korvane {

// The cookie that carries a device's secret, and how long it lasts from
// the pairing: a device paired longer ago holds it no more, and is not
// paired again from the pairings file.
constexpr std::string_view DeviceCookie = "korvane-device";
constexpr std::chrono::seconds DeviceCookieLifetime{365 * 24 * 3600};
// The event streams one device may hold open at once: its cockpit page
// holds one, a few tabs or a reload's overlap some more; the rest of the
// preview's streams stay for the other devices and this machine.
constexpr size_t MaxStreamsPerDevice = 4;

class DeviceGate {
public:
  explicit DeviceGate(Preview &preview) : preview_(preview) {}

  // Where the preview listens, its port the one it got, and whether over
  // TLS; the Preview's own names follow from it.
  void listening(ListenAddress listen, bool tls);

  struct Passed {
    std::optional<PreviewResponse> answer; // the gate's own answer; else the Preview's to give
    std::optional<uint64_t> device;        // the paired device asking; none for the owner
  };
  Passed admit(const PreviewRequest &request);

  // Whether a device is still paired: an open event stream asks between events.
  bool paired(uint64_t device) const { return pairing_.paired(device); }

  // Takes one of the device's MaxStreamsPerDevice event streams; whether
  // one was left. streamClosed gives it back.
  bool streamOpened(uint64_t device);
  void streamClosed(uint64_t device);

  // Where a device pairs, with the current code; empty on loopback alone.
  std::string pairingAddress();
  bool open() const { return !listen_.loopbackOnly(); }

  // Keeps the devices in `file` from now on, pairing again those it holds;
  // before the first request. A warning to tell of the file, if any; the
  // error: why it is refused, and so not kept.
  Expected<std::optional<std::string>, std::string> keepPairingsIn(std::filesystem::path file,
                                                                   PairingsFolder folder);
  size_t pairedCount() const { return pairing_.devices().size(); }
  // Writes the devices to their file when they changed since it was last
  // written; `Stopping` also when only their last sight moved.
  enum class Keep { Changed, Stopping };
  void keepPairings(Keep when = Keep::Changed);

private:
  PreviewResponse ownerRequest(const PreviewRequest &request);
  PreviewResponse pair(const PreviewRequest &request);
  std::string scheme() const { return tls_ ? "https" : "http"; }

  Preview &preview_;
  bool tls_ = false;
  ListenAddress listen_{.address = "127.0.0.1"};
  Pairing pairing_;
  struct PairingsKept {
    std::filesystem::path file;
    PairingsFolder folder;
  };
  std::optional<PairingsKept> kept_; // none: pairings in memory alone
  std::mutex keptMutex_;             // one write of the file at a time
  std::atomic<uint64_t> keptChanges_ = 0;
  std::string keptProblem_; // the last write's error, told once
  std::mutex streamsMutex_;
  std::map<uint64_t, size_t> streams_; // open event streams by device
};

} // namespace korvane
