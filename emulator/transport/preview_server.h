// The preview over HTTP (cpp-httplib): the Preview's requests on a socket,
// its cycle loop on a thread of its own.
//
//   PreviewServer server(preview);
//   auto port = server.start("127.0.0.1", 0);   // 0: any free port
//   if (!port) fail(port.error());
//   ... http://127.0.0.1:<*port>/ ...
//   server.stop();                              // also on destruction
//
// Every answer is marked not to be cached and not to be sniffed as another
// type, and every error answer, the library's own included, has a JSON body
// {"error": "..."}.
//
// Limits, so that no client can hold the preview up:
// - a request's head (its line and headers) is read within RequestSeconds
//   of its first byte, and its body within the same time; a client that
//   sends slower is cut off;
// - a head is at most MaxHeadBytes (larger: 431, a longer request line:
//   414) and a body at most MaxRequestBytes (larger: 413); a POST, PUT or
//   PATCH without Content-Length has an empty body, as HTTP says, rather
//   than one read until the client gives up;
// - connectionThreads() connections are served at once, each on a thread
//   of its own, started when one is first needed: room for every event
//   stream and a thread for each of the machine's processors besides (at
//   least MinRequestThreads, at most MaxRequestThreads), since every
//   answer takes the session's one lock; the connections past those wait
//   their turn;
// - while a connection waits its turn, a connection still sending its
//   request gives way BusyRequestSeconds after its first byte, and an idle
//   one at once, so that slow clients cannot keep the page out;
// - an idle connection is closed after KeepAliveSeconds;
// - the listen queue holds ListenBacklog connections not yet taken, so that
//   a room of devices reconnecting at once is not made to wait a second
//   for a retry;
// - at most MaxEventStreams event streams (GET /api/events) are open at
//   once, MaxStreamsPerDevice of them a paired device's (device_gate.h),
//   each for at most MaxEventStreamSeconds, each write of it within
//   RequestSeconds;
// - TCP_NODELAY on every connection: an answer leaves when it is written;
// - the port is the server's alone: a second server on a port in use fails
//   to start, whoever holds it.
// stop() cuts every connection short, however slow its client, and then
// writes the paired devices to their file, if they are kept in one.
//
// Every request passes the DeviceGate first (device_gate.h). An address
// beyond loopback opens the preview to paired devices; unless it is every
// interface (0.0.0.0, ::), the server listens on 127.0.0.1 at the same
// port too, for this machine's own page; port 0 then is a port free on both.
#pragma once

#include "emulator/server/preview.h"
#include "emulator/support/expected.h"
#include "emulator/transport/device_gate.h"
#include "emulator/transport/tls_context.h"

#include <filesystem>
#include <optional>

#include <memory>
#include <string>
#include <thread>

namespace korvane {

constexpr size_t MaxRequestBytes = 2 << 20;
constexpr size_t MaxHeadBytes = 16 << 10;
constexpr int RequestSeconds = 5;
constexpr int BusyRequestSeconds = 1;
constexpr int KeepAliveSeconds = 2;
constexpr size_t MinRequestThreads = 4, MaxRequestThreads = 16;
constexpr int ListenBacklog = 256;

// The most connections served at once: MaxEventStreams, and a thread for
// each processor within MinRequestThreads to MaxRequestThreads.
size_t connectionThreads();

// Sets glibc's allocator up for a server whose connection threads each
// take a burst of memory now and then (a frame, a layout answer, a fresh
// session) and free it on another thread: at most two arenas, so that what
// a burst leaves behind does not multiply by the number of threads (each
// thread of its own arena kept some 9.5 MB); blocks of 256 KiB and more
// mapped on their own and given back when freed, and the heap's free top
// given back past 1 MiB, both fixed rather than raised by every large free
// as glibc does by default. Call it before any thread starts (serve does).
void useServerAllocator();
// An event stream is closed after this long; the page opens another.
constexpr int MaxEventStreamSeconds = 600;

class PreviewServer {
public:
  explicit PreviewServer(Preview &preview);
  ~PreviewServer();
  PreviewServer(const PreviewServer &) = delete;
  PreviewServer &operator=(const PreviewServer &) = delete;

  // Listens on address:port and starts serving and cycling; the port.
  // With `tls`, every connection speaks TLS with that certificate and key.
  struct TlsFiles {
    std::filesystem::path cert, key;
  };
  Expected<int, std::string> start(const std::string &address, int port,
                                   const std::optional<TlsFiles> &tls = std::nullopt);
  void stop();

  // Where a device pairs, with the current code; empty on loopback alone.
  std::string pairingAddress() { return gate_.pairingAddress(); }
  // Keeps the paired devices in a file (DeviceGate::keepPairingsIn); before start.
  Expected<std::optional<std::string>, std::string> keepPairingsIn(std::filesystem::path file,
                                                                   PairingsFolder folder) {
    return gate_.keepPairingsIn(std::move(file), folder);
  }
  size_t pairedCount() const { return gate_.pairedCount(); }

  class Http;
  class LoopbackListener;

private:
  Preview &preview_;
  DeviceGate gate_;
  std::unique_ptr<TlsContext> tls_;
  std::unique_ptr<Http> http_;
  std::unique_ptr<LoopbackListener> loopback_;
  std::thread listener_, cycles_;
};

} // namespace korvane
