// Where korvane-panel runs from and the module it loads by default (cli.h).
// Apart from cli.cpp so that <windows.h> stays out of the translation unit
// that compiles CLI11 with the subcommands.
#include "emulator/cli/cli.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace korvane {

std::filesystem::path programFolder() {
#if defined(_WIN32)
  wchar_t self[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  return std::filesystem::path(std::wstring(self, length)).parent_path();
#else
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path(".") : program.parent_path();
#endif
}

std::filesystem::path defaultModulePath() {
  const std::filesystem::path folder = programFolder();
#if defined(_WIN32)
  // The release folder holds the program beside its Gauges folder.
  std::error_code error;
  if (!std::filesystem::exists(folder / "Korvane.dll", error) &&
      std::filesystem::exists(folder / "Gauges" / "Korvane.dll", error))
    return folder / "Gauges" / "Korvane.dll";
  return folder / "Korvane.dll";
#else
  return folder / "Korvane.so";
#endif
}

} // namespace korvane
