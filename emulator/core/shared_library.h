// A private copy of a shared library, loaded for one user.
//
// SharedLibrary::loadCopy copies the file to a new, uniquely named file in
// the temporary directory and loads that copy (dlopen natively, LoadLibrary
// in the Windows build), so every load starts from the library's initial
// static state even while other copies of the same file are loaded. The
// native build deletes the copy's file as soon as it is loaded, so that no
// copy outlives the process, however it ends; the Windows build, whose
// loader keeps the file open, deletes it when the destructor unloads it.
//
//   auto lib = SharedLibrary::loadCopy("build/native/Korvane.so");
//   if (!lib) print(lib.error().text);
//   void *linkage = lib->symbol("Linkage");   // null when not exported
//
// SharedLibrary::useLoaded takes a library the process has loaded already
// (one the program is linked with, as the fuzzers are) without a copy: its
// statics hold whatever they hold now.
//
// Before a native copy is loaded its ELF program headers are checked
// against the file's size: a file cut short would otherwise be mapped past
// its end, and reading there kills the process (SIGBUS). Once loaded, the
// library knows the address ranges of its image, so that whoever walks its
// records can check each pointer before following it:
//
//   if (!lib->readable(header, sizeof *header)) fail("the header lies outside the module");
//   if (!lib->executable(header->callback)) fail("the callback lies outside the module's code");
#pragma once

#include "emulator/support/expected.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvane {

// Why a module could not be loaded or is unfit to be used.
struct ModuleError {
  std::string text;
};

// The loader's last error in words: in the Windows build the errors a
// person meets named ("no such file (Windows error 2)"), the others as the
// system words them; natively dlerror's text.
std::string lastLoadError();

class SharedLibrary {
public:
  static Expected<SharedLibrary, ModuleError> loadCopy(const std::filesystem::path &file);
  static Expected<SharedLibrary, ModuleError> useLoaded(const std::filesystem::path &file);

  SharedLibrary(SharedLibrary &&other) noexcept;
  SharedLibrary &operator=(SharedLibrary &&other) noexcept;
  SharedLibrary(const SharedLibrary &) = delete;
  SharedLibrary &operator=(const SharedLibrary &) = delete;
  ~SharedLibrary();

  void *symbol(const char *name) const;

  // Whether `size` bytes at `p` lie in one mapped range of the image.
  bool readable(const void *p, size_t size) const;
  // The bytes of the image's range from `p` on; 0 when `p` is not in it.
  size_t readableAfter(const void *p) const;
  // Whether `p` lies in the image's code.
  bool executable(const void *p) const;
  // The private copy's path (natively a name only: its file is gone), empty
  // for a library taken with useLoaded.
  const std::filesystem::path &copyPath() const { return copy_; }

private:
  SharedLibrary(void *handle, std::filesystem::path copy);
  void release();

  struct Range {
    uintptr_t begin, end;
    bool executable;
  };
  void *handle_ = nullptr;
  std::filesystem::path copy_;
  std::vector<Range> ranges_; // of the loaded image
};

} // namespace korvane
