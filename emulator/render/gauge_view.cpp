#include "emulator/render/gauge_view.h"

#include "emulator/render/compositor.h"
#include "emulator/render/text.h"

#include <algorithm>
#include <cmath>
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

RenderError elementError(const GaugeInstance &instance, int number, const std::string &what) {
  return {instance.label() + " element " + std::to_string(number) + ": " + what};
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
  bool changed = false;
  for (int n = 1; n <= instance.elementCount(); ++n) {
    const ElementHeader *element = instance.element(n);
    const ElementResult &result = instance.result(n);
    Shown &shown = shown_[static_cast<size_t>(n - 1)];
    const Shown before = shown;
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
    changed = changed || !sameShown(before, shown);
  }
  if (changed)
    ++changes_;
}

bool GaugeView::sameShown(const Shown &a, const Shown &b) {
  // Two NaNs draw alike; so do 0 and -0.
  const auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
  return a.drawn == b.drawn && same(a.value, b.value) && same(a.horizontal, b.horizontal) &&
         a.text == b.text;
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
  auto gaugeSize = size(instance, resources);
  if (!gaugeSize)
    return Unexpected(gaugeSize.error());
  // The leading static images (the face and what lies on it before the
  // first element that moves) are drawn once and kept: they change only
  // when a failure stops drawing one of them.
  int statics = 0;
  while (statics < instance.elementCount() &&
         instance.element(statics + 1)->kind == ElementStaticImage)
    ++statics;
  std::vector<bool> drawn(static_cast<size_t>(statics));
  for (int n = 1; n <= statics; ++n)
    drawn[static_cast<size_t>(n - 1)] = shown_[static_cast<size_t>(n - 1)].drawn;
  if (face_.width != gaugeSize->width || face_.height != gaugeSize->height || faceDrawn_ != drawn) {
    Image face(gaugeSize->width, gaugeSize->height);
    for (int n = 1; n <= statics; ++n)
      if (drawn[static_cast<size_t>(n - 1)])
        if (auto done = drawElement(instance, face, resources, n, selection); !done)
          return Unexpected(done.error());
    face_ = std::move(face);
    faceDrawn_ = std::move(drawn);
  }
  Image surface = face_;
  for (int n = statics + 1; n <= instance.elementCount(); ++n)
    if (shown_[static_cast<size_t>(n - 1)].drawn)
      if (auto done = drawElement(instance, surface, resources, n, selection); !done)
        return Unexpected(done.error());
  return surface;
}

Expected<void, RenderError> GaugeView::drawElement(const GaugeInstance &instance, Image &surface,
                                                   ModuleResources &resources, int number,
                                                   int32_t selection) const {
  const ElementHeader *element = instance.element(number);
  const Shown &shown = shown_[static_cast<size_t>(number - 1)];
  const auto bitmap = [&](int resource) -> Expected<const Bitmap *, RenderError> {
    auto found = resources.bitmap(resource);
    if (!found)
      return Unexpected(elementError(instance, number, found.error().text));
    return *found;
  };

  switch (element->kind) {
  case ElementStaticImage: {
    auto image = bitmap(element->resource);
    if (!image)
      return Unexpected(image.error());
    draw_bitmap(surface, **image, element->x, element->y);
    return {};
  }
  case ElementIcon: {
    const auto *icon = reinterpret_cast<const IconElement *>(element);
    const int index = iconIndex(shown.value, icon->iconCount);
    if (index < 0)
      return {};
    auto image = bitmap(element->resource + index);
    if (!image)
      return Unexpected(image.error());
    draw_bitmap(surface, **image, element->x, element->y);
    return {};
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
    const int across = stripOffset(shown.horizontal, moving->xMin, moving->xMax, s.width - m.width);
    const int down = stripOffset(shown.value, moving->yMin, moving->yMax, s.height - m.height);
    draw_through_mask(surface, s, across, down, m, element->x, element->y);
    return {};
  }
  case ElementString: {
    const auto *string = reinterpret_cast<const StringElement *>(element);
    const TextStyle style{.foreground = rgb_from_colorref(string->foreground),
                          .background = rgb_from_colorref(string->background),
                          .highlight = rgb_from_colorref(string->highlight),
                          .format = string->formatFlags,
                          .maxLength = string->maxLength};
    draw_text(surface, {element->x, element->y, string->width, string->height}, shown.text, style,
              highlightFor(string->highlights, selection));
    return {};
  }
  default:
    return Unexpected(
        elementError(instance, number, "unknown element kind " + std::to_string(element->kind)));
  }
}

} // namespace korvane
