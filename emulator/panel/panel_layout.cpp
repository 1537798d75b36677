#include "emulator/panel/panel_layout.h"

#include "emulator/panel/folder_files.h"
#include "emulator/panel/gauge_keys.h"
#include "emulator/panel/panel_bitmaps.h"
#include "emulator/support/nearest_name.h"

#include <algorithm>
#include <cassert>
#include <fstream>
#include <unordered_map>
#include <unordered_set>

namespace korvane {
namespace {

// side x num / den, rounded to the nearest whole, at least 1.
int proportional(int64_t side, int64_t num, int64_t den) {
  const int64_t scaled = (side * num * 2 + den) / (2 * den);
  return static_cast<int>(std::clamp<int64_t>(scaled, 1, PanelMaxSide));
}

// A gauge line made ready to place, its box in the window's units: a
// module's gauge, or an XML gauge.
struct Planned {
  size_t window, entry;
  const GaugeLayout *gauge;
  int x, y, width, height;
  Size native;
  std::shared_ptr<const XmlGauge> xml = nullptr;
  std::shared_ptr<const XmlArt> art = nullptr;
};

// WIDTH and HEIGHT of a line; one alone keeps the aspect, none gives the
// default width.
std::pair<int, int> boxOf(const PanelGauge &g, int defaultWidth, Size native) {
  int width = g.width.value_or(defaultWidth);
  int height = proportional(width, native.height, native.width);
  if (g.height) {
    height = *g.height;
    if (!g.width)
      width = proportional(height, native.width, native.height);
  }
  return {width, height};
}

// A folder or file name from a panel line: no separators, no "." or "..",
// no control bytes.
bool plainName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 255)
    return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    return c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20;
  });
}

// The XML gauges of one panel load: each Folder!Gauge name looked up once,
// each file read and parsed once, however many lines name it.
class XmlGaugeFiles {
public:
  XmlGaugeFiles(const std::vector<std::filesystem::path> &folders, const std::string &panelFile)
      : folders_(folders), panelFile_(panelFile), style_(PathStyle::of(panelFile)) {}

  struct Found {
    std::shared_ptr<const XmlGauge> gauge; // null: not an XML gauge (or refused already)
    std::filesystem::path file;
    std::shared_ptr<const XmlArt> art = nullptr;
    bool refused = false; // found, but in error (given once, with the first line)
  };

  // The gauge a line names. Problems (an unreadable or malformed file, a
  // link out of its folder) are given once, with the first line naming it;
  // the lines after it are left alone. Notes (a folder too large to look
  // through) and the gauge's own warnings go to `warnings`, once.
  // The answer stays valid as long as this object.
  const Found &find(const PanelGauge &g, PanelErrors &errors, std::vector<PanelError> &warnings) {
    std::string key = g.module + '!' + g.gauge;
    if (const auto known = byName_.find(key); known != byName_.end())
      return known->second;
    return byName_.emplace(std::move(key), look(g, errors, warnings)).first->second;
  }

private:
  Found look(const PanelGauge &g, PanelErrors &errors, std::vector<PanelError> &warnings) {
    if (!plainName(g.module) || !plainName(g.gauge))
      return {};
    const std::string name = g.module + "!" + g.gauge;
    for (const auto &folder : folders_) {
      auto file = findInFolder(folder, {g.module, g.gauge + ".xml"}, "folder", &listed_, style_);
      if (!file) {
        const FolderLookupError &miss = file.error();
        if (miss.miss == FolderMiss::GaveUp)
          warnings.push_back({panelFile_, g.line, name + ": " + miss.text});
        else if (miss.miss != FolderMiss::NotFound)
          errors.errors.push_back(
              {panelFile_, g.line,
               style_.show(folder / g.module / (g.gauge + ".xml")) + ": " + miss.text});
        if (miss.miss == FolderMiss::NotFound || miss.miss == FolderMiss::GaveUp)
          continue;
        return {.refused = true};
      }
      std::error_code ec;
      if (!std::filesystem::is_regular_file(*file, ec))
        continue;
      auto [gauge, art] = read(*file, g.line, errors, warnings);
      const bool refused = !gauge;
      return {std::move(gauge), *file, std::move(art), refused};
    }
    return {};
  }

