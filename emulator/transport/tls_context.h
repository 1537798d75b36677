// The preview's TLS (serve --tls-cert, --tls-key): a certificate and its
// key read once (OpenSSL), and a session of it on each connection.
//
//   auto tls = TlsContext::load("cockpit.pem", "cockpit-key.pem");
//   if (!tls) fail(tls.error());           // "--tls-key k.pem: ... (OpenSSL's reason)"
//   TlsSession session(**tls, sock);       // the socket is made non-blocking
//   if (session.handshake(wait)) ... session.read(...), session.write(...)
//
// TLS 1.2 at least. Every read, write and handshake goes through `wait`,
// the caller's poll with its deadlines, so a client that stalls a
// handshake holds a thread no longer than a slow request would.
#pragma once

#include "emulator/support/expected.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

using SSL = struct ssl_st;
using SSL_CTX = struct ssl_ctx_st;

namespace korvane {

class TlsContext {
public:
  static Expected<std::unique_ptr<TlsContext>, std::string> load(const std::filesystem::path &cert,
                                                                 const std::filesystem::path &key);
  ~TlsContext();
  TlsContext(const TlsContext &) = delete;
  TlsContext &operator=(const TlsContext &) = delete;
  SSL_CTX *context() const { return ctx_; }

private:
  explicit TlsContext(SSL_CTX *ctx) : ctx_(ctx) {}
  SSL_CTX *ctx_;
};

class TlsSession {
public:
  // Waits until the socket is ready for reading (true) or writing (false);
  // whether it became so in time.
  using Wait = std::function<bool(bool reading)>;

  TlsSession(const TlsContext &context, int sock);
  ~TlsSession();
  TlsSession(const TlsSession &) = delete;
  TlsSession &operator=(const TlsSession &) = delete;

  bool handshake(const Wait &wait);
  // As recv and send: bytes moved, 0 at the peer's end, -1 on failure.
  ssize_t read(char *buffer, size_t size, const Wait &wait);
  ssize_t write(const char *buffer, size_t size, const Wait &wait);
  // Whether decrypted bytes wait to be read (a poll of the socket misses them).
  bool pending() const;

private:
  // Runs `step` until it is done, waiting as OpenSSL asks; its result.
  int drive(const std::function<int()> &step, const Wait &wait);
  SSL *ssl_;
};

} // namespace korvane
