#include "emulator/transport/device_gate.h"

#include "emulator/server/json.h"
#include "emulator/server/preview_answers.h"
#include "emulator/transport/qr_code.h"

#include <algorithm>
#include <array>
#include <iostream>

namespace korvane {

namespace {

// What a paired device may ask for: the cockpit page and what it shows,
// and presses on its controls.
constexpr std::array DeviceFiles = {std::string_view("/cockpit"), std::string_view("/cockpit.js"),
                                    std::string_view("/knob_gestures.js"),
                                    std::string_view("/cockpit.css"),
                                    std::string_view("/favicon.svg")};

bool deviceMayAsk(const PreviewRequest &request) {
  const bool isGet = request.method == "GET" || request.method == "HEAD";
  if (isGet)
    return request.path == "/api/state" || request.path == "/api/events" ||
           request.path == "/api/spots" || request.path.starts_with("/api/window/") ||
           std::ranges::find(DeviceFiles, request.path) != DeviceFiles.end();
  return request.method == "POST" && request.path == "/api/click";
}

// A cookie's value in a Cookie header ("a=1; korvane-device=ab12"); empty
// when it is not there.
std::string_view cookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const size_t end = header.find(';');
    std::string_view pair = header.substr(0, end);
    while (!pair.empty() && pair.front() == ' ')
      pair.remove_prefix(1);
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=')
      return pair.substr(name.size() + 1);
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
  }
  return {};
}

std::string htmlEscaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '&':
      out += "&amp;";
      break;
    case '"':
      out += "&quot;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

// A small page of its own for a person at a device: the pairing form, or
// why the device is refused.
PreviewResponse devicePage(int status, std::string_view message, bool form) {
  std::string body =
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>Korvane: pair this device</title><style>body{background:#111;color:#ddd;"
      "font:18px system-ui,sans-serif;margin:2em;max-width:32em}input,button{font:inherit;"
      "padding:.4em}input{width:7em;letter-spacing:.2em}</style></head><body><h1>Korvane "
      "cockpit</h1><p id=\"message\">" +
      htmlEscaped(message) + "</p>";
  if (form)
    body += "<form action=\"/pair\" method=\"get\"><label>Pairing code <input name=\"code\" "
            "inputmode=\"numeric\" autocomplete=\"one-time-code\" maxlength=\"12\" "
            "autofocus></label> <button>Pair</button></form>";
  body += "</body></html>";
  return {.status = status, .contentType = "text/html; charset=utf-8", .body = std::move(body)};
}

PreviewResponse refusedDevice(const PreviewRequest &request, int status, std::string_view text) {
  if (request.path.starts_with("/api/"))
    return failure(status, text);
  return devicePage(status, text, false);
}

} // namespace

void DeviceGate::listening(ListenAddress listen, bool tls) {
  listen_ = std::move(listen);
  tls_ = tls;
  preview_.listening(listen_.address, listen_.port,
                     listen_.loopbackOnly() ? std::vector<std::string>{} : ownNames(listen_));
}

std::string DeviceGate::pairingAddress() {
  if (!open())
    return {};
  return scheme() + "://" + pairingHost(listen_) + ":" + std::to_string(listen_.port) +
         "/pair?code=" + pairing_.code(PairingClock::now()).digits;
}

DeviceGate::Passed DeviceGate::admit(const PreviewRequest &request) {
  if (request.loopback) {
    if (request.path == "/api/pairing" || request.path.starts_with("/api/pairing/"))
      return {.answer = ownerRequest(request)};
    return {};
  }
  if (request.path == "/pair") {
    Passed passed{.answer = pair(request)};
    keepPairings();
    return passed;
  }
  const auto device = pairing_.deviceOf(cookieValue(request.cookie, DeviceCookie), request.peer,
                                        PairingClock::now());
  keepPairings();
  if (!device)
    return {.answer = refusedDevice(request, 403,
                                    "This device is not paired with korvane-panel: open the "
                                    "pairing address it shows, or scan its QR code.")};
  if (request.path == "/" && request.method == "GET")
    return {.answer =
                PreviewResponse{.status = 303, .body = "{}", .headers = {{"Location", "/cockpit"}}},
            .device = device};
  if (!deviceMayAsk(request))
    return {.answer = refusedDevice(request, 403,
                                    "a paired device may look at the cockpit and press its "
                                    "controls only: the workbench, layout edits, saving, "
                                    "failures, scenarios and the pairing list stay with the "
                                    "machine that runs korvane-panel"),
            .device = device};
  return {.device = device};
}

