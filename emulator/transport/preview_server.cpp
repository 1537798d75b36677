#include "emulator/transport/preview_server.h"

#include "emulator/server/json.h"
#include "emulator/support/no_case.h"
#include "emulator/transport/listen_address.h"
#include "emulator/transport/tls_context.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <vector>

namespace korvane {

namespace {

using Clock = std::chrono::steady_clock;

// The request line the library reads at most; a longer one is answered 414.
constexpr size_t MaxRequestLineBytes = 8192;
// How often a connection that waits to read looks whether another waits
// for its thread.
constexpr std::chrono::milliseconds GiveWayInterval{100};
// Requests served on one connection before it is closed.
constexpr size_t MaxRequestsPerConnection = 1000;
// Ports the system gives for "any free port" beside loopback before start
// gives up finding one free on 127.0.0.1 as well: each is taken by another
// program there seldom, a few times in a row almost never.
constexpr int MaxFreePortAttempts = 16;

std::string errorBody(std::string_view text) {
  JsonWriter json;
  json.beginObject().field("error", text).endObject();
  return json.text();
}

// What the library's own error answers (which have no body) say.
std::string_view statusText(int status) {
  switch (status) {
  case 400:
    return "the request is malformed";
  case 404:
    return "no such path";
  case 405:
    return "the path does not take this method";
  case 408:
    return "the request did not arrive in time";
  case 411:
    return "the request needs a Content-Length";
  case 413:
    return "the body is larger than the preview takes";
  case 414:
    return "the request line is too long";
  case 416:
    return "the range asked for cannot be served";
  case 431:
    return "the request's headers are too large";
  case 503:
    return "the preview is stopping";
  default:
    return status >= 500 ? "the server failed on this request" : "the request was refused";
  }
}

// The connections' threads: started one at a time as connections come and
// find none free, up to a number that fits the machine, each serving one
// connection after another. `waiting` counts the connections that wait for
// a thread, so that the connections being served can give way to them.
class ConnectionThreads final : public httplib::TaskQueue {
public:
  ConnectionThreads(size_t most, std::atomic<size_t> &waiting) : most_(most), waiting_(waiting) {}

  void enqueue(std::function<void()> job) override {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    waiting_ = jobs_.size();
    if (jobs_.size() > idle_ && threads_.size() < most_)
      threads_.emplace_back([this] { work(); });
    else
      ready_.notify_one();
  }

