// The preview over HTTP, on 127.0.0.1 at a free port, through an HTTP
// client: the page from the program itself, the API's answers, malformed
// requests refused without changing anything, many clients at once.
#include "emulator/panel/default_panel.h"
#include "emulator/server/json.h"
#include "emulator/server/preview.h"
#include "emulator/transport/preview_server.h"
#include "tests/flightgear/fake_flightgear.h"
#include "tests/render/render_test_support.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace korvane {
namespace {

class PreviewServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    KORVANE_NEEDS_RESOURCES();
    resources_ = test::openResources();
    ASSERT_TRUE(resources_);
    start(false);
  }

  void start(bool running, double rate = DefaultCyclesPerSecond,
             PanelSource panel = {std::string(DefaultPanelName), std::string(defaultPanelText()),
                                  true},
             std::unique_ptr<FlightGearBridge> flightgear = nullptr) {
    server_.reset();
    preview_ = std::make_unique<Preview>(PreviewOptions{.panel = std::move(panel),
                                                        .module = KORVANE_TEST_MODULE_PATH,
                                                        .resources = resources_.get(),
                                                        .cyclesPerSecond = rate,
                                                        .running = running,
                                                        .flightgear = std::move(flightgear)});
    auto started = preview_->start();
    ASSERT_TRUE(started) << started.error().text;
    server_ = std::make_unique<PreviewServer>(*preview_);
    auto port = server_->start("127.0.0.1", 0);
    ASSERT_TRUE(port) << port.error();
    port_ = *port;
  }

  void TearDown() override {
    server_.reset();
    preview_.reset();
  }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_connection_timeout(5);
    // Generous: a 4096 x 4096 frame drawn and encoded by the sanitized
    // build on a small, busy machine takes a while; a hang still fails.
    c.set_read_timeout(60);
    return c;
  }

  JsonValue get(const std::string &path) {
    auto c = client();
    auto res = c.Get(path.c_str());
    EXPECT_TRUE(res) << path;
    if (!res)
      return {};
    EXPECT_EQ(res->status, 200) << path << ": " << res->body;
    auto json = parseJson(res->body);
    EXPECT_TRUE(json) << path;
    return json ? *json : JsonValue{};
  }

  JsonValue post(const std::string &path, const std::string &body, int status = 200) {
    auto c = client();
    auto res = c.Post(path.c_str(), body, "application/json");
    EXPECT_TRUE(res) << path;
    if (!res)
      return {};
    EXPECT_EQ(res->status, status) << path << " " << body << ": " << res->body;
    auto json = parseJson(res->body);
    return json ? *json : JsonValue{};
  }

  // The control's text in the current state.
  std::string controlText(const std::string &id) {
    const JsonValue state = get("/api/state");
    for (const JsonValue &c : state.member("controls")->items)
      if (c.member("id")->string == id)
        return c.member("text")->string;
    ADD_FAILURE() << "no control " << id;
    return {};
  }

  std::unique_ptr<ModuleResources> resources_;
  std::unique_ptr<Preview> preview_;
  std::unique_ptr<PreviewServer> server_;
  int port_ = 0;
};

std::string sourceFile(const std::string &path) {
  std::ifstream in(std::string(KORVANE_TEST_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A client that speaks raw bytes, for what an HTTP client never sends.
class RawClient {
public:
  explicit RawClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient &) = delete;
  RawClient &operator=(const RawClient &) = delete;
  bool connected() const { return connected_; }
  bool send(std::string_view bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // What the server sends until it closes the connection, `seconds` pass
  // or (with `oneAnswer`) a whole answer is here; `closed` tells whether
  // the server closed it.
  std::string receive(int seconds, bool *closed = nullptr, bool oneAnswer = false) {
    return receiveUntil(
        seconds, [oneAnswer](const std::string &got) { return oneAnswer && whole(got); }, closed);
  }
  // The same, ending as soon as `done` holds of what came.
  std::string receiveUntil(int seconds, const std::function<bool(const std::string &)> &done,
                           bool *closed = nullptr) {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < until && !done(got)) {
      pollfd fd{fd_, POLLIN, 0};
      if (::poll(&fd, 1, 100) <= 0)
        continue;
      char piece[4096];
      const ssize_t n = ::recv(fd_, piece, sizeof piece, 0);
      if (n <= 0)
        ended = true;
      else
        got.append(piece, static_cast<size_t>(n));
    }
    if (closed)
      *closed = ended;
    return got;
  }
  // Reads and drops what has come, without waiting: a stream that is held
  // open is read, so that the server never finds it stuck.
  void drain() {
    char piece[65536];
    while (::recv(fd_, piece, sizeof piece, MSG_DONTWAIT) > 0) {
    }
  }

private:
  static bool whole(const std::string &answer) {
    const size_t head = answer.find("\r\n\r\n");
    const size_t length = answer.find("Content-Length: ");
    if (head == std::string::npos || length == std::string::npos || length > head)
      return false;
    return answer.size() >= head + 4 + std::stoul(answer.substr(length + 16));
  }

  int fd_ = -1;
  bool connected_ = false;
};

std::string statusLine(const std::string &answer) { return answer.substr(0, answer.find("\r\n")); }

// The length of the listen queue of the TCP socket listening on `port`, as
// the kernel reports it (what `ss -lt` shows as Send-Q); -1 when none is.
int listenQueueOf(int port) {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0)
    return -1;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } ask{};
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  ask.request.sdiag_family = AF_INET;
  ask.request.sdiag_protocol = IPPROTO_TCP;
  ask.request.idiag_states = 1u << 10; // TCP_LISTEN
  int found = -1;
  bool done = ::send(fd, &ask, sizeof ask, 0) != static_cast<ssize_t>(sizeof ask);
  alignas(nlmsghdr) char answer[1 << 15];
  while (!done) {
    ssize_t left = ::recv(fd, answer, sizeof answer, 0);
    if (left <= 0)
      break;
    for (auto *h = reinterpret_cast<nlmsghdr *>(answer); NLMSG_OK(h, left);
         h = NLMSG_NEXT(h, left)) {
      if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
        done = true;
        break;
      }
      const auto *socket = static_cast<const inet_diag_msg *>(NLMSG_DATA(h));
      if (ntohs(socket->id.idiag_sport) == port)
        found = static_cast<int>(socket->idiag_wqueue); // a listener's queue length
    }
  }
  ::close(fd);
  return found;
}

// The threads of this process.
size_t threadCount() {
  size_t count = 0;
  if (DIR *tasks = ::opendir("/proc/self/task")) {
    while (const dirent *entry = ::readdir(tasks))
      count += entry->d_name[0] != '.';
    ::closedir(tasks);
  }
  return count;
}

