// Loading modules: faults in a module's records give a clear error, never a
// crash, and every Host loads a fresh copy with the module's initial state.
#include "emulator/core/host.h"
#include "emulator/core/module.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace korvane {
namespace {

struct FaultCase {
  const char *fault;
  const char *message; // after "<path>: "
};

const FaultCase Faults[] = {
    {"no_linkage", "the module does not export Linkage"},
    {"no_import_table", "the module does not export ImportTable"},
    {"wrong_module_id", "Linkage has module identifier 0x12, expected 0x13"},
    {"wrong_import_id", "ImportTable entry 0 has identifier 0xE, expected 0xF"},
    {"no_table_end", "the gauge table has no null end within its 8 slots"},
    {"null_gauge_name", "gauge table entry 0 has no name"},
    {"no_element_list", "gauge Fine has no element list"},
    {"null_root", "gauge Fine: there is no root element"},
    {"cyclic_tree",
     "gauge Fine: element 4 is an element already in the tree: the next lists form a cycle or "
     "share a record"},
    {"deep_tree", "gauge Fine: the tree is deeper than 32 levels"},
    {"bad_kind", "gauge Fine: element 3 has unknown kind 3"},
    {"bad_mouse_list", "gauge Fine: mouse rectangle 7 ends the list inside an open parent"},
    {"long_string", "gauge Fine element 2: string maximum length 5000 is outside 0 to 4096"},
    {"outside_element", "gauge Fine: element 3 lies outside the module's image"},
    {"outside_callback", "gauge Fine element 3: its callback lies outside the module's code"},
    {"outside_name", "gauge table entry 0 has a name outside the module's image"},
};

TEST(ModuleLoad, FaultyModulesGiveClearErrors) {
  for (const auto &c : Faults) {
    const std::string path = test::fixturePath(c.fault);
    auto module = Module::load(path);
    ASSERT_FALSE(module) << c.fault << " loaded";
    EXPECT_EQ(module.error().text, path + ": " + c.message) << c.fault;
  }
}

TEST(ModuleLoad, SoundFixtureLoads) {
  auto module = Module::load(test::fixturePath("none"));
  ASSERT_TRUE(module) << module.error().text;
  ASSERT_EQ(module->gauges().size(), 3u);
  EXPECT_EQ(module->gauges()[0].name, "Fine");
  EXPECT_EQ(module->gauges()[0].elements.size(), 3u);
}

TEST(ModuleLoad, MissingFileIsAnError) {
  auto module = Module::load("/nonexistent/Korvane.so");
  ASSERT_FALSE(module);
  EXPECT_EQ(module.error().text, "cannot load /nonexistent/Korvane.so: no such file");
}

TEST(ModuleLoad, AFileThatIsNoLibraryIsAnError) {
  const std::string path = std::string(KORVANE_TEST_SOURCE_DIR) + "/tests/CMakeLists.txt";
  auto module = Module::load(path);
  ASSERT_FALSE(module);
  EXPECT_TRUE(module.error().text.starts_with("cannot load " + path + ": ")) << module.error().text;
}

// A file that is no module is named as the user gave it, for what it is;
// the loader's words never name the private copy it was given.
TEST(ModuleLoad, WhatIsNoModuleIsSaidPlainly) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("korvane-no-module-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink("loop", dir / "loop");
  std::ofstream(dir / "text.so") << std::string(100, '#') << " no library\n";
  std::ofstream(dir / "Korvane.dll", std::ios::binary) << "MZ" << std::string(200, '\0');
  const struct {
    const char *name, *reason;
  } cases[] = {
      {"missing.so", "no such file"},
      {"folder", "is a directory, not a file"},
      {"pipe", "is a named pipe (FIFO), not a file"},
      {"loop", "Too many levels of symbolic links"},
      {"text.so", "invalid ELF header"},
      {"Korvane.dll",
       "it is the Windows module (a DLL), and this native korvane-panel loads Korvane.so: to draw "
       "with its bitmaps pass it as --resources DIR/Korvane.dll, or run the Windows "
       "korvane-panel.exe (under Wine) to load it"},
  };
  for (const auto &c : cases) {
    const std::string path = (dir / c.name).string();
    auto module = Module::load(path);
    ASSERT_FALSE(module) << c.name;
    std::string reason = c.reason;
    if (const size_t at = reason.find("DIR/"); at != std::string::npos)
      reason.replace(at, 3, dir.string());
    EXPECT_EQ(module.error().text, "cannot load " + path + ": " + reason) << c.name;
  }
  std::filesystem::remove_all(dir);
}

// Where the module's last loaded segment ends in its file: a copy cut
// anywhere before it is cut short.
size_t LoadedEnd(const std::string &bytes) {
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  size_t end = 0;
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    if (segment.p_type == PT_LOAD)
      end = std::max(end, static_cast<size_t>(segment.p_offset + segment.p_filesz));
  }
  return end;
}

