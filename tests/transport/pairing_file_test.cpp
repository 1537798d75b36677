// The pairings file: what it holds round-trips; a file not so, too large,
// or writable by others is refused with its line and reason; one readable
// by others is warned about; a new one is its owner's alone, in a folder
// of the owner's.
#include "emulator/transport/pairing_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace korvane {
namespace {

namespace fs = std::filesystem;

const std::string HashA(64, 'a'), HashB = std::string(63, '0') + "f";

KeptDevice device(const std::string &hash, int64_t paired, int64_t seen, const std::string &name) {
  return {.secretHash = hash,
          .name = name,
          .paired = std::chrono::system_clock::time_point(std::chrono::seconds(paired)),
          .lastSeen = std::chrono::system_clock::time_point(std::chrono::seconds(seen))};
}

unsigned modeOf(const fs::path &file) {
  struct stat s {};
  EXPECT_EQ(::stat(file.c_str(), &s), 0) << file;
  return s.st_mode & 07777;
}

std::string readFile(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PairingsFile, ItsTextGivesBackTheDevices) {
  const KeptDevice devices[] = {
      device(HashA, 1767600000, 1767603600, "Mozilla/5.0 (Linux; Android 14) Chrome/120"),
      device(HashB, 0, 7258118400, std::string(MaxDeviceNameChars, '~'))};
  const std::string text = pairingsText(devices);
  EXPECT_NE(text.find("\nkorvane-pairings 1\n" + HashA + " 1767600000 1767603600 Mozilla/5.0"),
            std::string::npos)
      << text;
  auto read = parsePairings(text, "p");
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ((*read)[i].secretHash, devices[i].secretHash) << i;
    EXPECT_EQ((*read)[i].name, devices[i].name) << i;
    EXPECT_EQ((*read)[i].paired, devices[i].paired) << i;
    EXPECT_EQ((*read)[i].lastSeen, devices[i].lastSeen) << i;
  }
  // Comments and blank lines anywhere, CR LF line ends, an empty file.
  auto edited = parsePairings(
      "# mine\r\n\r\nkorvane-pairings 1\r\n# kept\r\n" + HashA + " 1 2 Tablet\r\n", "p");
  ASSERT_TRUE(edited) << edited.error();
  ASSERT_EQ(edited->size(), 1u);
  EXPECT_EQ((*edited)[0].name, "Tablet");
  auto empty = parsePairings("", "p");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_TRUE(pairingsText({}).ends_with("korvane-pairings 1\n"));
}

TEST(PairingsFile, AMalformedFileIsRefusedWithItsLineAndReason) {
  const std::string head = "# c\nkorvane-pairings 1\n";
  const std::string good = HashA + " 1 2 Tablet\n";
  std::string tooMany = head;
  for (size_t i = 0; i <= MaxDevices; ++i) {
    std::string hash(64, '0');
    hash[0] = "0123456789abcdef"[i % 16];
    hash[1] = "0123456789abcdef"[i / 16];
    tooMany += hash + " 1 2 d\n";
  }
  const struct {
    std::string text, error;
  } cases[] = {
      {"[Window00]\nsize_mm=100,100\n", "p:1: not a pairings file: its first line that is no "
                                        "comment must be 'korvane-pairings 1'"},
      {"korvane-pairings 2\n" + good, "p:1: not a pairings file"},
      {head + HashA.substr(1) + " 1 2 Tablet\n", "p:3: a device's line begins with the SHA-256"},
      {head + std::string(64, 'A') + " 1 2 Tablet\n", "p:3: a device's line begins"},
      {head + good + "secret 1 2 Tablet\n", "p:4: a device's line begins"},
      {head + HashA + " -1 2 Tablet\n", "p:3: the times it paired and was last seen must each"},
      {head + HashA + " 1 x Tablet\n", "p:3: the times"},
      {head + HashA + " 1 7258118401 Tablet\n", "p:3: the times"},
      {head + HashA + " 1 99999999999999999999 Tablet\n", "p:3: the times"},
      {head + HashA + " 1\n", "p:3: the times"},
      {head + HashA + " 1 2\n", "p:3: the device's name"},
      {head + HashA + " 1  2 Tablet\n", "p:3: the times"},
      {head + HashA + " 1 2 \n", "p:3: the device's name, last on its line, must be 1 to 120"},
      {head + HashA + " 1 2 Tab\x01let\n", "p:3: the device's name"},
      {head + HashA + " 1 2 Tab" + std::string(1, '\0') + "let\n", "p:3: the device's name"},
      {head + HashA + " 1 2 " + std::string(MaxDeviceNameChars + 1, 'x') + "\n",
       "p:3: the device's name"},
      {head + good + good, "p:4: the same device as line 3"},
      {tooMany, "p:35: more than 32 devices, the most paired at once"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto read = parsePairings(cases[i].text, "p");
    ASSERT_FALSE(read) << "case " << i;
    EXPECT_TRUE(read.error().starts_with(cases[i].error)) << "case " << i << ": " << read.error();
  }
}

class PairingsFileOnDisk : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("korvane-pairings-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path write(const std::string &name, const std::string &text, unsigned mode) {
    const fs::path file = dir_ / name;
    std::ofstream(file, std::ios::binary) << text;
    fs::permissions(file, fs::perms(mode));
    return file;
  }
  fs::path dir_;
};