TEST_F(PreviewServerTest, ServesThePageFromTheProgramItself) {
  auto c = client();
  struct Page {
    const char *path, *file, *type;
  };
  const Page pages[] = {
      {"/", "emulator/server/web/index.html", "text/html; charset=utf-8"},
      {"/index.html", "emulator/server/web/index.html", "text/html; charset=utf-8"},
      {"/preview.js", "emulator/server/web/preview.js", "text/javascript; charset=utf-8"},
      {"/preview.css", "emulator/server/web/preview.css", "text/css; charset=utf-8"},
  };
  for (const Page &p : pages) {
    auto res = c.Get(p.path);
    ASSERT_TRUE(res) << p.path;
    EXPECT_EQ(res->status, 200) << p.path;
    EXPECT_EQ(res->body, sourceFile(p.file)) << p.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), p.type) << p.path;
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << p.path;
  }
  // Files beside them on disk are not served: only what was built in.
  for (const char *path :
       {"/web/index.html", "/emulator/server/web/index.html", "/CMakeLists.txt", "/README.md"}) {
    auto res = c.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
  }
}

struct Malformed {
  const char *method, *path, *body;
  int status;
};

TEST_F(PreviewServerTest, MalformedRequestsGet4xxAndChangeNothing) {
  post("/api/run", R"({"step": 3})");
  auto c = client();
  const auto snapshot = [&] {
    auto state = c.Get("/api/state?log=1000000");
    auto recording = c.Get("/api/session.scenario");
    return (state ? state->body : "") + "\n" + (recording ? recording->body : "");
  };
  const std::string before = snapshot();
  const std::string huge(MaxRequestBytes + 10, ' ');
  const Malformed cases[] = {
      // Not JSON, or not what the request takes.
      {"POST", "/api/control", "{\"id\": \"var:23\", \"value\": 118", 400},
      {"POST", "/api/control", "", 400},
      {"POST", "/api/control", "[1, 2]", 400},
      {"POST", "/api/control", R"({"id": 23, "value": 118})", 400},
      {"POST", "/api/control", R"({"id": "var:23", "value": "118"})", 400},
      {"POST", "/api/control", R"({"id": "var:23"})", 400},
      {"POST", "/api/control", R"({"id": "var:23", "value": 1e999})", 400},
      // Out of range.
      {"POST", "/api/control", R"({"id": "var:23", "value": 150})", 400},
      {"POST", "/api/control", R"({"id": "var:38", "value": 1288})", 400},
      {"POST", "/api/control", R"({"id": "failure:20", "value": 2})", 400},
      {"POST", "/api/control", R"({"id": "selection", "value": 18})", 400},
      {"POST", "/api/click", R"({"window": 0, "x": 1e20, "y": 5})", 400},
      {"POST", "/api/click", R"({"window": 0, "x": -1, "y": 5})", 400},
      {"POST", "/api/click", R"({"window": 0, "x": 600, "y": 5})", 400},
      {"POST", "/api/click", R"({"window": 0, "x": 2.5, "y": 5})", 400},
      {"POST", "/api/click", R"({"window": 0.5, "x": 1, "y": 5})", 400},
      {"POST", "/api/hover", R"({"window": 1, "x": 205, "y": 5})", 400},
      {"POST", "/api/run", R"({"rate": 0})", 400},
      {"POST", "/api/run", R"({"rate": 1e6})", 400},
      {"POST", "/api/run", R"({"step": 0})", 400},
      {"POST", "/api/run", R"({"step": 1e12})", 400},
      {"POST", "/api/run", R"({"running": "yes"})", 400},
      {"POST", "/api/run", R"({"rate": 30, "step": -1, "reset": true})", 400}, // none of it
      {"POST", "/api/scenario", R"({"text": "var 23 0x1830\nbogus 1\n"})", 400},
      {"POST", "/api/scenario", R"({"text": 5})", 400},
      {"POST", "/api/scenario", R"({"builtin": false})", 400},
      {"GET", "/api/window/0.png?scale=9", nullptr, 400},
      {"GET", "/api/window/0.png?scale=1x", nullptr, 400},
      {"GET", "/api/window/0.rgba?since=-1", nullptr, 400},
      {"GET", "/api/state?log=abc", nullptr, 400},
      // Unknown things.
      {"POST", "/api/click", R"({"gauge": "RadioFoo", "x": 1, "y": 1})", 404},
      {"POST", "/api/click", R"({"gauge": "RadioAdf#2", "x": 1, "y": 1})", 404},
      {"POST", "/api/click", R"({"gauge": "RadioAdf 1 1\nlvar SW_COM1_ON", "x": 1, "y": 1})", 404},
      {"POST", "/api/click", R"({"window": 2, "x": 1, "y": 1})", 404},
      {"POST", "/api/control", R"({"id": "var:18", "value": 1})", 404},
      {"POST", "/api/control", R"({"id": "lvar:SW_COM1_ON 0\nlvar SW_NAV1_ON", "value": 0})", 404},
      {"POST", "/api/nothing", "{}", 404},
      {"GET", "/api/nothing", nullptr, 404},
      {"GET", "/api/window/2.png", nullptr, 404},
      {"GET", "/api/window/-1.png", nullptr, 404},
      {"GET", "/api/window/0x0.png", nullptr, 404},
      {"GET", "/api/window/0.gif", nullptr, 404},
      // Paths outside the embedded files.
      {"GET", "/../etc/passwd", nullptr, 404},
      {"GET", "/%2e%2e/%2e%2e/etc/passwd", nullptr, 404},
      {"GET", "/..%2f..%2fetc%2fpasswd", nullptr, 404},
      {"GET", "/index.html/../../etc/passwd", nullptr, 404},
      {"GET", "//etc/passwd", nullptr, 404},
      // Methods the paths do not take.
      {"PUT", "/api/state", "{}", 405},
      {"DELETE", "/index.html", nullptr, 405},
      {"POST", "/index.html", "{}", 405},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Malformed &m = cases[i];
    httplib::Result res =
        std::string(m.method) == "GET"      ? c.Get(m.path)
        : std::string(m.method) == "PUT"    ? c.Put(m.path, m.body, "application/json")
        : std::string(m.method) == "DELETE" ? c.Delete(m.path)
                                            : c.Post(m.path, m.body, "application/json");
    ASSERT_TRUE(res) << "case " << i << ": " << m.path << " got no answer";
    EXPECT_EQ(res->status, m.status) << "case " << i << ": " << m.method << " " << m.path << " "
                                     << (m.body ? m.body : "") << ": " << res->body;
    EXPECT_EQ(res->body.find("root:"), std::string::npos) << "case " << i;
    if (res->get_header_value("Content-Type") == "application/json") {
      const auto json = parseJson(res->body);
      ASSERT_TRUE(json) << "case " << i << ": " << res->body;
      EXPECT_NE(json->member("error"), nullptr) << "case " << i;
    }
  }
  // Too large a body, and a page of another site.
  auto large = c.Post("/api/control", huge, "application/json");
  ASSERT_TRUE(large);
  EXPECT_EQ(large->status, 413);
  httplib::Client foreign("127.0.0.1", port_);
  foreign.set_default_headers({{"Origin", "http://attacker.example"}});
  auto crossSite =
      foreign.Post("/api/control", R"({"id": "lvar:SW_COM1_ON", "value": 0})", "application/json");
  ASSERT_TRUE(crossSite);
  EXPECT_EQ(crossSite->status, 403);

  EXPECT_EQ(snapshot(), before); // nothing changed
  auto page = c.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200); // and the server goes on serving
}

