// The preview over HTTP (cpp-httplib): the Preview's requests on a socket,
// its cycle loop on a thread of its own.
//
//   PreviewServer server(preview);
//   auto port = server.start("127.0.0.1", 0);   // 0: any free port
//   if (!port) fail(port.error());
//   ... http://127.0.0.1:<*port>/ ...
//   server.stop();                              // also on destruction
//
// Bodies are limited to MaxRequestBytes (larger: 413). Every answer is
// marked not to be cached and not to be sniffed as another type.
#pragma once

#include "emulator/expected.h"
#include "emulator/server/preview.h"

#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace korvane {

constexpr size_t MaxRequestBytes = 2 << 20;

class PreviewServer {
public:
  explicit PreviewServer(Preview &preview);
  ~PreviewServer();
  PreviewServer(const PreviewServer &) = delete;
  PreviewServer &operator=(const PreviewServer &) = delete;

  // Listens on address:port and starts serving and cycling; the port.
  Expected<int, std::string> start(const std::string &address, int port);
  void stop();

private:
  Preview &preview_;
  std::unique_ptr<httplib::Server> http_;
  std::thread listener_, cycles_;
};

} // namespace korvane
