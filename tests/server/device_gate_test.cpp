// The preview open to the network: a server on 127.0.0.2 (which stands in
// for the machine's network address; 127.0.0.1 stays this machine's own
// page), devices pairing with the code, what a paired device may and may
// not ask, and forgetting one.
#include "emulator/server/json.h"
#include "emulator/server/preview.h"
#include "emulator/transport/preview_server.h"
#include "tests/render/render_test_support.h"
#include "tests/server/preview_test_support.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace korvane {
namespace {

constexpr const char *Network = "127.0.0.2";

class DeviceGateTest : public ::testing::Test {
protected:
  void SetUp() override {
    KORVANE_NEEDS_RESOURCES();
    resources_ = test::openResources();
    ASSERT_TRUE(resources_);
    preview_ = test::pausedPreview(*resources_);
    ASSERT_TRUE(preview_);
    server_ = std::make_unique<PreviewServer>(*preview_);
    auto port = server_->start(Network, 0);
    ASSERT_TRUE(port) << port.error();
    port_ = *port;
  }
  void TearDown() override {
    server_.reset();
    preview_.reset();
  }

  httplib::Client client(const char *address = Network) const {
    httplib::Client c(address, port_);
    c.set_connection_timeout(5);
    c.set_read_timeout(30);
    return c;
  }
  httplib::Headers cookie(const std::string &secret) const {
    return {{"Cookie", "theme=dark; korvane-device=" + secret}};
  }
  std::string code() {
    auto res = client("127.0.0.1").Get("/api/pairing");
    EXPECT_TRUE(res && res->status == 200);
    auto json = parseJson(res ? res->body : "");
    return json && json->member("code") ? json->member("code")->string : "";
  }
  // Pairs a device; its secret.
  std::string pair() {
    auto res = client().Get(("/pair?code=" + code()).c_str());
    EXPECT_TRUE(res);
    if (!res)
      return {};
    EXPECT_EQ(res->status, 303) << res->body;
    const std::string setCookie = res->get_header_value("Set-Cookie");
    const std::string name = "korvane-device=";
    EXPECT_TRUE(setCookie.starts_with(name)) << setCookie;
    return setCookie.substr(name.size(), setCookie.find(';') - name.size());
  }
  static int status(const httplib::Result &res) { return res ? res->status : -1; }

  std::unique_ptr<ModuleResources> resources_;
  std::unique_ptr<Preview> preview_;
  std::unique_ptr<PreviewServer> server_;
  int port_ = 0;
};

TEST_F(DeviceGateTest, TheCodeIsTradedOnceForASecretCookie) {
  EXPECT_EQ(status(client().Get("/cockpit")), 403);
  EXPECT_EQ(status(client().Get("/api/state")), 403);
  const auto form = client().Get("/pair");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 200);
  EXPECT_NE(form->body.find("name=\"code\""), std::string::npos);

  const std::string right = code();
  ASSERT_EQ(right.size(), CodeDigits);
  const std::string wrong = right == "000000" ? "000001" : "000000";
  for (const std::string &bad : {wrong, std::string("12"), std::string("<b>")}) {
    const auto refused = client().Get(("/pair?code=" + bad).c_str());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403) << bad;
    EXPECT_TRUE(refused->get_header_value("Set-Cookie").empty());
    EXPECT_EQ(refused->body.find("<b>"), std::string::npos); // nothing of the request as HTML
  }
  const auto paired = client().Get(("/pair?code=" + right).c_str());
  ASSERT_TRUE(paired);
  EXPECT_EQ(paired->status, 303);
  EXPECT_EQ(paired->get_header_value("Location"), "/cockpit");
  const std::string setCookie = paired->get_header_value("Set-Cookie");
  EXPECT_NE(setCookie.find("; HttpOnly"), std::string::npos);
  EXPECT_NE(setCookie.find("; SameSite=Strict"), std::string::npos);
  const std::string secret = setCookie.substr(15, setCookie.find(';') - 15);
  EXPECT_EQ(secret.size(), 2 * SecretBytes);
  EXPECT_EQ(status(client().Get("/api/state", cookie(secret))), 200);

  // The code is used; a secret not quite the device's is a stranger's.
  EXPECT_EQ(status(client().Get(("/pair?code=" + right).c_str())), 403);
  std::string stale = secret;
  stale[0] = stale[0] == 'a' ? 'b' : 'a';
  EXPECT_EQ(status(client().Get("/api/state", cookie(stale))), 403);
  EXPECT_EQ(status(client().Get("/api/state", {{"Cookie", "korvane-device="}})), 403);
}