  using Read = std::pair<std::shared_ptr<const XmlGauge>, std::shared_ptr<const XmlArt>>;
  Read read(const std::filesystem::path &file, int line, PanelErrors &errors,
            std::vector<PanelError> &warnings) {
    std::error_code ec;
    const std::string real = std::filesystem::weakly_canonical(file, ec).generic_string();
    if (const auto known = byFile_.find(real); !ec && known != byFile_.end())
      return known->second;
    Read result;
    auto text = readText(file);
    if (!text) {
      errors.errors.push_back({panelFile_, line, style_.show(file) + ": " + text.error()});
    } else if (auto parsed = parseXmlGauge(*text, style_.show(file)); !parsed) {
      errors.errors.push_back({parsed.error().file, parsed.error().line, parsed.error().text});
    } else {
      for (const XmlGaugeError &warning : parsed->warnings)
        warnings.push_back({warning.file, warning.line, warning.text});
      result.second = std::make_shared<const XmlArt>(art(*parsed, file, warnings));
      result.first = std::make_shared<const XmlGauge>(std::move(*parsed));
    }
    byFile_.emplace(real, result);
    return result;
  }

  // The bitmaps a gauge's drawing names, from its folder; a warning for
  // each that cannot be read, or that would take the gauge past
  // XmlMaxArtPixels or the panel's XML gauges past MaxPanelXmlArtPixels.
  // A file named again (by this gauge or another) is the bitmap decoded
  // the first time.
  XmlArt art(const XmlGauge &gauge, const std::filesystem::path &file,
             std::vector<PanelError> &warnings) {
    XmlArt art;
    int64_t pixels = 0;
    for (const XmlGauge::ImageName &image : gauge.images) {
      auto bitmap = bitmapFor(file.parent_path(), image.name);
      const int64_t size = bitmap ? int64_t{(*bitmap)->width} * (*bitmap)->height : 0;
      if (bitmap && pixels + size > XmlMaxArtPixels)
        bitmap = Unexpected("more than the " + std::to_string(XmlMaxArtPixels) +
                            " pixels the bitmaps of one XML gauge may have together");
      if (!bitmap) {
        warnings.push_back({gauge.file, image.line,
                            "bitmap '" + image.name + "' not drawn: " + bitmap.error()});
        continue;
      }
      pixels += size;
      art.bitmaps.emplace(image.name, std::move(*bitmap));
    }
    return art;
  }

  // The bitmap a name means in a gauge's folder: decoded once per file, and
  // only while the panel's XML bitmaps stay within MaxPanelXmlArtPixels.
  Expected<std::shared_ptr<const Bitmap>, std::string> bitmapFor(const std::filesystem::path &folder,
                                                                 const std::string &name) {
    auto found = findPanelFile(folder, name, "gauge's folder", style_);
    if (!found)
      return Unexpected(found.error());
    std::error_code ec;
    std::string key = std::filesystem::weakly_canonical(*found, ec).generic_string();
    if (ec)
      key = found->generic_string();
    if (const auto known = bitmaps_.find(key); known != bitmaps_.end())
      return known->second;
    auto bitmap = readPanelBitmap(folder, name, XmlMaxImagePixels, "gauge's folder", style_);
    if (!bitmap)
      return Unexpected(bitmap.error());
    const int64_t size = int64_t{bitmap->width} * bitmap->height;
    if (artPixels_ + size > MaxPanelXmlArtPixels)
      return Unexpected("its " + std::to_string(size) + " pixels would take the bitmaps of this "
                        "panel's XML gauges past " + std::to_string(MaxPanelXmlArtPixels) +
                        ", the most they may have together");
    artPixels_ += size;
    auto shared = std::make_shared<const Bitmap>(std::move(*bitmap));
    bitmaps_.emplace(std::move(key), shared);
    return shared;
  }
  // The file's bytes, up to one more than an XML gauge may have, so that
  // the parser names a file that is too large.
  static Expected<std::string, std::string> readText(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
      return Unexpected(std::string("cannot read the file"));
    std::string text;
    char chunk[16384];
    while (text.size() <= XmlMaxFileBytes &&
           in.read(chunk, sizeof chunk).gcount() > 0)
      text.append(chunk, static_cast<size_t>(in.gcount()));
    if (in.bad())
      return Unexpected(std::string("cannot read the file"));
    return text;
  }