// A browser that sends no Origin still says where a request comes from:
// the API and every POST are refused unless it is the preview's own page or
// no page at all; a link from another site to the page itself is followed.
TEST_F(PreviewServerTest, RequestsFromOtherSitesAreRefusedByWhatTheBrowserSays) {
  const std::string own = "http://127.0.0.1:" + std::to_string(port_);
  struct Case {
    std::string referer, fetchSite;
    int page, api; // the status of GET / and of GET /api/state and POST /api/run
  };
  const Case cases[] = {
      {"", "", 200, 200},
      {own + "/", "same-origin", 200, 200},
      {own, "", 200, 200},
      {own + "/?scale=2", "", 200, 200},
      {"", "none", 200, 200},
      {"", "cross-site", 200, 403},
      {"", "same-site", 200, 403},
      {own + "/", "cross-site", 200, 403},
      {"http://attacker.example/page", "", 200, 403},
      {own + ".attacker.example/", "", 200, 403},
      {own + "0/", "", 200, 403},
      {"https://127.0.0.1:" + std::to_string(port_) + "/", "", 200, 403},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &k = cases[i];
    httplib::Headers headers;
    if (!k.referer.empty())
      headers.emplace("Referer", k.referer);
    if (!k.fetchSite.empty())
      headers.emplace("Sec-Fetch-Site", k.fetchSite);
    auto c = client();
    auto page = c.Get("/", headers);
    ASSERT_TRUE(page) << "case " << i;
    EXPECT_EQ(page->status, k.page) << "case " << i;
    auto state = c.Get("/api/state", headers);
    ASSERT_TRUE(state) << "case " << i;
    EXPECT_EQ(state->status, k.api) << "case " << i;
    auto posted = c.Post("/api/run", headers, R"({"running": false})", "application/json");
    ASSERT_TRUE(posted) << "case " << i;
    EXPECT_EQ(posted->status, k.api) << "case " << i << ": " << posted->body;
  }
}

// A name rebound to 127.0.0.1 reaches the port with its own Host and a
// matching Origin: nothing but the preview's own addresses gets an answer,
// GETs included, and the session stays as it was.
TEST_F(PreviewServerTest, OnlyTheOwnAddressesGetAnAnswer) {
  const std::string port = std::to_string(port_);
  const auto before = client().Get("/api/session.scenario");
  ASSERT_TRUE(before);
  struct Case {
    std::string host, origin;
    int status;
  };
  const Case cases[] = {
      {"127.0.0.1:" + port, "", 200},
      {"localhost:" + port, "", 200},
      {"LocalHost:" + port, "", 200},
      {"[::1]:" + port, "", 200},
      {"127.0.0.1:" + port, "http://127.0.0.1:" + port, 200},
      {"LOCALHOST:" + port, "http://localhost:" + port, 200}, // a host name has no case
      {"attacker.example:" + port, "", 403},
      {"attacker.example:" + port, "http://attacker.example:" + port, 403},
      {"127.0.0.1", "", 403},
      {"127.0.0.1:1", "", 403},
      {"localhost.attacker.example:" + port, "", 403},
      {"127.0.0.2:" + port, "", 403},
      {"", "", 403},
      {"127.0.0.1:" + port, "http://attacker.example", 403},
      {"127.0.0.1:" + port, "null", 403},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &k = cases[i];
    httplib::Headers headers = {{"Host", k.host}};
    if (!k.origin.empty())
      headers.emplace("Origin", k.origin);
    for (const char *path : {"/", "/api/state", "/api/session.scenario", "/api/window/0.png"}) {
      auto c = client();
      auto res = c.Get(path, headers);
      ASSERT_TRUE(res) << "case " << i << " " << path;
      EXPECT_EQ(res->status, k.status) << "case " << i << ": Host " << k.host << " " << path;
      if (k.status != 200) {
        EXPECT_EQ(res->body.find("panel"), std::string::npos) << "case " << i << " " << path;
      }
    }
    auto c = client();
    auto posted = c.Post("/api/control", headers, R"({"id": "lvar:SW_COM1_ON", "value": 0})",
                         "application/json");
    ASSERT_TRUE(posted) << "case " << i;
    if (k.status != 200)
      EXPECT_EQ(posted->status, k.status) << "case " << i << ": Host " << k.host;
    else
      post("/api/run", R"({"reset": true})");
  }
  post("/api/run", R"({"reset": true})");
  const auto after = client().Get("/api/session.scenario");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->body, before->body);
}

// What one GET may cost is bounded: a frame larger than MaxFramePixels at
// the scale asked is refused before it is drawn.
TEST_F(PreviewServerTest, LargeFramesAreRefusedBeforeTheyAreDrawn) {
  start(false, DefaultCyclesPerSecond,
        {"large.cfg",
         "[Window00]\nsize_mm=4096,4096\ngauge00=Korvane!RadioDME, 0, 0\n"
         "[Window01]\nsize_mm=2000,1000\ngauge00=Korvane!RadioAdf, 0, 0\n",
         false});
  auto c = client();
  struct Case {
    const char *path;
    int status;
  };
  const Case cases[] = {
      {"/api/window/0.png?scale=1", 200}, // 4096 x 4096: the most a frame may have
      {"/api/window/0.png?scale=2", 413},  {"/api/window/0.rgba?scale=4", 413},
      {"/api/window/1.rgba?scale=2", 200}, {"/api/window/1.png?scale=3", 413},
  };
  for (const Case &k : cases) {
    auto res = c.Get(k.path);
    ASSERT_TRUE(res) << k.path;
    EXPECT_EQ(res->status, k.status) << k.path << ": " << res->body.substr(0, 200);
    if (k.status == 413) {
      EXPECT_NE(res->body.find(std::to_string(MaxFramePixels)), std::string::npos) << res->body;
    }
  }
}

