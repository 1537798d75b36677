#include "emulator/flightgear/websocket_client.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <random>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvane {

namespace {

constexpr uint8_t OpContinuation = 0x0, OpText = 0x1, OpBinary = 0x2, OpClose = 0x8, OpPing = 0x9,
                  OpPong = 0xA;

// SHA-1 of the handshake key (RFC 3174), for checking the server's accept value.
std::array<uint8_t, 20> sha1(std::string_view text) {
  uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::string data(text);
  const uint64_t bits = uint64_t{text.size()} * 8;
  data += '\x80';
  while (data.size() % 64 != 56)
    data += '\0';
  for (int shift = 56; shift >= 0; shift -= 8)
    data += static_cast<char>(bits >> shift);
  const auto rotl = [](uint32_t v, int n) { return v << n | v >> (32 - n); };
  for (size_t block = 0; block < data.size(); block += 64) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
      w[i] = uint32_t{static_cast<uint8_t>(data[block + 4 * i])} << 24 |
             uint32_t{static_cast<uint8_t>(data[block + 4 * i + 1])} << 16 |
             uint32_t{static_cast<uint8_t>(data[block + 4 * i + 2])} << 8 |
             uint32_t{static_cast<uint8_t>(data[block + 4 * i + 3])};
    for (int i = 16; i < 80; ++i)
      w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
      uint32_t f, k;
      if (i < 20)
        f = (b & c) | (~b & d), k = 0x5A827999;
      else if (i < 40)
        f = b ^ c ^ d, k = 0x6ED9EBA1;
      else if (i < 60)
        f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
      else
        f = b ^ c ^ d, k = 0xCA62C1D6;
      const uint32_t t = rotl(a, 5) + f + e + k + w[i];
      e = d, d = c, c = rotl(b, 30), b = a, a = t;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
  }
  std::array<uint8_t, 20> digest{};
  for (int i = 0; i < 20; ++i)
    digest[i] = static_cast<uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
  return digest;
}

std::string base64(const uint8_t *bytes, size_t size) {
  static constexpr char Alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < size; i += 3) {
    uint32_t v = uint32_t{bytes[i]} << 16;
    if (i + 1 < size)
      v |= uint32_t{bytes[i + 1]} << 8;
    if (i + 2 < size)
      v |= bytes[i + 2];
    out += Alphabet[v >> 18 & 63];
    out += Alphabet[v >> 12 & 63];
    out += i + 1 < size ? Alphabet[v >> 6 & 63] : '=';
    out += i + 2 < size ? Alphabet[v & 63] : '=';
  }
  return out;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

} // namespace

