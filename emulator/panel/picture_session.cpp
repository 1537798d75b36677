#include "emulator/panel/picture_session.h"

#include "emulator/render/compositor.h"
#include "emulator/render/scale.h"
#include "emulator/support/files.h"
#include "emulator/support/no_case.h"

#include <algorithm>
#include <bit>
#include <cctype>

namespace korvane {
namespace {

// A texture's pictures are named after its section and its texture, as
// VCockpit01-RadioStack for texture=$RadioStack; characters other than
// letters, digits, '-', '_' and '.' become '_'.
std::string windowFileStem(const PanelWindow &w) {
  std::string stem = w.name;
  if (w.isTexture() && !w.texture.empty())
    stem += "-" + w.texture.substr(w.texture.starts_with('$') ? 1 : 0);
  for (char &c : stem)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
      c = '_';
  return stem;
}

// What a window with a background bitmap shows under its gauges: its
// background colour, and over it the bitmap stretched to the window, pure
// black left see-through.
Bitmap windowBase(const PanelWindow &w, const Bitmap &bitmap, int scale) {
  Bitmap base(w.width * scale, w.height * scale, w.background);
  Image drawn(bitmap.width, bitmap.height);
  drawBitmap(drawn, bitmap, 0, 0);
  composite(base, scaleImage(drawn, base.width, base.height), 0, 0);
  return base;
}

// The pixels of `box` (inside both, which have one size) from `from`.
void copyBox(Bitmap &to, const Bitmap &from, const Box &box) {
  for (int y = box.y; y < box.y + box.height; ++y)
    std::copy_n(&from.at(box.x, y), box.width, &to.at(box.x, y));
}

// Whether two drawings' code gave the same, in the same order. Numbers
// are compared by their bits: -0 and 0 may be written differently.
bool sameResults(const std::vector<XmlCodeResult> &a, const std::vector<XmlCodeResult> &b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const XmlCodeResult &x, const XmlCodeResult &y) {
                      return x.ok == y.ok && x.text == y.text &&
                             std::bit_cast<uint64_t>(x.number) == std::bit_cast<uint64_t>(y.number);
                    });
}

std::string sizeText(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

} // namespace

PictureSession::PictureSession(Host &host, ModuleResources &resources,
                               std::optional<PanelLayout> layout, PictureOptions options)
    : host_(host), resources_(resources), layout_(std::move(layout)), options_(std::move(options)) {
}

GaugeView &PictureSession::view(InstanceId instance) {
  if (views_.size() <= instance)
    views_.resize(instance + 1);
  if (!views_[instance]) {
    views_[instance].emplace(host_.instance(instance));
    views_[instance]->update(host_.instance(instance), host_.activeFailures());
  }
  return *views_[instance];
}

void PictureSession::afterCycle() {
  for (InstanceId id = 0; id < host_.instanceCount(); ++id)
    view(id).update(host_.instance(id), host_.activeFailures());
  if (options_.frames && !failure_)
    if (auto done = recordFrames(); !done)
      failure_ = done.error();
}

Expected<void, RenderError> PictureSession::recordFrames() {
  const size_t count = layout_ ? layout_->config().windows.size() : host_.instanceCount();
  while (animations_.size() < count)
    animations_.emplace_back(FrameDelayNumerator, FrameDelayDenominator);
  for (size_t i = 0; i < count; ++i) {
    auto frame = layout_ ? drawWindow(i) : drawInstance(i);
    if (!frame)
      return Unexpected(frame.error());
    animations_[i].addFrame(**frame);
  }
  return {};
}

Expected<const Bitmap *, RenderError> PictureSession::drawInstance(InstanceId instance) {
  if (drawnInstances_.size() <= instance)
    drawnInstances_.resize(instance + 1);
  DrawnInstance &d = drawnInstances_[instance];
  auto boxes =
      view(instance).redraw(host_.instance(instance), resources_, host_.selection(), d.picture);
  if (!boxes)
    return Unexpected(boxes.error());
  const Image &image = d.picture.image();
  if (d.frame.width != image.width || d.frame.height != image.height)
    d.frame = flatten(image);
  else
    for (const Box &box : *boxes)
      flattenInto(d.frame, image, box);
  return &d.frame;
}

