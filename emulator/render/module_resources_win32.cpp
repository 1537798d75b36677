// Windows build: the module's resources through the Windows resource API.
#include "emulator/core/shared_library.h"
#include "emulator/render/module_resources.h"

#include <windows.h>

namespace korvane {
namespace {

class Win32ModuleResources : public ModuleResources {
public:
  Win32ModuleResources(HMODULE module, std::string path)
      : module_(module), path_(std::move(path)) {}
  ~Win32ModuleResources() override { FreeLibrary(module_); }
  Win32ModuleResources(const Win32ModuleResources &) = delete;
  Win32ModuleResources &operator=(const Win32ModuleResources &) = delete;

  Expected<std::span<const uint8_t>, ResourceError> find(uint32_t type, uint32_t id,
                                                         uint32_t language) const override {
    HRSRC found = FindResourceExA(module_, MAKEINTRESOURCEA(type), MAKEINTRESOURCEA(id),
                                  static_cast<WORD>(language));
    if (!found)
      return Unexpected(ResourceError{path_ + ": no resource " + std::to_string(id) + " of type " +
                                      std::to_string(type) + " in language " +
                                      std::to_string(language)});
    HGLOBAL loaded = LoadResource(module_, found);
    const void *data = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(module_, found);
    if (!data)
      return Unexpected(ResourceError{path_ + ": cannot load resource " + std::to_string(id)});
    return std::span<const uint8_t>(static_cast<const uint8_t *>(data), size);
  }

private:
  HMODULE module_;
  std::string path_;
};

} // namespace

Expected<std::unique_ptr<ModuleResources>, ResourceError>
ModuleResources::open(const std::string &path) {
  HMODULE module = LoadLibraryExA(path.c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module)
    return Unexpected(ResourceError{path + ": cannot load the module file: " + lastLoadError()});
  return std::unique_ptr<ModuleResources>(new Win32ModuleResources(module, path));
}

} // namespace korvane
