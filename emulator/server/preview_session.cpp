#include "emulator/server/preview_session.h"

#include "emulator/panel/panel_config.h"
#include "emulator/scenario/scenario_runner.h"

#include <algorithm>
#include <cassert>
#include <sstream>

namespace korvane {

// The scenario runner's view of the pictures: clicks and hovers on windows
// go to the panel's gauges; snapshots write nothing, since a preview writes
// no files that a request names.
class PreviewSession::Pictures final : public ScenarioPictures {
public:
  explicit Pictures(PreviewSession &session) : session_(session) {}
  std::optional<GaugePoint> gaugeAt(std::string_view window, int32_t x, int32_t y) const override {
    return session_.pictures_->gaugeAt(window, x, y);
  }
  std::optional<std::string> snapshot(const command::Snapshot &snapshot) override {
    session_.note("snapshot " + snapshot.file + ": skipped, the preview writes no files");
    return std::nullopt;
  }

private:
  PreviewSession &session_;
};

namespace {

// The session's own inputs appear in messages as lines of this file.
constexpr std::string_view InputFile = "session";

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

bool isInput(const Command &command) {
  return std::visit(
      [](const auto &c) {
        using T = std::decay_t<decltype(c)>;
        return !(
            std::is_same_v<T, command::Cycle> || std::is_same_v<T, command::Snapshot> ||
            std::is_same_v<T, command::Repeat> || std::is_same_v<T, command::End> ||
            std::is_same_v<T, command::ExpectValue> || std::is_same_v<T, command::ExpectHidden> ||
            std::is_same_v<T, command::ExpectText> || std::is_same_v<T, command::ExpectNamed> ||
            std::is_same_v<T, command::ExpectVar> || std::is_same_v<T, command::ExpectTooltip> ||
            std::is_same_v<T, command::ExpectCalls> ||
            std::is_same_v<T, command::ExpectRegistrations>);
      },
      command.body);
}

} // namespace

// Commands being run: a scenario played, or the lines of one input. Its
// run holds a view of the commands, which therefore stay where they are.
struct PreviewSession::Player {
  std::string name;
  std::vector<Command> commands;
  std::vector<std::string> lines; // the file's lines, from line 1
  std::ostringstream out, errors;
  std::unique_ptr<ScenarioRun> run;
  int lastLine = 0; // of the command that ran last

