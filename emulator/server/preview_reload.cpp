// The preview's files read again: the module, the panel file and its
// background bitmaps, when they change on disk or on Reset.
#include "emulator/panel/panel_file.h"
#include "emulator/panel/panel_layout.h"
#include "emulator/server/preview.h"

#include <optional>

namespace korvane {

std::vector<Preview::FileStamp> Preview::stampFiles() const {
  std::vector<FileStamp> stamps;
  for (const std::filesystem::path &file : session_->files()) {
    FileStamp stamp{.path = file};
    std::error_code error;
    stamp.time = std::filesystem::last_write_time(file, error);
    stamp.exists = !error;
    if (stamp.exists && std::filesystem::is_regular_file(file, error))
      stamp.size = std::filesystem::file_size(file, error);
    stamps.push_back(std::move(stamp));
  }
  return stamps;
}

Expected<void, std::string> Preview::reload(bool replay) {
  // The layout as edited stays while the file holds what it was edited
  // from. A file changed on disk is read, and the edits not saved go over
  // to its new text where their lines are as they were.
  std::optional<PanelEditor> editor;
  std::vector<PanelEditor::Change> left;
  size_t carried = 0;
  PanelSource panel = options_.panel;
  panel.text = editor_.text();
  std::string onDisk;
  if (!options_.panel.file.empty()) {
    auto file = readPanelFile(options_.panel.file);
    if (!file)
      return Unexpected(file.error());
    if (file->text != editor_.file()) {
      onDisk = std::move(file->text);
      editor = PanelEditor::open(onDisk);
      left = editor->carry(editor_);
      carried = editor_.changes().size() - left.size();
      panel.text = editor->text();
    }
  }
  auto fresh = PreviewSession::prepare(panel, options_.module, *options_.resources);
  if (!fresh && carried > 0) {
    // Edits that the new text takes line by line but cannot place as a
    // whole stay behind, all of them: the file as it is now is read.
    editor = PanelEditor::open(onDisk);
    left = editor_.changes();
    carried = 0;
    panel.text = editor->text();
    fresh = PreviewSession::prepare(panel, options_.module, *options_.resources);
  }
  if (!fresh)
    return Unexpected(fresh.error().text);
  PreviewSession &next = **fresh;
  bool replayed = false;
  if (replay && session_) {
    // The recording's state lines before its first cycle come before the
    // placement, as in korvane-panel render.
    const std::string recording = session_->recording();
    if (auto commands = next.parse(recording, "session")) {
      auto parts = splitBeforePlacement(std::move(*commands));
      next.placePanel(std::move(parts.beforePlacement), recording, "session");
      next.replay(std::move(parts.afterPlacement), recording, "session");
      replayed = true;
    } else {
      next.note("the session so far does not replay on the panel as it is now (" +
                commands.error() + "): it starts afresh");
    }
    if (session_->playback())
      next.note("the scenario being played stopped when the files were read again");
  }
  if (!replayed)
    placeOnFlight(next);
  next.note(replayed ? "the files changed: read again, the session replayed to cycle " +
                           std::to_string(next.host().cycleCount())
                     : "the files read again");
  if (editor) {
    if (carried > 0)
      next.note(options_.panel.name + " changed on disk: " + std::to_string(carried) +
                (carried == 1 ? " layout edit not saved is" : " layout edits not saved are") +
                " carried over to it");
    for (const PanelEditor::Change &c : left)
      next.note(options_.panel.name + " changed on disk: the edit of [" + c.section + "] " + c.key +
                " cannot be carried over, its line changed there: it was '" + c.before + "'");
    editor_ = std::move(*editor);
    options_.panel.text = editor_.file();
    notCarried_ = std::move(left);
  }
  useSession(std::move(*fresh));
  ++resets_;
  stamps_ = stampFiles();
  changing_.clear();
  problem_.reset();
  return {};
}

bool Preview::checkFiles() {
  std::lock_guard lock(mutex_);
  const bool read = lookAtFiles();
  changed();
  return read;
}

bool Preview::lookAtFiles() {
  if (!session_)
    return false;
  const std::vector<FileStamp> now = stampFiles();
  if (now == stamps_) {
    changing_.clear();
    return false;
  }
  // A panel file written with what the session shows already (the layout
  // saved from the page) needs nothing read again.
  const auto onlyThePanel = [&] {
    for (size_t i = 0; i < now.size() && i < stamps_.size(); ++i)
      if (now[i] != stamps_[i] && now[i].path != options_.panel.file &&
          now[i].path != options_.panel.file.parent_path() && now[i].path != ".")
        return false;
    return now.size() == stamps_.size();
  };
  if (!options_.panel.file.empty() && onlyThePanel())
    if (auto file = readPanelFile(options_.panel.file); file && file->text == editor_.text()) {
      if (file->text != editor_.file())
        layoutSaved();
      // The files can be used again as they are: no problem stands.
      stamps_ = now;
      changing_.clear();
      problem_.reset();
      return false;
    }
  // A file being written (a module the compiler is linking) is read only
  // once it has stayed the same from one look to the next.
  if (now != changing_) {
    changing_ = now;
    return false;
  }
  if (auto done = reload(true); !done) {
    problem_ = done.error();
    session_->note("the files changed but cannot be used: " + done.error());
    stamps_ = now; // tried: the next change tries again
    changing_.clear();
    return false;
  }
  wake_.notify_all();
  return true;
}

} // namespace korvane
