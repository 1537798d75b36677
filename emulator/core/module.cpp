#include "emulator/core/module.h"

#include "emulator/support/no_case.h"

#include "emulator/support/number_text.h"

#include <algorithm>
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

// The records of a list ending in a record whose `end` is 0, as far as
// they are read (MaxListRecords at most), lie in the image.
template <typename Record, typename End>
bool listInImage(const SharedLibrary &image, const Record *list, End end) {
  for (int i = 0; list && i < MaxListRecords; ++i) {
    if (!image.readable(&list[i], sizeof list[i]))
      return false;
    if (end(list[i]) == 0)
      return true;
  }
  return true;
}

// What a gauge's element records point to: failure and highlight lists in
// the image, callbacks in its code.
Expected<void, ModuleError> checkElementPointers(const SharedLibrary &image,
                                                 const GaugeLayout &gauge) {
  const auto code = [&](const void *function) { return !function || image.executable(function); };
  for (size_t i = 0; i < gauge.elements.size(); ++i) {
    const ElementHeader *record = gauge.elements[i].record;
    const std::string where = "gauge " + gauge.name + " element " + std::to_string(i + 1);
    if (!listInImage(image, record->failures, [](const FailureRecord &f) { return f.key; }))
      return fail(where + ": its failure list lies outside the module's image");
    bool callbacks = true;
    switch (record->kind) {
    case ElementIcon:
      callbacks = code(
          reinterpret_cast<const void *>(reinterpret_cast<const IconElement *>(record)->callback));
      break;
    case ElementMovingImage: {
      const auto *moving = reinterpret_cast<const MovingImageElement *>(record);
      callbacks = code(reinterpret_cast<const void *>(moving->xCallback)) &&
                  code(reinterpret_cast<const void *>(moving->yCallback));
      break;
    }
    case ElementString: {
      const auto *string = reinterpret_cast<const StringElement *>(record);
      if (!listInImage(image, string->highlights,
                       [](const HighlightRecord &h) { return h.selection; }))
        return fail(where + ": its highlight list lies outside the module's image");
      callbacks = code(reinterpret_cast<const void *>(string->callback));
      break;
    }
    default:
      break;
    }
    if (!callbacks)
      return fail(where + ": its callback lies outside the module's code");
  }
  return {};
}

// A header's routines, callback and mouse functions lie in the image's code.
bool headerCodeInImage(const SharedLibrary &image, const GaugeHeader &header,
                       const MouseMap &mouse) {
  const auto code = [&](auto function) {
    return !function || image.executable(reinterpret_cast<const void *>(function));
  };
  if (!code(header.query) || !code(header.install) || !code(header.initialize) ||
      !code(header.update) || !code(header.generate) || !code(header.draw) || !code(header.kill) ||
      !code(header.callback))
    return false;
  for (const MouseMap::Area &area : mouse.areas())
    if (!code(area.rect->function))
      return false;
  return true;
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
  const SharedLibrary &image = library_;
  linkage_ = static_cast<ModuleLinkage *>(library_.symbol("Linkage"));
  importTable_ = static_cast<ImportEntry *>(library_.symbol("ImportTable"));
  if (!linkage_)
    return fail("the module does not export Linkage");
  if (!importTable_)
    return fail("the module does not export ImportTable");
  if (!image.readable(linkage_, sizeof *linkage_))
    return fail("Linkage lies outside the module's image");
  if (!image.readable(importTable_, sizeof *importTable_))
    return fail("ImportTable lies outside the module's image");
  if (linkage_->moduleId != ModuleLinkageId)
    return fail("Linkage has module identifier " + formatHex(linkage_->moduleId) + ", expected " +
                formatHex(ModuleLinkageId));
  if (linkage_->version != ModuleLinkageVersion)
    return fail("Linkage has version " + formatHex(linkage_->version) + ", expected " +
                formatHex(ModuleLinkageVersion));
  if (importTable_[0].id != ImportPanelServicesId)
    return fail("ImportTable entry 0 has identifier " + formatHex(importTable_[0].id) +
                ", expected " + formatHex(ImportPanelServicesId));
  for (const auto function : {linkage_->init, linkage_->deinit})
    if (function && !image.executable(reinterpret_cast<const void *>(function)))
      return fail("Linkage's init or deinit routine lies outside the module's code");

  int count = 0;
  while (count < LinkageGaugeSlots && linkage_->gauges[count])
    ++count;
  if (count == LinkageGaugeSlots)
    return fail("the gauge table has no null end within its " + std::to_string(LinkageGaugeSlots) +
                " slots");

  const ReadableCheck readable = [&image](const void *p, size_t size) {
    return image.readable(p, size);
  };
  for (int i = 0; i < count; ++i) {
    GaugeHeader *header = linkage_->gauges[i];
    const std::string where = "gauge table entry " + std::to_string(i);
    if (!image.readable(header, sizeof *header))
      return fail(where + " lies outside the module's image");
    if (!header->name)
      return fail(where + " has no name");
    const size_t nameRoom = std::min(image.readableAfter(header->name), MaxGaugeNameLength + 1);
    if (nameRoom == 0)
      return fail(where + " has a name outside the module's image");
    const size_t nameLength = strnlen(header->name, nameRoom);
    if (nameLength > MaxGaugeNameLength)
      return fail(where + " has a name longer than " + std::to_string(MaxGaugeNameLength) +
                  " characters");
    if (nameLength == nameRoom)
      return fail(where + " has a name that runs out of the module's image");
    const std::string name = header->name;
    if (name.empty())
      return fail(where + " has an empty name");
    if (const GaugeLayout *same = find(name))
      return fail(where + ": two gauges are named " + name +
                  (same->name == name ? "" : " (and " + same->name + ": names ignore case)"));
    if (!header->elements)
      return fail("gauge " + name + " has no element list");
    if (!image.readable(header->elements, sizeof *header->elements))
      return fail("gauge " + name + ": its element list lies outside the module's image");
    auto tree = walkElementTree(*header->elements, readable);
    if (!tree)
      return fail("gauge " + name + ": " + tree.error().text);
    auto mouse = MouseMap::build(header->mouse, readable);
    if (!mouse)
      return fail("gauge " + name + ": " + mouse.error().text);
    if (!headerCodeInImage(image, *header, *mouse))
      return fail("gauge " + name +
                  ": a routine, callback or mouse function lies outside the "
                  "module's code");
    GaugeLayout layout{name, i, header, std::move(*tree), std::move(*mouse)};
    if (auto strings = checkStrings(layout); !strings)
      return strings;
    if (auto pointers = checkElementPointers(image, layout); !pointers)
      return pointers;
    gauges_.push_back(std::move(layout));
  }
  return {};
}

std::vector<std::string_view> Module::gaugeNames() const {
  std::vector<std::string_view> names;
  for (const auto &gauge : gauges_)
    names.push_back(gauge.name);
  return names;
}

const GaugeLayout *Module::find(std::string_view name) const {
  return findByName(gauges_, name);
}

} // namespace korvane