  // Serves the connections still waiting (they end at once: the server is
  // stopping) and ends every thread.
  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread &thread : threads_)
      thread.join();
  }

private:
  void work() {
    std::unique_lock lock(mutex_);
    while (true) {
      ++idle_;
      ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      --idle_;
      if (jobs_.empty())
        return;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      waiting_ = jobs_.size();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  const size_t most_;
  std::atomic<size_t> &waiting_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0; // threads waiting for a job
  bool stopping_ = false;
};

// One connection's socket as the library's Stream, with deadlines for a
// whole request rather than for each read, and an end to every wait when
// the server stops. The head of each request is read here first, checked
// and kept, and then handed to the library as it reads. A read gives way
// (fails) once its time to give way has come while another connection
// waits for a thread.
class ConnectionStream final : public httplib::Stream {
public:
  ConnectionStream(int sock, int wake, const std::atomic<size_t> &waiting)
      : sock_(sock), wake_(wake), waiting_(waiting) {}

  enum class Head { Complete, Gone, LineTooLong, TooLarge, BodyTooLarge };

  // Reads the next request's head within `deadline`, which then holds for
  // its body too, giving way from BusyRequestSeconds on; the answer is
  // written within a deadline of its own.
  Head readHead(Clock::time_point deadline) {
    readDeadline_ = deadline;
    giveWayAt_ = Clock::now() + std::chrono::seconds(BusyRequestSeconds);
    writeDeadline_.reset();
    if (pos_ > 0) { // what the last request left: the start of the next
      buffer_.erase(0, pos_);
      pos_ = 0;
    }
    while (true) {
      const size_t lineEnd = buffer_.find('\n');
      if ((lineEnd == std::string::npos ? buffer_.size() : lineEnd) > MaxRequestLineBytes)
        return Head::LineTooLong;
      if (const auto end = headEnd()) {
        if (*end > MaxHeadBytes)
          return Head::TooLarge;
        if (bodyTooLarge(*end))
          return Head::BodyTooLarge;
        headEnd_ = addEmptyBody(*end);
        return Head::Complete;
      }
      if (buffer_.size() > MaxHeadBytes)
        return Head::TooLarge;
      char piece[4096];
      const ssize_t got = receive(piece, sizeof piece);
      if (got <= 0)
        return Head::Gone;
      buffer_.append(piece, static_cast<size_t>(got));
    }
  }

  // Whether the library read the whole head: if not, it refused the
  // request, and the rest of the head cannot be the next one.
  bool headRead() const { return pos_ >= headEnd_; }

  // Waits for the first byte of another request until `deadline`, giving
  // way at once.
  bool waitForRequest(Clock::time_point deadline) {
    giveWayAt_ = Clock::now();
    return pos_ < buffer_.size() || (tls_ && tls_->pending()) || wait(POLLIN, deadline, true);
  }

  // From now on the connection speaks TLS: the handshake, within `deadline`.
  bool startTls(TlsSession &tls, Clock::time_point deadline) {
    tls_ = &tls;
    return tls.handshake([&](bool reading) { return wait(reading ? POLLIN : POLLOUT, deadline); });
  }

  // The head of the request just read: its line and headers.
  std::string_view head() const { return std::string_view(buffer_).substr(0, headEnd_); }

  // Writes all of `text` within RequestSeconds; whether it did.
  bool send(std::string_view text) {
    writeDeadline_ = Clock::now() + std::chrono::seconds(RequestSeconds);
    for (size_t sent = 0; sent < text.size();) {
      const ssize_t n = write(text.data() + sent, text.size() - sent);
      if (n <= 0)
        return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  // An answer of our own, for a request the library never sees; the
  // connection closes after it.
  void answer(int status, std::string_view reason, std::string_view body = {}) {
    const std::string text =
        "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
        "\r\nContent-Type: application/json\r\nContent-Length: " +
        std::to_string(body.empty() ? errorBody(statusText(status)).size() : body.size()) +
        "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff"
        "\r\nConnection: close\r\n\r\n" +
        (body.empty() ? errorBody(statusText(status)) : std::string(body));
    if (!send(text))
      return;
    // A client still sending its body reads no answer until it has sent
    // it: take what it sends for a moment before the connection closes.
    ::shutdown(sock_, SHUT_WR);
    readDeadline_ = Clock::now() + std::chrono::seconds(1);
    char piece[1 << 16];
    for (size_t taken = 0; taken < 4 * MaxRequestBytes;) {
      const ssize_t n = receive(piece, sizeof piece);
      if (n <= 0)
        break;
      taken += static_cast<size_t>(n);
    }
  }

  bool is_readable() const override {
    return pos_ < buffer_.size() || (tls_ && tls_->pending()) || wait(POLLIN, readDeadline_, true);
  }
  bool is_writable() const override { return wait(POLLOUT, writeDeadline()); }

  ssize_t read(char *ptr, size_t size) override {
    if (pos_ < buffer_.size()) {
      const size_t n = std::min(size, buffer_.size() - pos_);
      std::copy_n(buffer_.data() + pos_, n, ptr);
      pos_ += n;
      return static_cast<ssize_t>(n);
    }
    return receive(ptr, size);
  }

  ssize_t write(const char *ptr, size_t size) override {
    if (tls_)
      return tls_->write(ptr, size, [&](bool reading) {
        return wait(reading ? POLLIN : POLLOUT, writeDeadline());
      });
    if (!wait(POLLOUT, writeDeadline()))
      return -1;
    return ::send(sock_, ptr, size, MSG_NOSIGNAL);
  }

  void get_remote_ip_and_port(std::string &ip, int &port) const override {
    address(::getpeername, ip, port);
  }
  void get_local_ip_and_port(std::string &ip, int &port) const override {
    address(::getsockname, ip, port);
  }
  socket_t socket() const override { return sock_; }

private:
  // Where the head ends (after its empty line), if it is all here.
  std::optional<size_t> headEnd() const {
    for (size_t at = buffer_.find('\n'); at != std::string::npos; at = buffer_.find('\n', at + 1)) {
      if (at + 1 < buffer_.size() && buffer_[at + 1] == '\n')
        return at + 2;
      if (at + 2 < buffer_.size() && buffer_[at + 1] == '\r' && buffer_[at + 2] == '\n')
        return at + 3;
    }
    return std::nullopt;
  }

  // A Content-Length over MaxRequestBytes is refused before the body is
  // read (the library would read it to skip it).
  bool bodyTooLarge(size_t end) const {
    const std::string_view head(buffer_.data(), end);
    for (size_t at = head.find('\n'); at != std::string_view::npos && at + 1 < end;
         at = head.find('\n', at + 1)) {
      std::string_view line = head.substr(at + 1, head.find('\n', at + 1) - at - 1);
      if (!startsWithNoCase(line, "content-length:"))
        continue;
      line.remove_prefix(std::string_view("content-length:").size());
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
      size_t digits = 0;
      while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits])))
        ++digits;
      // More digits than any allowed length has, or a larger number.
      if (digits > 9 ||
          (digits > 0 && std::stoull(std::string(line.substr(0, digits))) > MaxRequestBytes))
        return true;
    }
    return false;
  }

