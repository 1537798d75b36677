// korvane-panel render --flightgear --record against a stand-in FlightGear:
// the recording's header is comment lines whatever the panel's path holds
// (a line end in it once put "lvar INJECTED 1" into the recording as a
// command), and the recording replays.
#include "tests/flightgear/fake_flightgear.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace korvane {
namespace {

namespace fs = std::filesystem;

// A word for sh: in single quotes, which keep line ends as they are.
std::string quoted(const std::string &word) {
  std::string out = "'";
  for (const char c : word)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The exit code of korvane-panel run on `args`, its output in `log`.
int korvanePanel(const std::vector<std::string> &args, const fs::path &log) {
  std::string command = quoted(KORVANE_PANEL_PATH);
  for (const std::string &arg : args)
    command += " " + quoted(arg);
  const int status = std::system((command + " >" + quoted(log) + " 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string readText(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(RenderRecord, ALineEndInThePanelsPathStaysInTheRecordingsComments) {
  if (!fs::exists(KORVANE_TEST_RESOURCE_MODULE))
    GTEST_SKIP() << "no Windows build at " << KORVANE_TEST_RESOURCE_MODULE << " for the bitmaps";
  const fs::path dir =
      fs::temp_directory_path() / ("korvane-render-record-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path panel = dir / "injected\nlvar INJECTED 1\n.cfg", record = dir / "flight.scenario";
  fs::copy_file(fs::path(KORVANE_TEST_SOURCE_DIR) / "examples/panel.cfg", panel);
  FakeFlightGear fg;
  fg.set("/sim/time/elapsed-sec", "100");
  fg.set("/sim/aircraft", "\"c172p\"");
  fg.set("/instrumentation/comm/frequencies/selected-mhz", "118.3");

  const fs::path log = dir / "render.log";
  ASSERT_EQ(
      korvanePanel({"render", "--panel", panel, "--flightgear",
                    "127.0.0.1:" + std::to_string(fg.port()), "--seconds", "0.3", "--resources",
                    KORVANE_TEST_RESOURCE_MODULE, "--record", record, "--out", dir / "out"},
                   log),
      0)
      << readText(log);
  const std::string text = readText(record);
  std::istringstream lines(text);
  int comments = 0;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_NE(line, "lvar INJECTED 1") << "the panel's path put a command into the recording:\n"
                                       << text;
    comments += line.starts_with("# ");
  }
  EXPECT_EQ(comments, 4) << "the header, its path in three lines:\n" << text;
  EXPECT_NE(text.find("var 23 0x1830\n"), std::string::npos) << "FlightGear's COM1:\n" << text;

  EXPECT_EQ(korvanePanel({"render", "--panel", panel, "--scenario", record, "--resources",
                          KORVANE_TEST_RESOURCE_MODULE, "--out", dir / "replay"},
                         log),
            0)
      << readText(log);
  fs::remove_all(dir);
}

} // namespace
} // namespace korvane
