// GET /api/events: what the page shows, pushed as it changes (Server-Sent
// Events), so that a page does not ask 18 times a second whether anything
// did. Each stream keeps where it is (EventCursor) and is sent only what
// differs: the members of the state that changed (with the clock, which
// the beat carries besides, without the frame versions, which the frames
// carry, and without the controls), the controls that changed, each
// window's changed box at the page's scale, and a beat once a second. The
// state and controls are taken once a change for every stream
// (state_events.h), the frames' boxes once for every stream that holds the
// same frame (frame_events.h).
#include "emulator/server/preview.h"

#include "emulator/server/preview_answers.h"
#include "emulator/server/state_events.h"

#include <charconv>
#include <memory>
#include <optional>

namespace korvane {

namespace {

// "1,2": the page's scale of each window, 1 to MaxFrameScale.
std::optional<std::vector<int>> scalesOf(const PreviewRequest &request) {
  std::vector<int> scales;
  const auto it = request.query.find("scales");
  if (it == request.query.end())
    return scales;
  std::string_view text = it->second;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view word = text.substr(0, comma);
    int scale = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), scale);
    if (word.empty() || error != std::errc() || end != word.data() + word.size() || scale < 1 ||
        scale > MaxFrameScale || scales.size() >= 4096)
      return std::nullopt;
    scales.push_back(scale);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return scales;
}

// How soon the browser comes back after a cut, first on every stream.
const auto RetryEvent = std::make_shared<const std::string>("retry: 1000\n\n");

} // namespace

void Preview::refreshSnapshot() {
  if (snapshot_ && snapshotChange_ == changeCount_ && snapshotSession_ == resets_)
    return;
  if (snapshotSession_ != resets_)
    snapshot_ = previousSnapshot_ = nullptr; // a fresh session: every stream starts afresh
  snapshotChange_ = changeCount_;
  snapshotSession_ = resets_;
  auto now = std::make_shared<EventSnapshot>();
  JsonWriter state;
  writeState(state, {.clock = true, .versions = false, .controls = false, .log = false});
  snapshotClock_.clear();
  for (const auto &[name, text] : writtenMembers(state.text())) {
    if (name == "cycle" || name == "tick")
      snapshotClock_ += ",\"" + std::string(name) + "\":" + std::string(text);
    else if (name != "log")
      now->members.emplace_back(name, text);
  }
  const std::vector<Control> controls = session_->controls();
  now->controls.reserve(controls.size());
  for (const Control &control : controls)
    now->controls.emplace_back(control.id, controlJson(control));
  now->logSeq = session_->log().empty() ? 0 : session_->log().back().seq;
  // The step from the one before is made again for this change's clock.
  snapshotStep_.reset();
  if (snapshot_ && *now == *snapshot_)
    return; // as it was: the streams that were sent it are sent nothing
  previousSnapshot_ = std::move(snapshot_);
  snapshot_ = std::move(now);
}

Expected<EventCursor, PreviewResponse> Preview::openEvents(const PreviewRequest &request) {
  if (auto refused = refusal(request))
    return Unexpected(*refused);
  if (request.method != "GET")
    return Unexpected(failure(405, "the event stream answers GET"));
  auto scales = scalesOf(request);
  if (!scales)
    return Unexpected(failure(400, "\"scales\" must be whole numbers from 1 to " +
                                       std::to_string(MaxFrameScale) +
                                       ", one a window, by commas"));
  EventCursor cursor;
  cursor.open = streamsOpen_;
  cursor.scales = std::move(*scales);
  if (const auto it = request.query.find("log"); it != request.query.end()) {
    const std::string &text = it->second;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), cursor.logSeq);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
      return Unexpected(failure(400, "\"log\" must be a whole number"));
  }
  return cursor;
}

