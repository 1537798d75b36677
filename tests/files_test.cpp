// The files korvane-panel writes go to the file their path names, links
// followed, through a temporary file no one can plant anything at, with the
// mode of the file they replace; a file of several names is written in
// place. Inputs that must be files are refused, before any wait, when they
// are pipes or devices.
#include "emulator/support/files.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>

namespace korvane {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path &file, const std::string &text) {
  std::ofstream(file, std::ios::binary) << text;
}

unsigned modeOf(const fs::path &file) {
  struct stat s {};
  EXPECT_EQ(::stat(file.c_str(), &s), 0) << file;
  return s.st_mode & 07777;
}

std::span<const uint8_t> bytesOf(const std::string &text) {
  return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

class FilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("korvane-files-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "elsewhere");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
};

// Links planted at every name a temporary file was ever given: none of them
// is followed, and the file they point to keeps its bytes.
TEST_F(FilesTest, LinksPlantedAtTemporaryNamesAreNeverFollowed) {
  const fs::path victim = dir_ / "elsewhere" / "victim";
  writeFile(victim, "the victim's own bytes");
  const fs::path out = dir_ / "t.json";
  std::vector<fs::path> planted = {dir_ / "t.json.korvane-saving"};
  for (int n = 0; n < 10; ++n)
    planted.push_back(dir_ / ("t.json.korvane-" + std::to_string(::getpid()) + "-" +
                              std::to_string(n) + ".tmp"));
  for (const fs::path &link : planted)
    fs::create_symlink(victim, link);
  for (int round = 0; round < 3; ++round) {
    const std::string text = "written " + std::to_string(round);
    auto written = writeOutputFile(out, bytesOf(text));
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(readFile(out), text);
  }
  EXPECT_EQ(readFile(victim), "the victim's own bytes");
  for (const fs::path &link : planted)
    EXPECT_TRUE(fs::is_symlink(link)) << link;
  EXPECT_FALSE(fs::is_symlink(out));
}

// While it is written, the temporary file is a new regular file beside the
// target, under a name of 64 random bits, with the target's mode already.
TEST_F(FilesTest, TheTemporaryFileIsNewUnguessableAndAsPrivateAsTheFile) {
  const fs::path out = dir_ / "panel.cfg";
  writeFile(out, "old");
  fs::permissions(out, fs::perms(0600));
  std::vector<std::string> names;
  for (int i = 0; i < 2; ++i) {
    auto file = OutputFile::create(out);
    ASSERT_TRUE(file) << file.error();
    for (const auto &entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with("panel.cfg.korvane-"))
        continue;
      names.push_back(name);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry.path())));
      EXPECT_EQ(modeOf(entry.path()), 0600u) << name;
      EXPECT_EQ(name.size(), std::string("panel.cfg.korvane-0123456789abcdef.tmp").size()) << name;
    }
    file->write(std::string_view("new"));
    ASSERT_TRUE(file->commit());
  }
  ASSERT_EQ(names.size(), 2u);
  EXPECT_NE(names[0], names[1]);
  EXPECT_EQ(readFile(out), "new");
  EXPECT_EQ(modeOf(out), 0600u);
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

// A path that is a link writes the file the link names, which keeps its
// mode; a file with a second name is written in place, so both names see
// the new bytes.
TEST_F(FilesTest, LinksModesAndHardLinksAreKept) {
  struct Case {
    const char *name;
    unsigned mode;
    enum { Plain, Link, RelativeLink, TwoLinks, HardLink } kind;
  };
  const Case cases[] = {
      {"private", 0600, Case::Plain},        {"shared", 0644, Case::Plain},
      {"script", 0750, Case::Plain},         {"linked", 0600, Case::Link},
      {"relative", 0640, Case::RelativeLink}, {"chain", 0604, Case::TwoLinks},
      {"hard", 0640, Case::HardLink},
  };
  for (const Case &c : cases) {
    const fs::path path = dir_ / c.name;
    const fs::path real = c.kind == Case::Plain || c.kind == Case::HardLink
                              ? path
                              : dir_ / "elsewhere" / (std::string(c.name) + ".real");
    writeFile(real, "old text");
    fs::permissions(real, fs::perms(c.mode));
    const fs::path other = dir_ / "elsewhere" / (std::string(c.name) + ".other");
    if (c.kind == Case::Link)
      fs::create_symlink(real, path);
    if (c.kind == Case::RelativeLink)
      fs::create_symlink(fs::path("elsewhere") / real.filename(), path);
    if (c.kind == Case::TwoLinks) {
      fs::create_symlink(real, other);
      fs::create_symlink(other, path);
    }
    if (c.kind == Case::HardLink)
      fs::create_hard_link(real, other);
    auto written = writeOutputFile(path, bytesOf("new text"));
    ASSERT_TRUE(written) << c.name << ": " << written.error();
    EXPECT_EQ(readFile(real), "new text") << c.name;
    EXPECT_EQ(modeOf(real), c.mode) << c.name;
    EXPECT_EQ(fs::is_symlink(path), c.kind != Case::Plain && c.kind != Case::HardLink) << c.name;
    if (c.kind == Case::HardLink) {
      EXPECT_EQ(readFile(other), "new text");
      EXPECT_EQ(fs::hard_link_count(real), 2u);
    }
    if (c.kind == Case::TwoLinks) {
      EXPECT_TRUE(fs::is_symlink(other));
    }
  }
  // A link to a file not there yet makes that file; a loop of links is an error.
  fs::create_symlink(dir_ / "elsewhere" / "made", dir_ / "dangling");
  ASSERT_TRUE(writeOutputFile(dir_ / "dangling", bytesOf("made")));
  EXPECT_EQ(readFile(dir_ / "elsewhere" / "made"), "made");
  fs::create_symlink(dir_ / "loop-b", dir_ / "loop-a");
  fs::create_symlink(dir_ / "loop-a", dir_ / "loop-b");
  const auto looped = writeOutputFile(dir_ / "loop-a", bytesOf("x"));
  ASSERT_FALSE(looped);
  EXPECT_NE(looped.error().find("too many levels of links"), std::string::npos) << looped.error();
}