// Requests the library itself refuses, and requests an HTTP client never
// sends: each gets its answer at once, with a JSON body, and the server
// goes on serving.
TEST_F(PreviewServerTest, RawRequestsGetJsonAnswersAtOnce) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  struct Case {
    std::string request;
    const char *status;
  };
  const Case cases[] = {
      // No Content-Length: no body, so the answer comes before any timeout.
      {"PUT / HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 405"},
      {"POST /api/control HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 400"},
      {"GET /api/state HTTP/1.1\n" + host.substr(0, host.size() - 2) + "\n\n", "HTTP/1.1 400"},
      {"GARBAGE\r\n\r\n", "HTTP/1.1 400"},
      {"POST /api/control HTTP/1.1\r\n" + host + "Content-Length: 3000000\r\n\r\n", "HTTP/1.1 413"},
      {"GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 414"},
      {"GET / HTTP/1.1\r\n" + host + "X-Padding: " + std::string(MaxHeadBytes, 'p') + "\r\n\r\n",
       "HTTP/1.1 431"},
      {"GET / HTTP/1.1\r\nHost: attacker.example\r\n\r\n", "HTTP/1.1 403"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    RawClient raw(port_);
    ASSERT_TRUE(raw.connected()) << "case " << i;
    raw.send(cases[i].request);
    // Well inside RequestSeconds: no answer here waits for a deadline.
    const std::string answer = raw.receive(RequestSeconds - 2, nullptr, true);
    EXPECT_EQ(statusLine(answer).substr(0, 12), cases[i].status) << "case " << i << ": " << answer;
    const size_t body = answer.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos) << "case " << i;
    const auto json = parseJson(answer.substr(body + 4)); // one answer, nothing after it
    ASSERT_TRUE(json) << "case " << i << ": " << answer;
    EXPECT_NE(json->member("error"), nullptr) << "case " << i;
  }
  EXPECT_EQ(get("/api/state").kind, JsonValue::Kind::Object);
}

// Clients that send a byte now and then hold a connection each, and only
// until RequestSeconds after their first byte, or BusyRequestSeconds while
// others wait for their thread; the page is served meanwhile, however many
// more they are than the threads, and stop() does not wait for them.
TEST_F(PreviewServerTest, SlowClientsNeitherStarveThePageNorHoldTheStop) {
  std::vector<std::unique_ptr<RawClient>> slow;
  for (size_t i = 0; i < connectionThreads() + 8; ++i) {
    slow.push_back(std::make_unique<RawClient>(port_));
    ASSERT_TRUE(slow.back()->connected());
    slow.back()->send("G");
  }
  for (int round = 0; round < 3; ++round) {
    for (auto &client : slow)
      client->send("E");
    auto c = client();
    c.set_read_timeout(RequestSeconds - 2);
    auto page = c.Get("/api/state");
    ASSERT_TRUE(page) << "round " << round;
    EXPECT_EQ(page->status, 200);
  }
  // Past its deadline a slow client is cut off, with no answer it waited for.
  bool closed = false;
  slow.front()->receive(RequestSeconds + 2, &closed);
  EXPECT_TRUE(closed);

  std::vector<std::unique_ptr<RawClient>> stalled;
  for (int i = 0; i < 20; ++i) {
    stalled.push_back(std::make_unique<RawClient>(port_));
    stalled.back()->send("GET / HTTP/1.1\r\n");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200)); // all of them accepted
  const auto before = std::chrono::steady_clock::now();
  server_->stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(RequestSeconds))
      << "stop waited for the slow clients' deadline";
  for (auto &client : stalled) {
    client->receive(1, &closed);
    EXPECT_TRUE(closed);
  }
}

// A room of devices reconnecting at once finds room in the listen queue
// (the library's own holds 5), and the connections it serves at once take
// threads up to connectionThreads() and no more, started as they are needed.
TEST_F(PreviewServerTest, ConnectionsFindRoomAndThreadsFitTheMachine) {
  EXPECT_EQ(listenQueueOf(port_), ListenBacklog);
  server_.reset();
  const size_t before = threadCount();
  start(false);
  // Listening and cycling take a thread each, and no connection has come.
  const size_t idle = threadCount();
  EXPECT_LE(idle, before + 2);
  std::vector<std::unique_ptr<RawClient>> held;
  for (size_t i = 0; i < connectionThreads() + 20; ++i) {
    held.push_back(std::make_unique<RawClient>(port_));
    ASSERT_TRUE(held.back()->connected());
    held.back()->send("GET /api/state HTTP/1.1\r\n"); // and the rest never
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300)); // all of them accepted
  EXPECT_LE(threadCount(), idle + connectionThreads());
  EXPECT_GE(threadCount(), idle + connectionThreads() / 2) << "the connections are not served";
}

// The port is the server's alone: a second server on it does not start.
TEST_F(PreviewServerTest, ASecondServerOnThePortFailsToStart) {
  Preview second(PreviewOptions{
      .panel = {std::string(DefaultPanelName), std::string(defaultPanelText()), true},
      .module = KORVANE_TEST_MODULE_PATH,
      .resources = resources_.get()});
  ASSERT_TRUE(second.start());
  PreviewServer other(second);
  const auto started = other.start("127.0.0.1", port_);
  ASSERT_FALSE(started);
  EXPECT_NE(started.error().find(std::to_string(port_)), std::string::npos) << started.error();
  EXPECT_EQ(get("/api/state").member("session")->number, 0); // the first goes on alone
}