  const std::vector<std::filesystem::path> &folders_;
  const std::string &panelFile_;
  const PathStyle style_; // the panel's, for the files it names
  std::unordered_map<std::string, Found> byName_;
  std::unordered_map<std::string, Read> byFile_;
  FolderListings listed_; // each folder listed once for all the lines
  // The bitmap files decoded, by their path, and their pixels.
  std::unordered_map<std::string, std::shared_ptr<const Bitmap>> bitmaps_;
  int64_t artPixels_ = 0;
};

// The reader's warning of a line of another module that no folder holds as
// an XML gauge, told where the file was looked for.
void sayWhereLooked(std::vector<PanelError> &warnings, const std::string &file,
                    const PanelGauge &g, const std::vector<std::filesystem::path> &folders) {
  if (folders.empty())
    return;
  const PathStyle style = PathStyle::of(file);
  std::string where;
  for (size_t i = 0; i < folders.size(); ++i)
    where += (i == 0 ? "" : i + 1 == folders.size() ? " or " : ", ") + style.show(folders[i]);
  for (PanelError &warning : warnings)
    if (warning.file == file && warning.line == g.line && warning.text.starts_with("gauge "))
      warning.text += ", and no XML gauge " +
                      style.show(std::filesystem::path(g.module) / (g.gauge + ".xml")) + " is in " +
                      where;
}

std::string sizeText(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Works out a window's units and the size it is drawn at.
void sizeWindow(PanelWindow &w, const std::vector<Planned> &planned, size_t index,
                const Bitmap *background, std::vector<PanelError> &warnings,
                const std::string &file) {
  int fitWidth = 1, fitHeight = 1;
  for (const Planned &p : planned)
    if (p.window == index) {
      fitWidth = std::clamp(p.x + p.width, fitWidth, PanelMaxSide);
      fitHeight = std::clamp(p.y + p.height, fitHeight, PanelMaxSide);
    }
  std::optional<int> width = w.sizeMmWidth, height = w.sizeMmHeight;
  if (w.isTexture() && !width) {
    width = w.pixelSizeWidth;
    height = w.pixelSizeHeight;
  }
  if (background && !width) {
    width = std::min(background->width, PanelMaxSide);
    height = std::min(background->height, PanelMaxSide);
  } else if (background && !height) {
    height = proportional(*width, background->height, background->width);
  }
  if (!width || !height) {
    const char *missing = !width ? "no size" : "a width but no height";
    w.unitsWidth = width.value_or(fitWidth);
    w.unitsHeight = fitHeight;
    warnings.push_back({file, w.line,
                        "[" + w.name + "] has " + missing +
                            " and no background bitmap to take it from: made " +
                            sizeText(w.unitsWidth, w.unitsHeight) + " to hold its gauges"});
  } else {
    w.unitsWidth = *width;
    w.unitsHeight = *height;
  }
  w.width = w.unitsWidth;
  w.height = w.unitsHeight;
  if (w.isTexture() && w.pixelSizeWidth && w.pixelSizeHeight) {
    w.width = *w.pixelSizeWidth;
    w.height = *w.pixelSizeHeight;
  }
}

// A window's background bitmap, if it names one that can be read; a
// warning when it cannot.
std::optional<Bitmap> readBackground(const PanelWindow &w,
                                     const std::optional<std::filesystem::path> &folder,
                                     std::vector<PanelError> &warnings, const std::string &file,
                                     std::vector<std::filesystem::path> &read) {
  if (w.bitmap.empty())
    return std::nullopt;
  if (folder)
    if (auto found = findPanelFile(*folder, w.bitmap))
      read.push_back(*found);
  const auto line = [&] {
    for (const PanelKey &k : w.keys)
      if (k.value == w.bitmap)
        return k.line;
    return w.line;
  };
  auto bitmap = folder ? readPanelBitmap(*folder, w.bitmap, MaxPanelPixels, "panel folder",
                                         PathStyle::of(file))
                       : Expected<Bitmap, std::string>(
                             Unexpected(std::string("no panel folder to read it from")));
  if (!bitmap) {
    warnings.push_back(
        {file, line(),
         "[" + w.name + "] background bitmap '" + w.bitmap + "' not drawn: " + bitmap.error()});
    return std::nullopt;
  }
  return std::move(*bitmap);
}

} // namespace