  // A request without Content-Length or Transfer-Encoding has no body
  // (RFC 9112, 6.3); the library would read one until the client gives up.
  // Returns where the head ends then.
  size_t addEmptyBody(size_t end) {
    const std::string_view head(buffer_.data(), end);
    for (size_t at = head.find('\n'); at != std::string_view::npos && at + 1 < end;
         at = head.find('\n', at + 1)) {
      const std::string_view line = head.substr(at + 1);
      if (startsWithNoCase(line, "content-length:") || startsWithNoCase(line, "transfer-encoding:"))
        return end;
    }
    const std::string_view added = "Content-Length: 0\r\n";
    buffer_.insert(buffer_[end - 2] == '\r' ? end - 2 : end - 1, added);
    return end + added.size();
  }

  ssize_t receive(char *ptr, size_t size) {
    if (tls_)
      return tls_->read(ptr, size, [&](bool reading) {
        return wait(reading ? POLLIN : POLLOUT, readDeadline_, true);
      });
    if (!wait(POLLIN, readDeadline_, true))
      return -1;
    return ::recv(sock_, ptr, size, 0);
  }

  Clock::time_point writeDeadline() const {
    if (!writeDeadline_)
      writeDeadline_ = Clock::now() + std::chrono::seconds(RequestSeconds);
    return *writeDeadline_;
  }

  // Whether the socket is ready for `events` before `deadline`; never
  // once the server is stopping, nor (`mayGiveWay`) once the time to give
  // way has come while another connection waits.
  bool wait(short events, Clock::time_point deadline, bool mayGiveWay = false) const {
    while (true) {
      const auto now = Clock::now();
      if (mayGiveWay && now >= giveWayAt_ && waiting_ > 0)
        return false;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
      if (left < 0)
        return false;
      pollfd fds[2] = {{sock_, events, 0}, {wake_, POLLIN, 0}};
      const int ready = ::poll(
          fds, 2,
          static_cast<int>(std::min<int64_t>(left, mayGiveWay ? GiveWayInterval.count() : 1000)));
      if (ready < 0 && errno != EINTR)
        return false;
      if (fds[1].revents != 0)
        return false;
      if (fds[0].revents != 0)
        return true;
    }
  }

  void address(int (*get)(int, sockaddr *, socklen_t *), std::string &ip, int &port) const {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    ip.clear();
    port = 0;
    if (get(sock_, reinterpret_cast<sockaddr *>(&storage), &length) != 0)
      return;
    char text[INET6_ADDRSTRLEN] = {};
    if (storage.ss_family == AF_INET) {
      const auto *in = reinterpret_cast<const sockaddr_in *>(&storage);
      ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
      port = ntohs(in->sin_port);
    } else if (storage.ss_family == AF_INET6) {
      const auto *in = reinterpret_cast<const sockaddr_in6 *>(&storage);
      ::inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
      port = ntohs(in->sin6_port);
    }
    ip = text;
  }