std::string webSocketAccept(std::string_view key) {
  const auto digest = sha1(std::string(key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11");
  return base64(digest.data(), digest.size());
}

WebSocketClient::~WebSocketClient() { close(); }

void WebSocketClient::close() {
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
  state_ = State::Closed;
  in_.clear();
  out_.clear();
  fragments_.clear();
  pong_.reset();
  unread_.reset();
  fragmenting_ = false;
  fullPolls_ = 0;
  messages_.clear();
}

std::optional<std::string> WebSocketClient::fail(std::string problem) {
  close();
  return problem;
}

std::optional<std::string> WebSocketClient::open(SocketAddress to, std::string_view resource) {
  close();
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0)
    return fail(std::string("cannot make a socket: ") + std::strerror(errno));
  const int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // The system's buffer in front of out_ stays small: a server that reads
  // nothing lets out_ pass MaxUnsentBytes soon.
  const int sendBuffer = static_cast<int>(SocketSendBufferBytes);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(to.port);
  address.sin_addr.s_addr = htonl(to.address);
  if (::connect(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 &&
      errno != EINPROGRESS)
    return fail(std::string("cannot connect: ") + std::strerror(errno));
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  host_ = std::string(text) + ":" + std::to_string(to.port);
  resource_ = std::string(resource);
  std::random_device random;
  std::array<uint8_t, 16> nonce{};
  for (uint8_t &byte : nonce)
    byte = static_cast<uint8_t>(random());
  key_ = base64(nonce.data(), nonce.size());
  maskSeed_ = random();
  state_ = State::Connecting;
  return std::nullopt;
}

std::optional<std::string> WebSocketClient::poll() {
  if (state_ == State::Connecting) {
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
      return fail(std::string("cannot connect: ") + std::strerror(error ? error : errno));
    sockaddr_in peer{};
    socklen_t peerSize = sizeof peer;
    if (::getpeername(fd_, reinterpret_cast<sockaddr *>(&peer), &peerSize) != 0)
      return std::nullopt; // still connecting
    out_ = "GET " + resource_ + " HTTP/1.1\r\nHost: " + host_ +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key_ +
           "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    state_ = State::Handshake;
  }
  if (state_ == State::Closed)
    return std::nullopt;
  if (auto problem = writeQueued())
    return problem;
  if (auto problem = readAvailable())
    return problem;
  return writeQueued();
}

std::optional<std::string> WebSocketClient::flush() {
  if (state_ != State::Handshake && state_ != State::Open)
    return std::nullopt;
  return writeQueued();
}

std::optional<std::string> WebSocketClient::writeQueued() {
  if (unread_) {
    std::string problem = std::move(*unread_);
    return fail(std::move(problem));
  }
  for (;;) {
    // The pong goes between whole frames, after what waited before it.
    if (out_.empty() && pong_) {
      queueFrame(OpPong, *pong_);
      pong_.reset();
    }
    if (out_.empty())
      return std::nullopt;
    const ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return std::nullopt;
      return fail(std::string("the connection broke: ") + std::strerror(errno));
    }
    out_.erase(0, static_cast<size_t>(n));
  }
}

// Reads and takes apart at most MaxReadBytesPerPoll and MaxFramesPerPoll
// frames. Frames left whole in in_ by the frame bound come first the next
// time, and nothing more is read until they are taken: in_ holds at most
// one unfinished frame and one poll's bytes.
std::optional<std::string> WebSocketClient::readAvailable() {
  size_t frames = 0, read = 0;
  const auto takeApart = [&]() -> std::optional<std::string> {
    if (state_ == State::Handshake)
      if (auto problem = readHandshake())
        return problem;
    if (state_ == State::Open)
      return readFrames(frames);
    return std::nullopt;
  };
  if (auto problem = takeApart())
    return problem;
  char buffer[16384];
  while (frames < MaxFramesPerPoll && read < MaxReadBytesPerPoll) {
    const ssize_t n = ::recv(fd_, buffer, std::min(sizeof buffer, MaxReadBytesPerPoll - read), 0);
    if (n == 0)
      return fail("the server closed the connection");
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        break;
      return fail(std::string("the connection broke: ") + std::strerror(errno));
    }
    read += static_cast<size_t>(n);
    in_.append(buffer, static_cast<size_t>(n));
    if (auto problem = takeApart())
      return problem;
  }
  fullPolls_ = frames >= MaxFramesPerPoll || read >= MaxReadBytesPerPoll ? fullPolls_ + 1 : 0;
  if (fullPolls_ >= FloodPolls)
    return fail("the server sends without pause: " + std::to_string(FloodPolls) +
                " polls in a row read all they may");
  return std::nullopt;
}

std::optional<std::string> WebSocketClient::readHandshake() {
  const size_t end = in_.find("\r\n\r\n");
  if (end == std::string::npos) {
    if (in_.size() > MaxHandshakeBytes)
      return fail("the server's handshake answer is longer than " +
                  std::to_string(MaxHandshakeBytes) + " bytes");
    return std::nullopt;
  }
  if (end > MaxHandshakeBytes)
    return fail("the server's handshake answer is longer than " +
                std::to_string(MaxHandshakeBytes) + " bytes");
  const std::string_view head(in_.data(), end);
  const size_t firstEnd = head.find("\r\n");
  const std::string_view status = head.substr(0, firstEnd);
  if (!status.starts_with("HTTP/1.1 101"))
    return fail("the server did not take the WebSocket: it answered \"" +
                std::string(status.substr(0, 80)) + "\"");
  const std::string expected = webSocketAccept(key_);
  bool accepted = false;
  size_t at = firstEnd;
  while (at != std::string_view::npos && at < head.size()) {
    at += 2;
    const size_t lineEnd = head.find("\r\n", at);
    const std::string_view line = head.substr(at, lineEnd - at);
    if (startsWithNoCase(line, "sec-websocket-accept:"))
      accepted = trim(line.substr(21)) == expected;
    at = lineEnd;
  }
  if (!accepted)
    return fail("the server's handshake answer has no valid Sec-WebSocket-Accept");
  in_.erase(0, end + 4);
  state_ = State::Open;
  return std::nullopt;
}

