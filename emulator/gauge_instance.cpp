#include "emulator/gauge_instance.h"

#include <array>
#include <cstring>

namespace korvane {

namespace {

constexpr size_t RecordAlignment = 8;

size_t alignUp(size_t n) { return (n + RecordAlignment - 1) / RecordAlignment * RecordAlignment; }

constexpr char guardByte(size_t i) { return static_cast<char>(0xA5 ^ (i * 29)); }

// The guard bytes after every string buffer, compared in one go each cycle.
constexpr auto Guard = [] {
  std::array<char, GaugeInstance::GuardBytes> bytes{};
  for (size_t g = 0; g < bytes.size(); ++g)
    bytes[g] = guardByte(g);
  return bytes;
}();

// The source variables of an element, as the kind declares them.
std::array<ModuleVar *, 3> sourcesOf(ElementHeader *element) {
  switch (element->kind) {
  case ElementIcon: return {&reinterpret_cast<IconElement *>(element)->source, nullptr, nullptr};
  case ElementMovingImage: {
    auto *moving = reinterpret_cast<MovingImageElement *>(element);
    return {&moving->xSource, &moving->ySource, nullptr};
  }
  case ElementString: {
    auto *string = reinterpret_cast<StringElement *>(element);
    return {&string->sources[0], &string->sources[1], &string->sources[2]};
  }
  default: return {nullptr, nullptr, nullptr};
  }
}

} // namespace

Expected<GaugeInstance, HostError> GaugeInstance::build(const GaugeLayout &layout, int ordinal) {
  GaugeInstance instance;
  instance.layout_ = &layout;
  instance.ordinal_ = ordinal;
  instance.label_ = ordinal == 1 ? layout.name : layout.name + "#" + std::to_string(ordinal);

  const auto &nodes = layout.elements;
  size_t recordBytes = 0, nextSlots = 0;
  std::vector<size_t> offsets;
  for (const auto &node : nodes) {
    offsets.push_back(recordBytes);
    recordBytes += alignUp(elementRecordSize(node.record->kind));
  }
  for (size_t i = 1; i < nodes.size(); ++i)
    ++nextSlots; // every element but the root is in one next list
  nextSlots += nodes.size(); // and every list has a null end

  instance.records_ = std::make_unique<std::byte[]>(recordBytes);
  instance.nextLists_ = std::make_unique<ElementHeader *[]>(nextSlots);
  instance.slots_.resize(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    const ElementHeader *original = nodes[i].record;
    auto *copy = reinterpret_cast<ElementHeader *>(instance.records_.get() + offsets[i]);
    std::memcpy(copy, original, elementRecordSize(original->kind));
    instance.slots_[i].copy = copy;
  }

  // Next lists: each parent's children are consecutive in tree order only
  // when they have no subtrees, so they are gathered by parent index.
  size_t used = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    ElementHeader *copy = instance.slots_[i].copy;
    if (!nodes[i].record->next)
      continue;
    copy->next = &instance.nextLists_[used];
    for (size_t j = i + 1; j < nodes.size(); ++j)
      if (nodes[j].parent == static_cast<int>(i))
        instance.nextLists_[used++] = instance.slots_[j].copy;
    instance.nextLists_[used++] = nullptr;
  }

  for (size_t i = 0; i < nodes.size(); ++i) {
    Slot &slot = instance.slots_[i];
    const std::string where = instance.label_ + " element " + std::to_string(i + 1);
    for (ModuleVar *source : sourcesOf(slot.copy)) {
      if (!source)
        continue;
      if (source->id != 0 && !findHostVariable(source->id))
        return Unexpected(HostError{where + ": source variable " + std::to_string(source->id) +
                                    " is not a host variable the emulator knows"});
      slot.sources[static_cast<size_t>(slot.sourceCount++)] = source;
    }
    if (slot.copy->kind == ElementString) {
      auto *string = reinterpret_cast<StringElement *>(slot.copy);
      slot.capacity = static_cast<size_t>(string->maxLength) + 1; // checked by Module
      auto buffer = std::make_unique<char[]>(slot.capacity + GuardBytes);
      std::memcpy(buffer.get() + slot.capacity, Guard.data(), GuardBytes);
      slot.text = buffer.get();
      string->text = slot.text;
      instance.textBuffers_.push_back(std::move(buffer));
    }
  }

  instance.current_.resize(nodes.size());
  instance.previous_.resize(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    instance.current_[i].text.reserve(instance.slots_[i].capacity);
    instance.previous_[i].text.reserve(instance.slots_[i].capacity);
  }
  return instance;
}

void GaugeInstance::beginCycle() { current_.swap(previous_); }

Expected<void, HostError> GaugeInstance::checkText(int number, const Slot &slot) const {
  if (std::memcmp(slot.text + slot.capacity, Guard.data(), GuardBytes) != 0)
    return Unexpected(HostError{label_ + " element " + std::to_string(number) +
                                ": string callback wrote past its " +
                                std::to_string(slot.capacity) + "-byte buffer"});
  if (!std::memchr(slot.text, 0, slot.capacity))
    return Unexpected(HostError{label_ + " element " + std::to_string(number) +
                                ": string callback left no NUL in its " +
                                std::to_string(slot.capacity) + "-byte buffer"});
  return {};
}

Expected<void, HostError> GaugeInstance::updateElement(int number, const VariableTable &variables) {
  Slot &slot = slots_.at(number - 1);
  ElementResult &result = current_[number - 1];
  ElementHeader *element = slot.copy;
  for (int s = 0; s < slot.sourceCount; ++s) {
    ModuleVar *source = slot.sources[static_cast<size_t>(s)];
    if (source->id == 0)
      continue;
    source->previous = source->value;
    variables.fill(*source);
  }

  result.called = false;
  switch (element->kind) {
  case ElementIcon:
    if (auto *icon = reinterpret_cast<IconElement *>(element); icon->callback) {
      result.value = icon->callback(icon);
      result.called = true;
    }
    break;
  case ElementMovingImage: {
    auto *moving = reinterpret_cast<MovingImageElement *>(element);
    if (moving->xCallback) {
      result.horizontal = moving->xCallback(moving);
      result.called = true;
    }
    if (moving->yCallback) {
      result.value = moving->yCallback(moving);
      result.called = true;
    }
    break;
  }
  case ElementString:
    if (auto *string = reinterpret_cast<StringElement *>(element); string->callback) {
      result.value = string->callback(string);
      result.called = true;
      if (auto checked = checkText(number, slot); !checked)
        return checked;
    }
    break;
  default: break;
  }
  result.hidden = (element->imageFlags & ImageFlagHidden) != 0;
  if (slot.text)
    result.text.assign(slot.text, std::strlen(slot.text)); // within the reserved capacity
  return {};
}

} // namespace korvane