  int sock_, wake_;
  const std::atomic<size_t> &waiting_; // connections waiting for a thread
  Clock::time_point giveWayAt_;
  std::string buffer_; // bytes read and not yet handed on, from pos_
  size_t pos_ = 0;
  size_t headEnd_ = 0; // of the request being read, in buffer_
  Clock::time_point readDeadline_;
  mutable std::optional<Clock::time_point> writeDeadline_;
  TlsSession *tls_ = nullptr; // when the connection speaks TLS
};

} // namespace

// The library's server with our own connection loop (its one hook for
// that): the deadlines, limits and stop of preview_server.h.
class PreviewServer::Http final : public httplib::Server {
public:
  Http(Preview &preview, DeviceGate &gate) : preview_(preview), gate_(gate) {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
      wake_[0] = wake_[1] = -1;
    new_task_queue = [this] { return new ConnectionThreads(connectionThreads(), waiting_); };
  }
  ~Http() override {
    for (const int fd : wake_)
      if (fd >= 0)
        ::close(fd);
  }

  // Gives the listening socket its ListenBacklog (the library listens with
  // a queue of 5); whether it could.
  bool widenListenQueue() { return ::listen(svr_sock_, ListenBacklog) == 0; }

  // Closes the socket bound before the server runs (stop() acts only on a
  // running server), so that its port is free again.
  void unbind() {
    const socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
    if (sock != INVALID_SOCKET)
      ::close(sock);
  }

  // Ends every wait of every connection, now and later.
  void interrupt() {
    stopping_ = true;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &byte, 1);
  }

  // Serves a connection accepted on another socket (the loopback one
  // beside a network address) as the library serves its own.
  void serveConnection(socket_t sock) { process_and_close_socket(sock); }

  // Every connection speaks TLS with this certificate and key from now on.
  void useTls(const TlsContext *tls) { tls_ = tls; }
  bool tls() const { return tls_ != nullptr; }

  int wakeFd() const { return wake_[0]; }

