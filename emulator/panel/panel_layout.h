// A panel placed on a Host, as a host does when it loads a panel: every
// Korvane gauge line of every window and texture becomes a gauge instance,
// in the order of the file, with its place and size in its window.
//
//   auto layout = PanelLayout::place(*config, host, resources, UnknownGauge::Error);
//   layout->gaugeAt(0, 410, 260);   // the gauge under a window point, in gauge pixels
//
// In two steps, so that a scenario's state is set before the gauges are
// placed, as a simulator's state exists before its panel loads:
//
//   auto layout = PanelLayout::plan(*config, host.module(), resources, UnknownGauge::Error);
//   auto commands = parseScenario(text, catalog, layout->scenarioContext());
//   auto parts = splitBeforePlacement(std::move(*commands));
//   runScenario(host, parts.beforePlacement, ...);
//   layout->placeGauges(host);
//   runScenario(host, parts.afterPlacement, ...);
//
// Gauge size, in the window's units: WIDTH and HEIGHT when the line gives
// both; one of them alone keeps the aspect of the gauge's background bitmap
// (rounded); neither gives the gauge header's default size as the width,
// the height keeping the aspect, as the host does. A gauge the module does
// not have is an error with its file and line and the nearest name (all of
// them are listed), or, for UnknownGauge::Skip, a warning with the nearest
// name, the rest of the panel drawn (missingGauges() counts them). With
// UnknownGauge::Skip, every other line in error (one that does not read, an
// XML gauge that is malformed) is skipped too, its error kept in skipped(),
// and the rest drawn; what makes the whole panel unreadable (no window
// section, a file refused whole, more than MaxPanelPixels) still fails. Gauge
// keys a host would not read as the emulator does (one given twice, a
// number missing) are warnings (gauge_keys.h).
//
// A FOLDER!GAUGE line of another module is an XML gauge (xml_gauge.h) when
// FOLDER/GAUGE.xml is found in one of the folders given (xmlGaugeFolders),
// found as findInFolder finds names (folder_files.h: without regard to case,
// not through a link out of the folder); its size is worked out as a module
// gauge's from its <Size>, and it is placed on the Host (Host::placeXml)
// after the module's gauges. A file that cannot be read, is malformed or
// leads out of its folder is an error with its file and line. Each name is
// looked up once and each file parsed once per plan, so that placing N lines
// takes time linear in N. The bitmaps its drawing names are read from the
// XML file's folder as backgrounds are, each at most XmlMaxImagePixels and
// all of them at most XmlMaxArtPixels; each file is decoded once per plan,
// however many gauges name it, and all the files decoded for XML gauges at
// most MaxPanelXmlArtPixels (one that cannot be read or would pass a limit
// is a warning and is not drawn); a gauge that draws counts its pixels as a
// module's gauge does. XML gauges keep no window by themselves.
//
// Windows: only windows and textures that hold a Korvane gauge are kept
// (config().windows); each gets its units and its size drawn:
// - a window's units are size_mm=W,H; with W alone the height keeps the
//   aspect of its background bitmap; without size_mm they are the bitmap's
//   size; the size it is drawn at is its units;
// - a texture's units are its size_mm, else its pixel_size (else as a
//   window's); it is drawn at its pixel_size, else at its units, its gauges
//   scaled from units to pixels;
// - a size that none of these gives is made big enough to hold the
//   window's gauges, with a warning.
// A background bitmap that is named but cannot be read is a warning; the
// window is drawn in its background colour.
//
// The pixels of every kept window and of every gauge, at its own size and
// at its place's, come to at most MaxPanelPixels; a panel that needs more
// is an error at the line where the count passes it, before anything is
// placed or drawn.
#pragma once

#include "emulator/core/host.h"
#include "emulator/panel/panel_config.h"
#include "emulator/render/gauge_view.h"
#include "emulator/render/module_resources.h"
#include "emulator/render/xml_view.h"
#include "emulator/scenario/scenario.h"
#include "emulator/support/expected.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace korvane {

// Error: a gauge the module lacks (and, in read, any line in error) fails
// the panel. Skip: such lines are left out, each said (missingGauges,
// skipped), and the rest placed, as render and check draw what can be drawn.
enum class UnknownGauge { Error, Skip };

// The most pixels the windows and gauges of one panel may take together.
constexpr int64_t MaxPanelPixels = int64_t{1} << 25;
// The most pixels the bitmaps of all of a panel's XML gauges may have
// together, each file counted once however many gauges name it.
constexpr int64_t MaxPanelXmlArtPixels = int64_t{1} << 25;

struct PlacedGauge {
  size_t window; // index in the config's windows
  InstanceId instance;
  int x, y, width, height; // in the window's pixels, as drawn
  Size native;             // the gauge's own pixel size
  int line;                // of its gaugeNN line
  size_t entry;            // its line in the window's gauges
};

// An XML gauge placed over the panel (a Folder!Gauge line found as
// Folder/Gauge.xml): it draws its drawing, its mouse areas take clicks.
struct PlacedXmlGauge {
  size_t window;
  XmlInstanceId instance;  // set by placeGauges
  int x, y, width, height; // in the window's pixels
  Size native;             // its <Size>
  int line;
  size_t entry;
  std::shared_ptr<const XmlArt> art; // the bitmaps its drawing names, as read
};