TEST_F(PreviewServerTest, ControlsClicksAndHoversActAsInTheEmulator) {
  post("/api/run", R"({"step": 1})");
  post("/api/control", R"({"id": "var:23", "value": 121.5})");
  post("/api/control", R"({"id": "var:38", "value": 21})");
  post("/api/control", R"({"id": "lvar:SW_DME_SWAP", "value": true})");
  EXPECT_EQ(controlText("var:23"), "121.50");
  EXPECT_EQ(controlText("var:38"), "0021");
  EXPECT_EQ(controlText("lvar:SW_DME_SWAP"), "NAV2");

  // A click at a gauge point sends the rectangle's key event; the ADF follows.
  const JsonValue click = post("/api/click", R"({"gauge": "RadioAdf", "x": 180, "y": 10})");
  ASSERT_NE(click.member("report"), nullptr);
  EXPECT_NE(click.member("report")->string.find("key event 0x10072 (ADF units up)"),
            std::string::npos)
      << click.member("report")->string;
  EXPECT_EQ(controlText("var:16"), "351.0");
  // The same through the window: the ADF lies at y 623 in Window00.
  post("/api/click", R"({"window": 0, "x": 187, "y": 628})");
  EXPECT_EQ(controlText("var:16"), "352.0");
  // "#1" names the first instance, as in scenarios.
  post("/api/click", R"({"gauge": "RadioAdf#1", "x": 180, "y": 10})");
  EXPECT_EQ(controlText("var:16"), "353.0");

  struct Hover {
    const char *body;
    uint64_t tooltip;
    const char *text;
    int cursor;
    const char *style;
  };
  const Hover hovers[] = {
      {R"({"window": 0, "x": 53, "y": 28})", 0xAB47, "Outer marker", -1, "default"},
      // The ADF's click spot lies over its display with the same areas and
      // tooltip, its cursors named as an XML gauge names them (no host id).
      {R"({"window": 0, "x": 187, "y": 628})", 0xA709, "ADF frequency", -1, "n-resize"},
      {R"({"window": 0, "x": 187, "y": 660})", 0xA709, "ADF frequency", -1, "s-resize"},
      {R"({"window": 1, "x": 65, "y": 172})", 0, "", 5, "pointer"},
      {R"({"window": 0, "x": 300, "y": 250})", 0, "", -1, "default"},
  };
  for (size_t i = 0; i < std::size(hovers); ++i) {
    const JsonValue found = post("/api/hover", hovers[i].body);
    ASSERT_NE(found.member("tooltip"), nullptr) << "case " << i;
    EXPECT_EQ(found.member("tooltip")->number, hovers[i].tooltip) << "case " << i;
    EXPECT_EQ(found.member("text")->string, hovers[i].text) << "case " << i;
    EXPECT_EQ(found.member("cursor")->number, hovers[i].cursor) << "case " << i;
    EXPECT_EQ(found.member("cursorStyle")->string, hovers[i].style) << "case " << i;
  }
  post("/api/hover", R"({"window": 0, "x": 53, "y": 28})");
  EXPECT_EQ(get("/api/state").member("tooltip")->member("id")->number, 0xAB47);
  post("/api/hover", "{}"); // off the panel
  EXPECT_EQ(get("/api/state").member("tooltip")->member("id")->number, 0);
}

TEST_F(PreviewServerTest, RunControlsStepPaceAndReset) {
  post("/api/run", R"({"step": 5})");
  JsonValue state = get("/api/state");
  EXPECT_EQ(state.member("cycle")->number, 5);
  EXPECT_EQ(state.member("tick")->number, 5);
  EXPECT_FALSE(state.member("running")->boolean);
  post("/api/run", R"({"rate": 30})");
  EXPECT_EQ(get("/api/state").member("rate")->number, 30);
  post("/api/control", R"({"id": "lvar:SW_COM1_ON", "value": 0})");
  post("/api/run", R"({"reset": true})");
  state = get("/api/state");
  EXPECT_EQ(state.member("session")->number, 1);
  EXPECT_EQ(state.member("cycle")->number, 0);
  // A fresh module: no named variable until its first cycle registers them
  // and sets the power switches to 1.
  for (const JsonValue &c : state.member("controls")->items)
    EXPECT_NE(c.member("id")->string, "lvar:SW_COM1_ON");
  post("/api/run", R"({"step": 1})");
  EXPECT_EQ(controlText("lvar:SW_COM1_ON"), "on");
}

TEST_F(PreviewServerTest, RunningCyclesAtTheSetRate) {
  start(true, 200);
  auto c = client();
  double cycle = 0;
  for (int i = 0; i < 200 && cycle < 20; ++i) { // bounded: at most 2 s
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cycle = get("/api/state").member("cycle")->number;
  }
  EXPECT_GE(cycle, 20);
  post("/api/run", R"({"running": false})");
  const double paused = get("/api/state").member("cycle")->number;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(get("/api/state").member("cycle")->number, paused);
}

TEST_F(PreviewServerTest, TheSavedSessionPlaysBackToTheSameFrame) {
  post("/api/run", R"({"step": 2})");
  post("/api/control", R"({"id": "var:16", "value": 1234.5})");
  post("/api/click", R"({"window": 1, "x": 65, "y": 172})");
  post("/api/run", R"({"step": 3})");
  post("/api/control", R"({"id": "failure:21", "value": 1})");
  post("/api/run", R"({"step": 4})");
  auto c = client();
  const auto frameBefore = c.Get("/api/window/0.png");
  const auto saved = c.Get("/api/session.scenario");
  ASSERT_TRUE(frameBefore && saved);
  EXPECT_EQ(saved->get_header_value("Content-Disposition"),
            "attachment; filename=\"session.scenario\"");

  JsonWriter body;
  body.beginObject().key("name").value("saved.scenario").key("text").value(saved->body).endObject();
  post("/api/scenario", body.text());
  JsonValue state = get("/api/state");
  ASSERT_EQ(state.member("playing")->member("name")->string, "saved.scenario");
  for (int i = 0; i < 50 && state.member("playing")->kind != JsonValue::Kind::Null; ++i) {
    post("/api/run", R"({"step": 1})");
    state = get("/api/state");
  }
  EXPECT_EQ(state.member("playing")->kind, JsonValue::Kind::Null);
  EXPECT_EQ(state.member("cycle")->number, 9);
  const auto frameAfter = c.Get("/api/window/0.png");
  ASSERT_TRUE(frameAfter);
  EXPECT_TRUE(frameAfter->body == frameBefore->body);
  EXPECT_EQ(controlText("var:16"), "1234.5");
  EXPECT_EQ(controlText("failure:21"), "active");
}

// Scenarios with repeats play in the preview as in a run, the day-long soak
// among them, and the server goes on serving while they play.
TEST_F(PreviewServerTest, ScenariosWithRepeatsPlayAndTheServerServesOn) {
  JsonWriter body;
  body.beginObject()
      .key("name")
      .value("repeat.scenario")
      .key("text")
      .value("repeat 2\n  repeat 3\n    cycle 2\n  end\n  lvar SW_COM1_ON 0\nend\n")
      .endObject();
  post("/api/scenario", body.text());
  post("/api/run", R"({"step": 20})");
  JsonValue state = get("/api/state");
  EXPECT_EQ(state.member("playing")->kind, JsonValue::Kind::Null);
  EXPECT_EQ(state.member("stopped")->kind, JsonValue::Kind::Null);
  EXPECT_EQ(state.member("cycle")->number, 20); // 12 of the scenario, then the preview's own

  JsonWriter soak;
  soak.beginObject()
      .key("name")
      .value("soak.scenario")
      .key("text")
      .value(sourceFile("tests/robustness/soak.scenario"))
      .endObject();
  post("/api/scenario", soak.text());
  post("/api/run", R"({"step": 10000})");
  state = get("/api/state");
  EXPECT_EQ(state.member("stopped")->kind, JsonValue::Kind::Null);
  ASSERT_EQ(state.member("playing")->kind, JsonValue::Kind::Object);
  EXPECT_EQ(state.member("cycle")->number, 10000);
  auto c = client();
  auto frame = c.Get("/api/window/0.png");
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->status, 200);
}

