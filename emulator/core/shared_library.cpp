#include "emulator/core/shared_library.h"

#include "emulator/support/files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <unistd.h>
#endif

#include <cstring>
#include <fstream>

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

// The loader's message about the copy, told of the file the user named:
// "/tmp/korvane-1-0-5-x.so: invalid ELF header" becomes "invalid ELF
// header", since the message begins "cannot load x.so: ".
std::string inTermsOf(std::string reason, const std::filesystem::path &copy,
                      const std::filesystem::path &file) {
  const std::string copyName = copy.string();
  if (reason.starts_with(copyName + ": "))
    reason.erase(0, copyName.size() + 2);
  for (size_t at = reason.find(copyName); at != std::string::npos;
       at = reason.find(copyName, at + file.string().size()))
    reason.replace(at, copyName.size(), file.string());
  return reason;
}

// What to say when `file` is the module of the other build, told by its
// first bytes, which the loader would only call a bad header.
std::optional<std::string> otherBuildsModule(const std::filesystem::path &file) {
  char magic[4] = {};
  std::ifstream in(file, std::ios::binary);
  in.read(magic, sizeof magic);
#if defined(_WIN32)
  if (in.gcount() == 4 && std::memcmp(magic, "\x7f" "ELF", 4) == 0)
    return std::string("it is a Linux shared library, the native build's module: this Windows "
                       "korvane-panel.exe loads the Windows Korvane.dll, and the native "
                       "korvane-panel loads Korvane.so");
  // The loader calls both of these a bad format, or under Wine a module
  // not found: the file's own header tells which.
  if (in.gcount() < 2 || magic[0] != 'M' || magic[1] != 'Z')
    return std::string("not a Windows module at all: a DLL starts with the letters MZ");
  uint32_t peAt = 0;
  uint16_t machine = 0;
  char signature[4] = {};
  in.seekg(0x3c);
  in.read(reinterpret_cast<char *>(&peAt), sizeof peAt);
  in.seekg(peAt);
  in.read(signature, sizeof signature);
  in.read(reinterpret_cast<char *>(&machine), sizeof machine);
  constexpr uint16_t MachineX64 = 0x8664, MachineI386 = 0x14c;
  if (in && std::memcmp(signature, "PE\0\0", 4) == 0 && machine == MachineI386)
    return std::string("a 32-bit Windows module: Korvane's host loads 64-bit modules only, and "
                       "so does korvane-panel.exe");
  if (in && std::memcmp(signature, "PE\0\0", 4) == 0 && machine != MachineX64)
    return std::string("not a 64-bit Windows module: it is made for another kind of processor");
#else
  if (in.gcount() >= 2 && magic[0] == 'M' && magic[1] == 'Z')
    return "it is the Windows module (a DLL), and this native korvane-panel loads Korvane.so: "
           "to draw with its bitmaps pass it as --resources " +
           file.string() + ", or run the Windows korvane-panel.exe (under Wine) to load it";
#endif
  return std::nullopt;
}

void *openLibrary(const std::filesystem::path &path) {
#if defined(_WIN32)
  return LoadLibraryW(path.wstring().c_str());
#else
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}

#if !defined(_WIN32)
// The problem, if any, that would make the loader map `file` past its end:
// a program header table or a loaded segment beyond the file's bytes.
std::optional<std::string> elfCutShort(const std::filesystem::path &file) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(file, error);
  std::ifstream in(file, std::ios::binary);
  Elf64_Ehdr header{};
  in.read(reinterpret_cast<char *>(&header), sizeof header);
  // Not a 64-bit ELF file: the loader refuses it by itself.
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    return std::nullopt;
  if (error || in.gcount() != sizeof header)
    return "the file is too short to be a shared library";
  const auto beyond = [&](uint64_t offset, uint64_t length) {
    return offset > size || length > size - offset;
  };
  if (header.e_phentsize != sizeof(Elf64_Phdr) ||
      beyond(header.e_phoff, uint64_t{header.e_phnum} * sizeof(Elf64_Phdr)))
    return "its program headers lie beyond the end of the file (" + std::to_string(size) +
           " bytes): the file is cut short or damaged";
  in.seekg(static_cast<std::streamoff>(header.e_phoff));
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    if (!in.read(reinterpret_cast<char *>(&segment), sizeof segment))
      return "its program headers cannot be read";
    if ((segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC) &&
        beyond(segment.p_offset, segment.p_filesz))
      return "segment " + std::to_string(i) + " needs the file's bytes up to " +
             std::to_string(segment.p_offset + segment.p_filesz) + ", and it has " +
             std::to_string(size) + ": the file is cut short or damaged";
  }
  return std::nullopt;
}

struct PhdrSearch {
  uintptr_t base;
  const char *name;
  std::vector<std::pair<uintptr_t, uintptr_t>> code, data;
  bool found = false;
};

int collectSegments(dl_phdr_info *info, size_t, void *context) {
  auto *search = static_cast<PhdrSearch *>(context);
  if (info->dlpi_addr != search->base || !info->dlpi_name ||
      std::strcmp(info->dlpi_name, search->name) != 0)
    return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr) &p = info->dlpi_phdr[i];
    if (p.p_type != PT_LOAD || !(p.p_flags & PF_R))
      continue;
    const uintptr_t begin = info->dlpi_addr + p.p_vaddr;
    (p.p_flags & PF_X ? search->code : search->data).emplace_back(begin, begin + p.p_memsz);
  }
  search->found = true;
  return 1;
}
#endif