struct GaugePointInWindow {
  InstanceId instance;
  int32_t x, y;                                    // gauge pixels
  std::optional<XmlInstanceId> xml = std::nullopt; // an XML gauge's instead (instance unused)
};

// Where Folder!Gauge lines are looked for, in this order: the panel's own
// folder, a --gauges folder, the module's folder (where a release and a
// build keep the KorvaneControls shipped with Korvane, as the host finds XML
// gauge folders in the Gauges folder of its modules).
std::vector<std::filesystem::path>
xmlGaugeFolders(const std::string &panelFile, const std::optional<std::filesystem::path> &extra,
                const std::filesystem::path &module);

class PanelLayout {
public:
  // plan, then placeGauges.
  static Expected<PanelLayout, PanelErrors>
  place(PanelConfig config, Host &host, ModuleResources &resources, UnknownGauge unknown,
        const std::optional<std::filesystem::path> &folder = std::nullopt,
        const std::vector<std::filesystem::path> &xmlFolders = {});
  // Works out every gauge's place and size and every window's, reading the
  // windows' background bitmaps from `folder` (none without one) and the
  // XML gauges that lines of other modules name, when FOLDER/GAUGE.xml is
  // in one of `xmlFolders` (the others stay warnings); places nothing.
  static Expected<PanelLayout, PanelErrors>
  plan(PanelConfig config, const Module &module, ModuleResources &resources, UnknownGauge unknown,
       const std::optional<std::filesystem::path> &folder = std::nullopt,
       const std::vector<std::filesystem::path> &xmlFolders = {});
  // Reads the panel's text and plans it, in one pass: a panel with lines in
  // error is planned too, as far as it reads, so that the errors list what
  // the module finds (a gauge it lacks, with the nearest name) beside what
  // the reader finds, in line order; with Skip, those errors are skipped()
  // and the layout is the rest.
  static Expected<PanelLayout, PanelErrors>
  read(std::string_view text, std::string_view file, const Module &module,
       ModuleResources &resources, UnknownGauge unknown,
       const std::optional<std::filesystem::path> &folder = std::nullopt,
       const std::vector<std::filesystem::path> &xmlFolders = {});
  // Places the planned gauges on the host, in the order of the file: the
  // host's next instances, once.
  Expected<void, PanelErrors> placeGauges(Host &host);
  bool placed() const { return placed_; }

  const PanelConfig &config() const { return config_; }
  const std::vector<PlacedGauge> &gauges() const { return gauges_; }
  const std::vector<PlacedXmlGauge> &xmlGauges() const { return xmlGauges_; }
  // A window's background bitmap, as read when the panel was planned.
  const Bitmap *background(size_t window) const {
    return backgrounds_[window] ? &*backgrounds_[window] : nullptr;
  }
  // The background bitmap files found, read or not.
  const std::vector<std::filesystem::path> &backgroundFiles() const { return backgroundFiles_; }
  // Lines skipped while reading and placing, with their reasons.
  const std::vector<PanelError> &warnings() const { return config_.warnings; }
  // Korvane lines naming a gauge the module lacks, skipped (UnknownGauge::Skip).
  size_t missingGauges() const { return missing_; }
  // The errors of the lines skipped (UnknownGauge::Skip), in line order, as
  // the reader and the placing give them: a line that does not read, an
  // XML gauge that cannot be read or is malformed.
  const PanelErrors &skipped() const { return skipped_; }
  // Lines left out: their gauges missing or the lines in error.
  size_t leftOut() const { return missing_ + skipped_.errors.size() + skipped_.more; }

  // Moves or resizes a placed gauge (by its place in gauges()), in its
  // window's pixels, as a person does while laying out the panel.
  void setPlace(size_t gauge, int x, int y, int width, int height);

  // The topmost gauge (the last in its window's lines, module or XML)
  // under a window point.
  std::optional<GaugePointInWindow> gaugeAt(size_t window, int32_t x, int32_t y) const;

  // What a scenario run on this panel knows of it: the gauges it places
  // and the windows' names.
  PanelContext scenarioContext() const;

private:
  PanelConfig config_;
  std::vector<PlacedGauge> gauges_;
  std::vector<std::optional<Bitmap>> backgrounds_; // by window
  std::vector<std::filesystem::path> backgroundFiles_;
  std::vector<const GaugeLayout *> planned_; // by gauge, what placeGauges places
  std::vector<PlacedXmlGauge> xmlGauges_;
  std::vector<std::shared_ptr<const XmlGauge>> plannedXml_; // by XML gauge
  bool placed_ = false;
  size_t missing_ = 0;
  PanelErrors skipped_;
};

// A scenario run on a panel, in two: the var, avar, lvar, tick and fail
// lines before its first cycle (and its first repeat), which take effect
// before the panel's gauges are placed, and the rest, in order.
struct ScenarioParts {
  std::vector<Command> beforePlacement, afterPlacement;
};
ScenarioParts splitBeforePlacement(std::vector<Command> commands);

} // namespace korvane