TEST_F(PreviewServerTest, RawFramesSendOnlyTheBoxThatChanged) {
  post("/api/run", R"({"step": 1})");
  auto c = client();
  struct Header {
    uint32_t magic, version, width, height, x, y, boxWidth, boxHeight;
  };
  const auto frame = [&](uint64_t since) {
    auto res = c.Get(("/api/window/0.rgba?since=" + std::to_string(since)).c_str());
    Header h{};
    EXPECT_TRUE(res && res->status == 200);
    if (!res || res->body.size() < sizeof h)
      return std::pair{h, size_t{0}};
    std::memcpy(&h, res->body.data(), sizeof h); // little-endian, as this machine
    return std::pair{h, res->body.size() - sizeof h};
  };
  const auto [whole, wholeBytes] = frame(0);
  EXPECT_EQ(whole.magic, 0x3146564Bu); // "KVF1"
  EXPECT_EQ(whole.width, 600u);
  EXPECT_EQ(whole.height, 1033u);
  EXPECT_EQ(whole.boxWidth * whole.boxHeight, 600u * 1033u);
  EXPECT_EQ(wholeBytes, size_t{600} * 1033 * 4);
  EXPECT_EQ(frame(whole.version).first.boxWidth, 0u); // nothing new

  post("/api/control", R"({"id": "var:354", "value": 1})"); // the outer-marker lamp
  post("/api/run", R"({"step": 1})");
  const auto [lamp, lampBytes] = frame(whole.version);
  EXPECT_GT(lamp.version, whole.version);
  EXPECT_GT(lamp.boxWidth, 0u);
  EXPECT_LT(lamp.y + lamp.boxHeight, 135u); // within the audio panel at the top
  EXPECT_EQ(lampBytes, size_t{lamp.boxWidth} * lamp.boxHeight * 4);
}

// The events of a Server-Sent Events text: name and data of each.
std::vector<std::pair<std::string, std::string>> eventsOf(const std::string &text) {
  std::vector<std::pair<std::string, std::string>> events;
  size_t at = text.find("\r\n\r\n");
  at = at == std::string::npos ? 0 : at + 4;
  for (size_t end; (end = text.find("\n\n", at)) != std::string::npos; at = end + 2) {
    const std::string block = text.substr(at, end - at);
    std::string name, data;
    std::istringstream lines(block);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("event: "))
        name = line.substr(7);
      else if (line.starts_with("data: "))
        data = line.substr(6);
    }
    if (!name.empty())
      events.emplace_back(name, data);
  }
  return events;
}

// Whether every event named has come whole: a slow machine gets them late,
// never otherwise.
std::function<bool(const std::string &)> eventsCame(std::vector<std::string> names) {
  return [names](const std::string &got) {
    return std::ranges::all_of(names, [&](const std::string &name) {
      const size_t at = got.find("event: " + name + "\n");
      return at != std::string::npos && got.find("\n\n", at) != std::string::npos;
    });
  };
}

std::string fromBase64(std::string_view text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t word = 0;
  int bits = 0;
  for (const char c : text) {
    if (c == '=')
      break;
    word = word << 6 | static_cast<uint32_t>(digits.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((word >> bits) & 0xFF));
    }
  }
  return out;
}

// A frame event's box: window, and the eight words of the KVF1 header.
struct PushedBox {
  uint64_t window = 0;
  uint32_t words[8] = {};
  size_t pixelBytes = 0;
};

PushedBox pushedBox(const std::string &data) {
  PushedBox box;
  auto json = parseJson(data);
  EXPECT_TRUE(json) << data.substr(0, 200);
  if (!json)
    return box;
  box.window = static_cast<uint64_t>(json->member("window")->number);
  const std::string bytes = fromBase64(json->member("box")->string);
  EXPECT_GE(bytes.size(), sizeof box.words);
  if (bytes.size() >= sizeof box.words) {
    std::memcpy(box.words, bytes.data(), sizeof box.words);
    box.pixelBytes = bytes.size() - sizeof box.words;
  }
  return box;
}

TEST_F(PreviewServerTest, TheEventStreamPushesWhatChangedAndOnlyABeatWhileNothingDoes) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  post("/api/run", R"({"step": 1})"); // the variables the module reads, read
  RawClient stream(port_);
  ASSERT_TRUE(stream.connected());
  stream.send("GET /api/events?scales=1,2 HTTP/1.1\r\n" + host + "\r\n");
  // At once: the state, the controls, both windows whole (the second at
  // scale 2) and the first beat.
  std::string got = stream.receiveUntil(30, eventsCame({"state", "controls", "frame", "beat"}));
  // The step's cycle may end after the stream opened: what it changed
  // comes next, before the panel is still.
  got += stream.receive(1);
  EXPECT_EQ(statusLine(got), "HTTP/1.1 200 OK");
  EXPECT_NE(got.find("Content-Type: text/event-stream\r\n"), std::string::npos);
  std::vector<std::string> names;
  for (const auto &[name, data] : eventsOf(got)) {
    names.push_back(name);
    if (name == "frame") {
      const PushedBox box = pushedBox(data);
      EXPECT_EQ(box.words[0], 0x3146564Bu); // "KVF1"
      const uint32_t scale = box.window == 0 ? 1 : 2;
      EXPECT_EQ(box.words[2], (box.window == 0 ? 600u : 205u) * scale);
      EXPECT_EQ(box.words[6] * box.words[7], box.words[2] * box.words[3]); // the whole frame
      EXPECT_EQ(box.pixelBytes, size_t{box.words[2]} * box.words[3] * 4);
    }
    if (name == "state") {
      auto state = parseJson(data);
      ASSERT_TRUE(state);
      EXPECT_EQ(state->member("controls"), nullptr); // they come on their own
      EXPECT_EQ(state->member("windows")->items.size(), 2u);
    }
  }
  ASSERT_GE(names.size(), 5u);
  names.resize(5); // a second beat may have come
  EXPECT_EQ(names, (std::vector<std::string>{"state", "controls", "frame", "frame", "beat"}));

  // Paused, nothing changes: beats alone, about one a second (a busy
  // machine may hand over a late one together with the next).
  got = stream.receive(3);
  names.clear();
  for (const auto &[name, data] : eventsOf("\r\n\r\n" + got))
    names.push_back(name);
  EXPECT_GE(names.size(), 1u);
  EXPECT_LE(names.size(), 8u);
  EXPECT_TRUE(std::ranges::all_of(names, [](const std::string &n) { return n == "beat"; }))
      << got.substr(0, 300);

  // The outer-marker lamp lit: its control, then the box of the audio
  // panel that changed, at the top of window 0.
  post("/api/control", R"({"id": "var:354", "value": 1})");
  post("/api/run", R"({"step": 1})");
  got = stream.receiveUntil(30, eventsCame({"controls", "frame"}));
  bool sawControl = false, sawBox = false;
  for (const auto &[name, data] : eventsOf("\r\n\r\n" + got)) {
    if (name == "controls") {
      auto controls = parseJson(data);
      ASSERT_TRUE(controls);
      EXPECT_EQ(controls->member("ids")->kind, JsonValue::Kind::Null); // the same controls
      ASSERT_EQ(controls->member("changed")->items.size(), 1u) << data;
      EXPECT_EQ(controls->member("changed")->items[0].member("id")->string, "var:354");
      sawControl = true;
    }
    if (name == "frame") {
      const PushedBox box = pushedBox(data);
      EXPECT_EQ(box.window, 0u);
      EXPECT_GT(box.words[6], 0u);
      EXPECT_LT(box.words[5] + box.words[7], 135u); // within the audio panel
      EXPECT_LT(box.words[6] * box.words[7], 600u * 135u);
      sawBox = true;
    }
    EXPECT_NE(name, "state") << "nothing but a control and a frame changed";
  }
  EXPECT_TRUE(sawControl) << got.substr(0, 300);
  EXPECT_TRUE(sawBox) << got.substr(0, 300);

  // The preview stopping ends the stream.
  server_.reset();
  bool closed = false;
  stream.receive(3, &closed);
  EXPECT_TRUE(closed);
}

