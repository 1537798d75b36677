// One run of the live preview: a Host with a panel placed on it, the
// pictures of its windows, the scenario being played and the recording of
// every input.
//
// Every input is a scenario line ("var 23 0x1830", "click Window00 185 630",
// "select 19"), parsed and run by the same parser and runner as a scenario
// file and recorded with the cycle it ran after; a loaded scenario plays one
// cycle per call of cycle(). So the recording replays to the same frames:
//
//   auto session = PreviewSession::create(panel, modulePath, resources);
//   (*session)->input("lvar SW_COM1_ON 0");   // a person's change
//   (*session)->cycle();                      // one update cycle
//   (*session)->framePng(0, 2);               // window 0 at twice its size
//   (*session)->recording();                  // the session as a scenario
//
// A session is not thread-safe: the preview server calls it under its lock.
#pragma once

#include "emulator/core/host.h"
#include "emulator/panel/panel_layout.h"
#include "emulator/panel/picture_session.h"
#include "emulator/render/module_resources.h"
#include "emulator/render/png.h"
#include "emulator/scenario/scenario.h"
#include "emulator/server/frame_tracker.h"
#include "emulator/server/panel_controls.h"
#include "emulator/server/scenario_recorder.h"
#include "emulator/support/expected.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The panel a session places: its name in messages and its text. With
// `skipUnknown`, gauge lines naming gauges the module lacks are skipped
// with a warning instead of refused (the embedded default panel). `file`
// is where it was read from, beside its background bitmaps; empty for the
// embedded panel, which has none.
struct PanelSource {
  std::string name, text;
  bool skipUnknown = false;
  std::filesystem::path file; // where the panel was read and is saved; empty for the embedded panel
  std::optional<std::filesystem::path> gauges; // --gauges DIR for XML gauges
};

// Why a session could not be made: the panel (malformed, exit 2) or the
// module (exit 3).
struct SessionError {
  bool panel = false;
  std::string text;
};

struct LogLine {
  uint64_t seq; // from 1, rising
  std::string text;
};

struct Playback {
  std::string name;
  size_t line = 0;  // of the command running next, from 1; 0 at the end
  size_t lines = 0; // in the file
};

// What a hover found.
struct HoverResult {
  uint32_t tooltip = 0; // 0 for none
  int32_t cursor = -1;  // of the child rectangle under the point; -1 for none
  // Over an XML gauge: its area's text tooltip and cursor name ("Hand").
  std::string tooltipText, xmlCursor;
};

class PreviewSession {
public:
  // prepare, then placePanel with no lines.
  static Expected<std::unique_ptr<PreviewSession>, SessionError>
  create(const PanelSource &panel, const std::filesystem::path &module, ModuleResources &resources);
  // A session whose panel is read and planned but not placed yet: parse()
  // knows its gauges and windows, placePanel() places them.
  static Expected<std::unique_ptr<PreviewSession>, SessionError>
  prepare(const PanelSource &panel, const std::filesystem::path &module,
          ModuleResources &resources);
  // Runs `before` (the state lines of a scenario before its first cycle,
  // splitBeforePlacement), recorded as inputs, then places the panel's
  // gauges, as a simulator's state exists before its panel loads. Once.
  void placePanel(std::vector<Command> before, std::string_view text, std::string_view name);
  bool placed() const { return pictures_ != nullptr; }
  // The files the session was made from, to be read again when they
  // change: the module, the panel file and its background bitmaps.
  std::vector<std::filesystem::path> files() const;
  ~PreviewSession();
  PreviewSession(const PreviewSession &) = delete;
  PreviewSession &operator=(const PreviewSession &) = delete;

  const Host &host() const { return *host_; }
  const PanelLayout &layout() const { return pictures_ ? *pictures_->layout() : *planned_; }
  const PanelDeclarations &declarations() const { return declarations_; }
  std::vector<Control> controls() const { return panelControls(*host_, declarations_); }

  // ---- Inputs: scenario lines, run and recorded ----
  // Runs the lines (all parsed first: a malformed one runs nothing and
  // gives "session:LINE: problem"); returns what they reported, as a
  // click's "click Window00 (185, 630) = RadioAdf (...): key event ...".
  Expected<std::string, std::string> input(std::string_view lines);
  // Moves the mouse to a window point; recorded only when the tooltip
  // changes, since a hover draws nothing.
  HoverResult hover(size_t window, int32_t x, int32_t y);
  void hoverNothing();

  // Moves or resizes a placed gauge (by its place in layout().gauges()):
  // clicks and pictures follow at once, the module runs on.
  void placeGauge(size_t gauge, int x, int y, int width, int height);

  // ---- Cycles ----
  // One update cycle, or the next cycle of the scenario being played with
  // the commands before it. A run error stops the session for good.
  void cycle();
  const std::optional<std::string> &stopped() const { return stopped_; }

