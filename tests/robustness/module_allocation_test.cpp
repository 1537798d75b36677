// The module allocates nothing, ever: not at placement, not in its first
// cycles, not in a day's flight. The module under test is built from the
// same sources with -finstrument-functions (korvane_counted_module), so that
// this program knows exactly when module code runs; host services are
// wrapped so that what the host allocates for them (a named variable, a
// parsed calculator program) does not count. Every allocation made while
// module code runs outside a service, by the module or by anything it calls,
// counts.
#include "emulator/core/host.h"
#include "emulator/scenario/scenario_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

int ModuleDepth = 0;        // module functions on the stack
bool InService = false;     // a host service is running for the module
int DeepestServiceCall = 0; // module functions on the stack when a service was called
long ModuleAllocations = 0;
void *volatile Kept; // keeps the compiler from leaving out a test's allocations

void countAllocation() {
  if (ModuleDepth > 0 && !InService)
    ++ModuleAllocations;
}

} // namespace

// Called on entry to and exit from every function of the counted module.
extern "C" __attribute__((no_instrument_function)) void __cyg_profile_func_enter(void *, void *) {
  ++ModuleDepth;
}
extern "C" __attribute__((no_instrument_function)) void __cyg_profile_func_exit(void *, void *) {
  --ModuleDepth;
}

// Every allocation of the process passes here: AddressSanitizer's allocator
// reports each one; without it, the C library's functions are replaced.
#if defined(KORVANE_ADDRESS_SANITIZER)
// From the sanitizers' allocator interface (GCC installs no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocation)(const volatile void *,
                                                                              size_t),
                                                         void (*onFree)(const volatile void *));
namespace {
void onAllocation(const volatile void *, size_t) { countAllocation(); }
void onFree(const volatile void *) {}
const int HooksInstalled = __sanitizer_install_malloc_and_free_hooks(onAllocation, onFree);
} // namespace
#else
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *p, size_t size);
void __libc_free(void *p);
void *malloc(size_t size) {
  countAllocation();
  return __libc_malloc(size);
}
void *calloc(size_t count, size_t size) {
  countAllocation();
  return __libc_calloc(count, size);
}
void *realloc(void *p, size_t size) {
  countAllocation();
  return __libc_realloc(p, size);
}
void free(void *p) { __libc_free(p); }
}
#endif