std::optional<std::string> WebSocketClient::readFrames(size_t &frames) {
  size_t at = 0;
  while (frames < MaxFramesPerPoll && in_.size() - at >= 2) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(in_[at + i]); };
    const bool fin = byte(0) & 0x80;
    const uint8_t opcode = byte(0) & 0x0F;
    if (byte(0) & 0x70)
      return fail("the server sent a frame with reserved bits set");
    if (byte(1) & 0x80)
      return fail("the server sent a masked frame");
    uint64_t length = byte(1) & 0x7F;
    size_t header = 2;
    if (length == 126) {
      if (in_.size() - at < 4)
        break;
      length = uint64_t{byte(2)} << 8 | byte(3);
      header = 4;
    } else if (length == 127) {
      if (in_.size() - at < 10)
        break;
      length = 0;
      for (size_t i = 2; i < 10; ++i)
        length = length << 8 | byte(i);
      header = 10;
    }
    // A control frame between fragments is no part of their message.
    if (length > MaxMessageBytes ||
        (opcode == OpContinuation && fragments_.size() + length > MaxMessageBytes))
      return fail("the server sent a message longer than " + std::to_string(MaxMessageBytes) +
                  " bytes");
    if (in_.size() - at - header < length)
      break;
    const std::string_view payload(in_.data() + at + header, static_cast<size_t>(length));
    at += header + static_cast<size_t>(length);
    ++frames;
    switch (opcode) {
    case OpText:
    case OpBinary:
      if (fragmenting_)
        return fail("the server began a message inside another");
      if (fin)
        messages_.emplace_back(payload);
      else {
        fragments_.assign(payload);
        fragmenting_ = true;
      }
      break;
    case OpContinuation:
      if (!fragmenting_)
        return fail("the server sent a continuation outside a message");
      fragments_.append(payload);
      if (fin) {
        messages_.push_back(std::move(fragments_));
        fragments_.clear();
        fragmenting_ = false;
      }
      break;
    case OpPing:
      if (!fin || length > 125)
        return fail("the server sent a malformed ping");
      pong_ = std::string(payload); // written when what waits before it is
      break;
    case OpPong:
      break;
    case OpClose:
      return fail("the server closed the WebSocket");
    default:
      return fail("the server sent a frame of unknown kind " + std::to_string(opcode));
    }
  }
  in_.erase(0, at);
  size_t queued = 0;
  for (const std::string &message : messages_)
    queued += message.size();
  if (queued > MaxPendingBytes)
    return fail("the server sent more than " + std::to_string(MaxPendingBytes) +
                " bytes of messages at once");
  if (messages_.size() > MaxPendingMessages)
    return fail("the server sent more than " + std::to_string(MaxPendingMessages) +
                " messages at once");
  return std::nullopt;
}

std::optional<std::string> WebSocketClient::nextMessage() {
  if (messages_.empty())
    return std::nullopt;
  std::string message = std::move(messages_.front());
  messages_.pop_front();
  return message;
}

void WebSocketClient::queueFrame(uint8_t opcode, std::string_view payload) {
  out_ += static_cast<char>(0x80 | opcode);
  if (payload.size() < 126) {
    out_ += static_cast<char>(0x80 | payload.size());
  } else if (payload.size() <= 0xFFFF) {
    out_ += static_cast<char>(0x80 | 126);
    out_ += static_cast<char>(payload.size() >> 8);
    out_ += static_cast<char>(payload.size() & 0xFF);
  } else {
    out_ += static_cast<char>(0x80 | 127);
    for (int shift = 56; shift >= 0; shift -= 8)
      out_ += static_cast<char>(uint64_t{payload.size()} >> shift);
  }
  // xorshift: a fresh mask per frame, as clients must send.
  maskSeed_ ^= maskSeed_ << 13;
  maskSeed_ ^= maskSeed_ >> 17;
  maskSeed_ ^= maskSeed_ << 5;
  char mask[4];
  for (int i = 0; i < 4; ++i)
    mask[i] = static_cast<char>(maskSeed_ >> (8 * i));
  out_.append(mask, 4);
  for (size_t i = 0; i < payload.size(); ++i)
    out_ += static_cast<char>(payload[i] ^ mask[i % 4]);
}

void WebSocketClient::send(std::string_view text) {
  if (state_ != State::Open || unread_)
    return;
  constexpr size_t FrameBytes = 14; // the longest header and the mask
  if (out_.size() + text.size() + FrameBytes > MaxUnsentBytes) {
    unread_ = "the server does not read what is sent: more than " + std::to_string(MaxUnsentBytes) +
              " bytes wait";
    return;
  }
  queueFrame(OpText, text);
}

} // namespace korvane
