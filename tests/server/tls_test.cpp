// The preview over TLS (serve --tls-cert, --tls-key), with a self-signed
// certificate that `openssl req` makes for the test: pairing marks the
// cookie Secure, the page's origin is https, plain HTTP gets no answer, and
// certificates and keys that cannot be used are refused with the reason.
#include "emulator/server/preview.h"
#include "emulator/transport/preview_server.h"
#include "emulator/transport/tls_context.h"
#include "tests/render/render_test_support.h"
#include "tests/server/preview_test_support.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>

namespace korvane {
namespace {

namespace fs = std::filesystem;

class TlsTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("korvane-tls-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    for (const char *name : {"a", "b"}) {
      const std::string command =
          "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=cockpit -keyout " +
          (dir_ / (std::string(name) + "-key.pem")).string() + " -out " +
          (dir_ / (std::string(name) + ".pem")).string() + " 2>/dev/null";
      if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "openssl cannot make a certificate";
    }
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(TlsTest, CertificatesAndKeysThatCannotBeUsedAreRefusedWithTheReason) {
  const struct {
    fs::path cert, key;
    const char *begins;
  } cases[] = {
      {dir_ / "none.pem", dir_ / "a-key.pem", "--tls-cert "},
      {dir_ / "a-key.pem", dir_ / "a-key.pem", "--tls-cert "},
      {dir_ / "a.pem", dir_ / "a.pem", "--tls-key "},
      {dir_ / "a.pem", dir_ / "b-key.pem", "--tls-key "}, // another certificate's key
  };
  for (const auto &c : cases) {
    auto loaded = TlsContext::load(c.cert, c.key);
    ASSERT_FALSE(loaded) << c.cert << " " << c.key;
    EXPECT_TRUE(loaded.error().starts_with(c.begins)) << loaded.error();
  }
  EXPECT_TRUE(TlsContext::load(dir_ / "a.pem", dir_ / "a-key.pem"));
}

TEST_F(TlsTest, DevicesPairAndPressOverTlsAndPlainHttpGetsNothing) {
  KORVANE_NEEDS_RESOURCES();
  auto resources = test::openResources();
  ASSERT_TRUE(resources);
  auto preview = test::pausedPreview(*resources);
  ASSERT_TRUE(preview);
  PreviewServer server(*preview);
  auto port =
      server.start("127.0.0.2", 0, PreviewServer::TlsFiles{dir_ / "a.pem", dir_ / "a-key.pem"});
  ASSERT_TRUE(port) << port.error();
  const std::string pairing = server.pairingAddress();
  ASSERT_TRUE(pairing.starts_with("https://127.0.0.2:")) << pairing;

  httplib::SSLClient device("127.0.0.2", *port);
  device.enable_server_certificate_verification(false);
  device.set_connection_timeout(5);
  auto paired = device.Get(pairing.substr(pairing.find("/pair")).c_str());
  ASSERT_TRUE(paired) << httplib::to_string(paired.error());
  EXPECT_EQ(paired->status, 303);
  const std::string cookie = paired->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("; Secure"), std::string::npos) << cookie;
  const std::string secret = cookie.substr(15, cookie.find(';') - 15);
  const std::string origin = "https://127.0.0.2:" + std::to_string(*port);
  const struct {
    std::string origin;
    int status;
  } cases[] = {{origin, 200}, {"http://127.0.0.2:" + std::to_string(*port), 403}};
  for (const auto &c : cases) {
    auto res =
        device.Post("/api/click", {{"Cookie", "korvane-device=" + secret}, {"Origin", c.origin}},
                    R"({"window": 0, "x": 5, "y": 5})", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << c.origin;
  }
  // This machine's page is TLS too; plain HTTP is no request at all.
  httplib::SSLClient owner("127.0.0.1", *port);
  owner.enable_server_certificate_verification(false);
  auto state = owner.Get("/api/state");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status, 200);
  httplib::Client plain("127.0.0.2", *port);
  plain.set_read_timeout(6);
  EXPECT_FALSE(plain.Get("/api/state"));
}

} // namespace
} // namespace korvane