Expected<PanelLayout, PanelErrors>
PanelLayout::place(PanelConfig config, Host &host, ModuleResources &resources, UnknownGauge unknown,
                   const std::optional<std::filesystem::path> &folder,
                   const std::vector<std::filesystem::path> &xmlFolders) {
  auto layout = plan(std::move(config), host.module(), resources, unknown, folder, xmlFolders);
  if (!layout)
    return layout;
  if (auto done = layout->placeGauges(host); !done)
    return Unexpected(done.error());
  return layout;
}

Expected<void, PanelErrors> PanelLayout::placeGauges(Host &host) {
  assert(!placed_ && "the panel's gauges are placed once");
  placed_ = true;
  for (size_t i = 0; i < gauges_.size(); ++i) {
    auto instance = host.place(planned_[i]->name);
    if (!instance)
      return Unexpected(
          PanelErrors(PanelError{config_.file, gauges_[i].line, instance.error().text}));
    gauges_[i].instance = *instance;
  }
  for (size_t i = 0; i < xmlGauges_.size(); ++i) {
    const PanelGauge &line = config_.windows[xmlGauges_[i].window].gauges[xmlGauges_[i].entry];
    xmlGauges_[i].instance = host.placeXml(plannedXml_[i], line.module + "!" + line.gauge);
  }
  return {};
}

namespace {

// The panel's own lines in order, then those of the files it names; at
// most PanelMaxErrors kept, the rest counted.
void inLineOrder(PanelErrors &errors, const std::string &panelFile) {
  std::stable_sort(errors.errors.begin(), errors.errors.end(),
                   [&](const PanelError &a, const PanelError &b) {
                     const auto key = [&](const PanelError &e) {
                       return std::pair{e.file != panelFile, e.file == panelFile ? e.line : 0};
                     };
                     return key(a) < key(b);
                   });
  if (errors.errors.size() > PanelMaxErrors) {
    errors.more += errors.errors.size() - PanelMaxErrors;
    errors.errors.resize(PanelMaxErrors);
  }
}

} // namespace

Expected<PanelLayout, PanelErrors>
PanelLayout::read(std::string_view text, std::string_view file, const Module &module,
                  ModuleResources &resources, UnknownGauge unknown,
                  const std::optional<std::filesystem::path> &folder,
                  const std::vector<std::filesystem::path> &xmlFolders) {
  PanelRead read = readPanelConfig(text, file);
  if (read.errors.errors.empty())
    return plan(std::move(read.config), module, resources, unknown, folder, xmlFolders);
  PanelErrors errors = std::move(read.errors);
  const std::string panelFile(file);
  // A file refused whole (too large, UTF-16 without its mark) has no
  // window: it stops, whatever is skipped.
  if (unknown == UnknownGauge::Skip && !read.config.windows.empty()) {
    auto planned = plan(std::move(read.config), module, resources, unknown, folder, xmlFolders);
    if (!planned)
      return planned;
    for (PanelError &error : planned->skipped_.errors)
      errors.errors.push_back(std::move(error));
    errors.more += planned->skipped_.more;
    inLineOrder(errors, panelFile);
    planned->skipped_ = std::move(errors);
    return planned;
  }
  // What the module and the XML gauges find wrong with the lines that did
  // read (unknown gauges above all, with the nearest name) is listed too,
  // each in its place.
  if (!read.config.windows.empty())
    if (auto planned = plan(std::move(read.config), module, resources, UnknownGauge::Error, folder,
                            xmlFolders);
        !planned) {
      for (const PanelError &error : planned.error().errors)
        errors.errors.push_back(error);
      errors.more += planned.error().more;
    }
  inLineOrder(errors, panelFile);
  return Unexpected(std::move(errors));
}