PreviewResponse DeviceGate::pair(const PreviewRequest &request) {
  // The same checks as every request's: a rebound name or another site's
  // page cannot pair, even with the code.
  if (auto refused = preview_.refusal(request))
    return *refused;
  if (request.method != "GET")
    return failure(405, "pairing answers GET");
  const auto code = request.query.find("code");
  if (code == request.query.end())
    return devicePage(200, "Type the pairing code that korvane-panel shows.", true);
  auto device = pairing_.redeem(code->second, request.userAgent, request.peer, PairingClock::now());
  if (!device)
    return devicePage(device.error().status, device.error().text, true);
  std::string cookie = std::string(DeviceCookie) + "=" + device->secret +
                       "; Path=/; Max-Age=" + std::to_string(DeviceCookieLifetime.count()) +
                       "; HttpOnly; SameSite=Strict";
  if (tls_)
    cookie += "; Secure";
  return {.status = 303,
          .body = "{}",
          .headers = {{"Set-Cookie", std::move(cookie)}, {"Location", "/cockpit"}}};
}

PreviewResponse DeviceGate::ownerRequest(const PreviewRequest &request) {
  if (auto refused = preview_.refusal(request))
    return *refused;
  if (request.path == "/api/pairing" && (request.method == "GET" || request.method == "HEAD")) {
    JsonWriter json;
    json.beginObject().field("open", open());
    if (open()) {
      const auto now = PairingClock::now();
      const PairingCode code = pairing_.code(now);
      const std::string address = pairingAddress();
      json.field("address", address)
          .field("code", code.digits)
          .field("expiresIn",
                 std::chrono::duration_cast<std::chrono::seconds>(code.expires - now).count());
      if (auto qr = QrCode::encode(address))
        json.field("qr", qr->svg());
      json.key("devices").beginArray();
      for (const PairedDevice &device : pairing_.devices())
        json.beginObject()
            .field("id", device.id)
            .field("name", device.name)
            .field("address", device.address)
            .field("pairedAt", std::chrono::duration_cast<std::chrono::seconds>(
                                   device.paired.time_since_epoch())
                                   .count())
            .field("seenAgo",
                   std::chrono::duration_cast<std::chrono::seconds>(now - device.lastSeen).count())
            .endObject();
      json.endArray();
    }
    json.endObject();
    return {.body = json.text()};
  }
  if (request.path == "/api/pairing/forget" && request.method == "POST") {
    auto body = parseJson(request.body);
    if (!body || body->kind != JsonValue::Kind::Object)
      return failure(400, "the body must be a JSON object such as {\"device\": 1}");
    auto id = integer(*body, "device", 1, INT64_MAX);
    if (!id)
      return id.error();
    if (!pairing_.forget(static_cast<uint64_t>(*id)))
      return failure(404, "no paired device " + std::to_string(*id));
    keepPairings();
    return ok();
  }
  if (request.path == "/api/pairing" || request.path == "/api/pairing/forget")
    return failure(405, "/api/pairing answers GET, /api/pairing/forget POST");
  return failure(404, "no such API path");
}

Expected<std::optional<std::string>, std::string>
DeviceGate::keepPairingsIn(std::filesystem::path file, PairingsFolder folder) {
  PairingsRead read = readPairingsFile(file);
  if (read.refused)
    return Unexpected(*read.refused + "; no device is paired from it this time, and it is left "
                                      "as it is (mend or remove it to keep pairings again)");
  const auto wallNow = std::chrono::system_clock::now();
  const size_t expired = std::erase_if(read.devices, [&](const KeptDevice &device) {
    return wallNow - device.paired >= DeviceCookieLifetime; // its cookie is gone
  });
  pairing_.restore(read.devices, PairingClock::now(), wallNow);
  // The file holds devices no more paired: written again at the first chance.
  keptChanges_ = expired > 0 ? UINT64_MAX : pairing_.changes();
  kept_ = PairingsKept{std::move(file), folder};
  return read.warning;
}

void DeviceGate::keepPairings(Keep when) {
  if (!kept_ || (when == Keep::Changed && pairing_.changes() == keptChanges_))
    return;
  std::lock_guard lock(keptMutex_);
  const KeptDevices devices = pairing_.kept(PairingClock::now(), std::chrono::system_clock::now());
  if (devices.changes == keptChanges_ && (when == Keep::Changed || devices.devices.empty()))
    return; // written meanwhile, or nothing to tell
  // Counted as kept even when the write fails, so that a full disk is not
  // tried again at every request: the next change, or the stop, tries.
  keptChanges_ = devices.changes;
  if (auto written = writePairingsFile(kept_->file, devices.devices, kept_->folder); !written) {
    // Kept in memory still; told once, not at every request.
    if (written.error() != keptProblem_)
      std::cerr << "korvane-panel: the paired devices are not kept: " << written.error()
                << std::endl;
    keptProblem_ = written.error();
    return;
  }
  keptProblem_.clear();
}

bool DeviceGate::streamOpened(uint64_t device) {
  std::lock_guard lock(streamsMutex_);
  size_t &open = streams_[device];
  if (open >= MaxStreamsPerDevice)
    return false;
  ++open;
  return true;
}

void DeviceGate::streamClosed(uint64_t device) {
  std::lock_guard lock(streamsMutex_);
  if (const auto it = streams_.find(device); it != streams_.end() && --it->second == 0)
    streams_.erase(it);
}

} // namespace korvane