TEST_F(DeviceGateTest, APairedDeviceLooksAndPressesAndNothingElse) {
  const std::string secret = pair();
  const struct {
    const char *method, *path, *body;
    int status;
  } cases[] = {
      {"GET", "/cockpit", "", 200},
      {"GET", "/cockpit.js", "", 200},
      {"GET", "/api/state", "", 200},
      {"GET", "/api/window/0.rgba", "", 200},
      {"GET", "/api/window/0.png", "", 200},
      {"POST", "/api/click", R"({"window": 0, "x": 10, "y": 10})", 200},
      {"POST", "/api/click", R"({"window": 0, "x": 10, "y": 10, "kind": "WheelUp"})", 200},
      {"GET", "/", "", 303}, // to the cockpit
      {"GET", "/index.html", "", 403},
      {"GET", "/preview.js", "", 403},
      {"GET", "/api/layout", "", 403},
      {"GET", "/api/panel.cfg", "", 403},
      {"GET", "/api/session.scenario", "", 403},
      {"GET", "/api/inspect?gauge=RadioAdf", "", 403},
      {"GET", "/api/watch", "", 403},
      {"GET", "/api/pairing", "", 403},
      {"POST", "/api/layout/move", R"({"window": "Window00", "key": "gauge03", "x": 1})", 403},
      {"POST", "/api/layout/save", "{}", 403},
      {"POST", "/api/control", R"({"id": "failure:20", "value": 1})", 403},
      {"POST", "/api/run", R"({"reset": true})", 403},
      {"POST", "/api/scenario", R"({"builtin": true})", 403},
      {"POST", "/api/flightgear", R"({"connected": true})", 403},
      {"POST", "/api/hover", "{}", 403},
      {"POST", "/api/pairing/forget", R"({"device": 1})", 403},
  };
  for (const auto &c : cases) {
    auto cl = client();
    auto res = std::string(c.method) == "GET"
                   ? cl.Get(c.path, cookie(secret))
                   : cl.Post(c.path, cookie(secret), c.body, "application/json");
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.method << " " << c.path << ": " << res->body;
  }
  // The layout is as it was, and only the device's clicks are in the session.
  const auto layout = client("127.0.0.1").Get("/api/layout");
  ASSERT_TRUE(layout);
  EXPECT_NE(layout->body.find("\"changes\":[]"), std::string::npos) << layout->body.substr(0, 400);
}

TEST_F(DeviceGateTest, RequestsOfOtherSitesAndOtherNamesAreRefusedEvenWithTheCookie) {
  const std::string secret = pair();
  const std::string own = std::string("http://") + Network + ":" + std::to_string(port_);
  const struct {
    httplib::Headers headers;
    int status;
  } cases[] = {
      {{{"Host", "attacker.example:" + std::to_string(port_)}}, 403},
      {{{"Origin", "http://attacker.example"}}, 403},
      {{{"Sec-Fetch-Site", "cross-site"}}, 403},
      {{{"Referer", "http://attacker.example/"}}, 403},
      {{{"Origin", own}}, 200},
      {{{"Sec-Fetch-Site", "same-origin"}, {"Referer", own + "/cockpit"}}, 200},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    httplib::Headers headers = cases[i].headers;
    headers.emplace("Cookie", "korvane-device=" + secret);
    auto res = client().Post("/api/click", headers, R"({"window": 0, "x": 5, "y": 5})",
                             "application/json");
    EXPECT_EQ(status(res), cases[i].status) << "case " << i;
  }
  // Nor can a rebound name pair, even with the right code, which stays good.
  const std::string right = code();
  EXPECT_EQ(status(client().Get(("/pair?code=" + right).c_str(),
                                {{"Host", "attacker.example:" + std::to_string(port_)}})),
            403);
  EXPECT_EQ(status(client().Get(("/pair?code=" + right).c_str())), 303);
}

// An event stream read from a raw socket on the network address, until the
// server closes it or `seconds` pass; whether it closed.
bool streamClosesWithin(int port, const std::string &secret, int seconds,
                        const std::function<void()> &meanwhile) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, Network, &address.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    ::close(fd);
    return false;
  }
  const std::string request = "GET /api/events HTTP/1.1\r\nHost: " + std::string(Network) + ":" +
                              std::to_string(port) + "\r\nCookie: korvane-device=" + secret +
                              "\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string got;
  bool closed = false, called = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!closed && std::chrono::steady_clock::now() < until) {
    if (!called && got.find("event: beat") != std::string::npos) {
      meanwhile(); // the stream is open and sending
      called = true;
    }
    pollfd poll{fd, POLLIN, 0};
    if (::poll(&poll, 1, 100) <= 0)
      continue;
    char piece[65536];
    const ssize_t n = ::recv(fd, piece, sizeof piece, 0);
    closed = n <= 0;
    if (n > 0)
      got.append(piece, static_cast<size_t>(n));
  }
  ::close(fd);
  return closed && called && got.starts_with("HTTP/1.1 200");
}