Expected<const Bitmap *, RenderError> PictureSession::drawWindow(size_t window, int scale) {
  const PanelWindow &w = layout_->config().windows.at(window);
  const auto &gauges = layout_->gauges();
  drawnGauges_.resize(gauges.size());
  drawnWindows_.resize(layout_->config().windows.size());
  DrawnWindow &last = drawnWindows_[window];
  const bool whole = !last.drawn || last.scale != scale;
  std::vector<Box> changed; // window pixels to lay and show again
  for (size_t i = 0; i < gauges.size(); ++i) {
    const PlacedGauge &g = gauges[i];
    if (g.window != window)
      continue;
    DrawnGauge &d = drawnGauges_[i];
    const int width = g.width * scale, height = g.height * scale;
    if (!d.drawn || d.scale != scale)
      d.picture = GaugePicture(Size{width, height}); // drawn whole
    auto boxes = view(g.instance)
                     .redraw(host_.instance(g.instance), resources_, host_.selection(), d.picture);
    if (!boxes) {
      last.drawn = false; // what the other gauges drew is not on the window yet
      return Unexpected(boxes.error());
    }
    for (const Box &box : *boxes)
      changed.push_back({g.x * scale + box.x, g.y * scale + box.y, box.width, box.height});
    d.drawn = true;
    d.scale = scale;
  }

  // XML gauges that draw: drawn whole each frame. Their drawing follows
  // from what their code gives, in order: when that is what it gave for the
  // picture kept, the picture is the same; when not, it is scaled again and
  // shown again where it changed.
  const auto &xmlGauges = layout_->xmlGauges();
  drawnXml_.resize(xmlGauges.size());
  for (size_t i = 0; i < xmlGauges.size(); ++i) {
    const PlacedXmlGauge &g = xmlGauges[i];
    const XmlGauge &gauge = host_.xmlGauge(g.instance);
    if (g.window != window || gauge.drawing.empty())
      continue;
    DrawnXml &d = drawnXml_[i];
    Image now(gauge.width, gauge.height);
    std::vector<XmlCodeResult> results;
    drawXmlGauge(now, gauge, *g.art, [&](std::string_view code) {
      return results.emplace_back(host_.runXmlCode(g.instance, code));
    });
    const int width = g.width * scale, height = g.height * scale;
    // Drawn before at this place and size (none yet: an empty picture).
    const bool again = d.own == Size{now.width, now.height} && d.scaled.width == width &&
                       d.scaled.height == height;
    if (again && sameResults(results, d.results))
      continue;
    Image scaled = scaleImage(now, width, height);
    if (!again)
      changed.push_back({g.x * scale, g.y * scale, width, height});
    else if (const Box box = changedBox(d.scaled, scaled, 0, 0); !box.empty())
      changed.push_back({g.x * scale + box.x, g.y * scale + box.y, box.width, box.height});
    d = {.own = {now.width, now.height},
         .results = std::move(results),
         .scaled = std::move(scaled)};
  }
  // Everything the window shows, in the order of its lines.
  struct Layer {
    size_t entry;
    const Image *picture;
    int x, y;
  };
  std::vector<Layer> layers;
  for (size_t i = 0; i < gauges.size(); ++i)
    if (gauges[i].window == window)
      layers.push_back({gauges[i].entry, &drawnGauges_[i].picture.image(), gauges[i].x * scale,
                        gauges[i].y * scale});
  for (size_t i = 0; i < xmlGauges.size(); ++i)
    if (xmlGauges[i].window == window && drawnXml_[i].scaled.width > 0)
      layers.push_back({xmlGauges[i].entry, &drawnXml_[i].scaled, xmlGauges[i].x * scale,
                        xmlGauges[i].y * scale});
  std::stable_sort(layers.begin(), layers.end(),
                   [](const Layer &a, const Layer &b) { return a.entry < b.entry; });

  // A window with a background bitmap keeps what it shows under its
  // gauges; one without starts as its colour.
  const Bitmap *bitmap = layout_->background(window);
  if (whole) {
    last.base = bitmap ? windowBase(w, *bitmap, scale) : Bitmap();
    last.frame = bitmap ? last.base : Bitmap(w.width * scale, w.height * scale, w.background);
    changed = {{0, 0, last.frame.width, last.frame.height}};
  }
  for (const Box &box : changed) {
    if (!whole && bitmap)
      copyBox(last.frame, last.base, box);
    else if (!whole)
      fillBox(last.frame, box, w.background);
    for (const Layer &layer : layers)
      composite(last.frame, *layer.picture, layer.x, layer.y, box);
  }
  last.drawn = true;
  last.scale = scale;
  return &last.frame;
}