  Player(std::string_view file, std::vector<Command> parsed, std::string_view text)
      : name(file), commands(std::move(parsed)), lines(splitLines(text)) {}
};

Expected<std::unique_ptr<PreviewSession>, SessionError>
PreviewSession::create(const PanelSource &panel, const std::filesystem::path &module,
                       ModuleResources &resources) {
  auto session = prepare(panel, module, resources);
  if (session)
    (*session)->placePanel({}, {}, {});
  return session;
}

Expected<std::unique_ptr<PreviewSession>, SessionError>
PreviewSession::prepare(const PanelSource &panel, const std::filesystem::path &module,
                        ModuleResources &resources) {
  auto host = Host::create(module);
  if (!host)
    return Unexpected(SessionError{false, host.error().text});
  std::optional<std::filesystem::path> folder;
  if (!panel.file.empty())
    folder = panel.file.parent_path();
  const auto xmlFolders = xmlGaugeFolders(panel.name, panel.gauges, module);
  auto layout = PanelLayout::read(panel.text, panel.name, (*host)->module(), resources,
                                  panel.skipUnknown ? UnknownGauge::Skip : UnknownGauge::Error,
                                  folder, xmlFolders);
  if (!layout)
    return Unexpected(SessionError{true, layout.error().message()});

  std::unique_ptr<PreviewSession> session(new PreviewSession());
  session->panel_ = panel;
  session->module_ = module;
  session->resources_ = &resources;
  for (const std::string &warning : layout->config().warningLines())
    session->note(warning);
  session->host_ = std::move(*host);
  session->planned_ = std::move(*layout);
  session->catalog_ = GaugeCatalog::of(session->host_->module());
  return session;
}

void PreviewSession::placePanel(std::vector<Command> before, std::string_view text,
                                std::string_view name) {
  assert(!placed() && "a session's panel is placed once");
  if (!before.empty()) {
    Player state(name, std::move(before), text);
    advance(state, INT64_MAX);
  }
  if (auto done = planned_->placeGauges(*host_); !done) {
    note(done.error().message());
    stopped_ = "stopped: the panel's gauges could not be placed";
  }
  pictures_ =
      std::make_unique<PictureSession>(*host_, *resources_, std::move(*planned_), PictureOptions{});
  planned_.reset();
  scenarioPictures_ = std::make_unique<Pictures>(*this);
  tracker_ = std::make_unique<FrameTracker>(*host_, *pictures_->layout());
  host_->setCycleObserver([this] {
    pictures_->afterCycle();
    tracker_->afterCycle(*host_);
  });
  declarations_ = PanelDeclarations::of(*host_);
  kept_.resize(windowCount());
  drawn_.resize(windowCount());
  copies_.resize(windowCount());
}

std::vector<std::filesystem::path> PreviewSession::files() const {
  std::vector<std::filesystem::path> files{module_};
  if (!panel_.file.empty()) {
    files.push_back(panel_.file);
    // A bitmap added, removed or renamed changes its folder.
    files.push_back(panel_.file.parent_path().empty() ? "." : panel_.file.parent_path());
  }
  for (const std::filesystem::path &bitmap : layout().backgroundFiles())
    files.push_back(bitmap);
  return files;
}

PreviewSession::~PreviewSession() {
  if (host_)
    host_->setCycleObserver(nullptr);
}

void PreviewSession::note(std::string text) {
  log_.push_back({++logSeq_, std::move(text)});
  while (log_.size() > MaxLogLines)
    log_.pop_front();
}

PanelContext PreviewSession::context() const {
  if (!placed())
    return planned_->scenarioContext();
  PanelContext context;
  for (InstanceId id = 0; id < host_->instanceCount(); ++id)
    context.placed.push_back(host_->instance(id).layout().name);
  for (const PanelWindow &w : layout().config().windows)
    context.windows.push_back(w.name);
  return context;
}

Expected<std::vector<Command>, std::string> PreviewSession::parse(std::string_view text,
                                                                  std::string_view name) const {
  auto commands = parseScenario(text, catalog_, context());
  if (!commands) {
    std::string report = commands.error().report(name);
    report.pop_back(); // the final newline
    return Unexpected(std::move(report));
  }
  return std::move(*commands);
}

int64_t PreviewSession::advance(Player &p, int64_t maxCycles) {
  if (!p.run) {
    p.run = std::make_unique<ScenarioRun>(*host_, p.commands, p.name, p.out, p.errors,
                                          scenarioPictures_.get());
    p.run->setObserver([this, &p](const Command &c, int64_t cycles) {
      p.lastLine = c.line;
      if (const auto *cycle = std::get_if<command::Cycle>(&c.body))
        for (int64_t i = 0; i < cycles; ++i)
          recorder_.cycled(cycle->ticksPerCycle);
      else if (isInput(c))
        recorder_.input(p.lines.at(static_cast<size_t>(c.line) - 1));
    });
  }
  const int64_t ran = p.run->advance(maxCycles);
  for (const std::string &text : splitLines(p.out.str() + p.errors.str()))
    if (!text.empty())
      note(text);
  p.out.str({});
  p.errors.str({});
  if (p.run->report().runError)
    stopped_ = "stopped at " + p.name + ":" + std::to_string(p.lastLine);
  return ran;
}

Expected<std::string, std::string> PreviewSession::input(std::string_view lines) {
  if (stopped_)
    return Unexpected("the session has " + *stopped_ + ": reset it");
  auto commands = parse(lines, InputFile);
  if (!commands)
    return Unexpected(commands.error());
  const uint64_t before = logSeq_;
  Player inputs(InputFile, std::move(*commands), lines);
  advance(inputs, INT64_MAX);
  std::string reported;
  for (const LogLine &l : log_)
    if (l.seq > before)
      reported += l.text + "\n";
  return reported;
}

HoverResult PreviewSession::hover(size_t window, int32_t x, int32_t y) {
  const uint32_t before = host_->tooltip();
  HoverResult result;
  const auto at = layout().gaugeAt(window, x, y);
  if (!at) {
    host_->hoverNothing();
  } else if (at->xml) {
    const XmlHover hover = host_->hoverXml(*at->xml, at->x, at->y);
    result.tooltip = hover.tooltipId;
    result.tooltipText = hover.tooltip;
    result.xmlCursor = hover.cursor;
  } else {
    result.tooltip = host_->hover(at->instance, at->x, at->y);
    if (const MouseRect *child = host_->instance(at->instance).layout().mouse.childAt(at->x, at->y))
      result.cursor = child->cursor;
  }
  // The same as the scenario line would do; recorded as one when it
  // changed what a later `expect tooltip` would see.
  if (host_->tooltip() != before)
    recorder_.input("hover " + layout().config().windows.at(window).name + " " + std::to_string(x) +
                    " " + std::to_string(y));
  return result;
}

void PreviewSession::hoverNothing() { host_->hoverNothing(); }

void PreviewSession::placeGauge(size_t gauge, int x, int y, int width, int height) {
  pictures_->placeGauge(gauge, x, y, width, height);
  tracker_->touch(layout().gauges().at(gauge).window);
}

void PreviewSession::runCycle(double ticksPerCycle) {
  if (auto done = host_->cycles(1, ticksPerCycle); !done) {
    note(done.error().text);
    stopped_ = "stopped on a run error at cycle " + std::to_string(host_->cycleCount() + 1);
    return;
  }
  recorder_.cycled(ticksPerCycle);
}

void PreviewSession::play(std::vector<Command> commands, std::string_view text,
                          std::string_view name) {
  player_ = std::make_unique<Player>(name, std::move(commands), text);
  note("playing " + std::string(name));
}

void PreviewSession::replay(std::vector<Command> commands, std::string_view text,
                            std::string_view name) {
  Player replayed(name, std::move(commands), text);
  advance(replayed, INT64_MAX);
}

std::optional<Playback> PreviewSession::playback() const {
  if (!player_)
    return std::nullopt;
  const Command *next = player_->run                ? player_->run->next()
                        : player_->commands.empty() ? nullptr
                                                    : &player_->commands.front();
  return Playback{player_->name, next ? static_cast<size_t>(next->line) : 0, player_->lines.size()};
}

void PreviewSession::cycle() {
  if (stopped_)
    return;
  if (player_) {
    const int64_t ran = advance(*player_, 1);
    if (stopped_)
      return;
    if (player_->run->finished()) {
      note("played " + player_->name + " to its end");
      player_.reset();
    }
    if (ran > 0)
      return;
  }
  runCycle(1);
}

std::string PreviewSession::recording() const {
  // The embedded panel has no file of its own beside the program: its
  // source is the panel of the source tree.
  const std::string where =
      panel_.skipUnknown
          ? "the built-in panel, from the root of the source tree, whose " + panel_.name + " it is"
          : "the same panel";
  std::string header = "Recorded by korvane-panel serve: the inputs of a session, each after\n"
                       "the cycles that ran before it. Replay it on " +
                       where + ":\n  korvane-panel render --panel " + panel_.name +
                       " --scenario FILE";
  return recorder_.text(header);
}

Expected<PreviewSession::Frame, std::string> PreviewSession::frame(size_t window, int scale) {
  Frame frame{.version = frameVersion(window)};
  KeptFrames &kept = kept_.at(window);
  if (kept.version == frame.version)
    if (const auto found = kept.png.find(scale); found != kept.png.end()) {
      frame.png = found->second;
      return frame;
    }
  auto picture = pictures_->drawWindow(window, scale);
  if (!picture)
    return Unexpected(picture.error().text);
  frame.picture = **picture;
  return frame;
}

void PreviewSession::keepFrame(size_t window, int scale, uint64_t version,
                               std::shared_ptr<const Bytes> png) {
  KeptFrames &kept = kept_.at(window);
  if (version != frameVersion(window))
    return; // the window has moved on while it was encoded
  if (kept.version != version)
    kept = {.version = version};
  kept.png[scale] = std::move(png);
}

Expected<std::shared_ptr<const Bytes>, std::string> PreviewSession::framePng(size_t window,
                                                                             int scale) {
  auto drawn = frame(window, scale);
  if (!drawn)
    return Unexpected(drawn.error());
  if (drawn->png)
    return drawn->png;
  auto png = std::make_shared<const Bytes>(encodePng(drawn->picture));
  keepFrame(window, scale, drawn->version, png);
  return png;
}

Box PreviewSession::changedBox(const Bitmap &now, const Bitmap *before) {
  if (!before || before->width != now.width || before->height != now.height)
    return {0, 0, now.width, now.height};
  int left = now.width, top = now.height, right = -1, bottom = -1;
  for (int y = 0; y < now.height; ++y)
    for (int x = 0; x < now.width; ++x)
      if (now.at(x, y) != before->at(x, y)) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  return right < 0 ? Box{} : Box{left, top, right - left + 1, bottom - top + 1};
}

PreviewSession::FrameBox PreviewSession::frameBoxOf(const Bitmap &now, const Box &box,
                                                    uint64_t version) {
  FrameBox out{.version = version, .width = now.width, .height = now.height};
  const Box inside = intersect(box, {0, 0, now.width, now.height});
  if (inside.empty())
    return out;
  out.x = inside.x;
  out.y = inside.y;
  out.boxWidth = inside.width;
  out.boxHeight = inside.height;
  out.rgba.reserve(static_cast<size_t>(inside.width) * static_cast<size_t>(inside.height) * 4);
  for (int y = inside.y; y < inside.y + inside.height; ++y)
    for (int x = inside.x; x < inside.x + inside.width; ++x) {
      const Rgb p = now.at(x, y);
      out.rgba.insert(out.rgba.end(), {p.r, p.g, p.b, 255});
    }
  return out;
}

Expected<PreviewSession::FrameBox, std::string> PreviewSession::frameBox(size_t window, int scale,
                                                                         uint64_t since) {
  const uint64_t version = frameVersion(window);
  DrawnFrame &last = drawn_.at(window)[scale];
  if (since == version && last.version == version) {
    FrameBox box{.version = version, .width = last.picture.width, .height = last.picture.height};
    return box; // nothing new
  }
  if (last.version != version) {
    auto drawn = pictures_->drawWindow(window, scale);
    if (!drawn)
      return Unexpected(drawn.error().text);
    // The box that differs from the frame the caller holds, if that is
    // the last drawn; the whole frame if not.
    const bool fromLast = last.version != 0 && last.version == since;
    const Box changed = changedBox(**drawn, fromLast ? &last.picture : nullptr);
    last = {version,   **drawn,       fromLast ? since : 0, changed.x,
            changed.y, changed.width, changed.height};
    return frameBoxOf(last.picture, changed, version);
  }
  // Drawn already for another caller: the same box for one that held the
  // same frame; a caller further behind is brought up to date at once, the
  // whole frame rather than each one it missed.
  const Box box = last.from != 0 && since == last.from
                      ? Box{last.x, last.y, last.width, last.height}
                      : changedBox(last.picture, nullptr);
  return frameBoxOf(last.picture, box, version);
}

void PreviewSession::letGoOfFrames(size_t window, int scale) {
  if (window >= windowCount())
    return;
  kept_[window].png.erase(scale);
  drawn_[window].erase(scale);
  copies_[window].erase(scale);
  pictures_->letGoOfWindow(window, scale);
}

Expected<std::shared_ptr<const PreviewSession::FrameCopy>, std::string>
PreviewSession::frameCopy(size_t window, int scale) {
  const uint64_t version = frameVersion(window);
  auto &copies = copies_.at(window);
  if (const auto kept = copies.find(scale);
      kept != copies.end() && kept->second->version == version)
    return kept->second;
  auto drawn = pictures_->drawWindow(window, scale);
  if (!drawn)
    return Unexpected(drawn.error().text);
  // A copy of an older frame is never handed out again.
  std::erase_if(copies, [&](const auto &entry) { return entry.second->version != version; });
  auto copy = std::make_shared<const FrameCopy>(FrameCopy{version, **drawn});
  copies[scale] = copy;
  return copy;
}

} // namespace korvane