  // ---- Scenarios ----
  // Parses a scenario against this session's panel, as `render --panel`
  // would; the error text is "NAME:LINE: problem".
  Expected<std::vector<Command>, std::string> parse(std::string_view text,
                                                    std::string_view name) const;
  // Plays parsed commands from the next cycle on (expectations report to
  // the log; snapshots write nothing).
  void play(std::vector<Command> commands, std::string_view text, std::string_view name);
  // Runs parsed commands to their end at once, as inputs are (a session
  // replayed on a panel read again).
  void replay(std::vector<Command> commands, std::string_view text, std::string_view name);
  std::optional<Playback> playback() const;
  // The session's inputs as a scenario that replays on the same panel.
  std::string recording() const;
  const PanelSource &panel() const { return panel_; }

  // ---- Pictures ----
  size_t windowCount() const { return layout().config().windows.size(); }
  // Rises whenever the window may show something new (FrameTracker).
  uint64_t frameVersion(size_t window) { return tracker_->version(window, *host_); }
  // The window's current frame at `scale` (1 to MaxFrameScale): its PNG
  // when one of this version is kept, else the picture, drawn, for the
  // caller to encode (outside its lock) and keep with keepFrame.
  struct Frame {
    uint64_t version = 0;
    std::shared_ptr<const Bytes> png;
    Bitmap picture;
  };
  Expected<Frame, std::string> frame(size_t window, int scale);
  void keepFrame(size_t window, int scale, uint64_t version, std::shared_ptr<const Bytes> png);
  // Both in one: the PNG of the current frame.
  Expected<std::shared_ptr<const Bytes>, std::string> framePng(size_t window, int scale);

  // The current frame at `scale` as raw pixels, only the box in which it
  // differs from frame `since` when that is the last one drawn at this
  // scale; the whole frame otherwise, and nothing (an empty box) when
  // `since` is current.
  struct FrameBox {
    uint64_t version = 0;
    int width = 0, height = 0; // the whole frame
    int x = 0, y = 0, boxWidth = 0, boxHeight = 0;
    std::vector<uint8_t> rgba; // the box's pixels, rows top to bottom
  };
  Expected<FrameBox, std::string> frameBox(size_t window, int scale, uint64_t since);
  // The box of `now` that differs from `before`: the whole of it without
  // `before` or when their sizes differ, an empty box when nothing does.
  static Box changedBox(const Bitmap &now, const Bitmap *before);
  // The pixels of `now` (of this version) in `box`.
  static FrameBox frameBoxOf(const Bitmap &now, const Box &box, uint64_t version);

  // The current frame at `scale` as a copy of its own, drawn and copied
  // once for each version and shared by every caller: what the event
  // streams encode outside the lock.
  struct FrameCopy {
    uint64_t version = 0;
    Bitmap picture;
  };
  Expected<std::shared_ptr<const FrameCopy>, std::string> frameCopy(size_t window, int scale);
  // Lets go of every picture of the window at `scale`: the frames kept,
  // copied and last sent, and what it was drawn with, if at that scale.
  void letGoOfFrames(size_t window, int scale);

  // ---- Log ----
  const std::deque<LogLine> &log() const { return log_; }
  void note(std::string text);

private:
  class Pictures;
  PreviewSession() = default;
  PanelContext context() const;
  struct Player;
  // Runs `player`'s commands for at most `maxCycles` cycles, logging what
  // they report and recording the inputs among them; the cycles run.
  int64_t advance(Player &player, int64_t maxCycles);
  void runCycle(double ticksPerCycle);

  PanelSource panel_;
  std::filesystem::path module_;
  ModuleResources *resources_ = nullptr;
  std::unique_ptr<Host> host_;
  std::optional<PanelLayout> planned_; // until placePanel
  std::unique_ptr<PictureSession> pictures_;
  std::unique_ptr<Pictures> scenarioPictures_;
  PanelDeclarations declarations_;
  GaugeCatalog catalog_;
  ScenarioRecorder recorder_;
  std::optional<std::string> stopped_;

  std::unique_ptr<Player> player_; // the scenario being played

  std::unique_ptr<FrameTracker> tracker_;
  struct KeptFrames {
    uint64_t version = 0;
    std::map<int, std::shared_ptr<const Bytes>> png; // by scale
  };
  std::vector<KeptFrames> kept_; // by window
  struct DrawnFrame {
    uint64_t version = 0;
    Bitmap picture;
    // The frame it was compared with when drawn (0: none) and the box that
    // differs from it: every caller that holds that frame gets this box.
    uint64_t from = 0;
    int x = 0, y = 0, width = 0, height = 0;
  };
  std::vector<std::map<int, DrawnFrame>> drawn_; // by window, by scale: the last frameBox sent
  std::vector<std::map<int, std::shared_ptr<const FrameCopy>>> copies_; // by window, by scale

  std::deque<LogLine> log_;
  uint64_t logSeq_ = 0;
};

constexpr int MaxFrameScale = 4;
constexpr size_t MaxLogLines = 200;

} // namespace korvane
