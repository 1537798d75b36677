// A stand-in for FlightGear's property listener on loopback, for the
// bridge's tests: it answers the WebSocket handshake, sends each property
// asked for with addListener once it has a value and each time it changes,
// answers get with the value, keeps the commands it receives and sends
// what a test pushes. A hostile one floods the bridge with frames, or
// stops reading what the bridge sends. It never waits on the bridge: what
// the connection does not take yet waits in the fake.
//
//   FakeFlightGear fg;
//   fg.set("/instrumentation/comm/frequencies/selected-mhz", "118.3");
//   auto bridge = FlightGearBridge::create("127.0.0.1:" + std::to_string(fg.port()));
//   ... (*bridge)->poll(now); (*bridge)->exchange(host, now) ...
//   fg.commands();     // {"command":"set",...} texts received
#pragma once

#include "emulator/flightgear/websocket_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace korvane {

class FakeFlightGear {
public:
  // FlightGear always has its version, which the bridge reads last of
  // all; its flight has loaded.
  explicit FakeFlightGear(uint16_t port = 0) {
    values_["/sim/version/flightgear"] = "\"2020.3.19\"";
    values_["/sim/fdm-initialized"] = "true";
    listen(port);
  }
  ~FakeFlightGear() { stop(); }

  uint16_t port() const { return port_; }
  // A property's value as JSON ("118.3", "true", "\"c172p\""), pushed when
  // listened to, at once if it is already.
  void set(const std::string &path, const std::string &json) {
    std::lock_guard lock(mutex_);
    values_[path] = json;
    if (listened_.count(path) && listened_[path])
      queued_ += frame(R"({"path":")" + path + R"(","value":)" + json + "}");
  }
  // The property gone, as from an aircraft that lacks it: reads get no answer.
  void erase(const std::string &path) {
    std::lock_guard lock(mutex_);
    values_.erase(path);
  }
  // Bytes sent as they are (a frame of any kind, or garbage).
  void sendRaw(const std::string &bytes) {
    std::lock_guard lock(mutex_);
    queued_ += bytes;
  }
  static std::string frame(const std::string &text, uint8_t first = 0x81) {
    std::string out(1, static_cast<char>(first));
    if (text.size() < 126)
      out += static_cast<char>(text.size());
    else if (text.size() <= 0xFFFF) {
      out += static_cast<char>(126);
      out += static_cast<char>(text.size() >> 8);
      out += static_cast<char>(text.size() & 0xFF);
    } else {
      out += static_cast<char>(127);
      for (int shift = 56; shift >= 0; shift -= 8)
        out += static_cast<char>(uint64_t{text.size()} >> shift);
    }
    return out + text;
  }
  std::vector<std::string> commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  // Listeners added from now on get no values pushed, only answers to get
  // (as FlightGear loses changes between its pushes).
  void stopPushing() {
    std::lock_guard lock(mutex_);
    pushes_ = false;
  }
  // Keeps the connection but answers nothing more, as a FlightGear that hangs.
  void silence(bool silent) { silent_ = silent; }
  // From now on keeps what it sends topped up with copies of `frames`
  // (whole frames), as fast as the connection takes them; what else it
  // sends goes between two copies. Empty: no more.
  void flood(const std::string &frames) {
    std::lock_guard lock(mutex_);
    flood_ = frames;
  }
  // Reads nothing more of what the bridge sends (the handshake excepted),
  // or reads again.
  void deafen(bool deaf = true) { deaf_ = deaf; }
  // The payloads of the pongs received.
  std::vector<std::string> pongs() const {
    std::lock_guard lock(mutex_);
    return pongs_;
  }
  void stop() {
    running_ = false;
    if (thread_.joinable())
      thread_.join();
    if (listener_ >= 0)
      ::close(listener_);
    listener_ = -1;
  }

private:
  void listen(uint16_t port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(listener_, 4);
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size);
    port_ = ntohs(address.sin_port);
    running_ = true;
    thread_ = std::thread([this] { serve(); });
  }

  void serve() {
    int client = -1;
    std::string in, out; // out: whole frames not yet taken by the connection
    bool open = false;
    while (running_) {
      const bool reads = !(open && deaf_);
      pollfd fds[2] = {
          {listener_, POLLIN, 0},
          {client, static_cast<short>((reads ? POLLIN : 0) | (out.empty() ? 0 : POLLOUT)), 0}};
      ::poll(fds, client >= 0 ? 2 : 1, 5);
      if (fds[0].revents & POLLIN) {
        if (client >= 0)
          ::close(client);
        client = ::accept(listener_, nullptr, nullptr);
        in.clear();
        out.clear();
        open = false;
        std::lock_guard lock(mutex_);
        listened_.clear();
        queued_.clear();
      }
      if (client < 0)
        continue;
      if (reads && (fds[1].revents & POLLIN)) {
        char buffer[65536];
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) {
          ::close(client);
          client = -1;
          continue;
        }
        in.append(buffer, static_cast<size_t>(n));
      }
      if (!open) {
        const size_t end = in.find("\r\n\r\n");
        if (end == std::string::npos)
          continue;
        const size_t keyAt = in.find("Sec-WebSocket-Key: ");
        const std::string key = in.substr(keyAt + 19, in.find("\r\n", keyAt) - keyAt - 19);
        const std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                                   "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                                   webSocketAccept(key) + "\r\n\r\n";
        out += answer;
        in.erase(0, end + 4);
        open = true;
      }
      readFrames(in);
      {
        std::lock_guard lock(mutex_);
        if (!silent_)
          out += queued_;
        queued_.clear();
        constexpr size_t Topped = 64 * 1024;
        while (open && !flood_.empty() && out.size() < Topped)
          out += flood_;
      }
      if (!out.empty()) {
        const ssize_t n = ::send(client, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
          out.erase(0, static_cast<size_t>(n));
      }
    }
    if (client >= 0)
      ::close(client);
  }

  // Client frames: masked, short or 16-bit lengths.
  void readFrames(std::string &in) {
    while (in.size() >= 6) {
      size_t length = static_cast<uint8_t>(in[1]) & 0x7F, header = 2;
      if (length == 126) {
        length = size_t{static_cast<uint8_t>(in[2])} << 8 | static_cast<uint8_t>(in[3]);
        header = 4;
      }
      if (in.size() < header + 4 + length)
        return;
      std::string text = in.substr(header + 4, length);
      for (size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>(text[i] ^ in[header + i % 4]);
      const uint8_t opcode = static_cast<uint8_t>(in[0]) & 0x0F;
      in.erase(0, header + 4 + length);
      if (silent_)
        continue;
      std::lock_guard lock(mutex_);
      if (opcode == 0xA) {
        pongs_.push_back(text);
        continue;
      }
      const auto json = nlohmann::json::parse(text, nullptr, false);
      commands_.push_back(text);
      if (json.is_object() && json.value("command", "") == "addListener") {
        const std::string node = json.value("node", "");
        listened_[node] = pushes_;
        if (const auto it = values_.find(node); it != values_.end() && pushes_)
          queued_ += frame(R"({"path":")" + node + R"(","value":)" + it->second + "}");
      } else if (json.is_object() && json.value("command", "") == "get") {
        const std::string node = json.value("node", "");
        if (const auto it = values_.find(node); it != values_.end())
          queued_ += frame(R"({"path":")" + node + R"(","value":)" + it->second + "}");
      } else if (json.is_object() && json.value("command", "") == "set") {
        const std::string node = json.value("node", "");
        values_[node] = json["value"].dump();
        if (listened_.count(node) && listened_[node])
          queued_ += frame(R"({"path":")" + node + R"(","value":)" + values_[node] + "}");
      }
    }
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> running_{false}, silent_{false}, deaf_{false};
  bool pushes_ = true; // guarded by mutex_
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> values_;
  std::map<std::string, bool> listened_;
  std::vector<std::string> commands_, pongs_;
  std::string queued_, flood_;
};

} // namespace korvane