namespace korvane {
namespace {

// The host's services, each run with InService set.
void *HostServices[PanelServiceSlots];

template <size_t Offset, typename Service> Service hostService() {
  return reinterpret_cast<Service>(HostServices[Offset / 8]);
}

struct InServiceScope {
  bool was = InService;
  InServiceScope() {
    InService = true;
    DeepestServiceCall = std::max(DeepestServiceCall, ModuleDepth);
  }
  ~InServiceScope() { InService = was; }
};

template <size_t Offset> void elementList(ElementHeader *root) {
  InServiceScope scope;
  hostService<Offset, ElementListService>()(root);
}
void elementListInstall(ElementHeader *root, uint64_t handle) {
  InServiceScope scope;
  hostService<service_offset::ElementListInstall, ElementListInstallService>()(root, handle);
}
void elementListGenerate(ElementHeader *root, uint32_t phase) {
  InServiceScope scope;
  hostService<service_offset::ElementListGenerate, ElementListGenerateService>()(root, phase);
}
int32_t lookupVariable(ModuleVar *var) {
  InServiceScope scope;
  return hostService<service_offset::LookupVariable, LookupVariableService>()(var);
}
int32_t registerNamedVariable(const char *name) {
  InServiceScope scope;
  return hostService<service_offset::RegisterNamedVariable, RegisterNamedVariableService>()(name);
}
int32_t executeCalculatorCode(const char *code, double *result, int32_t *intResult,
                              const char **textResult) {
  InServiceScope scope;
  return hostService<service_offset::ExecuteCalculatorCode, ExecuteCalculatorCodeService>()(
      code, result, intResult, textResult);
}

void *Wrapped[PanelServiceSlots];

// Puts the wrapped table between the module and the host's own.
void wrapServices(Host &host) {
  ImportEntry &entry = host.module().importTable()[0];
  const void *table = entry.table; // packed: read and written as a value
  std::memcpy(HostServices, table, sizeof HostServices);
  std::memcpy(Wrapped, table, sizeof Wrapped);
  namespace at = service_offset;
  Wrapped[at::ElementListQuery / 8] = reinterpret_cast<void *>(elementList<at::ElementListQuery>);
  Wrapped[at::ElementListInstall / 8] = reinterpret_cast<void *>(elementListInstall);
  Wrapped[at::ElementListInitialize / 8] =
      reinterpret_cast<void *>(elementList<at::ElementListInitialize>);
  Wrapped[at::ElementListUpdate / 8] = reinterpret_cast<void *>(elementList<at::ElementListUpdate>);
  Wrapped[at::ElementListGenerate / 8] = reinterpret_cast<void *>(elementListGenerate);
  Wrapped[at::ElementListDraw / 8] = reinterpret_cast<void *>(elementList<at::ElementListDraw>);
  Wrapped[at::ElementListKill / 8] = reinterpret_cast<void *>(elementList<at::ElementListKill>);
  Wrapped[at::LookupVariable / 8] = reinterpret_cast<void *>(lookupVariable);
  Wrapped[at::RegisterNamedVariable / 8] = reinterpret_cast<void *>(registerNamedVariable);
  Wrapped[at::ExecuteCalculatorCode / 8] = reinterpret_cast<void *>(executeCalculatorCode);
  entry.table = Wrapped;
}

std::string readFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a scenario file on a fresh host of the counted module; the counts of
// module allocations and of failed expectations.
struct Counted {
  long allocations;
  int failed;
  std::string errors;
};

Counted runCounted(const std::filesystem::path &file) {
  auto host = Host::create(KORVANE_COUNTED_MODULE_PATH);
  EXPECT_TRUE(host) << host.error().text;
  if (!host)
    return {};
  wrapServices(**host);
  auto commands = parseScenario(readFile(file), GaugeCatalog::of((*host)->module()));
  EXPECT_TRUE(commands) << commands.error().report(file.string());
  if (!commands)
    return {};
  std::ostringstream out, errors;
  const long before = ModuleAllocations;
  const RunReport report = runScenario(**host, *commands, file.string(), out, errors);
  host->reset(); // the kill services are module code too
  return {ModuleAllocations - before, report.failed + (report.runError ? 1 : 0), errors.str()};
}

TEST(ModuleAllocation, AnAllocationCountsOnlyInModuleCodeOutsideServices) {
  // Shown on this program's own code, as if it were the module's: an
  // allocation counts inside a module call, not inside a service, not outside.
  const long before = ModuleAllocations;
  ++ModuleDepth;
  Kept = std::malloc(16);
  std::free(Kept);
  Kept = new int(1);
  delete static_cast<int *>(Kept);
  {
    InServiceScope scope;
    Kept = std::malloc(16);
    std::free(Kept);
  }
  --ModuleDepth;
  Kept = std::malloc(16);
  std::free(Kept);
  EXPECT_EQ(ModuleAllocations - before, 2);
}

TEST(ModuleAllocation, ADaysFlightOfEveryGaugeAllocatesNothing) {
  DeepestServiceCall = 0;
  const Counted c = runCounted(KORVANE_TEST_SOURCE_DIR "/tests/robustness/soak.scenario");
  EXPECT_EQ(c.failed, 0) << c.errors;
  EXPECT_EQ(c.allocations, 0);
  // The services were called from inside module functions: the entry and
  // exit hooks of the counted module ran.
  EXPECT_GT(DeepestServiceCall, 0);
  EXPECT_EQ(ModuleDepth, 0);
}

TEST(ModuleAllocation, EveryExampleScenarioAllocatesNothing) {
  int scenarios = 0;
  for (const auto &entry :
       std::filesystem::directory_iterator(KORVANE_TEST_SOURCE_DIR "/examples")) {
    if (entry.path().extension() != ".scenario")
      continue;
    ++scenarios;
    const Counted c = runCounted(entry.path());
    EXPECT_EQ(c.failed, 0) << entry.path() << "\n" << c.errors;
    EXPECT_EQ(c.allocations, 0) << entry.path();
  }
  EXPECT_GE(scenarios, 7);
}

} // namespace
} // namespace korvane
