// Encoder detents through the input-event reader, as a pilot turns a knob:
// 10,000 detents in turns of 5 to 60, each turn at a rate from 1 to 30
// detents a second and now and then the other way, every detent followed by
// up to three bounces of its contact (a step back and forth) within 2 ms.
// The records go through a FIFO, the stand-in of docs/inputs.md, to the
// reader and the devices, on a clock of the bench's own, one poll before
// each update cycle at the host's 18 a second; each step is a calculator
// write that counts the knob's position in a named variable.
//
// It prints whether the count is exact and no step was reversed (the runs of
// steps, each way, against the runs of detents turned), and the time from a
// detent to the cycle that changed the variable: median, 95th percentile and
// the most, in milliseconds and in update cycles. It exits 1 when the count
// is wrong, a step reversed or the 95th percentile is above one cycle.
//   build/bench/bench/korvane-inputs-bench [--detents N] [--seed S]
#include "emulator/core/host.h"
#include "emulator/inputs/input_devices.h"
#include "emulator/scenario/scenario.h"
#include "emulator/scenario/scenario_runner.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace korvane {
namespace {

constexpr double CyclesPerSecond = 18;
constexpr double MaxBounceMs = 2;

struct Detent {
  double at;     // seconds on the bench's clock
  int direction; // +1 or -1
};

InputClock::time_point clockAt(double seconds) {
  return InputClock::time_point(
      std::chrono::duration_cast<InputClock::duration>(std::chrono::duration<double>(seconds)));
}

std::string record(double seconds, uint16_t type, uint16_t code, int32_t value) {
  input_event event{};
  const auto micros = static_cast<int64_t>(seconds * 1e6);
  event.input_event_sec = micros / 1000000;
  event.input_event_usec = micros % 1000000;
  event.type = type;
  event.code = code;
  event.value = value;
  std::string bytes(sizeof event, '\0');
  std::memcpy(bytes.data(), &event, sizeof event);
  return bytes;
}

// The records of one detent and its bounce, each with its time.
void detentRecords(const Detent &d, std::mt19937 &random,
                   std::vector<std::pair<double, std::string>> &out) {
  const auto add = [&](double at, int value) {
    out.push_back({at, record(at, EV_REL, REL_DIAL, value) + record(at, EV_SYN, SYN_REPORT, 0)});
  };
  add(d.at, d.direction);
  const int bounces = std::uniform_int_distribution<int>(0, 3)(random);
  std::uniform_real_distribution<double> within(0.05, MaxBounceMs);
  std::vector<double> times;
  for (int i = 0; i < 2 * bounces; ++i)
    times.push_back(within(random) / 1000);
  std::sort(times.begin(), times.end());
  for (int i = 0; i < 2 * bounces; ++i)
    add(d.at + times[static_cast<size_t>(i)], i % 2 == 0 ? -d.direction : d.direction);
}

std::vector<int64_t> runs(const std::vector<int> &signs) {
  std::vector<int64_t> out;
  for (const int sign : signs)
    if (!out.empty() && (out.back() > 0) == (sign > 0))
      out.back() += sign;
    else
      out.push_back(sign);
  return out;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

int run(int64_t detentCount, unsigned seed) {
  std::mt19937 random(seed);
  // The turns: 5 to 60 detents each, at 1 to 30 a second, the way reversed
  // one turn in four, with a pause of 0.2 to 1 s between turns.
  std::vector<Detent> detents;
  double at = 1;
  int direction = 1;
  while (static_cast<int64_t>(detents.size()) < detentCount) {
    const int turn = std::uniform_int_distribution<int>(5, 60)(random);
    const double rate = std::uniform_real_distribution<double>(1, 30)(random);
    if (std::uniform_int_distribution<int>(0, 3)(random) == 0)
      direction = -direction;
    for (int i = 0; i < turn && static_cast<int64_t>(detents.size()) < detentCount; ++i) {
      detents.push_back({at, direction});
      at += 1 / rate;
    }
    at += std::uniform_real_distribution<double>(0.2, 1)(random);
  }
  std::vector<std::pair<double, std::string>> records;
  for (const Detent &d : detents)
    detentRecords(d, random, records);
  std::stable_sort(records.begin(), records.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });

  const std::filesystem::path fifo =
      std::filesystem::temp_directory_path() / ("korvane-inputs-bench-" + std::to_string(getpid()));
  if (mkfifo(fifo.c_str(), 0600) != 0) {
    std::perror("mkfifo");
    return 2;
  }
  const std::string text = "[Knob]\nkind=evdev\npath=" + fifo.string() +
                           "\n[Knob.REL_DIAL]\n"
                           "up=calc (L:BENCH_KNOB, number) 1 + (>L:BENCH_KNOB, number)\n"
                           "down=calc (L:BENCH_KNOB, number) 1 - (>L:BENCH_KNOB, number)\n";
  auto map = parseInputMap(text, "bench.inputs");
  if (!map) {
    std::fprintf(stderr, "%s\n", map.error().message().c_str());
    return 2;
  }
  InputDevices devices(std::move(*map));
  auto host = Host::create(KORVANE_BENCH_MODULE_PATH);
  if (!host) {
    std::fprintf(stderr, "%s\n", host.error().text.c_str());
    return 2;
  }
  (void)(*host)->place("RadioCom1Nav1_1");
  const GaugeCatalog catalog = GaugeCatalog::of((*host)->module());
  devices.poll(clockAt(0)); // opens the FIFO for reading
  const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (writer < 0) {
    std::perror("open");
    return 2;
  }

  std::vector<int> steps; // each step's way, in the order made
  std::vector<double> latencies;
  size_t next = 0, counted = 0; // the next record to write, detents whose step came
  double value = 0;
  const double period = 1 / CyclesPerSecond;
  const double end = records.back().first + 2;
  std::ostringstream out, errors;
  for (int64_t cycle = 1; cycle * period < end; ++cycle) {
    const double now = static_cast<double>(cycle) * period;
    std::string bytes;
    while (next < records.size() && records[next].first <= now)
      bytes += records[next++].second;
    if (!bytes.empty() &&
        write(writer, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      std::perror("write");
      return 2;
    }
    const std::string lines = devices.poll(clockAt(now));
    std::istringstream made(lines);
    for (std::string line; std::getline(made, line);)
      steps.push_back(line.find(" 1 + ") != std::string::npos ? 1 : -1);
    auto commands = parseScenario(lines + "cycle\n", catalog);
    if (!commands) {
      std::fprintf(stderr, "%s", commands.error().report("bench").c_str());
      return 2;
    }
    runScenario(**host, *commands, "bench", out, errors);
    out.str({});
    const double after = (*host)->variables().named("BENCH_KNOB").value_or(0);
    // Every step this cycle made is a detent's: its time to this cycle.
    for (double moved = std::abs(after - value); moved > 0.5 && counted < detents.size();
         moved -= 1)
      latencies.push_back(now - detents[counted++].at);
    value = after;
  }
  close(writer);
  std::filesystem::remove(fifo);

  std::vector<int> turned;
  int64_t expected = 0;
  for (const Detent &d : detents) {
    turned.push_back(d.direction);
    expected += d.direction;
  }
  const bool exact =
      static_cast<int64_t>(value) == expected && static_cast<int64_t>(steps.size()) == detentCount;
  const bool inOrder = runs(steps) == runs(turned);
  const double p50 = percentile(latencies, 0.5), p95 = percentile(latencies, 0.95),
               most = percentile(latencies, 1);
  std::printf("inputs: %lld detents in %zu runs one way or the other, turned at 1 to 30 a second, "
              "up to 3 bounces within "
              "%.0f ms each, %zu records through a FIFO, %.0f s at %.0f cycles a second\n",
              static_cast<long long>(detentCount), runs(turned).size(), MaxBounceMs, records.size(),
              end, CyclesPerSecond);
  std::printf("inputs: count %s (%lld steps, the knob at %.0f, expected %lld), %s\n",
              exact ? "exact" : "WRONG", static_cast<long long>(steps.size()), value,
              static_cast<long long>(expected),
              inOrder ? "no step reversed (every run of steps is a run of detents)"
                      : "STEPS REVERSED OR OUT OF ORDER");
  std::printf("inputs: detent to changed variable: median %.1f ms (%.2f cycles), 95th percentile "
              "%.1f ms (%.2f cycles), most %.1f ms (%.2f cycles)\n",
              p50 * 1000, p50 / period, p95 * 1000, p95 / period, most * 1000, most / period);
  return exact && inOrder && p95 <= period ? 0 : 1;
}

} // namespace
} // namespace korvane

int main(int argc, char **argv) {
  int64_t detents = 10000;
  unsigned seed = 32;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--detents")
      detents = std::clamp<int64_t>(std::atoll(argv[i + 1]), 1, 10000000);
    else if (option == "--seed")
      seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    else {
      std::fprintf(stderr, "usage: korvane-inputs-bench [--detents N] [--seed S]\n");
      return 2;
    }
  }
  return korvane::run(detents, seed);
}
