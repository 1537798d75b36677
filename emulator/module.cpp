#include "emulator/module.h"

#include "emulator/number_text.h"

#include <cstring>

namespace korvane {

namespace {

constexpr size_t MaxGaugeNameLength = 64;

Unexpected<ModuleError> fail(std::string text) { return Unexpected(ModuleError{std::move(text)}); }

Expected<void, ModuleError> checkStrings(const GaugeLayout &gauge) {
  for (size_t i = 0; i < gauge.elements.size(); ++i) {
    const ElementHeader *record = gauge.elements[i].record;
    if (record->kind != ElementString)
      continue;
    const auto *string = reinterpret_cast<const StringElement *>(record);
    if (string->maxLength < 0 || string->maxLength > MaxStringLength)
      return fail("gauge " + gauge.name + " element " + std::to_string(i + 1) +
                  ": string maximum length " + std::to_string(string->maxLength) +
                  " is outside 0 to " + std::to_string(MaxStringLength));
  }
  return {};
}

} // namespace

Expected<Module, ModuleError> Module::load(const std::filesystem::path &file) {
  return fromLibrary(SharedLibrary::loadCopy(file), file);
}

Expected<Module, ModuleError> Module::useLoaded(const std::filesystem::path &file) {
  return fromLibrary(SharedLibrary::useLoaded(file), file);
}

Expected<Module, ModuleError> Module::fromLibrary(Expected<SharedLibrary, ModuleError> library,
                                                  const std::filesystem::path &file) {
  if (!library)
    return Unexpected(library.error());
  Module module(std::move(*library), file);
  if (auto checked = module.check(); !checked)
    return Unexpected(ModuleError{file.string() + ": " + checked.error().text});
  return module;
}

Expected<void, ModuleError> Module::check() {
  linkage_ = static_cast<ModuleLinkage *>(library_.symbol("Linkage"));
  importTable_ = static_cast<ImportEntry *>(library_.symbol("ImportTable"));
  if (!linkage_)
    return fail("the module does not export Linkage");
  if (!importTable_)
    return fail("the module does not export ImportTable");
  if (linkage_->moduleId != ModuleLinkageId)
    return fail("Linkage has module identifier " + formatHex(linkage_->moduleId) + ", expected " +
                formatHex(ModuleLinkageId));
  if (linkage_->version != ModuleLinkageVersion)
    return fail("Linkage has version " + formatHex(linkage_->version) + ", expected " +
                formatHex(ModuleLinkageVersion));
  if (importTable_[0].id != ImportPanelServicesId)
    return fail("ImportTable entry 0 has identifier " + formatHex(importTable_[0].id) +
                ", expected " + formatHex(ImportPanelServicesId));

  int count = 0;
  while (count < LinkageGaugeSlots && linkage_->gauges[count])
    ++count;
  if (count == LinkageGaugeSlots)
    return fail("the gauge table has no null end within its " + std::to_string(LinkageGaugeSlots) +
                " slots");

  for (int i = 0; i < count; ++i) {
    GaugeHeader *header = linkage_->gauges[i];
    const std::string where = "gauge table entry " + std::to_string(i);
    if (!header->name)
      return fail(where + " has no name");
    if (strnlen(header->name, MaxGaugeNameLength + 1) > MaxGaugeNameLength)
      return fail(where + " has a name longer than " + std::to_string(MaxGaugeNameLength) +
                  " characters");
    const std::string name = header->name;
    if (name.empty())
      return fail(where + " has an empty name");
    if (find(name))
      return fail(where + ": two gauges are named " + name);
    if (!header->elements)
      return fail("gauge " + name + " has no element list");
    auto tree = walkElementTree(*header->elements);
    if (!tree)
      return fail("gauge " + name + ": " + tree.error().text);
    auto mouse = MouseMap::build(header->mouse);
    if (!mouse)
      return fail("gauge " + name + ": " + mouse.error().text);
    GaugeLayout layout{name, i, header, std::move(*tree), std::move(*mouse)};
    if (auto strings = checkStrings(layout); !strings)
      return strings;
    gauges_.push_back(std::move(layout));
  }
  return {};
}

const GaugeLayout *Module::find(std::string_view name) const {
  for (const auto &gauge : gauges_)
    if (gauge.name == name)
      return &gauge;
  return nullptr;
}

} // namespace korvane
