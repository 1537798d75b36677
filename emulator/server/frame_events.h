// The "frame" events of the event streams (preview_events.cpp), each made
// once for every stream that wants the same: a window's frame at a scale,
// as the box that changed since the frame a page holds. A feed of a window
// at a scale keeps its newest frame and, for the FeedHistory frames given
// before it, only the box each changed: a page that fell behind a few
// frames gets the box around all it missed, not every frame it missed nor
// the whole frame; a page with none of them (it just opened, or fell
// further behind) gets the whole frame. The events are made from the
// copies the session hands out (PreviewSession::frameCopy), outside the
// session's lock, so that no stream holds up the cycle or the answers.
// What a feed holds follows its use: the events made are let go once no
// stream has asked for its window at its scale for FeedTextsIdle, and the
// feed itself (its frame) after FeedIdle, so that a page at scale 4 that
// went away leaves nothing behind; when the last stream closes, every feed
// goes.
//
//   auto copy = session.frameCopy(0, 2);                             // under the lock
//   FrameEvent event = events.event(resets, 0, 2, page, *copy, now); // outside it
//   if (event.text) send(*event.text);
//   page = event.version;
#pragma once

#include "emulator/server/preview_session.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace korvane {

struct FrameEvent {
  uint64_t version = 0;                    // the frame the page holds after it
  std::shared_ptr<const std::string> text; // "event: frame\ndata: ...\n\n"; none: nothing new
};

// The frames given before a feed's newest whose changed boxes it keeps.
constexpr size_t FeedHistory = 32;
constexpr std::chrono::seconds FeedTextsIdle{10}, FeedIdle{60};

class FrameEvents {
public:
  // The event that brings a page holding frame `since` of `window` at
  // `scale` (0: none) to `frame`, or to a later frame given already, in the
  // session numbered `session`.
  using Clock = std::chrono::steady_clock;
  FrameEvent event(uint64_t session, size_t window, int scale, uint64_t since,
                   std::shared_ptr<const PreviewSession::FrameCopy> frame, Clock::time_point now);
  // Lets every feed go, as when no stream is open (the feeds let go only
  // while another is asked for).
  void clear();
  // The feeds kept, and those of them holding events made.
  size_t feeds() const;
  size_t feedsWithEvents() const;

private:
  struct Feed {
    uint64_t session = 0;
    Clock::time_point asked;
    std::shared_ptr<const PreviewSession::FrameCopy> now;
    // Frames given before `now`, oldest first, each with the box in which
    // the frame after it differs.
    std::deque<std::pair<uint64_t, Box>> changes;
    std::map<uint64_t, std::shared_ptr<const std::string>> texts; // by the page's frame (0: none)
  };
  mutable std::mutex mutex_;
  std::map<std::pair<size_t, int>, Feed> feeds_;
};

// The event text of a frame box of `window`.
std::string frameEventText(size_t window, const PreviewSession::FrameBox &box);

} // namespace korvane
