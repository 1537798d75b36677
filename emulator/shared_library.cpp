#include "emulator/shared_library.h"

#include <atomic>
#include <chrono>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace korvane {

namespace {

unsigned long processId() {
#if defined(_WIN32)
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}

// A name no other load in this or another process uses: the process id, a
// counter and the clock. copy_file refuses to overwrite, so a clash is seen.
std::filesystem::path uniqueCopyName(const std::filesystem::path &file) {
  static std::atomic<unsigned> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return "korvane-" + std::to_string(processId()) + "-" + std::to_string(counter++) + "-" +
         std::to_string(now) + "-" + file.filename().string();
}

std::string lastLoadError() {
#if defined(_WIN32)
  const DWORD code = GetLastError();
  char text[512] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                 sizeof text, nullptr);
  std::string message(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
    message.pop_back();
  return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
#else
  const char *text = dlerror();
  return text ? text : "unknown error";
#endif
}

void *openLibrary(const std::filesystem::path &path) {
#if defined(_WIN32)
  return LoadLibraryW(path.wstring().c_str());
#else
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}

void closeLibrary(void *handle) {
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(handle));
#else
  dlclose(handle);
#endif
}

} // namespace

Expected<SharedLibrary, ModuleError> SharedLibrary::loadCopy(const std::filesystem::path &file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error))
    return Unexpected(ModuleError{"cannot load " + file.string() + ": no such file"});
  const auto directory = std::filesystem::temp_directory_path(error);
  if (error)
    return Unexpected(ModuleError{"cannot load " + file.string() +
                                  ": no temporary directory: " + error.message()});
  std::filesystem::path copy;
  for (int attempt = 0; attempt < 8; ++attempt) {
    copy = directory / uniqueCopyName(file);
    if (std::filesystem::copy_file(file, copy, std::filesystem::copy_options::none, error))
      break;
  }
  if (error)
    return Unexpected(ModuleError{"cannot copy " + file.string() + " to " + copy.string() + ": " +
                                  error.message()});
  void *handle = openLibrary(copy);
  if (!handle) {
    const std::string reason = lastLoadError();
    std::filesystem::remove(copy, error);
    return Unexpected(ModuleError{"cannot load " + file.string() + ": " + reason});
  }
  return SharedLibrary(handle, std::move(copy));
}

Expected<SharedLibrary, ModuleError> SharedLibrary::useLoaded(const std::filesystem::path &file) {
#if defined(_WIN32)
  HMODULE handle = nullptr;
  if (!GetModuleHandleExW(0, file.wstring().c_str(), &handle))
    handle = nullptr;
#else
  void *handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
#endif
  if (!handle)
    return Unexpected(ModuleError{"cannot use " + file.string() + ": it is not loaded (" +
                                  lastLoadError() + ")"});
  return SharedLibrary(handle, {});
}

SharedLibrary::SharedLibrary(SharedLibrary &&other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), copy_(std::move(other.copy_)) {}

SharedLibrary &SharedLibrary::operator=(SharedLibrary &&other) noexcept {
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, nullptr);
    copy_ = std::move(other.copy_);
  }
  return *this;
}

SharedLibrary::~SharedLibrary() { release(); }

void SharedLibrary::release() {
  if (!handle_)
    return;
  closeLibrary(handle_);
  handle_ = nullptr;
  if (copy_.empty())
    return;
  std::error_code ignored;
  std::filesystem::remove(copy_, ignored);
}

void *SharedLibrary::symbol(const char *name) const {
#if defined(_WIN32)
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
  return dlsym(handle_, name);
#endif
}

} // namespace korvane