TEST_F(PreviewServerTest, EventStreamsAreRefusedAsOtherRequestsAre) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  const struct {
    std::string request;
    const char *status;
  } cases[] = {
      {"GET /api/events HTTP/1.1\r\nHost: attacker.example\r\n\r\n", "HTTP/1.1 403"},
      {"GET /api/events HTTP/1.1\r\n" + host + "Origin: http://attacker.example\r\n\r\n",
       "HTTP/1.1 403"},
      {"GET /api/events HTTP/1.1\r\n" + host + "Sec-Fetch-Site: cross-site\r\n\r\n",
       "HTTP/1.1 403"},
      {"GET /api/events HTTP/1.1\r\n" + host + "Referer: http://attacker.example/\r\n\r\n",
       "HTTP/1.1 403"},
      {"GET /api/events?scales=1,9 HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 400"},
      {"GET /api/events?scales=1,,2 HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 400"},
      {"GET /api/events?log=x HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 400"},
  };
  for (const auto &c : cases) {
    RawClient raw(port_);
    ASSERT_TRUE(raw.connected());
    raw.send(c.request);
    const std::string answer = raw.receive(RequestSeconds - 2, nullptr, true);
    EXPECT_EQ(statusLine(answer).substr(0, 12), c.status) << c.request << answer;
    const size_t body = answer.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos);
    const auto json = parseJson(answer.substr(body + 4));
    ASSERT_TRUE(json) << answer;
    EXPECT_NE(json->member("error"), nullptr);
  }
  // More streams than MaxEventStreams: the one too many is refused, the
  // page polls instead.
  std::vector<std::unique_ptr<RawClient>> open;
  for (size_t i = 0; i < MaxEventStreams; ++i) {
    open.push_back(std::make_unique<RawClient>(port_));
    open.back()->send("GET /api/events HTTP/1.1\r\n" + host + "\r\n");
    const std::string head = open.back()->receiveUntil(
        30, [](const std::string &got) { return got.find("\r\n\r\n") != std::string::npos; });
    EXPECT_EQ(statusLine(head), "HTTP/1.1 200 OK") << i;
    for (auto &held : open)
      held->drain();
  }
  RawClient extra(port_);
  extra.send("GET /api/events HTTP/1.1\r\n" + host + "\r\n");
  EXPECT_EQ(statusLine(extra.receive(RequestSeconds - 2, nullptr, true)).substr(0, 12),
            "HTTP/1.1 503");
  EXPECT_EQ(get("/api/state").kind, JsonValue::Kind::Object); // the page is served meanwhile
}

