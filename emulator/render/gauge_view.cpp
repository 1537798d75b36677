#include "emulator/render/gauge_view.h"

#include "emulator/render/compositor.h"
#include "emulator/render/scale.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

namespace korvane {
namespace {

// The strip offset for a value within [low, high]: 0 at low, span at high.
int stripOffset(double value, double low, double high, int span) {
  if (span <= 0 || !(high != low) || !std::isfinite(low) || !std::isfinite(high))
    return 0;
  double t = (value - low) / (high - low);
  if (!(t > 0)) // below the range, or NaN
    t = 0;
  if (t > 1)
    t = 1;
  return static_cast<int>(std::lround(t * span));
}

// Icon i for a value in [i, i + 1); none (-1) outside [0, count).
int iconIndex(double value, int32_t count) {
  if (!(value >= 0) || !(value < static_cast<double>(count)))
    return -1;
  return static_cast<int>(value);
}

std::optional<HighlightRange> highlightFor(const HighlightRecord *list, int32_t selection) {
  if (!list || selection == 0)
    return std::nullopt;
  for (int i = 0; i < MaxListRecords && list[i].selection != 0; ++i)
    if (list[i].selection == selection)
      return HighlightRange{list[i].first, list[i].last};
  return std::nullopt;
}

// Adds `box` to disjoint `boxes`, merging it with every box it overlaps.
void addBox(std::vector<Box> &boxes, Box box) {
  if (box.empty())
    return;
  for (size_t i = 0; i < boxes.size();)
    if (!intersect(boxes[i], box).empty()) {
      box = bounding(boxes[i], box);
      boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(i));
      i = 0; // the larger box may now overlap one already passed
    } else {
      ++i;
    }
  boxes.push_back(box);
}

RenderError elementError(const GaugeInstance &instance, int number, const std::string &what) {
  return {instance.label() + " element " + std::to_string(number) + ": " + what};
}

// A bitmap element `number` draws, or why it cannot be had.
Expected<const Bitmap *, RenderError>
elementBitmap(const GaugeInstance &instance, ModuleResources &resources, int number, int resource) {
  auto found = resources.bitmap(resource);
  if (!found)
    return Unexpected(elementError(instance, number, found.error().text));
  return *found;
}

} // namespace

int32_t activeFailureAction(const FailureRecord *list, const std::set<int32_t> &active) {
  if (!list || active.empty())
    return FailureActionNone;
  for (int i = 0; i < MaxListRecords && list[i].key != 0; ++i)
    if (active.contains(list[i].key))
      return list[i].action;
  return FailureActionNone;
}

GaugeView::GaugeView(const GaugeInstance &instance)
    : shown_(static_cast<size_t>(instance.elementCount())) {
  update(instance, {});
}

void GaugeView::update(const GaugeInstance &instance, const std::set<int32_t> &activeFailures) {
  for (int n = 1; n <= instance.elementCount(); ++n) {
    const ElementHeader *element = instance.element(n);
    const ElementResult &result = instance.result(n);
    Shown &shown = shown_[static_cast<size_t>(n - 1)];
    const bool hidden = (element->imageFlags & ImageFlagHidden) != 0;
    switch (activeFailureAction(element->failures, activeFailures)) {
    case FailureActionFreeze:
      break;
    case FailureActionZero:
      shown = {.drawn = !hidden && element->kind != ElementIcon};
      break;
    case FailureActionNoDraw:
      shown.drawn = false;
      break;
    default:
      shown = {!hidden, result.value, result.horizontal, result.text};
    }
  }
}

Expected<Size, RenderError> GaugeView::size(const GaugeInstance &instance,
                                            ModuleResources &resources) {
  auto background = resources.bitmap(instance.root()->resource);
  if (!background)
    return Unexpected(elementError(instance, 1, background.error().text));
  return Size{(*background)->width, (*background)->height};
}

Expected<Image, RenderError> GaugeView::draw(const GaugeInstance &instance,
                                             ModuleResources &resources, int32_t selection) const {
  GaugePicture picture;
  if (auto drawn = redraw(instance, resources, selection, picture); !drawn)
    return Unexpected(drawn.error());
  return std::move(picture.image_);
}