Expected<PanelLayout, PanelErrors>
PanelLayout::plan(PanelConfig config, const Module &module, ModuleResources &resources,
                  UnknownGauge unknown, const std::optional<std::filesystem::path> &folder,
                  const std::vector<std::filesystem::path> &xmlFolders) {
  PanelErrors errors;
  std::vector<Planned> planned;
  size_t missing = 0;
  for (PanelError &warning : gaugeKeyWarnings(config)) {
    if (config.warnings.size() < PanelMaxWarnings)
      config.warnings.push_back(std::move(warning));
    else
      ++config.moreWarnings;
  }
  const std::vector<std::string_view> gaugeNames = module.gaugeNames();
  XmlGaugeFiles xmlFiles(xmlFolders, config.file);
  std::unordered_set<int> found; // lines of XML gauges found, in error or not
  for (size_t w = 0; w < config.windows.size(); ++w) {
    const auto &lines = config.windows[w].gauges;
    for (size_t e = 0; e < lines.size(); ++e) {
      const PanelGauge &g = lines[e];
      if (!g.korvane) {
        const auto &xml = xmlFiles.find(g, errors, config.warnings);
        if (xml.refused) { // its error stands for it, not the reader's warning
          found.insert(g.line);
          continue;
        }
        if (!xml.gauge) {
          if (xml.file.empty() && !g.module.empty())
            sayWhereLooked(config.warnings, config.file, g, xmlFolders);
          continue; // the reader's warning stands
        }
        found.insert(g.line); // not a line skipped after all
        const Size native{xml.gauge->width, xml.gauge->height};
        const auto [width, height] = boxOf(g, native.width, native);
        planned.push_back(
            {w, e, nullptr, g.x, g.y, width, height, native, xml.gauge, xml.art});
        continue;
      }
      const GaugeLayout *gauge = module.find(g.gauge);
      if (!gauge) {
        PanelError problem{config.file, g.line, "the module has no gauge '" + g.gauge + "'"};
        if (unknown == UnknownGauge::Error) {
          problem.text += choiceHint(g.gauge, gaugeNames);
          errors.errors.push_back(problem);
        } else {
          problem.text += ": skipped";
          if (const auto near = nearestName(g.gauge, gaugeNames))
            problem.text += " (did you mean '" + std::string(*near) + "'?)";
          config.warnings.push_back(problem);
          ++missing;
        }
        continue;
      }
      auto background = resources.bitmap(gauge->elements.front().record->resource);
      if (!background) {
        errors.errors.push_back({config.file, g.line, g.gauge + ": " + background.error().text});
        continue;
      }
      const Size native{(*background)->width, (*background)->height};
      // The header's default size is the width the host gives a line
      // without one.
      const int defaultWidth = gauge->header->size > 0 && gauge->header->size <= PanelMaxSide
                                   ? static_cast<int>(gauge->header->size)
                                   : native.width;
      const auto [width, height] = boxOf(g, defaultWidth, native);
      planned.push_back({w, e, gauge, g.x, g.y, width, height, native});
    }
  }
  // The reader gave each line of another module one warning, kept or, past
  // PanelMaxWarnings, counted only: those of the lines found go.
  const size_t erased = std::erase_if(config.warnings, [&](const PanelError &warning) {
    return warning.file == config.file && found.contains(warning.line);
  });
  config.moreWarnings -= std::min(config.moreWarnings, found.size() - std::min(found.size(), erased));
  if (!errors.errors.empty() && unknown == UnknownGauge::Error)
    return Unexpected(std::move(errors));

  // Only the windows with Korvane gauges are drawn.
  PanelLayout layout;
  layout.missing_ = missing;
  inLineOrder(errors, config.file);
  layout.skipped_ = std::move(errors);
  std::vector<size_t> keptAs(config.windows.size(), config.windows.size());
  std::vector<PanelWindow> kept;
  for (size_t w = 0; w < config.windows.size(); ++w)
    if (std::any_of(planned.begin(), planned.end(),
                    [&](const Planned &p) { return p.window == w && p.gauge; })) {
      keptAs[w] = kept.size();
      auto background = readBackground(config.windows[w], folder, config.warnings, config.file,
                                       layout.backgroundFiles_);
      sizeWindow(config.windows[w], planned, w, background ? &*background : nullptr,
                 config.warnings, config.file);
      kept.push_back(std::move(config.windows[w]));
      layout.backgrounds_.push_back(std::move(background));
    }

  // A file without a single window or texture section is no panel at all
  // (an empty file, /dev/null, another kind of file).
  if (config.windows.empty())
    return Unexpected(PanelErrors(PanelError{
        config.file, 0,
        "no [WindowNN] or [VCockpitNN] section: this is no panel.cfg, there is nothing to draw"}));
  if (kept.empty())
    config.warnings.push_back(
        {config.file, 0, "no window or texture holds a Korvane gauge: nothing is drawn"});

  // The pixels drawing the panel takes (every window, every gauge at its
  // own size and at its place's), counted before anything is placed or
  // drawn: a small file may ask for windows and gauges of any size.
  int64_t pixels = 0;
  const auto tooLarge = [&](int line) {
    return Unexpected(PanelErrors(
        PanelError{config.file, line,
                   "the panel needs more than " + std::to_string(MaxPanelPixels) +
                       " pixels for its windows and gauges (" + std::to_string(pixels) +
                       " up to this line), the most korvane-panel draws: make them smaller"}));
  };
  for (size_t w = 0; w < kept.size(); ++w) {
    pixels += int64_t{kept[w].width} * kept[w].height;
    if (const Bitmap *background = layout.background(w))
      pixels += int64_t{background->width} * background->height;
    if (pixels > MaxPanelPixels)
      return tooLarge(kept[w].line);
  }
  for (const Planned &p : planned) {
    const size_t window = keptAs[p.window];
    if (window == config.windows.size())
      continue; // an XML gauge in a window without Korvane's: nothing to work
    const PanelWindow &w = kept[window];
    const int line = w.gauges[p.entry].line;
    // Units to pixels: the same for a window, scaled for a texture.
    const auto across = [&](int64_t v) { return v * w.width / w.unitsWidth; };
    const auto down = [&](int64_t v) { return v * w.height / w.unitsHeight; };
    const int x = static_cast<int>(across(p.x)), y = static_cast<int>(down(p.y));
    const int width = std::max(1, static_cast<int>(across(int64_t{p.x} + p.width)) - x);
    const int height = std::max(1, static_cast<int>(down(int64_t{p.y} + p.height)) - y);
    if (p.xml && p.xml->drawing.empty()) { // draws nothing: no pixels
      layout.xmlGauges_.push_back(
          {window, 0, x, y, width, height, p.native, line, p.entry, p.art});
      layout.plannedXml_.push_back(p.xml);
      continue;
    }
    pixels += int64_t{width} * height + int64_t{p.native.width} * p.native.height;
    if (pixels > MaxPanelPixels)
      return tooLarge(line);
    if (p.xml) {
      layout.xmlGauges_.push_back(
          {window, 0, x, y, width, height, p.native, line, p.entry, p.art});
      layout.plannedXml_.push_back(p.xml);
      continue;
    }
    layout.gauges_.push_back({window, 0, x, y, width, height, p.native, line, p.entry});
    layout.planned_.push_back(p.gauge);
  }
  config.windows = std::move(kept);
  layout.config_ = std::move(config);
  return layout;
}

