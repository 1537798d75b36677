#include "fuzz/module_image.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace korvane::fuzz {

namespace {

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "korvane fuzz: %s\n", what);
  std::abort();
}

struct Segments {
  const char *name;
  std::vector<std::pair<uintptr_t, uintptr_t>> writable; // [start, end)
  uintptr_t relroStart = 0, relroEnd = 0;
  bool found = false;
};

int findSegments(dl_phdr_info *info, size_t, void *data) {
  auto &segments = *static_cast<Segments *>(data);
  if (!info->dlpi_name || std::string(info->dlpi_name) != segments.name)
    return 0;
  segments.found = true;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr) &p = info->dlpi_phdr[i];
    const uintptr_t start = info->dlpi_addr + p.p_vaddr, end = start + p.p_memsz;
    if (p.p_type == PT_LOAD && (p.p_flags & PF_W))
      segments.writable.emplace_back(start, end);
    if (p.p_type == PT_GNU_RELRO) {
      // The loader makes the whole pages of this part read-only after
      // relocating it.
      const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
      segments.relroStart = start / page * page;
      segments.relroEnd = end / page * page;
    }
  }
  return 1;
}

// Copies the sanitizers do not check: the writable memory holds the redzones
// AddressSanitizer puts between globals, and they are copied too. Volatile,
// so that the compiler does not make it a call of memcpy, which the
// sanitizer checks; not traced for the fuzzer, which would learn nothing.
#if defined(__clang__)
#define KORVANE_UNCHECKED __attribute__((no_sanitize("address", "coverage")))
#else
#define KORVANE_UNCHECKED __attribute__((no_sanitize("address"), no_sanitize_coverage))
#endif
KORVANE_UNCHECKED void copyBytes(uintptr_t to, uintptr_t from, size_t n) {
  size_t i = 0;
  if ((to | from) % 8 == 0)
    for (; i + 8 <= n; i += 8)
      *reinterpret_cast<volatile uint64_t *>(to + i) =
          *reinterpret_cast<const volatile uint64_t *>(from + i);
  for (; i < n; ++i)
    *reinterpret_cast<volatile uint8_t *>(to + i) =
        *reinterpret_cast<const volatile uint8_t *>(from + i);
}

} // namespace

ModuleImage &ModuleImage::linked() {
  static ModuleImage image;
  return image;
}

ModuleImage::ModuleImage() {
  // The program is linked with the library, so it is loaded already.
  handle_ = dlopen(KORVANE_VISIBLE_MODULE, RTLD_NOW | RTLD_NOLOAD);
  if (!handle_)
    fail("the program is not linked with " KORVANE_VISIBLE_MODULE);
  Dl_info info{};
  if (!dladdr(symbol("Linkage"), &info) || !info.dli_fname)
    fail("the module's Linkage lies in no loaded library");
  path_ = info.dli_fname;
  Segments segments{path_.c_str()};
  dl_iterate_phdr(findSegments, &segments);
  if (!segments.found)
    fail("the module's library is not among the loaded ones");
  for (auto [start, end] : segments.writable) {
    // Leave out the read-only pages of the relocated part.
    if (segments.relroStart < segments.relroEnd && segments.relroStart < end &&
        start < segments.relroEnd) {
      if (start < segments.relroStart)
        ranges_.push_back({start, segments.relroStart, 0});
      start = segments.relroEnd;
    }
    if (start < end)
      ranges_.push_back({start, end, 0});
  }
  size_t bytes = 0;
  for (Range &r : ranges_) {
    r.saved = bytes;
    bytes += (r.end - r.start + 7) / 8 * 8;
  }
  saved_.resize(bytes);
  for (const Range &r : ranges_)
    copyBytes(reinterpret_cast<uintptr_t>(saved_.data() + r.saved), r.start, r.end - r.start);
}

size_t ModuleImage::writableBytes() const {
  size_t bytes = 0;
  for (const Range &r : ranges_)
    bytes += r.end - r.start;
  return bytes;
}

void *ModuleImage::symbol(const char *name) const {
  void *address = dlsym(handle_, name);
  if (!address) {
    std::fprintf(stderr, "korvane fuzz: the module has no symbol %s\n", name);
    std::abort();
  }
  return address;
}

void ModuleImage::restore() {
  for (const Range &r : ranges_)
    copyBytes(r.start, reinterpret_cast<uintptr_t>(saved_.data() + r.saved), r.end - r.start);
}

} // namespace korvane::fuzz