void PictureSession::letGoOfWindow(size_t window, int scale) {
  if (window >= drawnWindows_.size() || drawnWindows_[window].scale != scale)
    return;
  drawnWindows_[window] = {};
  const auto &gauges = layout_->gauges();
  for (size_t i = 0; i < drawnGauges_.size(); ++i)
    if (gauges[i].window == window)
      drawnGauges_[i] = {};
  const auto &xmlGauges = layout_->xmlGauges();
  for (size_t i = 0; i < drawnXml_.size(); ++i)
    if (xmlGauges[i].window == window)
      drawnXml_[i] = {};
}

void PictureSession::placeGauge(size_t gauge, int x, int y, int width, int height) {
  layout_->setPlace(gauge, x, y, width, height);
  if (gauge < drawnGauges_.size())
    drawnGauges_[gauge].drawn = false;
  const size_t window = layout_->gauges()[gauge].window;
  if (window < drawnWindows_.size())
    drawnWindows_[window].drawn = false;
}

std::optional<ScenarioPictures::GaugePoint> PictureSession::gaugeAt(std::string_view window,
                                                                    int32_t x, int32_t y) const {
  if (!layout_)
    return std::nullopt;
  const auto &windows = layout_->config().windows;
  for (size_t i = 0; i < windows.size(); ++i)
    if (equalNoCase(windows[i].name, window))
      if (const auto at = layout_->gaugeAt(i, x, y))
        return GaugePoint{at->instance, at->x, at->y, at->xml};
  return std::nullopt;
}

std::optional<std::string> PictureSession::snapshot(const command::Snapshot &snapshot) {
  const auto windowIndex = [&] {
    const auto &windows = layout_->config().windows;
    const auto found = std::find_if(windows.begin(), windows.end(), [&](const PanelWindow &w) {
      return equalNoCase(w.name, snapshot.window);
    });
    return static_cast<size_t>(found - windows.begin());
  };
  // The parser has checked that the window or instance exists.
  auto frame =
      snapshot.window.empty()
          ? drawInstance(*host_.findInstance(snapshot.instance.gauge, snapshot.instance.ordinal))
          : drawWindow(windowIndex());
  if (!frame)
    return frame.error().text;
  const std::filesystem::path file = options_.outDir / snapshot.file;
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error)
    return file.parent_path().generic_string() +
           ": cannot create the directory: " + error.message();
  const std::string what = "snapshot of " +
                           (snapshot.window.empty() ? snapshot.instance.label() : snapshot.window) +
                           ", " + sizeText((*frame)->width, (*frame)->height);
  if (auto written = write(file, encodePng(**frame), what); !written)
    return written.error().text;
  return std::nullopt;
}

Expected<void, RenderError> PictureSession::write(const std::filesystem::path &file,
                                                  std::span<const uint8_t> bytes,
                                                  std::string what) {
  for (const std::filesystem::path &input : options_.inputs)
    if (sameFile(file, input))
      return Unexpected(RenderError{file.generic_string() +
                                    ": is an input of this run; a picture may not replace it"});
  if (auto done = writeOutputFile(file, bytes); !done)
    return Unexpected(RenderError{done.error()});
  written_.push_back({file, std::move(what)});
  return {};
}

std::string PictureSession::fileStem(InstanceId instance) const {
  std::string stem = host_.instance(instance).label();
  std::replace(stem.begin(), stem.end(), '#', '-');
  return stem;
}

Expected<void, RenderError> PictureSession::finish() {
  if (failure_)
    return Unexpected(*failure_);
  std::error_code error;
  std::filesystem::create_directories(options_.outDir, error);
  if (error)
    return Unexpected(RenderError{options_.outDir.string() + ": cannot create the directory"});

  const size_t count = layout_ ? layout_->config().windows.size() : host_.instanceCount();
  for (size_t i = 0; i < count; ++i) {
    auto frame = layout_ ? drawWindow(i) : drawInstance(i);
    if (!frame)
      return Unexpected(frame.error());
    std::string stem, what;
    if (layout_) {
      const PanelWindow &w = layout_->config().windows[i];
      stem = windowFileStem(w);
      const std::string &label = w.isTexture() ? w.texture : w.title;
      what = w.name + (label.empty() ? "" : " (" + label + ")");
    } else {
      stem = fileStem(i);
      what = host_.instance(i).label();
    }
    what += ", " + sizeText((*frame)->width, (*frame)->height);
    if (auto done = write(options_.outDir / (stem + ".png"), encodePng(**frame), what); !done)
      return Unexpected(done.error());
    if (i < animations_.size() && animations_[i].frameCount() > 0)
      if (auto done = write(options_.outDir / (stem + "-frames.png"), animations_[i].finish(),
                            what + ", " + std::to_string(animations_[i].frameCount()) + " frames");
          !done)
        return Unexpected(done.error());
  }
  return {};
}

} // namespace korvane