EventPieces Preview::nextEvents(EventCursor &cursor, std::chrono::milliseconds wait) {
  using Clock = std::chrono::steady_clock;
  std::unique_lock lock(mutex_);
  const auto until = std::min(Clock::now() + wait, cursor.beat);
  changes_.wait_until(lock, until, [&] { return stopping_ || shownCount_ != cursor.seen; });
  if (stopping_ || !session_)
    return {};
  EventPieces pieces;
  if (cursor.beat == Clock::time_point{})
    pieces.push_back(RetryEvent);
  cursor.seen = shownCount_;
  noteShownVersions(); // what this stream is sent now wakes no stream after the next cycle
  if (cursor.session != resets_) { // a fresh session: its frames from nothing
    if (cursor.session != UINT64_MAX)
      cursor.logSeq = 0; // its log is its own; the page's was of the session it opened on
    cursor.session = resets_;
    cursor.sent.reset();
    cursor.versions.assign(session_->windowCount(), 0);
  }
  // The state and controls that changed since the stream's last look: the
  // events every stream that kept up shares, or its own.
  refreshSnapshot();
  if (cursor.sent != snapshot_) {
    const auto logAfter = [&](uint64_t seq) {
      JsonWriter log;
      log.beginArray();
      for (const LogLine &line : session_->log())
        if (line.seq > seq)
          log.beginObject().field("seq", line.seq).field("text", line.text).endObject();
      log.endArray();
      return log.text();
    };
    std::shared_ptr<const std::string> text;
    if (previousSnapshot_ && cursor.sent == previousSnapshot_ &&
        cursor.logSeq == previousSnapshot_->logSeq) {
      if (!snapshotStep_)
        snapshotStep_ = std::make_shared<const std::string>(snapshotEvents(
            previousSnapshot_.get(), *snapshot_, snapshotClock_, logAfter(cursor.logSeq)));
      text = snapshotStep_;
    } else {
      text = std::make_shared<const std::string>(
          snapshotEvents(cursor.sent.get(), *snapshot_, snapshotClock_, logAfter(cursor.logSeq)));
    }
    cursor.sent = snapshot_;
    cursor.logSeq = snapshot_->logSeq;
    if (!text->empty())
      pieces.push_back(std::move(text));
  }
  // The frames that changed, copied once for every stream (drawing needs
  // the session); their boxes found and encoded once the lock is let go.
  struct NewFrame {
    size_t window;
    int scale;
    std::shared_ptr<const PreviewSession::FrameCopy> copy;
  };
  std::vector<NewFrame> frames;
  const auto &windows = session_->layout().config().windows;
  for (size_t w = 0; w < session_->windowCount(); ++w) {
    int scale = w < cursor.scales.size() ? cursor.scales[w] : 1;
    while (scale > 1 &&
           int64_t{windows[w].width} * windows[w].height * scale * scale > MaxFramePixels)
      --scale;
    noteAsked(w, scale); // wanted while the stream is open, changed or not
    if (session_->frameVersion(w) == cursor.versions[w])
      continue;
    if (auto copy = session_->frameCopy(w, scale))
      frames.push_back({w, scale, std::move(*copy)});
    // else the page can still ask for the frame
  }
  std::string beat;
  if (Clock::now() >= cursor.beat) {
    JsonWriter ticks;
    ticks.beginObject()
        .field("cycle", session_->host().cycleCount())
        .field("tick", session_->host().tick())
        .endObject();
    appendEvent(beat, "beat", ticks.text());
    cursor.beat = Clock::now() + EventBeatInterval;
  }
  const uint64_t session = resets_;
  lock.unlock();

  for (NewFrame &frame : frames) {
    const FrameEvent event =
        frameEvents_.event(session, frame.window, frame.scale, cursor.versions[frame.window],
                           std::move(frame.copy), Clock::now());
    cursor.versions[frame.window] = event.version;
    if (event.text)
      pieces.push_back(event.text);
  }
  if (!beat.empty())
    pieces.push_back(std::make_shared<const std::string>(std::move(beat)));
  return pieces;
}

} // namespace korvane
