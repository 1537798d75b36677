// The "state" and "controls" events of the event streams
// (preview_events.cpp), made once a change for every stream. What a page
// is sent is a snapshot: the state's members (without the clock, which
// changes every cycle, and the log), the controls, and the last log line.
// The preview keeps the newest snapshot and the one before it: a stream
// that was sent the one before (as every stream that keeps up was) gets
// the text that brings it to the newest, made once and shared; a stream
// further behind, or just opened, gets a text of its own from what it was
// sent. A change that leaves the snapshot as it was (a cycle that moved
// only the clock) keeps the same one, so that streams that keep up are
// sent nothing.
//
//   auto now = std::make_shared<const EventSnapshot>(...);   // once a change
//   std::string text = snapshotEvents(page.get(), *now, clock, logLines);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane {

struct EventSnapshot {
  // Name and JSON of each of the state's members, in the order written.
  std::vector<std::pair<std::string, std::string>> members;
  std::vector<std::pair<std::string, std::string>> controls; // id and JSON of each
  uint64_t logSeq = 0;                                       // the last log line (0: none)
  bool operator==(const EventSnapshot &) const = default;
};

// One event of a stream, "event: NAME\ndata: DATA\n\n", appended to `out`.
void appendEvent(std::string &out, std::string_view name, std::string_view data);

// The events that bring a page sent `from` (none: nothing yet) to `to`:
// a "state" event of the members that differ, with `clock` (",\"cycle\":N,
// \"tick\":T") and `log` (the log member's JSON array of the lines the
// page lacks, "[]" when none) when either they or the log lines are new;
// a "controls" event of the controls that differ (their ids, in order,
// when those changed). Empty when nothing differs.
std::string snapshotEvents(const EventSnapshot *from, const EventSnapshot &to,
                           std::string_view clock, std::string_view log);

} // namespace korvane