void closeLibrary(void *handle) {
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(handle));
#else
  dlclose(handle);
#endif
}

} // namespace

#if defined(_WIN32)
// The loader's errors a person meets, in words; the others as the system
// words them.
struct LoadErrorText {
  DWORD code;
  const char *text;
};
constexpr LoadErrorText LoadErrorTexts[] = {
    {2, "no such file"},                                           /* ERROR_FILE_NOT_FOUND */
    {3, "no such folder"},                                         /* ERROR_PATH_NOT_FOUND */
    {5, "access denied: the file may not be read (or is locked)"}, /* ERROR_ACCESS_DENIED */
    {126, "a DLL it needs is not found"},                          /* ERROR_MOD_NOT_FOUND */
    {193,
     "not a 64-bit Windows module (a 32-bit DLL, or no DLL at all)"}, /* ERROR_BAD_EXE_FORMAT */
    {216, "a module for another kind of processor"}, /* ERROR_EXE_MACHINE_TYPE_MISMATCH */
};
#endif

std::string lastLoadError() {
#if defined(_WIN32)
  const DWORD code = GetLastError();
  for (const LoadErrorText &known : LoadErrorTexts)
    if (known.code == code)
      return std::string(known.text) + " (Windows error " + std::to_string(code) + ")";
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

Expected<SharedLibrary, ModuleError> SharedLibrary::loadCopy(const std::filesystem::path &file) {
  std::error_code error;
  const auto status = std::filesystem::status(file, error);
  if (!std::filesystem::is_regular_file(status))
    return Unexpected(ModuleError{"cannot load " + file.string() + ": " + notAFile(status, error)});
  if (const auto other = otherBuildsModule(file))
    return Unexpected(ModuleError{"cannot load " + file.string() + ": " + *other});
  const auto directory = std::filesystem::temp_directory_path(error);
  if (error)
    return Unexpected(ModuleError{"cannot load " + file.string() +
                                  ": no temporary directory: " + error.message()});
  std::filesystem::path copy;
  for (int attempt = 0; attempt < 8; ++attempt) {
    copy = directory / uniqueCopyName(file);
    if (std::filesystem::copy_file(file, copy, std::filesystem::copy_options::none, error))
      break;
    if (error != std::errc::file_exists) { // a copy begun and failed: not left behind
      std::error_code ignored;
      std::filesystem::remove(copy, ignored);
      break;
    }
  }
  if (error)
    return Unexpected(ModuleError{"cannot copy " + file.string() + " to " + copy.string() + ": " +
                                  error.message()});
#if !defined(_WIN32)
  if (const auto problem = elfCutShort(copy)) {
    std::filesystem::remove(copy, error);
    return Unexpected(ModuleError{"cannot load " + file.string() + ": " + *problem});
  }
#endif
  void *handle = openLibrary(copy);
  if (!handle) {
    const std::string reason = inTermsOf(lastLoadError(), copy, file);
    std::filesystem::remove(copy, error);
    return Unexpected(ModuleError{"cannot load " + file.string() + ": " + reason});
  }
#if !defined(_WIN32)
  // Mapped now: the file can go at once, so that a process killed by a
  // signal leaves no copy behind. (Windows keeps a loaded DLL's file open;
  // there the copy goes when the library is released.)
  std::filesystem::remove(copy, error);
#endif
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

SharedLibrary::SharedLibrary(void *handle, std::filesystem::path copy)
    : handle_(handle), copy_(std::move(copy)) {
#if defined(_WIN32)
  // The image as mapped: its headers, then each section.
  const auto base = reinterpret_cast<uintptr_t>(handle_);
  const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
  const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
  ranges_.push_back({base, base + nt->OptionalHeader.SizeOfHeaders, false});
  const IMAGE_SECTION_HEADER *section = IMAGE_FIRST_SECTION(nt);
  for (unsigned i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    if (!(section->Characteristics & IMAGE_SCN_MEM_READ))
      continue;
    const uintptr_t begin = base + section->VirtualAddress;
    const uintptr_t length = std::max<uintptr_t>(section->Misc.VirtualSize, section->SizeOfRawData);
    ranges_.push_back(
        {begin, begin + length, (section->Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0});
  }
#else
  link_map *map = nullptr;
  if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || !map)
    return;
  PhdrSearch search{map->l_addr, map->l_name ? map->l_name : ""};
  dl_iterate_phdr(collectSegments, &search);
  for (const auto &[begin, end] : search.code)
    ranges_.push_back({begin, end, true});
  for (const auto &[begin, end] : search.data)
    ranges_.push_back({begin, end, false});
#endif
}

SharedLibrary::SharedLibrary(SharedLibrary &&other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), copy_(std::move(other.copy_)),
      ranges_(std::move(other.ranges_)) {}

SharedLibrary &SharedLibrary::operator=(SharedLibrary &&other) noexcept {
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, nullptr);
    copy_ = std::move(other.copy_);
    ranges_ = std::move(other.ranges_);
  }
  return *this;
}

size_t SharedLibrary::readableAfter(const void *p) const {
  const auto at = reinterpret_cast<uintptr_t>(p);
  for (const Range &r : ranges_)
    if (at >= r.begin && at < r.end)
      return r.end - at;
  return 0;
}

bool SharedLibrary::readable(const void *p, size_t size) const { return readableAfter(p) >= size; }

bool SharedLibrary::executable(const void *p) const {
  const auto at = reinterpret_cast<uintptr_t>(p);
  for (const Range &r : ranges_)
    if (r.executable && at >= r.begin && at < r.end)
      return true;
  return false;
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