TEST_F(PairingsFileOnDisk, ReadRefusesWhatOthersMayWriteAndWarnsOfWhatTheyMayRead) {
  const std::string good = std::string(PairingsFileHeader) + "\n" + HashA + " 1 2 Tablet\n";
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    fs::path file;
    size_t devices;
    std::string refused, warning; // empty: none
  } cases[] = {
      {dir_ / "missing", 0, "", ""},
      {write("mine", good, 0600), 1, "", ""},
      {write("readable", good, 0644), 1, "", "readable: others may read it (mode 0644): chmod 600"},
      {write("group", good, 0660), 0,
       "group: others may write it (mode 0660), and so pair a "
       "device of theirs: chmod 600",
       ""},
      {write("anyone", good, 0602), 0, "anyone: others may write it (mode 0602)", ""},
      {write("large", good + std::string(MaxPairingsFileBytes, '#'), 0600), 0,
       "large: longer than 65536", ""},
      {write("tampered", good + "x 1 2 y\n", 0600), 0, "tampered:3: a device's line begins", ""},
      {dir_, 0, "is a directory, not a file", ""},
      {fifo, 0, "fifo: is a named pipe (FIFO), not a file", ""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const PairingsRead read = readPairingsFile(cases[i].file);
    EXPECT_EQ(read.devices.size(), cases[i].devices) << "case " << i;
    EXPECT_EQ(read.refused.has_value(), !cases[i].refused.empty()) << "case " << i;
    if (read.refused) {
      EXPECT_NE(read.refused->find(cases[i].refused), std::string::npos)
          << "case " << i << ": " << *read.refused;
    }
    EXPECT_EQ(read.warning.has_value(), !cases[i].warning.empty()) << "case " << i;
    if (read.warning) {
      EXPECT_NE(read.warning->find(cases[i].warning), std::string::npos)
          << "case " << i << ": " << *read.warning;
    }
  }
}

TEST_F(PairingsFileOnDisk, ANewFileIsTheOwnersAloneInAFolderOfTheirs) {
  const KeptDevice devices[] = {device(HashA, 10, 20, "Tablet")};
  const mode_t umask = ::umask(022);
  const fs::path file = dir_ / "state" / "korvane" / "pairings";
  const auto made = writePairingsFile(file, devices, PairingsFolder::Make);
  ::umask(umask);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(modeOf(file.parent_path()), 0700u);
  EXPECT_EQ(readFile(file), pairingsText(devices));
  EXPECT_EQ(readPairingsFile(file).devices.size(), 1u);
  // A folder given must be there.
  const auto missing = writePairingsFile(dir_ / "gone" / "p", devices, PairingsFolder::MustExist);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("no folder"), std::string::npos) << missing.error();
  EXPECT_FALSE(fs::exists(dir_ / "gone"));
}

TEST(PairingsFile, TheDefaultFileIsInTheUsersStateFolder) {
  const struct {
    const char *xdg, *home;
    std::string file; // empty: none
  } cases[] = {
      {"/x/state", "/home/u", "/x/state/korvane/pairings"},
      {nullptr, "/home/u", "/home/u/.local/state/korvane/pairings"},
      {"", "/home/u", "/home/u/.local/state/korvane/pairings"},
      {"relative/state", "/home/u", "/home/u/.local/state/korvane/pairings"},
      {"/x/state", nullptr, "/x/state/korvane/pairings"},
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto file = defaultPairingsFile(cases[i].xdg, cases[i].home);
    EXPECT_EQ(file ? file->generic_string() : "", cases[i].file) << "case " << i;
  }
}

} // namespace
} // namespace korvane