Expected<std::vector<Box>, RenderError> GaugeView::redraw(const GaugeInstance &instance,
                                                          ModuleResources &resources,
                                                          int32_t selection,
                                                          GaugePicture &picture) const {
  auto gaugeSize = size(instance, resources);
  if (!gaugeSize)
    return Unexpected(gaugeSize.error());
  const Box gauge{0, 0, gaugeSize->width, gaugeSize->height};
  std::vector<ElementLook> looks;
  looks.reserve(shown_.size());
  for (int n = 1; n <= instance.elementCount(); ++n) {
    auto now = look(instance, resources, n, selection);
    if (!now)
      return Unexpected(now.error());
    looks.push_back(std::move(*now));
  }

  const Size own = *gaugeSize;
  const Size target = picture.place_.width > 0 && picture.place_.height > 0 ? picture.place_ : own;
  const bool anew = picture.own_ != own || picture.image_.width != target.width ||
                    picture.image_.height != target.height || picture.looks_.size() != looks.size();
  std::vector<Box> boxes; // of gauge pixels
  if (anew) {
    picture.image_ = Image(target.width, target.height);
    picture.own_ = own;
    boxes.push_back(gauge);
  } else {
    for (size_t i = 0; i < looks.size(); ++i)
      if (looks[i] != picture.looks_[i]) {
        addBox(boxes, intersect(picture.looks_[i].place, gauge));
        addBox(boxes, intersect(looks[i].place, gauge));
      }
  }
  std::vector<Box> reached; // of picture pixels
  for (const Box &box : boxes)
    addBox(reached, scaledBox(box, own.width, own.height, target.width, target.height));
  // What is handed on is only the part of each box whose pixels changed:
  // one character of a text, nothing for an all-black icon put in the place
  // of another.
  std::vector<Box> changed;
  for (const Box &box : reached) {
    const Box area = sourceBox(box, own.width, own.height, target.width, target.height);
    Image drawn(area.width, area.height);
    for (int n = 1; n <= instance.elementCount(); ++n) {
      const ElementLook &l = looks[static_cast<size_t>(n - 1)];
      if (l.drawn && !intersect(l.place, area).empty())
        if (auto done = drawElement(instance, drawn, resources, n, l, area); !done) {
          picture.image_ = Image(); // half drawn: all of it again next time
          return Unexpected(done.error());
        }
    }
    const Image before = anew ? Image() : crop(picture.image_, box);
    scaleImageBox({drawn, area.x, area.y, own.width, own.height}, picture.image_, box);
    if (const Box moved = anew ? box : changedBox(before, picture.image_, box.x, box.y);
        !moved.empty())
      changed.push_back(moved);
  }
  picture.looks_ = std::move(looks);
  return changed;
}

Expected<ElementLook, RenderError> GaugeView::look(const GaugeInstance &instance,
                                                   ModuleResources &resources, int number,
                                                   int32_t selection) const {
  const ElementHeader *element = instance.element(number);
  const Shown &shown = shown_[static_cast<size_t>(number - 1)];
  if (!shown.drawn)
    return ElementLook{};
  const auto bitmap = [&](int resource) {
    return elementBitmap(instance, resources, number, resource);
  };
  ElementLook look{.drawn = true, .kind = element->kind};

  switch (element->kind) {
  case ElementStaticImage:
  case ElementIcon: {
    look.resource = element->resource;
    if (element->kind == ElementIcon) {
      const auto *icon = reinterpret_cast<const IconElement *>(element);
      const int index = iconIndex(shown.value, icon->iconCount);
      if (index < 0)
        return ElementLook{};
      look.resource += index;
    }
    auto image = bitmap(look.resource);
    if (!image)
      return Unexpected(image.error());
    look.place = {element->x, element->y, (*image)->width, (*image)->height};
    return look;
  }
  case ElementMovingImage: {
    const auto *moving = reinterpret_cast<const MovingImageElement *>(element);
    auto strip = bitmap(element->resource);
    if (!strip)
      return Unexpected(strip.error());
    auto mask = bitmap(element->resource + 1);
    if (!mask)
      return Unexpected(mask.error());
    const Bitmap &s = **strip, &m = **mask;
    look.resource = element->resource;
    look.place = {element->x, element->y, m.width, m.height};
    look.across = stripOffset(shown.horizontal, moving->xMin, moving->xMax, s.width - m.width);
    look.down = stripOffset(shown.value, moving->yMin, moving->yMax, s.height - m.height);
    return look;
  }
  case ElementString: {
    const auto *string = reinterpret_cast<const StringElement *>(element);
    look.place = {element->x, element->y, string->width, string->height};
    look.text = shown.text;
    look.style = {.foreground = rgbFromColorref(string->foreground),
                  .background = rgbFromColorref(string->background),
                  .highlight = rgbFromColorref(string->highlight),
                  .format = string->formatFlags,
                  .maxLength = string->maxLength};
    look.highlight = highlightFor(string->highlights, selection);
    return look;
  }
  default:
    return Unexpected(
        elementError(instance, number, "unknown element kind " + std::to_string(element->kind)));
  }
}

Expected<void, RenderError> GaugeView::drawElement(const GaugeInstance &instance, Image &surface,
                                                   ModuleResources &resources, int number,
                                                   const ElementLook &look, const Box &area) {
  const Box place{look.place.x - area.x, look.place.y - area.y, look.place.width,
                  look.place.height};
  const auto bitmap = [&](int resource) {
    return elementBitmap(instance, resources, number, resource);
  };
  switch (look.kind) {
  case ElementStaticImage:
  case ElementIcon: {
    auto image = bitmap(look.resource);
    if (!image)
      return Unexpected(image.error());
    drawBitmap(surface, **image, place.x, place.y);
    return {};
  }
  case ElementMovingImage: {
    auto strip = bitmap(look.resource);
    if (!strip)
      return Unexpected(strip.error());
    auto mask = bitmap(look.resource + 1);
    if (!mask)
      return Unexpected(mask.error());
    drawThroughMask(surface, **strip, look.across, look.down, **mask, place.x, place.y);
    return {};
  }
  default: // ElementString: look() lets no other kind through
    drawText(surface, place, look.text, look.style, look.highlight);
    return {};
  }
}

} // namespace korvane
