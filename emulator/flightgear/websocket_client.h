// A WebSocket client on one TCP connection, driven without blocking: the
// caller polls it from its own loop (FlightGear's property listener pushes
// text messages to it, and takes commands as text messages).
//
//   WebSocketClient ws;
//   ws.open({.address = 0x7f000001, .port = 5500}, "/PropertyListener");
//   while (running) {
//     if (auto problem = ws.poll(); problem) log(*problem);   // connects, reads, writes
//     while (auto message = ws.nextMessage()) use(*message);
//     ws.send(R"({"command":"get","node":"/sim/aircraft"})");
//   }
//
// It speaks RFC 6455 as a client: the opening handshake (the server's
// Sec-WebSocket-Accept checked), masked frames out, unmasked frames in,
// text or binary messages in fragments, ping answered with pong, close.
// What a server sends is bounded: the handshake answer to MaxHandshakeBytes,
// one message to MaxMessageBytes, the messages read and not yet taken to
// MaxPendingBytes and MaxPendingMessages. One poll reads at most
// MaxReadBytesPerPoll and MaxFramesPerPoll frames (an empty frame counts
// as one), so that a server sending without pause cannot hold up the
// caller's loop: the rest waits for the next poll. A server that gives
// FloodPolls polls in a row all they may read sends faster than it is
// read, and is disconnected. Of the pings not yet
// answered only the latest gets its pong, as RFC 6455 allows; and what
// waits to be written is bounded to MaxUnsentBytes: a server that lets
// more wait does not read, and is disconnected. A server that breaks the
// protocol or a bound is disconnected, and poll() says why once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

constexpr size_t MaxHandshakeBytes = 8 * 1024;
constexpr size_t MaxMessageBytes = 64 * 1024;
constexpr size_t MaxPendingBytes = 1024 * 1024;
constexpr size_t MaxPendingMessages = 4096;
constexpr size_t MaxReadBytesPerPoll = 64 * 1024;
constexpr size_t MaxFramesPerPoll = 512;
constexpr int FloodPolls = 72; // 4 s of cycles at the host's rate
constexpr size_t MaxUnsentBytes = 256 * 1024;
// What the system buffers for sending, before what waits in the client.
constexpr size_t SocketSendBufferBytes = 64 * 1024;

struct SocketAddress {
  uint32_t address = 0x7f000001; // IPv4, host byte order
  uint16_t port = 0;
};

// The Sec-WebSocket-Accept value a server answers the handshake key with.
std::string webSocketAccept(std::string_view key);

class WebSocketClient {
public:
  enum class State { Closed, Connecting, Handshake, Open };

  WebSocketClient() = default;
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient &) = delete;
  WebSocketClient &operator=(const WebSocketClient &) = delete;

  // Starts connecting (closing what was open); poll() goes on with it. The
  // problem when no socket can be made.
  std::optional<std::string> open(SocketAddress to, std::string_view resource);
  void close();
  State state() const { return state_; }

  // Does what can be done now without waiting: the connection, the
  // handshake, reading frames (at most MaxFramesPerPoll), writing what was
  // sent. A problem that closed the connection, once.
  std::optional<std::string> poll();
  // Writes what was sent, as far as the connection takes it now, and reads
  // nothing. A problem that closed the connection, once.
  std::optional<std::string> flush();
  // The next whole message received, oldest first.
  std::optional<std::string> nextMessage();
  // Queues a text message (written by poll or flush); dropped when not
  // open. One that would make more than MaxUnsentBytes wait is dropped,
  // and the next poll or flush disconnects.
  void send(std::string_view text);
  // Bytes queued and not yet written.
  size_t unsent() const { return out_.size(); }

private:
  std::optional<std::string> fail(std::string problem);
  std::optional<std::string> readAvailable();
  std::optional<std::string> readHandshake();
  std::optional<std::string> readFrames(size_t &frames);
  void queueFrame(uint8_t opcode, std::string_view payload);
  std::optional<std::string> writeQueued();

  int fd_ = -1;
  State state_ = State::Closed;
  std::string host_, resource_, key_;
  std::string in_, out_, fragments_;
  std::optional<std::string> pong_;   // the payload of the latest ping not yet answered
  std::optional<std::string> unread_; // the problem of a server that let too much wait
  bool fragmenting_ = false;
  int fullPolls_ = 0; // polls in a row that read all they may
  std::deque<std::string> messages_;
  uint32_t maskSeed_ = 0x9e3779b9;
};

} // namespace korvane
