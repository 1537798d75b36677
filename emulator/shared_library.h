// A private copy of a shared library, loaded for one user.
//
// SharedLibrary::loadCopy copies the file to a new, uniquely named file in
// the temporary directory and loads that copy (dlopen natively, LoadLibrary
// in the Windows build), so every load starts from the library's initial
// static state even while other copies of the same file are loaded. The
// destructor unloads the copy and deletes the file.
//
//   auto lib = SharedLibrary::loadCopy("build/native/Korvane.so");
//   if (!lib) print(lib.error().text);
//   void *linkage = lib->symbol("Linkage");   // null when not exported
//
// SharedLibrary::useLoaded takes a library the process has loaded already
// (one the program is linked with, as the fuzzers are) without a copy: its
// statics hold whatever they hold now.
#pragma once

#include "emulator/expected.h"

#include <filesystem>
#include <string>

namespace korvane {

// Why a module could not be loaded or is unfit to be used.
struct ModuleError {
  std::string text;
};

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
  // The private copy, empty for a library taken with useLoaded.
  const std::filesystem::path &copyPath() const { return copy_; }

private:
  SharedLibrary(void *handle, std::filesystem::path copy) : handle_(handle), copy_(std::move(copy)) {}
  void release();

  void *handle_ = nullptr;
  std::filesystem::path copy_;
};

} // namespace korvane
