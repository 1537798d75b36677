// Native build: the module's resources through our own PE resource reader.
#include "emulator/render/module_resources.h"

#include "emulator/render/pe_resources.h"

namespace korvane {
namespace {

class PeModuleResources : public ModuleResources {
public:
  explicit PeModuleResources(PeResources pe) : pe_(std::move(pe)) {}
  Expected<std::span<const uint8_t>, ResourceError> find(uint32_t type, uint32_t id,
                                                         uint32_t language) const override {
    return pe_.find(type, id, language);
  }

private:
  PeResources pe_;
};

} // namespace

Expected<std::unique_ptr<ModuleResources>, ResourceError>
ModuleResources::open(const std::string &path) {
  auto pe = PeResources::load(path);
  if (!pe)
    return Unexpected(pe.error());
  return std::unique_ptr<ModuleResources>(new PeModuleResources(std::move(*pe)));
}

} // namespace korvane
