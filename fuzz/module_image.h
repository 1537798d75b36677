// The module the fuzz harnesses are linked with (korvane_visible_module: the
// module's sources as a shared library whose statics keep their default
// visibility), and its writable memory as it was at load.
//
// Every input must start from a freshly loaded module, but loading a fresh
// copy for each input would hide the module's code from libFuzzer's
// coverage. So the harness keeps one loaded module and puts its writable
// memory (its statics, and everything else the loader made writable and left
// so) back before each input:
//
//   ModuleImage &image = ModuleImage::linked();   // once, before module code runs
//   image.restore();                              // before each input
//   auto module = Module::useLoaded(image.path());
//   auto *mode = static_cast<int8_t *>(image.symbol("FuelFlowMode"));
//
// The harnesses take the module's statics through symbol(), never as extern
// variables: a program that names a library's variable gets its own copy of
// it (a copy relocation), which the library then uses instead of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::fuzz {

class ModuleImage {
public:
  // Takes its copy of the writable memory on the first call.
  static ModuleImage &linked();

  const std::string &path() const { return path_; }
  // The address of one of the module's statics or functions; stops the
  // program when the module has no such symbol.
  void *symbol(const char *name) const;
  size_t writableBytes() const;
  void restore();

private:
  ModuleImage();

  struct Range {
    uintptr_t start, end;
    size_t saved; // where its bytes are in saved_, a multiple of 8
  };
  void *handle_ = nullptr;
  std::string path_;
  std::vector<Range> ranges_;
  std::vector<uint8_t> saved_; // the ranges' bytes
};

} // namespace korvane::fuzz