TEST_F(DeviceGateTest, TheOwnersPageListsDevicesAndAForgottenOneIsCutOffAtOnce) {
  const std::string first = pair();
  const std::string second = pair();
  auto listed = client("127.0.0.1").Get("/api/pairing");
  ASSERT_TRUE(listed);
  auto json = parseJson(listed->body);
  ASSERT_TRUE(json);
  EXPECT_TRUE(json->member("open")->boolean);
  EXPECT_NE(json->member("address")->string.find(std::string(Network) + ":"), std::string::npos);
  EXPECT_TRUE(json->member("qr")->string.starts_with("<svg"));
  const auto &devices = json->member("devices")->items;
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(listed->body.find(first), std::string::npos); // no secret in the list
  const auto firstId = static_cast<int64_t>(devices[0].member("id")->number);

  // A device cannot reach the list; a forget of no device is 404.
  EXPECT_EQ(status(client().Get("/api/pairing", cookie(first))), 403);
  EXPECT_EQ(status(client("127.0.0.1")
                       .Post("/api/pairing/forget", R"({"device": 999})", "application/json")),
            404);
  EXPECT_EQ(status(client("127.0.0.1")
                       .Post("/api/pairing/forget", R"({"device": "x"})", "application/json")),
            400);
  // Forgotten while its event stream is open: the stream ends within a look.
  const bool closed = streamClosesWithin(port_, first, 10, [&] {
    EXPECT_EQ(
        status(client("127.0.0.1")
                   .Post("/api/pairing/forget", "{\"device\": " + std::to_string(firstId) + "}",
                         "application/json")),
        200);
  });
  EXPECT_TRUE(closed);
  EXPECT_EQ(status(client().Get("/api/state", cookie(first))), 403);
  EXPECT_EQ(status(client().Get("/api/state", cookie(second))), 200);
}

// The devices kept in a file: the server started again lets in, with its
// cookie, a device paired before, and not one forgotten before; the file
// holds no secret, and is its owner's alone. A file tampered with into a
// malformed one is told of with its line, pairs no one and is left as it
// is, whatever pairs meanwhile.
TEST_F(DeviceGateTest, KeptPairingsOutliveARestartAndSoDoesAForgetting) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("korvane-kept-pairings-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "pairings";
  const auto restart = [&] {
    server_.reset();
    preview_ = test::pausedPreview(*resources_);
    server_ = std::make_unique<PreviewServer>(*preview_);
    auto told = server_->keepPairingsIn(file, PairingsFolder::MustExist);
    auto port = server_->start(Network, 0);
    EXPECT_TRUE(port) << port.error();
    port_ = port ? *port : 0;
    return told;
  };
  const auto text = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const auto devices = [&] {
    auto res = client("127.0.0.1").Get("/api/pairing");
    EXPECT_TRUE(res) << "no answer on 127.0.0.1 port " << port_;
    auto json = parseJson(res ? res->body : "");
    const JsonValue *list = json ? json->member("devices") : nullptr;
    return list ? list->items : std::vector<JsonValue>{};
  };
  const auto told = restart();
  ASSERT_TRUE(told) << told.error();
  EXPECT_FALSE(*told) << **told; // no file yet: nothing to tell
  const std::string kept = pair(), forgotten = pair();
  ASSERT_EQ(devices().size(), 2u);
  const auto forgottenId = static_cast<int64_t>(devices()[1].member("id")->number);
  EXPECT_EQ(
      status(client("127.0.0.1")
                 .Post("/api/pairing/forget", "{\"device\": " + std::to_string(forgottenId) + "}",
                       "application/json")),
      200);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(text().find(kept), std::string::npos);
  EXPECT_NE(text().find(secretHash(kept)), std::string::npos);
  EXPECT_EQ(text().find(secretHash(forgotten)), std::string::npos);

  // A device that paired longer ago than its cookie lasts, added while
  // stopped: left out, and out of the file at the next write.
  server_->stop();
  const std::string expired = secretHash("expired");
  std::ofstream(file, std::ios::binary | std::ios::app) << expired << " 1000 2000 Old tablet\n";
  const auto again = restart();
  ASSERT_TRUE(again) << again.error();
  EXPECT_FALSE(*again) << **again;
  EXPECT_EQ(status(client().Get("/api/state", cookie(kept))), 200);
  EXPECT_EQ(status(client().Get("/api/state", cookie(forgotten))), 403);
  ASSERT_EQ(devices().size(), 1u);
  EXPECT_FALSE(devices()[0].member("address")->string.empty()); // where it is seen from now
  EXPECT_EQ(text().find(expired), std::string::npos);

  // One hex digit of the hash changed while stopped: a device of no one's cookie.
  server_->stop();
  std::string edited = text();
  const size_t at = edited.find(secretHash(kept));
  edited[at] = edited[at] == '0' ? '1' : '0';
  std::ofstream(file, std::ios::binary | std::ios::trunc) << edited;
  EXPECT_TRUE(restart());
  EXPECT_EQ(status(client().Get("/api/state", cookie(kept))), 403);

  // Malformed: told, with its line; nothing written over it, even when a
  // device pairs and the server stops.
  server_->stop();
  const std::string malformed = edited + "not a device\n";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << malformed;
  const auto refused = restart();
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find(file.generic_string() + ":8: a device's line begins"),
            std::string::npos)
      << refused.error();
  EXPECT_TRUE(devices().empty());
  const std::string meanwhile = pair();
  EXPECT_EQ(status(client().Get("/api/state", cookie(meanwhile))), 200);
  server_->stop();
  EXPECT_EQ(text(), malformed);
  fs::remove_all(dir);
}