// A private file is made its owner's alone, whatever the umask lets
// others have; one already there keeps the mode its owner gave it.
TEST_F(FilesTest, APrivateFileIsMadeTheOwnersAloneAndKeepsAModeGiven) {
  const mode_t umask = ::umask(022);
  const fs::path made = dir_ / "made", given = dir_ / "given";
  writeFile(given, "old");
  fs::permissions(given, fs::perms(0640));
  for (const fs::path &path : {made, given})
    ASSERT_TRUE(writeOutputFile(path, bytesOf("new"), OutputKind::PrivateFile)) << path;
  ::umask(umask);
  EXPECT_EQ(modeOf(made), 0600u);
  EXPECT_EQ(modeOf(given), 0640u);
  EXPECT_EQ(readFile(given), "new");
  const auto fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(writeOutputFile(fifo, bytesOf("x"), OutputKind::PrivateFile));
}

// A write that fails part way (here the file size limit, with SIGXFSZ
// ignored so that the write fails instead) keeps the file it would have
// replaced, and leaves no temporary file beside it.
TEST_F(FilesTest, AWriteThatFailsKeepsTheFileItWouldReplace) {
  const fs::path path = dir_ / "kept.trace";
  writeFile(path, "kept");
  const std::string large(64 * 1024, 'x');
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = before;
  limited.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const auto written = writeOutputFile(path, bytesOf(large));
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_FALSE(written) << "a write past the file size limit was taken as done";
  EXPECT_NE(written.error().find("kept.trace"), std::string::npos) << written.error();
  EXPECT_EQ(readFile(path), "kept");
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(dir_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"elsewhere", "kept.trace"}));
}

// A file that must be a regular file is refused as what it is, at once:
// neither a pipe without a writer nor an endless device is waited on.
TEST_F(FilesTest, InputsThatMustBeFilesAreRefusedBeforeAnyWait) {
  const fs::path fifo = dir_ / "panel.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path link = dir_ / "zero.cfg";
  fs::create_symlink("/dev/zero", link);
  const fs::path exact = dir_ / "exact.cfg";
  writeFile(exact, std::string(100, 'x'));
  struct Case {
    fs::path path;
    InputKind kind;
    const char *error; // nullptr: read
  };
  const Case cases[] = {
      {fifo, InputKind::RegularFile, "panel.fifo: is a named pipe (FIFO), not a file"},
      {link, InputKind::RegularFile, "zero.cfg: is a device, not a file"},
      {"/dev/zero", InputKind::Readable, "/dev/zero: longer than 100 bytes"},
      {dir_, InputKind::RegularFile, ": is a directory, not a file"},
      {dir_ / "none", InputKind::RegularFile, "none: no such file"},
      {exact, InputKind::RegularFile, nullptr},
  };
  for (const Case &c : cases) {
    const auto text = readInputFile(c.path, 100, c.kind);
    if (!c.error) {
      ASSERT_TRUE(text) << text.error();
      EXPECT_EQ(text->size(), 100u);
      continue;
    }
    ASSERT_FALSE(text) << c.path;
    EXPECT_NE(text.error().find(c.error), std::string::npos) << text.error();
  }
  writeFile(exact, std::string(101, 'x'));
  EXPECT_FALSE(readInputFile(exact, 100, InputKind::RegularFile));
}

// An output that must be a regular file (a recording) is refused as what
// it is when it is a pipe or a device, before anything waits on a reader or
// the whole run is lost to /dev/full; a missing folder is named. Regular
// files, new, replaced or of two names, are written.
TEST_F(FilesTest, OutputsThatMustBeFilesAreRefusedBeforeAnyWait) {
  const fs::path fifo = dir_ / "record.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path toNull = dir_ / "null.scenario";
  fs::create_symlink("/dev/null", toNull);
  const fs::path replaced = dir_ / "old.scenario", twoNames = dir_ / "two.scenario";
  writeFile(replaced, "old text");
  writeFile(twoNames, "old text");
  fs::create_hard_link(twoNames, dir_ / "elsewhere" / "other-name.scenario");
  struct Case {
    fs::path path;
    std::string error; // empty: written
  };
  const Case cases[] = {
      {fifo, "record.fifo: is a named pipe (FIFO), not a file"},
      {"/dev/full", "/dev/full: is a device, not a file"},
      {toNull, "null.scenario: is a device, not a file"},
      {dir_, ": is a directory, not a file"},
      {dir_ / "missing" / "r.scenario",
       "r.scenario: cannot write the file: no folder " + (dir_ / "missing").generic_string()},
      {dir_ / "new.scenario", ""},
      {replaced, ""},
      {twoNames, ""},
  };
  for (const Case &c : cases) {
    const auto written = writeOutputFile(c.path, bytesOf("cycle\n"), OutputKind::RegularFile);
    if (c.error.empty()) {
      ASSERT_TRUE(written) << written.error();
      EXPECT_EQ(readFile(c.path), "cycle\n") << c.path;
      continue;
    }
    ASSERT_FALSE(written) << c.path;
    EXPECT_NE(written.error().find(c.error), std::string::npos) << written.error();
  }
  EXPECT_EQ(readFile(dir_ / "elsewhere" / "other-name.scenario"), "cycle\n")
      << "a file of two names is written in place";
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo) << "the pipe is left as it is";
}

} // namespace
} // namespace korvane