private:
  bool process_and_close_socket(socket_t sock) override {
    // Answers go out as they are written: with Nagle's algorithm a second
    // write waits for the client's delayed acknowledgement (some 40 ms).
    const int yes = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    ConnectionStream stream(sock, wake_[0], waiting_);
    std::optional<TlsSession> tls;
    bool ready = true;
    if (tls_) {
      tls.emplace(*tls_, sock);
      ready = stream.startTls(*tls, Clock::now() + std::chrono::seconds(RequestSeconds));
    }
    for (size_t served = 0; ready && served < MaxRequestsPerConnection && !stopping_; ++served) {
      if (served > 0 &&
          !stream.waitForRequest(Clock::now() + std::chrono::seconds(KeepAliveSeconds)))
        break;
      const auto head = stream.readHead(Clock::now() + std::chrono::seconds(RequestSeconds));
      if (head == ConnectionStream::Head::Gone)
        break;
      if (head == ConnectionStream::Head::LineTooLong) {
        stream.answer(414, "URI Too Long");
        break;
      }
      if (head == ConnectionStream::Head::BodyTooLarge) {
        stream.answer(413, "Payload Too Large");
        break;
      }
      if (head == ConnectionStream::Head::TooLarge) {
        stream.answer(431, "Request Header Fields Too Large");
        break;
      }
      if (isEventStream(stream.head())) {
        serveEvents(stream);
        break;
      }
      // No connection is kept alive while another waits for its thread.
      const bool last = waiting_ > 0 || stopping_ || served + 1 == MaxRequestsPerConnection;
      bool closed = false;
      if (!process_request(stream, last, closed, [](httplib::Request &) {}) || closed || last ||
          !stream.headRead())
        break;
    }
    tls.reset(); // its close notice goes before the socket closes
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
  }

  static bool isEventStream(std::string_view head) {
    return head.starts_with("GET /api/events ") || head.starts_with("GET /api/events?");
  }

  // The page's event stream, served here rather than by the library: it
  // stays open, each write with its own deadline, until the client goes,
  // the preview stops or it has been open for MaxEventStreamSeconds (the
  // page's EventSource opens it again).
  void serveEvents(ConnectionStream &stream) {
    PreviewRequest request{.method = "GET", .path = "/api/events"};
    const std::string_view head = stream.head();
    const std::string_view line = head.substr(0, head.find('\n'));
    const size_t target = line.find(' ') + 1;
    const std::string_view url = line.substr(target, line.find(' ', target) - target);
    if (const size_t query = url.find('?'); query != std::string_view::npos) {
      httplib::Params params;
      httplib::detail::parse_query_text(std::string(url.substr(query + 1)), params);
      for (const auto &[name, value] : params)
        request.query.try_emplace(name, value);
    }
    request.host = headerValue(head, "host");
    request.origin = headerValue(head, "origin");
    request.referer = headerValue(head, "referer");
    request.fetchSite = headerValue(head, "sec-fetch-site");
    request.cookie = headerValue(head, "cookie");
    request.userAgent = headerValue(head, "user-agent");
    request.tls = tls();
    int port = 0;
    std::string local;
    stream.get_local_ip_and_port(local, port);
    stream.get_remote_ip_and_port(request.peer, port);
    request.loopback = loopbackAddress(local);
    const DeviceGate::Passed passed = gate_.admit(request);
    if (passed.answer) {
      stream.answer(passed.answer->status, "Refused", passed.answer->body);
      return;
    }
    auto cursor = preview_.openEvents(request);
    if (!cursor) {
      stream.answer(cursor.error().status, "Refused", cursor.error().body);
      return;
    }
    if (passed.device && !gate_.streamOpened(*passed.device)) {
      stream.answer(503, "Service Unavailable",
                    errorBody("this device has " + std::to_string(MaxStreamsPerDevice) +
                              " event streams open already: its page polls instead"));
      return;
    }
    if (++streams_ > MaxEventStreams) {
      --streams_;
      if (passed.device)
        gate_.streamClosed(*passed.device);
      stream.answer(503, "Service Unavailable",
                    errorBody("too many event streams are open: the page polls instead"));
      return;
    }
    const auto until = Clock::now() + std::chrono::seconds(MaxEventStreamSeconds);
    bool open = stream.send("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                            "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
                            "Connection: close\r\n\r\n");
    // A device forgotten meanwhile is cut off at its next look.
    while (open && !stopping_ && Clock::now() < until &&
           (!passed.device || gate_.paired(*passed.device))) {
      for (const auto &piece : preview_.nextEvents(*cursor, std::chrono::milliseconds(250)))
        open = open && stream.send(*piece);
    }
    --streams_;
    if (passed.device)
      gate_.streamClosed(*passed.device);
  }

  // A header's value in a request head, without the blanks around it.
  static std::string headerValue(std::string_view head, std::string_view name) {
    for (size_t at = head.find('\n'); at != std::string_view::npos && at + 1 < head.size();
         at = head.find('\n', at + 1)) {
      std::string_view line = head.substr(at + 1, head.find('\n', at + 1) - at - 1);
      if (line.size() <= name.size() || line[name.size()] != ':' || !startsWithNoCase(line, name))
        continue;
      line.remove_prefix(name.size() + 1);
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
      return std::string(line);
    }
    return {};
  }

  Preview &preview_;
  DeviceGate &gate_;
  const TlsContext *tls_ = nullptr;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_ = false;
  std::atomic<size_t> waiting_ = 0; // connections accepted and waiting for a thread
  std::atomic<size_t> streams_ = 0;
};

