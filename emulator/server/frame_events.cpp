#include "emulator/server/frame_events.h"

#include "emulator/server/preview_answers.h"

#include <algorithm>

namespace korvane {

namespace {

constexpr std::string_view Base64Digits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void appendBase64(std::string &out, const uint8_t *data, size_t size) {
  out.reserve(out.size() + (size + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < size; i += 3) {
    const uint32_t word = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6)
      out.push_back(Base64Digits[(word >> shift) & 63]);
  }
  if (i < size) {
    const uint32_t word = uint32_t(data[i]) << 16 | (i + 1 < size ? uint32_t(data[i + 1]) << 8 : 0);
    out.push_back(Base64Digits[(word >> 18) & 63]);
    out.push_back(Base64Digits[(word >> 12) & 63]);
    out.push_back(i + 1 < size ? Base64Digits[(word >> 6) & 63] : '=');
    out.push_back('=');
  }
}

} // namespace

std::string frameEventText(size_t window, const PreviewSession::FrameBox &box) {
  const Bytes bytes = frameBoxBytes(box);
  const std::string head =
      "event: frame\ndata: {\"window\":" + std::to_string(window) + ",\"box\":\"";
  std::string text;
  text.reserve(head.size() + (bytes.size() + 2) / 3 * 4 + 4);
  text += head;
  appendBase64(text, bytes.data(), bytes.size());
  text += "\"}\n\n";
  return text;
}

size_t FrameEvents::feeds() const {
  std::lock_guard lock(mutex_);
  return feeds_.size();
}

size_t FrameEvents::feedsWithEvents() const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(
      std::ranges::count_if(feeds_, [](const auto &entry) { return !entry.second.texts.empty(); }));
}

FrameEvent FrameEvents::event(uint64_t session, size_t window, int scale, uint64_t since,
                              std::shared_ptr<const PreviewSession::FrameCopy> frame,
                              Clock::time_point at) {
  std::lock_guard lock(mutex_);
  const std::pair<size_t, int> key{window, scale};
  for (auto other = feeds_.begin(); other != feeds_.end();) {
    const auto idle = at - other->second.asked;
    if (other->first != key && idle > FeedIdle) {
      other = feeds_.erase(other);
      continue;
    }
    if (other->first != key && idle > FeedTextsIdle)
      other->second.texts.clear();
    ++other;
  }
  Feed &feed = feeds_[key];
  feed.asked = at;
  if (feed.session != session || !feed.now) {
    feed = {.session = session, .asked = at, .now = std::move(frame)};
  } else if (frame->version > feed.now->version) {
    feed.changes.emplace_back(feed.now->version,
                              PreviewSession::changedBox(frame->picture, &feed.now->picture));
    if (feed.changes.size() > FeedHistory)
      feed.changes.pop_front();
    feed.now = std::move(frame);
    feed.texts.clear();
  } // else a frame as new as this one, or newer, is here already
  const PreviewSession::FrameCopy &now = *feed.now;
  if (since == now.version)
    return {now.version, nullptr}; // the page has it
  const auto from = std::ranges::find(feed.changes, since, &std::pair<uint64_t, Box>::first);
  if (since == 0 || from == feed.changes.end())
    since = 0; // the page holds none of the frames kept: the whole frame
  std::shared_ptr<const std::string> &text = feed.texts[since];
  if (!text) {
    Box box{0, 0, now.picture.width, now.picture.height};
    if (since != 0) {
      box = {};
      for (auto change = from; change != feed.changes.end(); ++change)
        if (!change->second.empty())
          box = box.empty() ? change->second : bounding(box, change->second);
    }
    text = std::make_shared<const std::string>(
        frameEventText(window, PreviewSession::frameBoxOf(now.picture, box, now.version)));
  }
  return {now.version, text};
}

void FrameEvents::clear() {
  std::lock_guard lock(mutex_);
  feeds_.clear();
}

} // namespace korvane