// A copy of the module cut short: the loader would map it past its end
// (SIGBUS); it is an error that names the file instead.
TEST(ModuleLoad, ATruncatedModuleIsAnError) {
  const std::filesystem::path module = KORVANE_TEST_MODULE_PATH;
  const auto dir =
      std::filesystem::temp_directory_path() / ("korvane-truncated-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ifstream in(module, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t end = LoadedEnd(bytes);
  ASSERT_GT(end, size_t{100});
  for (const size_t size : {size_t{0}, size_t{100}, end / 4, end / 2, end * 3 / 4, end - 1}) {
    const auto cut = dir / ("Korvane-" + std::to_string(size) + ".so");
    std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    auto loaded = Module::load(cut);
    ASSERT_FALSE(loaded) << size << " bytes";
    EXPECT_NE(loaded.error().text.find(cut.string()), std::string::npos) << loaded.error().text;
  }
  std::filesystem::remove_all(dir);
}

// Pointers of the module changed the way damage to its file would change
// them (its relocations' addends, which become its pointers when it loads):
// each copy loads or is refused with an error, and none crashes the check.
TEST(ModuleLoad, DamagedPointersAreRefusedNotFollowed) {
#if defined(KORVANE_ADDRESS_SANITIZER)
  GTEST_SKIP() << "the sanitized module's own constructor registers its globals through the "
                  "damaged pointers while it loads, before any host can check them";
#endif
  const std::filesystem::path module = KORVANE_TEST_MODULE_PATH;
  std::ifstream in(module, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  std::memcpy(sections.data(), bytes.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
  // The loader itself calls the functions of the init and fini arrays: no
  // host can check those before they run.
  const auto calledByTheLoader = [&](uint64_t address) {
    for (const Elf64_Shdr &s : sections)
      if ((s.sh_type == SHT_INIT_ARRAY || s.sh_type == SHT_FINI_ARRAY ||
           s.sh_type == SHT_PREINIT_ARRAY) &&
          address >= s.sh_addr && address < s.sh_addr + s.sh_size)
        return true;
    return false;
  };
  // The RELATIVE relocations, from the section headers.
  std::vector<size_t> addends; // file offsets of their addends
  for (const Elf64_Shdr &section : sections) {
    if (section.sh_type != SHT_RELA)
      continue;
    for (size_t at = section.sh_offset;
         at + sizeof(Elf64_Rela) <= section.sh_offset + section.sh_size; at += sizeof(Elf64_Rela)) {
      Elf64_Rela rela;
      std::memcpy(&rela, bytes.data() + at, sizeof rela);
      if (ELF64_R_TYPE(rela.r_info) == R_X86_64_RELATIVE && !calledByTheLoader(rela.r_offset))
        addends.push_back(at + offsetof(Elf64_Rela, r_addend));
    }
  }
  ASSERT_GT(addends.size(), 100u);
  const auto dir =
      std::filesystem::temp_directory_path() / ("korvane-damaged-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  int refused = 0;
  // Far outside the image, just outside it, and the image's own first byte.
  for (const int64_t change : {int64_t{1} << 40, int64_t{1} << 24, int64_t{-1} << 20}) {
    for (size_t i = 0; i < addends.size(); ++i) {
      std::string damaged = bytes;
      int64_t addend;
      std::memcpy(&addend, damaged.data() + addends[i], sizeof addend);
      addend += change;
      std::memcpy(damaged.data() + addends[i], &addend, sizeof addend);
      const auto copy = dir / "Korvane.so";
      std::ofstream(copy, std::ios::binary | std::ios::trunc)
          .write(damaged.data(), static_cast<std::streamsize>(damaged.size()));
      if (!Module::load(copy))
        ++refused;
    }
  }
  // Most pointers are the records the check walks; some (code the module
  // calls itself, texts only its callbacks read) it never follows.
  EXPECT_GT(refused, 0);
  std::filesystem::remove_all(dir);
}

TEST(ModuleLoad, EveryHostStartsFromTheInitialState) {
  // Two Hosts alive at once: each has its own copy of the module's statics,
  // so the transponder's one-time registration happens in both.
  auto first = test::makeHost();
  auto second = test::makeHost();
  ASSERT_TRUE(first && second);
  test::place(*first, "RadioTrans");
  ASSERT_TRUE(first->cycles(3));
  test::place(*second, "RadioTrans");
  ASSERT_TRUE(second->cycles(1));
  EXPECT_EQ(first->variables().registrations("SW_TRANS_POS"), 1);
  EXPECT_EQ(second->variables().registrations("SW_TRANS_POS"), 1);
  EXPECT_NE(&first->module().linkage(), &second->module().linkage());
}

// The copy's file is deleted once it is loaded, so that a process killed
// by a signal leaves none behind; the module goes on working from memory.
TEST(ModuleLoad, TheCopyLeavesNoFileBehind) {
  std::filesystem::path copy;
  {
    auto host = test::makeHost();
    ASSERT_TRUE(host);
    copy = host->module().loadedCopy();
    EXPECT_NE(copy, std::filesystem::path(KORVANE_TEST_MODULE_PATH));
    EXPECT_FALSE(std::filesystem::exists(copy));
    test::place(*host, "RadioTrans");
    EXPECT_TRUE(host->cycles(2));
  }
  EXPECT_FALSE(std::filesystem::exists(copy));
}

// A module taken as loaded is the same copy, statics and all: its one-time
// work is done already, and the copy's file stays with its first owner.
TEST(ModuleLoad, AModuleInUseIsTakenWithItsStatics) {
  auto first = test::makeHost();
  ASSERT_TRUE(first);
  test::place(*first, "RadioTrans");
  ASSERT_TRUE(first->cycles(1));
  const std::filesystem::path copy = first->module().loadedCopy();
  {
    auto loaded = Module::useLoaded(copy);
    ASSERT_TRUE(loaded) << loaded.error().text;
    EXPECT_EQ(&loaded->linkage(), &first->module().linkage());
    EXPECT_TRUE(loaded->loadedCopy().empty());
  }
  EXPECT_EQ(&Module::useLoaded(copy)->linkage(), &first->module().linkage()); // still loaded

  auto loaded = Module::useLoaded(copy);
  ASSERT_TRUE(loaded);
  first.reset(); // the copy stays loaded while the second Host holds it
  auto second = Host::create(std::move(*loaded));
  test::place(*second, "RadioTrans");
  ASSERT_TRUE(second->cycles(1));
  EXPECT_EQ(second->variables().registrations("SW_TRANS_POS"), 0);
}

TEST(ModuleLoad, OnlyALoadedModuleCanBeTakenAsLoaded) {
  auto loaded = Module::useLoaded(KORVANE_TEST_MODULE_PATH); // loaded only as copies
  ASSERT_FALSE(loaded);
  EXPECT_NE(loaded.error().text.find("it is not loaded"), std::string::npos) << loaded.error().text;
}

TEST(ModuleLoad, ServiceTableIsWrittenIntoImportTable) {
  auto host = test::makeHost();
  ASSERT_TRUE(host);
  EXPECT_TRUE(host->module().importTable()[0].table != nullptr);
  EXPECT_EQ(host->module().importTable()[0].id, ImportPanelServicesId);
}

} // namespace
} // namespace korvane
