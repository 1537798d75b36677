// Reads a panel layout in the host's panel.cfg form, as tolerantly as the
// host reads it.
//
//   [Window Titles]
//   Window00=Radio Stack
//
//   [Window00]
//   file=stack.bmp            // optional: the background bitmap, beside panel.cfg
//   size_mm=600,1180          // the window's units; W alone or none: see PanelLayout
//   background_color=40,40,40 // optional: red, green, blue behind the gauges
//   window_pos=0.682,0.42     // optional: its place on the screen (panel_screen.h)
//   gauge00=Korvane!RadioAudio, 0, 0, 600   // MODULE!GAUGE, X, Y[, W[, H[, PARAMETER]]]
//
//   [VCockpit01]              // a virtual-cockpit texture
//   size_mm=1024,1024         // the gauges' units
//   pixel_size=512,512        // the texture's pixels
//   texture=$RadioStack
//   gauge00=Korvane!RadioTrans, 0, 0
//
//   auto panel = parsePanelConfig(text, "panel.cfg");
//   if (!panel) print(panel.error().message());   // "panel.cfg:12: ..." per line
//
// Text: a UTF-8 byte-order mark is skipped (UTF-16 files are decoded when
// read, panel_file.h; one without a byte-order mark is an error that says
// so); lines end in LF, CR LF or CR;
// section and key names are compared without regard to case or blanks;
// blanks and tabs may stand around every name, '=' and ','; `//` and `;`
// start comments anywhere on a line.
//
// Every line of the form KEYgaugeNN (gauge07, htmlgauge00, ...) in a window
// or texture becomes a PanelGauge, Korvane's and other modules' alike, with
// where it stands in the file. A line of another module is kept but not
// drawn, with a warning, whatever its fields hold. A Korvane line must have
// a well-formed X and Y and, if given, WIDTH and HEIGHT; anything after the
// height is its parameter, kept as written. Every malformed Korvane line is
// an error with its file and line; the read goes on, so that one message
// lists them all (up to PanelMaxErrors; warnings up to PanelMaxWarnings,
// the rest counted). Window keys that cannot be read (a size of letters, a
// colour of two parts) are warnings and read as absent, as the host reads
// them. Whether a Korvane gauge exists is checked when the panel is placed.
#pragma once

#include "emulator/panel/panel_screen.h"
#include "emulator/render/image.h"
#include "emulator/support/expected.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The largest window or texture side accepted, in panel units or pixels.
constexpr int PanelMaxSide = 8192;
// The largest panel file read, in bytes; real ones are some tens of kilobytes.
constexpr size_t PanelMaxFileBytes = 4 << 20;
// The most errors one message lists.
constexpr size_t PanelMaxErrors = 50;
// The most warnings kept and shown; the rest are counted.
constexpr size_t PanelMaxWarnings = 50;

struct PanelError {
  std::string file;
  int line = 0;
  std::string text;
  bool otherModule = false; // a line of another module, left to the host
  // "panel.cfg:12: text", or "panel.cfg: text" for the whole file (line 0).
  std::string message() const {
    return file + (line > 0 ? ":" + std::to_string(line) : "") + ": " + text;
  }
};

// Every problem that keeps a panel from being read or placed, in file order.
struct PanelErrors {
  std::vector<PanelError> errors;
  size_t more = 0; // errors past PanelMaxErrors, counted only
  PanelErrors() = default;
  PanelErrors(PanelError error) { errors.push_back(std::move(error)); }
  // One line per error: "panel.cfg:12: ...".
  std::string message() const;
};

// The bytes [begin, end) of a file.
struct ByteRange {
  size_t begin = 0, end = 0;
};