// A FlightGear that floods the bridge holds up neither the answers nor the
// cycles: the bridge reads it without the session's lock, a bounded part
// each cycle.
TEST_F(PreviewServerTest, AFloodingFlightGearHoldsUpNeitherAnswersNorCycles) {
  FakeFlightGear fg;
  fg.flood(std::string("\x81\x00", 2)); // empty text frames without pause
  auto bridge = FlightGearBridge::create("127.0.0.1:" + std::to_string(fg.port()));
  ASSERT_TRUE(bridge) << bridge.error();
  start(true, DefaultCyclesPerSecond,
        {std::string(DefaultPanelName), std::string(defaultPanelText()), true}, std::move(*bridge));
  httplib::Client c("127.0.0.1", port_);
  c.set_read_timeout(5); // a hang fails
  std::vector<double> cycles;
  for (int i = 0; i < 20; ++i) {
    const auto res = c.Get("/api/state");
    ASSERT_TRUE(res) << "answer " << i;
    ASSERT_EQ(res->status, 200) << res->body;
    const auto state = parseJson(res->body);
    ASSERT_TRUE(state);
    ASSERT_NE(state->member("flightgear"), nullptr);
    cycles.push_back(state->member("cycle")->number);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GT(cycles.back(), cycles.front());
}

// The fuel computer counts the fuel used from FlightGear's fuel: on
// connecting, and in a session started afresh while FlightGear flies (it
// counted from the emulator's 40 gal, 29.25 gal used at once).
TEST_F(PreviewServerTest, TheGaugesStartFromFlightGearsFlight) {
  FakeFlightGear fg;
  fg.set("/consumables/fuel/total-fuel-gal_us", "10.75");
  fg.set("/engines/engine/fuel-flow-gph", "6");
  auto bridge = FlightGearBridge::create("127.0.0.1:" + std::to_string(fg.port()));
  ASSERT_TRUE(bridge) << bridge.error();
  start(true, DefaultCyclesPerSecond,
        {std::string(DefaultPanelName), std::string(defaultPanelText()), true}, std::move(*bridge));
  const auto used = [&] {
    const JsonValue fuel = get("/api/inspect?gauge=FuelFlow");
    return fuel.member("elements")->items[5].member("text")->string;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (used() != " 0.00" && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(used(), " 0.00");
  EXPECT_EQ(get("/api/state").member("session")->number, 1); // placed anew on FlightGear's state
  post("/api/run", R"({"reset": true})");
  post("/api/run", R"({"step": 2})");
  EXPECT_EQ(used(), " 0.00");
}

TEST_F(PreviewServerTest, ManyClientsWhileTheCyclesRun) {
  start(true, 1000);
  std::atomic<int> failures = 0;
  std::vector<std::thread> clients;
  for (int t = 0; t < 4; ++t)
    clients.emplace_back([&, t] {
      httplib::Client c("127.0.0.1", port_);
      c.set_read_timeout(10);
      for (int i = 0; i < 40; ++i) {
        const std::string value = std::to_string(118 + (i + t) % 18);
        httplib::Result res =
            i % 4 == 0   ? c.Get("/api/state")
            : i % 4 == 1 ? c.Post("/api/control", R"({"id": "var:23", "value": )" + value + "}",
                                  "application/json")
            : i % 4 == 2
                ? c.Post("/api/hover", R"({"window": 0, "x": 53, "y": 28})", "application/json")
                : c.Get("/api/window/1.rgba?since=0");
        if (!res || res->status != 200)
          ++failures;
      }
    });
  for (std::thread &thread : clients)
    thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_GT(get("/api/state").member("cycle")->number, 0);
}

// A frame of `width` x 4 pixels, black but for the columns in `lit`.
std::shared_ptr<const PreviewSession::FrameCopy> frameOf(uint64_t version, int width,
                                                         std::vector<int> lit = {}) {
  PreviewSession::FrameCopy copy{version, Bitmap(width, 4)};
  for (const int x : lit)
    for (int y = 0; y < 4; ++y)
      copy.picture.at(x, y) = {200, 100, 50};
  return std::make_shared<const PreviewSession::FrameCopy>(std::move(copy));
}

// A frame event's box: x, y, width and height.
std::vector<uint32_t> boxOf(const FrameEvent &event) {
  const auto events = eventsOf(*event.text);
  EXPECT_EQ(events.size(), 1u);
  if (events.size() != 1)
    return {};
  EXPECT_EQ(events[0].first, "frame");
  const PushedBox box = pushedBox(events[0].second);
  EXPECT_EQ(box.pixelBytes, size_t{box.words[6]} * box.words[7] * 4);
  return {box.words[4], box.words[5], box.words[6], box.words[7]};
}

// Every stream that holds the same frame is sent one event, made once; a
// stream behind by a few frames gets the box around all it missed, one
// with none of them (or of another session) the whole frame.
TEST(FrameEvents, OneEventForEveryStreamThatHoldsTheSame) {
  FrameEvents events;
  const auto t0 = FrameEvents::Clock::now();
  const FrameEvent first = events.event(0, 1, 2, 0, frameOf(1, 100), t0);
  EXPECT_EQ(first.version, 1u);
  EXPECT_EQ(boxOf(first), (std::vector<uint32_t>{0, 0, 100, 4}));
  EXPECT_EQ(events.event(0, 1, 2, 1, frameOf(1, 100), t0).text, nullptr); // it has it

  // Sixteen streams at frame 1: one event, one box, the columns that changed.
  const FrameEvent second = events.event(0, 1, 2, 1, frameOf(2, 100, {10, 12}), t0);
  EXPECT_EQ(second.version, 2u);
  EXPECT_EQ(boxOf(second), (std::vector<uint32_t>{10, 0, 3, 4}));
  for (int stream = 0; stream < 15; ++stream)
    EXPECT_EQ(events.event(0, 1, 2, 1, frameOf(2, 100, {10, 12}), t0).text, second.text);

  const FrameEvent third = events.event(0, 1, 2, 2, frameOf(3, 100, {10, 12, 40}), t0);
  EXPECT_EQ(boxOf(third), (std::vector<uint32_t>{40, 0, 1, 4}));
  const struct {
    uint64_t since;
    std::vector<uint32_t> box;
  } behind[] = {
      {1, {10, 0, 31, 4}},  // missed frames 2 and 3: both boxes
      {0, {0, 0, 100, 4}},  // holds nothing
      {77, {0, 0, 100, 4}}, // holds a frame no longer known
  };
  for (const auto &c : behind) {
    const FrameEvent event = events.event(0, 1, 2, c.since, frameOf(3, 100, {10, 12, 40}), t0);
    EXPECT_EQ(event.version, 3u) << c.since;
    EXPECT_EQ(boxOf(event), c.box) << c.since;
  }
  // A stream that copied an older frame before another stream gave a
  // newer one is brought to the newer.
  EXPECT_EQ(events.event(0, 1, 2, 1, frameOf(2, 100, {10, 12}), t0).version, 3u);
  // Another scale is another feed; another session starts afresh.
  EXPECT_EQ(boxOf(events.event(0, 1, 3, 2, frameOf(3, 100), t0)),
            (std::vector<uint32_t>{0, 0, 100, 4}));
  const FrameEvent fresh = events.event(1, 1, 2, 2, frameOf(3, 60), t0);
  EXPECT_EQ(boxOf(fresh), (std::vector<uint32_t>{0, 0, 60, 4}));

  // A feed no stream asks for lets its events go, and then its frame.
  ASSERT_EQ(events.feeds(), 2u);
  EXPECT_EQ(events.feedsWithEvents(), 2u);
  events.event(1, 0, 1, 0, frameOf(1, 10), t0 + FeedTextsIdle + std::chrono::seconds(1));
  EXPECT_EQ(events.feeds(), 3u);
  EXPECT_EQ(events.feedsWithEvents(), 1u); // the one asked for now
  events.event(1, 0, 1, 0, frameOf(1, 10), t0 + FeedIdle + std::chrono::seconds(1));
  EXPECT_EQ(events.feeds(), 1u);
}

// Streams that hold the same frame are sent the same event, made once:
// after a change, sixteen pages at scale 4 get one box of what changed
// (each stream after the first used to get the whole frame, drawn and
// encoded again under the session's lock).
TEST_F(PreviewServerTest, StreamsShareTheFramesTheySend) {
  post("/api/run", R"({"step": 1})");
  const PreviewRequest open{.method = "GET",
                            .path = "/api/events",
                            .query = {{"scales", "4,4"}},
                            .host = "127.0.0.1:" + std::to_string(port_)};
  std::vector<EventCursor> cursors;
  for (size_t i = 0; i < MaxEventStreams; ++i) {
    auto cursor = preview_->openEvents(open);
    ASSERT_TRUE(cursor);
    cursors.push_back(std::move(*cursor));
  }
  // The frames each page holds: a text of its own, or one shared.
  const auto framesOf = [](const EventPieces &pieces) {
    std::vector<std::shared_ptr<const std::string>> frames;
    for (const auto &piece : pieces)
      if (piece->starts_with("event: frame\n"))
        frames.push_back(piece);
    return frames;
  };
  std::vector<std::shared_ptr<const std::string>> first;
  for (EventCursor &cursor : cursors) {
    const auto frames = framesOf(preview_->nextEvents(cursor, std::chrono::milliseconds(0)));
    ASSERT_EQ(frames.size(), 2u); // both windows, whole
    if (first.empty())
      first = frames;
    EXPECT_EQ(frames, first);
  }
  post("/api/control", R"({"id": "var:354", "value": 1})"); // the outer-marker lamp
  post("/api/run", R"({"step": 1})");
  std::shared_ptr<const std::string> lamp;
  for (EventCursor &cursor : cursors) {
    const auto frames = framesOf(preview_->nextEvents(cursor, std::chrono::milliseconds(0)));
    ASSERT_EQ(frames.size(), 1u);
    if (!lamp)
      lamp = frames[0];
    EXPECT_EQ(frames[0], lamp);
  }
  const PushedBox box = pushedBox(eventsOf(*lamp).at(0).second);
  EXPECT_EQ(box.window, 0u);
  EXPECT_LT(box.words[6] * box.words[7], 600u * 135u * 16) << "not the box of the audio panel";
}

} // namespace
} // namespace korvane