namespace {

PreviewRequest requestOf(const httplib::Request &req) {
  PreviewRequest request{.method = req.method, .path = req.path, .body = req.body};
  for (const auto &[name, value] : req.params)
    request.query.try_emplace(name, value); // the first of repeated names
  request.origin = req.get_header_value("Origin");
  request.host = req.get_header_value("Host");
  request.referer = req.get_header_value("Referer");
  request.fetchSite = req.get_header_value("Sec-Fetch-Site");
  request.cookie = req.get_header_value("Cookie");
  request.userAgent = req.get_header_value("User-Agent");
  request.peer = req.remote_addr;
  request.loopback = loopbackAddress(req.local_addr);
  return request;
}

void answer(const PreviewResponse &response, httplib::Response &res) {
  res.status = response.status;
  for (const auto &[name, value] : response.headers)
    res.set_header(name, value);
  if (!response.disposition.empty())
    res.set_header("Content-Disposition", response.disposition);
  if (response.bytes && !response.bytes->empty()) {
    // Written from the bytes themselves, which may be shared (a frame kept,
    // the layout built once), rather than from a copy for each answer.
    res.set_content_provider(
        response.bytes->size(), response.contentType,
        [bytes = response.bytes](size_t offset, size_t length, httplib::DataSink &sink) {
          return sink.write(reinterpret_cast<const char *>(bytes->data()) + offset, length);
        });
  } else if (response.bytes)
    res.set_content("", response.contentType.c_str());
  else
    res.set_content(response.body, response.contentType.c_str());
}

} // namespace

// This machine's own connections on 127.0.0.1, beside a network address
// that is not every interface: each served on a thread of its own, at most
// MaxLoopbackConnections at once (the owner's pages; more wait in the
// queue).
class PreviewServer::LoopbackListener {
public:
  static constexpr size_t MaxLoopbackConnections = 16;

  LoopbackListener(Http &http, int sock) : http_(http), sock_(sock) {
    accepter_ = std::thread([this] { acceptLoop(); });
  }
  ~LoopbackListener() {
    // The server's interrupt() has ended every wait: the threads finish.
    accepter_.join();
    for (Worker &worker : workers_)
      worker.thread.join();
    ::close(sock_);
  }

  // 127.0.0.1 at `port`, or why it cannot be had.
  static Expected<int, std::string> bind(int port) {
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
      return Unexpected(std::string("cannot open a socket for 127.0.0.1"));
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(sock, ListenBacklog) != 0) {
      ::close(sock);
      return Unexpected("cannot listen on 127.0.0.1 port " + std::to_string(port) +
                        " for this machine's own page: is another program using it?");
    }
    return sock;
  }

private:
  struct Worker {
    std::thread thread;
    std::atomic<bool> done = false;
  };

  void acceptLoop() {
    while (true) {
      pollfd fds[2] = {{sock_, POLLIN, 0}, {http_.wakeFd(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR)
        return;
      if (fds[1].revents != 0)
        return;
      if (fds[0].revents == 0)
        continue;
      std::erase_if(workers_, [](Worker &worker) {
        if (!worker.done)
          return false;
        worker.thread.join();
        return true;
      });
      if (workers_.size() >= MaxLoopbackConnections) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // one will finish
        continue;
      }
      const int client = ::accept4(sock_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0)
        continue;
      Worker &worker = workers_.emplace_back();
      worker.thread = std::thread([this, client, &worker] {
        http_.serveConnection(client);
        worker.done = true;
      });
    }
  }

  Http &http_;
  int sock_;
  std::list<Worker> workers_; // a list: a worker stays where its thread finds it
  std::thread accepter_;
};