void PanelLayout::setPlace(size_t gauge, int x, int y, int width, int height) {
  PlacedGauge &g = gauges_.at(gauge);
  g.x = x;
  g.y = y;
  g.width = width;
  g.height = height;
}

namespace {

// The topmost of `gauges` under a window point, and the point in its pixels.
template <typename Placed>
std::optional<std::pair<const Placed *, GaugePointInWindow>>
topmost(const std::vector<Placed> &gauges, size_t window, int32_t x, int32_t y) {
  for (auto g = gauges.rbegin(); g != gauges.rend(); ++g) {
    if (g->window != window || x < g->x || y < g->y || x >= g->x + g->width ||
        y >= g->y + g->height)
      continue;
    // The gauge pixel the window pixel's top-left corner falls in.
    const int64_t gx = (int64_t{x} - g->x) * g->native.width / g->width;
    const int64_t gy = (int64_t{y} - g->y) * g->native.height / g->height;
    return std::pair{&*g,
                     GaugePointInWindow{0, static_cast<int32_t>(gx), static_cast<int32_t>(gy)}};
  }
  return std::nullopt;
}

} // namespace

std::optional<GaugePointInWindow> PanelLayout::gaugeAt(size_t window, int32_t x, int32_t y) const {
  const auto module = topmost(gauges_, window, x, y);
  const auto xml = topmost(xmlGauges_, window, x, y);
  if (xml && (!module || xml->first->entry > module->first->entry)) {
    GaugePointInWindow at = xml->second;
    at.xml = xml->first->instance;
    return at;
  }
  if (!module)
    return std::nullopt;
  GaugePointInWindow at = module->second;
  at.instance = module->first->instance;
  return at;
}