// The port on 127.0.0.1 beside the network address held by another
// program: start says so, and gives the network address's port back, so
// that a server started once the port is free gets it.
TEST_F(DeviceGateTest, APortHeldOnLoopbackIsToldAndTheNetworkOneGivenBack) {
  server_.reset();
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr *>(&address), &length), 0);
  const int held = ntohs(address.sin_port);

  PreviewServer refused(*preview_);
  const auto port = refused.start(Network, held);
  ::close(holder);
  ASSERT_FALSE(port);
  EXPECT_EQ(port.error(), "cannot listen on 127.0.0.1 port " + std::to_string(held) +
                              " for this machine's own page: is another program using it?");
  server_ = std::make_unique<PreviewServer>(*preview_);
  const auto again = server_->start(Network, held);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, held);
}

// An event stream opened on the network address with a device's secret:
// the socket (held open) and the answer's status line.
std::pair<int, std::string> openStream(int port, const std::string &secret) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, Network, &address.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
    return {fd, ""};
  const std::string request = "GET /api/events HTTP/1.1\r\nHost: " + std::string(Network) + ":" +
                              std::to_string(port) + "\r\nCookie: korvane-device=" + secret +
                              "\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string got;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (got.find("\r\n") == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd poll{fd, POLLIN, 0};
    if (::poll(&poll, 1, 100) <= 0)
      continue;
    char piece[4096];
    const ssize_t n = ::recv(fd, piece, sizeof piece, 0);
    if (n <= 0)
      break;
    got.append(piece, static_cast<size_t>(n));
  }
  return {fd, got.substr(0, got.find("\r\n"))};
}

TEST_F(DeviceGateTest, ADeviceHoldsAFewEventStreamsAndLeavesTheRestToOthers) {
  const std::string greedy = pair();
  const std::string other = pair();
  std::vector<int> held;
  for (size_t i = 0; i < MaxStreamsPerDevice; ++i) {
    const auto [fd, status] = openStream(port_, greedy);
    held.push_back(fd);
    EXPECT_EQ(status, "HTTP/1.1 200 OK") << "stream " << i;
  }
  const auto [refusedFd, refused] = openStream(port_, greedy);
  held.push_back(refusedFd);
  EXPECT_EQ(refused.substr(0, 12), "HTTP/1.1 503");
  const auto [otherFd, otherStatus] = openStream(port_, other);
  held.push_back(otherFd);
  EXPECT_EQ(otherStatus, "HTTP/1.1 200 OK");
  for (const int fd : held)
    ::close(fd);
}

TEST(DeviceGateLoopback, OnLoopbackAloneThereIsNothingToPair) {
  KORVANE_NEEDS_RESOURCES();
  auto resources = test::openResources();
  ASSERT_TRUE(resources);
  auto preview = test::pausedPreview(*resources);
  ASSERT_TRUE(preview);
  PreviewServer server(*preview);
  auto port = server.start("127.0.0.1", 0);
  ASSERT_TRUE(port);
  EXPECT_EQ(server.pairingAddress(), "");
  httplib::Client c("127.0.0.1", *port);
  auto res = c.Get("/api/pairing");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "{\"open\":false}");
  EXPECT_EQ(c.Get("/pair")->status, 404);
}

} // namespace
} // namespace korvane
