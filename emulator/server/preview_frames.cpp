// GET /api/window/N.png and N.rgba: a window's frame as a PNG, or as the
// raw pixels of the box that changed since a frame the page has. Frames are
// drawn under the session's lock and encoded outside it. The pictures of a
// window at a scale no one wants any more are let go.
#include "emulator/server/preview.h"

#include "emulator/server/preview_answers.h"

#include <charconv>
#include <cstdint>

namespace korvane {

namespace {

// A whole number of a query parameter within [min, max]; `fallback` when absent.
std::optional<uint64_t> queryNumber(const PreviewRequest &request, const std::string &name,
                                    uint64_t min, uint64_t max, uint64_t fallback) {
  const auto it = request.query.find(name);
  if (it == request.query.end())
    return fallback;
  const std::string &text = it->second;
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < min ||
      value > max)
    return std::nullopt;
  return value;
}

void appendWord(Bytes &out, uint64_t value) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

} // namespace

PreviewResponse Preview::window(const PreviewRequest &request) {
  // The copy of a frame and its encoding take memory outside the session's
  // lock: one request at a time does so.
  std::lock_guard encoding(encoding_);
  std::unique_lock lock(mutex_);
  if (!session_)
    return failure(503, "the preview has not started");
  // "/api/window/N.png" or "/api/window/N.rgba"
  std::string_view name =
      std::string_view(request.path).substr(std::string_view("/api/window/").size());
  const bool png = name.ends_with(".png");
  if (!png && !name.ends_with(".rgba"))
    return failure(404, "windows are served as N.png or N.rgba");
  name.remove_suffix(png ? 4 : 5);
  size_t index = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), index);
  if (name.empty() || error != std::errc() || end != name.data() + name.size() ||
      index >= session_->windowCount())
    return failure(404, "no window " + std::string(name) + ": the panel has " +
                            std::to_string(session_->windowCount()));
  const auto scale = queryNumber(request, "scale", 1, MaxFrameScale, 1);
  if (!scale)
    return failure(400,
                   "\"scale\" must be a whole number from 1 to " + std::to_string(MaxFrameScale));
  const auto since = queryNumber(request, "since", 0, UINT64_MAX, 0);
  if (!since)
    return failure(400, "\"since\" must be a frame version");
  const PanelWindow &shown = session_->layout().config().windows[index];
  const int64_t pixels =
      int64_t{shown.width} * shown.height * static_cast<int64_t>(*scale * *scale);
  if (pixels > MaxFramePixels)
    return failure(413, "window " + std::to_string(index) + " at scale " + std::to_string(*scale) +
                            " would be " + std::to_string(pixels) + " pixels, more than the " +
                            std::to_string(MaxFramePixels) +
                            " a frame may have: ask for a "
                            "smaller scale");
  noteAsked(index, static_cast<int>(*scale));
  if (!png)
    return frameBox(index, static_cast<int>(*scale), *since);

  auto frame = session_->frame(index, static_cast<int>(*scale));
  if (!frame)
    return failure(500, frame.error());
  if (frame->png)
    return {.contentType = "image/png", .bytes = frame->png};
  // Encoding takes longer than drawing: the cycles go on meanwhile. The
  // frame is kept unless the session was replaced or moved on.
  const uint64_t drawnIn = resets_;
  lock.unlock();
  auto encoded = std::make_shared<const Bytes>(encodePng(frame->picture));
  lock.lock();
  if (resets_ == drawnIn)
    session_->keepFrame(index, static_cast<int>(*scale), frame->version, encoded);
  return {.contentType = "image/png", .bytes = encoded};
}

Bytes frameBoxBytes(const PreviewSession::FrameBox &box) {
  // Eight little-endian 32-bit words, then the box's RGBA rows: "KVF1",
  // version (its low 32 bits), frame width and height, box x, y, width
  // and height.
  Bytes bytes;
  bytes.reserve(32 + box.rgba.size());
  for (const char c : std::string_view("KVF1"))
    bytes.push_back(static_cast<uint8_t>(c));
  for (const uint64_t word :
       {box.version & 0xFFFFFFFFu, uint64_t(box.width), uint64_t(box.height), uint64_t(box.x),
        uint64_t(box.y), uint64_t(box.boxWidth), uint64_t(box.boxHeight)})
    appendWord(bytes, word);
  bytes.insert(bytes.end(), box.rgba.begin(), box.rgba.end());
  return bytes;
}

PreviewResponse Preview::frameBox(size_t window, int scale, uint64_t since) {
  auto box = session_->frameBox(window, scale, since);
  if (!box)
    return failure(500, box.error());
  return {.contentType = "application/octet-stream",
          .bytes = std::make_shared<const Bytes>(frameBoxBytes(*box))};
}

void Preview::noteAsked(size_t window, int scale) {
  if (asked_.size() <= window)
    asked_.resize(window + 1);
  asked_[window][static_cast<size_t>(scale)] = std::chrono::steady_clock::now();
}

void Preview::letGoOfUnaskedPictures(std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mutex_);
  lookAtPictures(now);
}

void Preview::lookAtPictures(std::chrono::steady_clock::time_point now) {
  if (!session_)
    return;
  for (size_t window = 0; window < asked_.size(); ++window)
    for (size_t scale = 1; scale < asked_[window].size(); ++scale) {
      auto &asked = asked_[window][scale];
      if (asked == std::chrono::steady_clock::time_point{} || now - asked < PictureGrace)
        continue;
      session_->letGoOfFrames(window, static_cast<int>(scale));
      asked = {};
    }
}

} // namespace korvane
