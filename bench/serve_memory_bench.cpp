// The resident memory of the live preview as korvane-panel serve runs it
// (the same Preview, PreviewServer and allocator set-up), in one run:
// idle, after 2,000 window-size edits with frame fetches on the example
// panel, and on the example panel with 20,000 lines of another module in
// its first window (1.8 MB): idle, after 200 layout answers, after 60 moves
// (each with the layout and a frame fetched again, as the page does).
// Beside each: the live heap, as glibc's mallinfo2 counts the bytes in use.
// Then, with 16 event streams open at scale 4 and COM1 tuned 20 times a
// second, the cycles run per second (18 set) and the time /api/state takes;
// and the memory again once the streams have been closed for longer than
// the pictures' grace.
//
// The requests come from a client process forked before the server has a
// thread, so that what this process holds is the server's alone.
//
//   korvane-serve-memory [EDITS]     (2,000 edits unless told)
#include "emulator/panel/default_panel.h"
#include "emulator/render/module_resources.h"
#include "emulator/server/preview.h"
#include "emulator/transport/preview_server.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace korvane {
namespace {

constexpr int OtherLines = 20000, Layouts = 200, Moves = 60;
// How long after the streams closed the memory is measured again.
constexpr auto QuietTime = PictureGrace + std::chrono::seconds(2);

std::string examplePanel() {
  std::ifstream in(std::string(KORVANE_BENCH_SOURCE_DIR) + "/examples/panel.cfg", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The example panel with OtherLines lines of another module in Window00.
std::string largePanel() {
  std::string text = examplePanel(), lines;
  for (int i = 0; i < OtherLines; ++i)
    lines += "gauge" + std::to_string(100 + i) + "=OtherAvionicsVendor!PrimaryFlightInstrument" +
             std::to_string(i) + ", " + std::to_string(i * 37 % 1000) + ", " +
             std::to_string(i * 53 % 800) + ", 120, 80  // spare\n";
  text.insert(text.find("[Window01]"), lines + "\n");
  return text;
}

// ---- The client, in a process of its own ----

constexpr int Streams = 16;

// The cycle count of the state.
double cycleOf(const httplib::Result &state) {
  if (!state)
    return 0;
  const size_t at = state->body.find("\"cycle\":");
  return at == std::string::npos ? 0 : std::atof(state->body.c_str() + at + 8);
}

// Streams at scale 4 read without pause while COM1 is tuned: the cycles a
// second and the median time of /api/state, as "CYCLES MILLISECONDS".
std::string streamFigures(int port) {
  std::atomic<bool> stop = false;
  std::vector<std::thread> readers;
  for (int i = 0; i < Streams; ++i)
    readers.emplace_back([&] {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const std::string ask =
          "GET /api/events?scales=4,4 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
          "\r\n\r\n";
      if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
          ::send(fd, ask.data(), ask.size(), 0) > 0) {
        timeval wait{0, 200000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        static char piece[1 << 16];
        while (!stop && ::recv(fd, piece, sizeof piece, 0) != 0) {
        }
      }
      ::close(fd);
    });
  std::thread tuner([&] {
    httplib::Client client("127.0.0.1", port);
    for (int i = 0; !stop; ++i) {
      client.Post("/api/control",
                  R"({"id": "var:23", "value": )" + std::to_string(118 + i % 18) + "}",
                  "application/json");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  using Clock = std::chrono::steady_clock;
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60);
  std::this_thread::sleep_for(std::chrono::seconds(2)); // the streams' first frames, whole
  const double firstCycle = cycleOf(client.Get("/api/state"));
  const auto start = Clock::now();
  std::vector<double> times;
  while (Clock::now() - start < std::chrono::seconds(6)) {
    const auto asked = Clock::now();
    client.Get("/api/state");
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const double cycles = cycleOf(client.Get("/api/state")) - firstCycle;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  stop = true;
  tuner.join();
  for (std::thread &reader : readers)
    reader.join();
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  return std::to_string(cycles / seconds) + " " + std::to_string(times[times.size() / 2]);
}

// Runs one phase against the port; false when a request failed.
bool runPhase(const std::string &phase, int port, int edits) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(120);
  const auto ok = [](const httplib::Result &res) { return res && res->status == 200; };
  bool good = true;
  if (phase == "edits")
    for (int i = 0; i < edits && good; ++i)
      good = ok(client.Post("/api/layout/window",
                            R"({"window": "Window00", "width": )" + std::to_string(600 + i % 50) +
                                R"(, "height": 1033})",
                            "application/json")) &&
             ok(client.Get("/api/window/0.png?scale=" + std::to_string(1 + i % 3)));
  else if (phase == "layouts")
    for (int i = 0; i < Layouts && good; ++i)
      good = ok(client.Get("/api/layout"));
  else if (phase == "quiet") // the pictures' grace, and a look at them
    std::this_thread::sleep_for(QuietTime);
  else if (phase == "moves")
    for (int i = 0; i < Moves && good; ++i)
      good = ok(client.Post("/api/layout/move",
                            R"({"window": "Window00", "key": "gauge03", "x": )" +
                                std::to_string(i % 40) + "}",
                            "application/json")) &&
             ok(client.Get("/api/layout")) && ok(client.Get("/api/window/0.png"));
  return good;
}

// Reads "PHASE PORT" lines and answers each with "ok" (and the stream
// figures) or "failed".
void client(int commands, int answers, int edits) {
  FILE *in = fdopen(commands, "r");
  char phase[32];
  int port = 0;
  while (in && std::fscanf(in, "%31s %d", phase, &port) == 2) {
    const std::string answer = std::string(phase) == "streams" ? "ok " + streamFigures(port) + "\n"
                               : runPhase(phase, port, edits)  ? "ok\n"
                                                               : "failed\n";
    if (::write(answers, answer.data(), answer.size()) < 0)
      break;
  }
  std::_Exit(0);
}

// ---- The server: this process ----

struct Figures {
  long long residentKiB = 0, heapBytes = 0;
};

Figures measure() {
  Figures f;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:"))
      f.residentKiB = std::stoll(line.substr(6));
  const struct mallinfo2 heap = mallinfo2();
  f.heapBytes = static_cast<long long>(heap.uordblks + heap.hblkhd);
  return f;
}

void print(const std::string &what, const Figures &f, const Figures &idle) {
  std::printf("serve %-62s %6.1f MB resident (%+6.1f MB from idle), live heap %6.1f MB\n",
              what.c_str(), f.residentKiB / 1024.0, (f.residentKiB - idle.residentKiB) / 1024.0,
              f.heapBytes / 1048576.0);
  std::fflush(stdout);
}

class Bench {
public:
  Bench(int commands, int answers) : commands_(commands), answers_(answers) {}

  // The preview of `panel` (written to its file, when it has one), served
  // while `phases` run.
  bool serve(const std::string &name, const PanelSource &panel,
             const std::vector<std::pair<std::string, std::string>> &phases) {
    if (!panel.file.empty())
      std::ofstream(panel.file, std::ios::binary) << panel.text;
    auto resources = ModuleResources::open(KORVANE_BENCH_RESOURCE_MODULE);
    if (!resources) {
      std::cerr << "korvane-serve-memory: " << resources.error().text << "\n";
      return false;
    }
    Preview preview(
        {.panel = panel, .module = KORVANE_BENCH_MODULE_PATH, .resources = resources->get()});
    if (auto started = preview.start(); !started) {
      std::cerr << "korvane-serve-memory: " << started.error().text << "\n";
      return false;
    }
    PreviewServer server(preview);
    const auto port = server.start("127.0.0.1", 0);
    if (!port) {
      std::cerr << "korvane-serve-memory: " << port.error() << "\n";
      return false;
    }
    const Figures idle = measure();
    print(name + ", idle", idle, idle);
    for (const auto &[phase, what] : phases) {
      const std::string command = phase + " " + std::to_string(*port) + "\n";
      char answer[128] = {};
      if (::write(commands_, command.data(), command.size()) < 0 ||
          ::read(answers_, answer, sizeof answer - 1) <= 0 ||
          !std::string(answer).starts_with("ok")) {
        std::cerr << "korvane-serve-memory: the requests of " << phase << " failed\n";
        return false;
      }
      double cycles = 0, milliseconds = 0;
      if (std::sscanf(answer, "ok %lf %lf", &cycles, &milliseconds) == 2)
        std::printf("serve %s, %s: %.1f cycles a second (%.0f set), /api/state in %.1f ms "
                    "(median)\n",
                    name.c_str(), what.c_str(), cycles, DefaultCyclesPerSecond, milliseconds);
      print(name + ", " + what, measure(), idle);
    }
    return true;
  }

private:
  int commands_, answers_;
};

} // namespace
} // namespace korvane

int main(int argc, char **argv) {
  using namespace korvane;
  const int edits = argc > 1 ? std::atoi(argv[1]) : 2000;
  int commands[2], answers[2];
  if (::pipe(commands) != 0 || ::pipe(answers) != 0)
    return 1;
  // Forked before any thread, and before the allocator is set up: the
  // client's memory is its own.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(commands[1]);
    ::close(answers[0]);
    client(commands[0], answers[1], edits);
  }
  ::close(commands[0]);
  ::close(answers[1]);
  useServerAllocator();
  char folder[] = "/tmp/korvane-serve-memory-XXXXXX";
  if (!::mkdtemp(folder))
    return 1;
  Bench bench(commands[1], answers[0]);
  const std::string panel = std::string(folder) + "/panel.cfg",
                    large = std::string(folder) + "/large.cfg";
  const bool done =
      bench.serve("on the example panel", {panel, examplePanel(), false, panel},
                  {{"edits", "after " + std::to_string(edits) + " window edits and frames"}}) &&
      bench.serve("on 20,000 lines of another module", {large, largePanel(), false, large},
                  {{"layouts", "after " + std::to_string(Layouts) + " layout answers"},
                   {"moves", "after " + std::to_string(Moves) + " moves"}}) &&
      bench.serve("on the built-in panel",
                  {std::string(DefaultPanelName), std::string(defaultPanelText()), true},
                  {{"streams", "with 16 event streams at scale 4"},
                   {"quiet", std::to_string(QuietTime.count()) + " s after they closed"}});
  ::close(commands[1]);
  ::waitpid(child, nullptr, 0);
  std::remove(panel.c_str());
  std::remove(large.c_str());
  ::rmdir(folder);
  return done ? 0 : 1;
}