PreviewServer::PreviewServer(Preview &preview)
    : preview_(preview), gate_(preview), http_(std::make_unique<Http>(preview, gate_)) {
  const auto handler = [this](const httplib::Request &req, httplib::Response &res) {
    PreviewRequest request = requestOf(req);
    request.tls = http_->tls();
    DeviceGate::Passed passed = gate_.admit(request);
    answer(passed.answer ? *passed.answer : preview_.handle(request), res);
  };
  // Every path goes to the Preview, which knows its own few.
  http_->Get(".*", handler);
  http_->Post(".*", handler);
  http_->Put(".*", handler);
  http_->Patch(".*", handler);
  http_->Delete(".*", handler);
  http_->set_payload_max_length(MaxRequestBytes);
  http_->set_keep_alive_timeout(KeepAliveSeconds); // as the answers' Keep-Alive header says
  http_->set_default_headers(
      {{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}});
  // The library's own refusals (a malformed request, a body too large)
  // come without a body: they get the JSON one every other error has.
  http_->set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request &, httplib::Response &res) {
        if (!res.body.empty())
          return httplib::Server::HandlerResponse::Unhandled;
        res.set_content(errorBody(statusText(res.status)), "application/json");
        return httplib::Server::HandlerResponse::Handled;
      }));
  http_->set_exception_handler(
      [](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        res.status = 500;
        res.set_content(errorBody(statusText(500)), "application/json");
      });
  // SO_REUSEADDR alone, unlike the library's default, which adds
  // SO_REUSEPORT: with it a second server could bind the same port and
  // take half of the connections.
  http_->set_socket_options([](socket_t sock) {
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

PreviewServer::~PreviewServer() { stop(); }

size_t connectionThreads() {
  return MaxEventStreams + std::clamp<size_t>(std::thread::hardware_concurrency(),
                                              MinRequestThreads, MaxRequestThreads);
}

void useServerAllocator() {
  mallopt(M_ARENA_MAX, 2);
  mallopt(M_MMAP_THRESHOLD, 256 << 10);
  mallopt(M_TRIM_THRESHOLD, 1 << 20);
}

Expected<int, std::string> PreviewServer::start(const std::string &address, int port,
                                                const std::optional<TlsFiles> &tls) {
  if (tls) {
    auto loaded = TlsContext::load(tls->cert, tls->key);
    if (!loaded)
      return Unexpected(loaded.error());
    tls_ = std::move(*loaded);
    http_->useTls(tls_.get());
  }
  ListenAddress listen{.address = address, .port = port};
  const bool besideLoopback = !listen.loopbackOnly() && !listen.everyInterface();
  std::optional<int> loopbackSock;
  // Any free port: one free on 127.0.0.1 too, where another program may
  // hold the port the address had free (a connection of its own, a server).
  for (int attempt = 0; attempt < (port == 0 ? MaxFreePortAttempts : 1); ++attempt) {
    listen.port = port == 0 ? http_->bind_to_any_port(address)
                            : (http_->bind_to_port(address, port) ? port : -1);
    if (listen.port <= 0)
      return Unexpected("cannot listen on " + address + " port " + std::to_string(port) +
                        (port == 0 ? "" : ": is another program using it?"));
    if (!besideLoopback)
      break;
    auto sock = LoopbackListener::bind(listen.port);
    if (sock) {
      loopbackSock = *sock;
      break;
    }
    http_->unbind();
    if (port != 0)
      return Unexpected(sock.error());
  }
  if (besideLoopback && !loopbackSock)
    return Unexpected("cannot find a port free on both " + address + " and 127.0.0.1 in " +
                      std::to_string(MaxFreePortAttempts) + " tries: give one with its port");
  if (!http_->widenListenQueue()) {
    const std::string problem = std::strerror(errno);
    http_->unbind();
    if (loopbackSock)
      ::close(*loopbackSock);
    return Unexpected("cannot listen on " + address + " port " + std::to_string(listen.port) +
                      ": " + problem);
  }
  if (loopbackSock)
    loopback_ = std::make_unique<LoopbackListener>(*http_, *loopbackSock);
  gate_.listening(listen, tls_ != nullptr);
  listener_ = std::thread([this] { http_->listen_after_bind(); });
  // stop() acts only on a server that is listening: wait until it is.
  for (int i = 0; i < 500 && !http_->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  cycles_ = std::thread([this] { preview_.cycleLoop(); });
  return listen.port;
}

void PreviewServer::stop() {
  const bool serving = listener_.joinable();
  if (serving) {
    http_->interrupt();
    http_->stop();
    listener_.join();
  }
  loopback_.reset();
  if (serving) // no request is answered any more
    gate_.keepPairings(DeviceGate::Keep::Stopping);
  if (cycles_.joinable()) {
    preview_.stop();
    cycles_.join();
  }
}

} // namespace korvane