struct PanelGauge {
  std::string section;       // the section's name, as "Window00" or "VCockpit01"
  std::string key;           // "gauge07", as written
  std::string module, gauge; // either side of the '!'; module empty without one
  std::string value;         // everything after '=', trimmed, without its comment
  // X, Y, WIDTH and HEIGHT as written, trimmed; empty when absent.
  std::string xText, yText, widthText, heightText;
  int x = 0, y = 0;                     // Korvane lines; other lines where they read
  std::optional<int> width, height;     // omitted or empty: see PanelLayout
  std::optional<std::string> parameter; // the rest of the line after HEIGHT's comma
  bool korvane = false;                 // a Korvane line: placed and drawn
  int line = 0;                         // 1-based
  ByteRange bytes;                      // the whole line, without its line end
  ByteRange valueBytes;                 // the value, as in `value`
};

// A key=value line of a window or texture, as written.
struct PanelKey {
  std::string key, value;
  int line = 0;
  ByteRange bytes;
};

enum class PanelSectionKind { Window, Texture };

struct PanelWindow {
  std::string name; // the section name, as "Window00"; scenarios address it by it
  PanelSectionKind kind = PanelSectionKind::Window;
  int line = 0;     // where the section starts
  ByteRange header; // its [section] line, without its line end
  std::string title;
  // As written; absent when not given or unreadable.
  std::optional<int> sizeMmWidth, sizeMmHeight;       // size_mm
  std::optional<int> pixelSizeWidth, pixelSizeHeight; // pixel_size
  std::string bitmap;  // file_1024=, else file=: a background bitmap beside panel.cfg
  std::string texture; // texture=, as "$RadioStack"
  // Where it sits on the host's screen (panel_screen.h); window_pos and
  // window_size as written.
  std::optional<ScreenPair> windowPos, windowSize;
  std::optional<int> position;
  bool visible = true;
  std::string ident;
  Rgb background;
  std::vector<PanelKey> keys;     // every key of the section but its gauges, in file order
  std::vector<PanelGauge> gauges; // every gauge line, in file order
  // The keys of Korvane lines in error, which `gauges` leaves out; a host
  // reads the keys still (gauge_keys.h).
  std::vector<std::string> keysInError;
  // The size drawn, in pixels, and the size of the gauges' units: both
  // worked out by PanelLayout::place.
  int width = 0, height = 0;
  int unitsWidth = 0, unitsHeight = 0;
  bool isTexture() const { return kind == PanelSectionKind::Texture; }
};

// A line of [Window Titles]: the host's menu entry of a window.
struct PanelTitle {
  std::string key, title; // "Window09", "Korvane Avionics", as written
  int line = 0;
};

struct PanelConfig {
  std::string file;
  std::vector<PanelWindow> windows; // windows and textures, in the order of the file
  std::vector<PanelTitle> titles;   // [Window Titles], in the order of the file
  int titlesLine = 0;               // its header's line; 0 when the file has none
  std::vector<PanelError> warnings; // lines skipped or read as absent, with their reason
  size_t moreWarnings = 0;          // warnings past PanelMaxWarnings, counted only
  const PanelWindow *find(std::string_view name) const;
  // One line per warning, "panel.cfg:12: ...", then "panel.cfg: and N more
  // warnings" when there were more.
  std::vector<std::string> warningLines() const;
};

Expected<PanelConfig, PanelErrors> parsePanelConfig(std::string_view text, std::string_view file);

// The panel as far as it reads, with every error: what PanelLayout::read
// checks further against the module, so that one pass lists them all.
struct PanelRead {
  PanelConfig config; // without the lines in error
  PanelErrors errors;
};
PanelRead readPanelConfig(std::string_view text, std::string_view file);

// The rules of the reader that the writer and the editor follow too.
// Where a line's comment starts (at `//` or `;`, whichever comes first);
// npos when it has none.
size_t panelCommentStart(std::string_view line);
// A field as the reader reads it: without the blanks and tabs around it.
std::string_view panelTrim(std::string_view field);
// A value's comma-separated fields as the reader splits them, each trimmed.
std::vector<std::string_view> panelFields(std::string_view value);
// A name as the reader compares it: lower case, without blanks.
std::string panelName(std::string_view name);
// A number of a line: decimal, with an optional sign ("+5", "-12").
std::optional<int> panelNumber(std::string_view field);

} // namespace korvane