std::vector<std::filesystem::path>
xmlGaugeFolders(const std::string &panelFile, const std::optional<std::filesystem::path> &extra,
                const std::filesystem::path &module) {
  const auto orHere = [](const std::filesystem::path &dir) {
    return dir.empty() ? std::filesystem::path(".") : dir;
  };
  std::vector<std::filesystem::path> folders;
  folders.push_back(orHere(std::filesystem::path(panelFile).parent_path()));
  if (extra)
    folders.push_back(*extra);
  folders.push_back(orHere(module.parent_path()));
  return folders;
}

PanelContext PanelLayout::scenarioContext() const {
  PanelContext context;
  for (const GaugeLayout *g : planned_)
    context.placed.push_back(g->name);
  for (const PanelWindow &w : config_.windows)
    context.windows.push_back(w.name);
  return context;
}

ScenarioParts splitBeforePlacement(std::vector<Command> commands) {
  ScenarioParts parts;
  size_t first = 0; // the first command that stays where it is
  for (; first < commands.size(); ++first) {
    const CommandBody &body = commands[first].body;
    if (std::holds_alternative<command::Cycle>(body) ||
        std::holds_alternative<command::Repeat>(body))
      break;
  }
  for (size_t i = 0; i < commands.size(); ++i) {
    const CommandBody &body = commands[i].body;
    const bool state = std::holds_alternative<command::SetVar>(body) ||
                       std::holds_alternative<command::SetAVar>(body) ||
                       std::holds_alternative<command::SetLVar>(body) ||
                       std::holds_alternative<command::Tick>(body) ||
                       std::holds_alternative<command::Fail>(body);
    (i < first && state ? parts.beforePlacement : parts.afterPlacement)
        .push_back(std::move(commands[i]));
  }
  // Every repeat and end comes after the commands that moved.
  const size_t moved = parts.beforePlacement.size();
  for (Command &c : parts.afterPlacement) {
    if (auto *repeat = std::get_if<command::Repeat>(&c.body))
      repeat->end -= moved;
    else if (auto *end = std::get_if<command::End>(&c.body))
      end->repeat -= moved;
  }
  return parts;
}

} // namespace korvane
