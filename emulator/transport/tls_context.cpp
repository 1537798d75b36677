#include "emulator/transport/tls_context.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <fcntl.h>

#include <algorithm>

namespace korvane {

namespace {

// OpenSSL's reason for the last failure, as a person reads it.
std::string openSslReason() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0)
    return "OpenSSL gave no reason";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

} // namespace

Expected<std::unique_ptr<TlsContext>, std::string>
TlsContext::load(const std::filesystem::path &cert, const std::filesystem::path &key) {
  SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx)
    return Unexpected("TLS cannot be set up: " + openSslReason());
  std::unique_ptr<TlsContext> context(new TlsContext(ctx));
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (SSL_CTX_use_certificate_chain_file(ctx, cert.c_str()) != 1)
    return Unexpected("--tls-cert " + cert.generic_string() +
                      ": not a readable PEM certificate: " + openSslReason());
  if (SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM) != 1)
    return Unexpected("--tls-key " + key.generic_string() +
                      ": not a readable PEM private key without a passphrase: " + openSslReason());
  if (SSL_CTX_check_private_key(ctx) != 1)
    return Unexpected("--tls-key " + key.generic_string() + " is not the key of --tls-cert " +
                      cert.generic_string() + ": " + openSslReason());
  return context;
}

TlsContext::~TlsContext() { SSL_CTX_free(ctx_); }

TlsSession::TlsSession(const TlsContext &context, int sock) : ssl_(SSL_new(context.context())) {
  ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
  if (ssl_)
    SSL_set_fd(ssl_, sock);
}

TlsSession::~TlsSession() {
  if (!ssl_)
    return;
  SSL_shutdown(ssl_); // once, without waiting: the socket closes after it
  SSL_free(ssl_);
  ERR_clear_error();
}

int TlsSession::drive(const std::function<int()> &step, const Wait &wait) {
  while (true) {
    const int result = step();
    if (result > 0)
      return result;
    const int error = SSL_get_error(ssl_, result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      if (!wait(error == SSL_ERROR_WANT_READ))
        return -1;
      continue;
    }
    ERR_clear_error();
    return error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
  }
}

bool TlsSession::handshake(const Wait &wait) {
  return ssl_ && drive([&] { return SSL_accept(ssl_); }, wait) > 0;
}

ssize_t TlsSession::read(char *buffer, size_t size, const Wait &wait) {
  const int want = static_cast<int>(std::min<size_t>(size, 1 << 20));
  return drive([&] { return SSL_read(ssl_, buffer, want); }, wait);
}

ssize_t TlsSession::write(const char *buffer, size_t size, const Wait &wait) {
  const int want = static_cast<int>(std::min<size_t>(size, 1 << 20));
  return drive([&] { return SSL_write(ssl_, buffer, want); }, wait);
}

bool TlsSession::pending() const { return ssl_ && SSL_pending(ssl_) > 0; }

} // namespace korvane
