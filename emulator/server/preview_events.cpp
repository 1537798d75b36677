// GET /api/events: what the page shows, pushed as it changes (Server-Sent
// Events), so that a page does not ask 18 times a second whether anything
// did. Each stream keeps what it sent (EventCursor) and is sent only what
// differs: the members of the state that changed (with the clock, which
// the beat carries besides, without the frame versions, which the frames
// carry, and without the controls), the controls that changed, each window's changed box at
// the page's scale, and a beat once a second.
#include "emulator/server/preview.h"

#include "emulator/server/preview_answers.h"

#include <charconv>
#include <map>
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

void appendEvent(std::string &out, std::string_view name, std::string_view data) {
  out += "event: ";
  out += name;
  out += "\ndata: ";
  out += data;
  out += "\n\n";
}

} // namespace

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
  changes_.wait_until(lock, until, [&] { return stopping_ || changeCount_ != cursor.seen; });
  if (stopping_ || !session_)
    return {};
  std::string out;
  if (cursor.beat == Clock::time_point{})
    out += "retry: 1000\n\n"; // how soon the browser comes back after a cut
  cursor.seen = changeCount_;
  if (cursor.session != resets_) { // a fresh session: its frames from nothing
    if (cursor.session != UINT64_MAX)
      cursor.logSeq = 0; // its log is its own; the page's was of the session it opened on
    cursor.session = resets_;
    cursor.state.clear();
    cursor.controls.clear();
    cursor.versions.assign(session_->windowCount(), 0);
  }
  // The state's members that changed since the stream's last state event
  // (all of them at first), and the log lines after the last one sent; the
  // clock with them.
  JsonWriter state;
  writeState(state,
             {.clock = true, .versions = false, .controls = false, .logAfter = cursor.logSeq});
  std::string changedMembers, clock;
  for (const auto &[name, text] : writtenMembers(state.text())) {
    const std::string member = ",\"" + std::string(name) + "\":" + std::string(text);
    if (name == "cycle" || name == "tick") {
      clock += member;
      continue;
    }
    if (name == "log") {
      if (text != "[]")
        changedMembers += member;
      continue;
    }
    const auto it = cursor.state.find(name);
    if (it != cursor.state.end() && it->second == text)
      continue;
    cursor.state.insert_or_assign(std::string(name), std::string(text));
    changedMembers += member;
  }
  if (!changedMembers.empty()) {
    appendEvent(out, "state", "{" + (clock + changedMembers).substr(1) + "}");
    if (!session_->log().empty())
      cursor.logSeq = session_->log().back().seq;
  }
  // The controls that changed (or are new); their ids, in order, when
  // those changed.
  const std::vector<Control> controls = session_->controls();
  bool sameIds = controls.size() == cursor.controls.size();
  for (size_t i = 0; sameIds && i < controls.size(); ++i)
    sameIds = controls[i].id == cursor.controls[i].first;
  std::map<std::string_view, std::string_view> sent;
  if (!sameIds)
    for (const auto &[id, json] : cursor.controls)
      sent.emplace(id, json);
  std::string changed;
  std::vector<std::pair<std::string, std::string>> now;
  now.reserve(controls.size());
  for (size_t i = 0; i < controls.size(); ++i) {
    now.emplace_back(controls[i].id, controlJson(controls[i]));
    const auto before = sameIds ? std::optional<std::string_view>(cursor.controls[i].second)
                        : sent.contains(controls[i].id)
                            ? std::optional<std::string_view>(sent.at(controls[i].id))
                            : std::nullopt;
    if (before != now.back().second)
      changed += (changed.empty() ? "" : ",") + now.back().second;
  }
  if (!sameIds || !changed.empty()) {
    JsonWriter ids;
    if (sameIds) {
      ids.null();
    } else {
      ids.beginArray();
      for (const Control &c : controls)
        ids.value(c.id);
      ids.endArray();
    }
    appendEvent(out, "controls", "{\"ids\":" + ids.text() + ",\"changed\":[" + changed + "]}");
    cursor.controls = std::move(now);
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
    if (session_->frameVersion(w) == cursor.versions[w])
      continue;
    int scale = w < cursor.scales.size() ? cursor.scales[w] : 1;
    while (scale > 1 &&
           int64_t{windows[w].width} * windows[w].height * scale * scale > MaxFramePixels)
      --scale;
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

  EventPieces pieces;
  if (!out.empty())
    pieces.push_back(std::make_shared<const std::string>(std::move(out)));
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
